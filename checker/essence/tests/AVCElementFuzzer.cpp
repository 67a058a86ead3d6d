// libFuzzer harness of one AVC picture element through the essence parser: at most one finding per element, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <essence/AVCEssenceParser.h>
#include <essence/AVCEssenceParserHandler.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

#include "TestHandlers.h"

namespace {

// Reads every record it is given, so that a stale pointer shows under the sanitizers.
class TouchingHandler : public AVCEssenceParserHandler {
public:
    void accessUnit(bool, std::vector<int>, std::vector<int>, std::size_t, AVCAccessUnit first,
                    AVCAccessUnit second) override
    {
        for (const AVCAccessUnit* unit : {&first, &second}) {
            if (unit->sps != nullptr)
                sum += unit->sps->profile_idc + unit->sps->deltaScales.size() + unit->sps->vui.nalHrd.cbr_flag.size();
            if (unit->pps != nullptr)
                sum += unit->pps->pic_parameter_set_id;
            sum += unit->info.picOrderCnt;
        }
    }
    std::uint64_t sum = 0;
};

// Header metadata of an AVC file whose AVC sub-descriptor has the given MaxGOP.
std::vector<std::shared_ptr<MetadataRoot>> avcMetadata(std::uint16_t maxGop)
{
    auto preface = std::make_shared<Preface>();
    auto storage = std::make_shared<ContentStorage>();
    auto source = std::make_shared<SourcePackage>();
    auto picture = std::make_shared<CDCIPictureDescriptor>();
    auto avc = std::make_shared<AVCVideoSubDescriptor>();
    preface->setEssenceContainers({AVC_BYTE_FRAME_WRAP});
    preface->setContentStorage(storage);
    storage->addPackage(source);
    source->setDescriptor(picture);
    avc->setMaxGOP(maxGop);
    picture->addGenericSubDescriptor(avc);
    return {preface};
}

} // namespace

// The first byte chooses intra-only (odd) or long-GOP essence; the rest is the element, given twice
// so that a long-GOP parser meets it again with the state the first pass left.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    essence_test::RecordingChainEnd end;
    essence_test::RecordingErrorHandler errors;
    AVCEssenceParser parser(end, end);
    parser.setErrorHandler(&errors);
    parser.addHandler(std::make_shared<TouchingHandler>());
    parser.model(avcMetadata((data[0] & 1) ? 1 : 15));
    const std::vector<std::uint8_t> element(data + 1, data + size);
    for (int pass = 0; pass < 2; ++pass)
        parser.pictureElement(MPEG_FRAME_WRAP_ELEMENT, element.data(), element.size());
    if (errors.findings.size() > 2)
        std::abort();
    return 0;
}
