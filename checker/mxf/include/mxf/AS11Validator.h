// AS11Validator: checks the header metadata and the AVC video of AS-11 delivery files (families
// AS11-AVC and AS11-X1) and passes every metadata event on unchanged.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <nalo/NALOMetadataHandler.h>

#include "essence/AVCAccessUnit.h"
#include "essence/AVCEssenceParserHandler.h"

class ErrorHandler;

// A link of the validator chain, built only for family 10 (AS11-AVC) or 12 (AS11-X1). Each model
// is passed on first and then checked afresh: Preface, source package descriptors, material
// package tracks with the AS-11 core, segmentation and UK DPP frameworks, and for AS11-X1 the
// text-based programme metadata against its schema. As an access-unit handler it checks three VUI
// flags of AS11-X1 streams, each reported at most once per file.
//
// Exceptions end the metadata check and leave model(): a malformed SpecificationIdentifiers batch
// (util::assertion_failure of readLabelBatch), a material package without a usable timecode edit
// rate ("non-zero edit rate denominator", "valid roundedTiemcodeBase"), and those of the XML
// helpers, after which the error handler's locator stack is as before.
class AS11Validator : public NALOMetadataHandler, public AVCEssenceParserHandler {
public:
    // The current time, for the CompletionDate rule; std::time by default.
    using Clock = std::function<std::time_t()>;

    // next must outlive the validator.
    AS11Validator(NALOMetadataHandler& next, int family);
    ~AS11Validator() override;
    AS11Validator(AS11Validator const&) = delete;
    AS11Validator& operator=(AS11Validator const&) = delete;

    void startMetadata() override;
    void endMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& models) override;
    void xmlMetadata(unsigned char const* data, unsigned long size) override;

    // Not owned; without one every check runs and nothing is reported.
    virtual void setErrorHandler(ErrorHandler* handler);

    // AS11-X1 only: the sequence parameter set of the access unit (none: nothing checked).
    void accessUnit(bool secondDelimiterFound, std::vector<int> firstNalUnitTypes,
                    std::vector<int> secondNalUnitTypes, std::size_t elementSize, AVCAccessUnit first,
                    AVCAccessUnit second) override;

    void setClock(Clock clock);

private:
    ErrorHandler* errorHandler_ = nullptr;
    NALOMetadataHandler& next_;
    int family_;
    bool colourDescriptionReported_ = false;
    bool fullRangeReported_ = false;
    bool fixedFrameRateReported_ = false;
    Clock clock_;
};

// Reads an MXF batch of 16-byte labels: big-endian count and element length, then the elements,
// of which the first 16 bytes are kept. Throws util::assertion_failure "successful get()" for a
// value shorter than its header, "successful read()" when an element is cut, and "valid external
// length" for an element length under 16 or bytes left over. The list grows as labels are read, so
// a count the bytes do not hold allocates nothing ahead of them.
void readLabelBatch(std::vector<unsigned char> const& bytes, std::vector<KLVKey>& labels);
