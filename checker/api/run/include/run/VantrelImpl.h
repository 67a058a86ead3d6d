// The checker object: the check run, and the handler overrides that apply the checker's own
// content-package, index and element-size rules during the validation read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/MXFForwardingHandlers.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <nalo/NALOForwardingHandlers.h>
#include <vantrel/Vantrel.h>

#include "essence/TotalElementSizeValidator.h"
#include "mxf/IndexSegmentStore.h"
#include "rules/UserOptionCheck.h"

namespace tamo {
namespace vantrel {

class MXFStatistics;
class SizeValidator;
class ValidatorHandler;
class VantrelCallBack;

// One checker checks one file (a later checkFile keeps the wrapper's record, the statistics and
// the one-shot marks). Used by one thread at a time; every callback is made on that thread.
// The handler bases have no next handler: the events that no override takes end here.
class VantrelImpl : public Vantrel,
                    public ForwardingMXFSDTICPSystemHandler,
                    public ForwardingMXFGCEssenceHandler,
                    public ForwardingMXFGCStructureHandler,
                    public ForwardingMXFStructureHandler,
                    public ForwardingMXFIndexHandler,
                    public ForwardingNALOMetadataHandler {
public:
    using ElementList = TotalElementSizeValidator::SizeList;

    explicit VantrelImpl(const std::string& creationArgument);
    ~VantrelImpl() override;

    VantrelImpl(const VantrelImpl&) = delete;
    VantrelImpl& operator=(const VantrelImpl&) = delete;

    // Vantrel
    CheckResult::Enum checkFile(const char* path, const CheckOptions& options) override;
    void setCallback(CheckCallback* callback) override;
    void setLanguage(const char* localeName) override;

    // MXFSDTICPSystemHandler: content-package rate and system essence-container rules.
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;

    // MXFGCEssenceHandler: the 4K sound element size rule; never asks for essence bytes.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;

    // MXFStructureHandler: the 4K deck header partition size rule, and the 4K constant-byte-count
    // picture size rule at the end of the stream.
    void endStream(bool ended) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packSize) override;

    // MXFIndexHandler: the constant-byte-count flag and the distinct segments of the file.
    void handle(MXFIndexTableSegment const& segment) override;

    // The element-size rule, called once per completed edit unit by the size validator.
    void checkEditUnitElements(long long editUnitIndex, const ElementList& elements, bool endOfPartition);

    // The rules of the check run on this checker's wrapper, statistics and options.
    // Format recognition and the rules decided from the header; false: the file is refused.
    [[nodiscard]] bool checkFormat(const std::string& path);
    // The file-name rules; the nil code when the name passes.
    [[nodiscard]] util::uuid checkFileName(std::string path, bool strict);
    // The index start-position rule after the validation read (it reorders indexSegments).
    void checkIndexStartPositions();

    std::shared_ptr<VantrelCallBack> callBack;
    std::string creationArgument;
    UserOptionCheck optionCheck;
    std::shared_ptr<MXFStatistics> statistics;
    bool constantByteCountIndex = false;
    std::shared_ptr<ValidatorHandler> validatorHandler;
    std::shared_ptr<SizeValidator> sizeValidator;

    // One-shot marks of the handler overrides and the element-size rule.
    bool audioElementSizeReported = false;
    bool systemItemSizeReported = false; // cleared before each validation read
    bool dataItemReported = false;       // cleared before each validation read
    bool dataItemGrowthReported = false;
    bool editUnitSizeReported = false;
    bool essenceElementReported = false;
    bool pictureSizeVaries = false;

    // The distinct index segments of the file without their entries, which the store keeps.
    std::vector<MXFIndexTableSegment> indexSegments;
    // The distinct index segments with their entries, shared with the validation read's index
    // validator.
    [[nodiscard]] const std::shared_ptr<IndexSegmentStore>& segmentStore();
    ElementList referenceEditUnit;

private:
    [[nodiscard]] bool is4K() const;

    std::shared_ptr<IndexSegmentStore> segmentStore_;
    // By number in the store: the segments indexSegments holds.
    std::vector<bool> knownSegments_;
};

} // namespace vantrel
} // namespace tamo
