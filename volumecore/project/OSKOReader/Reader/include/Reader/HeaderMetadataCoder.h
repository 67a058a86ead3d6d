// OSKOMetadataCoder: codes the synthesised header metadata of a clip's interleaved file, with the
// stored primer of the clip's essence format, and its non-real-time metadata as an XML item.
#pragma once

#include <memory>
#include <vector>

#include <nalo/NALOEssenceFormat.h>
#include <nalo/NALOMetadataHandler.h>

class KLVHandler;
class MXFMetadataFactory;
class MXFMetadataHandler;
class MXFMetadataModelCoder;

namespace OSKOCORE {
namespace NS_ClipReader {

// One header-metadata pass over a caller's KLV handler, which must outlive the coder: construct,
// startMetadata, model once (or the caller writes cached header metadata to the handler itself),
// xmlMetadata at most once, endMetadata.
//
// The model is coded through libNALO's model coder with OSKOMetadataFactory (factoryChoice true) or
// OSKODravikLikeMetadataFactory (false); its primer pack is always the stored primer of the essence
// format (0x0101 D-10: 85 entries; 0x0202 DV: 89; 0x0203 MPEG HD: 99; 0x0206 AVC: 91), whatever
// the model coder computed. Coding a primer for any other essence format throws SDKException
// OSKO_ERROR_INTERNAL "essence format = <decimal>" and writes nothing of the pack; the format is
// consulted only there. A property whose label the stored primer lacks throws
// util::assertion_failure "valid property key". Other exceptions pass unchanged.
class OSKOMetadataCoder : public NALOMetadataHandler {
public:
    OSKOMetadataCoder(KLVHandler& handler, NALOEssenceFormat::Enum essenceFormat, bool factoryChoice);
    ~OSKOMetadataCoder() override;
    OSKOMetadataCoder(const OSKOMetadataCoder&) = delete;
    OSKOMetadataCoder& operator=(const OSKOMetadataCoder&) = delete;

    void startMetadata() override;
    void endMetadata() override;
    void model(const std::vector<std::shared_ptr<MetadataRoot>>& roots) override;
    // One individual item, key XML_DOCUMENT_TEXT, value the bytes unchanged (also when size is 0),
    // straight to the caller's handler with the length form in force (0x83 once started).
    void xmlMetadata(const unsigned char* data, unsigned long size) override;

private:
    KLVHandler& m_handler;
    std::unique_ptr<MXFMetadataHandler> m_primerCoder;
    std::unique_ptr<MXFMetadataFactory> m_factory;
    std::unique_ptr<MXFMetadataModelCoder> m_modelCoder;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
