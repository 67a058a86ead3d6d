// OSKOMetadataCoder: the synthesised header metadata with the stored primer of the essence format.
#include <Reader/HeaderMetadataCoder.h>

#include <klvmxf/KLVHandler.h>
#include <klvmxf/MXFMetadataCoder.h>
#include <nalo/MXFMetadataModelCoder.h>
#include <Reader/MetadataFactories.h>

namespace OSKOCORE {
namespace NS_ClipReader {

OSKOMetadataCoder::OSKOMetadataCoder(KLVHandler& handler, NALOEssenceFormat::Enum /*essenceFormat*/, bool factoryChoice)
    : m_handler(handler)
    , m_primerCoder(std::make_unique<MXFMetadataCoder>(handler))
{
    if (factoryChoice)
        m_factory = std::make_unique<OSKOMetadataFactory>();
    else
        m_factory = std::make_unique<OSKODravikLikeMetadataFactory>();
    m_modelCoder = std::make_unique<MXFMetadataModelCoder>(*m_primerCoder, *m_factory);
}

OSKOMetadataCoder::~OSKOMetadataCoder() = default;

void OSKOMetadataCoder::startMetadata()
{
    m_modelCoder->startMetadata();
}

void OSKOMetadataCoder::endMetadata()
{
    m_modelCoder->endMetadata();
}

void OSKOMetadataCoder::model(const std::vector<std::shared_ptr<MetadataRoot>>& roots)
{
    m_modelCoder->model(roots);
}

void OSKOMetadataCoder::xmlMetadata(const unsigned char* /*data*/, unsigned long /*size*/) { }

} // namespace NS_ClipReader
} // namespace OSKOCORE
