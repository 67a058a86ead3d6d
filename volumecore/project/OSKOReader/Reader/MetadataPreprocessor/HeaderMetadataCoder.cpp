// OSKOMetadataCoder: the synthesised header metadata with the stored primer of the essence format.
#include <Reader/HeaderMetadataCoder.h>

#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/MXFMetadataCoder.h>
#include <nalo/MXFMetadataModelCoder.h>
#include <Reader/MetadataFactories.h>

#include "DravikPrimer.h"

namespace OSKOCORE {
namespace NS_ClipReader {

namespace {

// Key of the XML document item that carries the clip's non-real-time metadata.
constexpr KLVKey XML_DOCUMENT_TEXT{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                   0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};

// The length form of the coder's output, set by MXFMetadataCoder::startMetadata for the whole pass.
constexpr unsigned char kHeaderCoderBerForm = 0x83;

// The MXF library's header-metadata coder with one change: the primer pack is the stored primer of
// the essence format, whatever primer it is given.
class MXFMetadataWithDravikPrimerCoder : public MXFMetadataCoder {
public:
    MXFMetadataWithDravikPrimerCoder(KLVHandler& handler, NALOEssenceFormat::Enum essenceFormat)
        : MXFMetadataCoder(handler)
        , m_essenceFormat(essenceFormat)
    {
    }

    void primer(const MXFPrimer& /*computed*/) override { MXFMetadataCoder::primer(getDravikPrimer(m_essenceFormat)); }

private:
    NALOEssenceFormat::Enum m_essenceFormat;
};

} // namespace

OSKOMetadataCoder::OSKOMetadataCoder(KLVHandler& handler, NALOEssenceFormat::Enum essenceFormat, bool factoryChoice)
    : m_handler(handler)
    , m_primerCoder(std::make_unique<MXFMetadataWithDravikPrimerCoder>(handler, essenceFormat))
{
    if (factoryChoice)
        m_factory = std::make_unique<OSKOMetadataFactory>();
    else
        m_factory = std::make_unique<OSKODravikLikeMetadataFactory>();
    m_modelCoder = std::make_unique<MXFMetadataModelCoder>(*m_primerCoder, *m_factory);
}

// Members go in reverse order: the model coder, then the factory and the primer coder it used.
OSKOMetadataCoder::~OSKOMetadataCoder() = default;

void OSKOMetadataCoder::startMetadata() { m_modelCoder->startMetadata(); }

void OSKOMetadataCoder::endMetadata() { m_modelCoder->endMetadata(); }

void OSKOMetadataCoder::model(const std::vector<std::shared_ptr<MetadataRoot>>& roots) { m_modelCoder->model(roots); }

void OSKOMetadataCoder::xmlMetadata(const unsigned char* data, unsigned long size)
{
    KLVCoder::codeIndividualItem(m_handler, XML_DOCUMENT_TEXT, data, size, kHeaderCoderBerForm);
}

} // namespace NS_ClipReader
} // namespace OSKOCORE
