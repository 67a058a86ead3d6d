// Both validators in front of the MXF reader over a file written by ffmpeg.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOReaderImpl.h>
#include <util/null_deleter.h>

#include "ReferenceChecksum.h"
#include "TestHandlers.h"
#include "essence/ChecksumValidator.h"
#include "essence/TotalElementSizeValidator.h"

namespace {

using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using essence_test::Bytes;
using essence_test::hexDigits;
using essence_test::referenceChecksum;

// Keeps every element's payload per edit unit, as the reader delivers it.
class CollectingChainEnd : public RecordingChainEnd {
public:
    // Opens the slot that the following payloads go into, so it has to come before the elements.
    // The overrides in this class do not call the base, which therefore records nothing for them.
    void startEditUnit() override { units.emplace_back(); }
    void pictureElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        add(&Unit::pictures, data, length);
    }
    void soundElement(KLVKey const&, unsigned char const* data, unsigned long long length) override
    {
        add(&Unit::sounds, data, length);
    }

    struct Unit {
        std::vector<Bytes> pictures;
        std::vector<Bytes> sounds;
    };
    std::vector<Unit> units;

private:
    // The member pointer selects pictures or sounds. ASSERT_FALSE returns from the method on
    // failure, which needs the void return type and keeps units.back() away from an empty vector.
    // The bytes are copied, so they outlast the call.
    void add(std::vector<Bytes> Unit::*kind, unsigned char const* data, unsigned long long length)
    {
        ASSERT_FALSE(units.empty());
        (units.back().*kind).emplace_back(data, data + length);
    }
};

class ListingValidator : public TotalElementSizeValidator {
public:
    using TotalElementSizeValidator::TotalElementSizeValidator;
    std::vector<SizeList> lists;

protected:
    void editUnitSizes(long long editUnit, const SizeList& sizes, bool partitionEnd) override
    {
        // Kept first, then handed to the base rule, so the findings are those of the plain
        // validator.
        lists.push_back(sizes);
        TotalElementSizeValidator::editUnitSizes(editUnit, sizes, partitionEnd);
    }
};

template <typename T>
std::shared_ptr<T> borrowed(T& object)
{
    // The deleter does nothing, so the pointer owns nothing and the object must outlive whoever
    // holds the pointer.
    return std::shared_ptr<T>(&object, util::null_deleter());
}

// The payloads of one kind, per edit unit.
std::vector<std::vector<Bytes>> payloads(const std::vector<CollectingChainEnd::Unit>& units,
                                         std::vector<Bytes> CollectingChainEnd::Unit::*kind)
{
    std::vector<std::vector<Bytes>> result;
    for (const auto& unit : units)
        result.push_back(unit.*kind);
    return result;
}

struct ChainRun {
    std::vector<essence_test::Finding> findings;
    std::vector<CollectingChainEnd::Unit> units;
    std::vector<TotalElementSizeValidator::SizeList> lists;
};

ChainRun readThroughChain(const std::string& mxfPath, const std::string& sumPath)
{
    // The chain is built from its far end: the size validator passes on to the chain end, the
    // checksum validator to the size validator. The reader is declared last and so destroyed
    // first, before the objects it merely borrows.
    CollectingChainEnd end;
    RecordingErrorHandler errors;
    ListingValidator sizes(end, end, end, end, end, nullptr);
    ChecksumValidator checksum(sumPath, sizes, sizes, sizes);
    sizes.setErrorHandler(&errors);
    checksum.setErrorHandler(&errors);

    auto reader = createNALOReader(std::make_shared<std::ifstream>(mxfPath, std::ios::binary), NALOValidationMode::DEFAULT);
    // Fill items and length forms reach the size validator through this filter; the element
    // handlers do not carry them.
    reader->setKLVFilter(sizes.getKLVFilter());
    reader->setStructureHandler(borrowed<MXFStructureHandler>(checksum));
    reader->setGCStructureHandler(borrowed<MXFGCStructureHandler>(checksum));
    reader->setGCEssenceHandler(borrowed<MXFGCEssenceHandler>(checksum));
    // The checksum validator stands in front for the three handler kinds set above. System items
    // and metadata go straight to the size validator.
    reader->setSDTICPSystemHandler(borrowed<MXFSDTICPSystemHandler>(sizes));
    reader->setMetadataHandler(borrowed<NALOMetadataHandler>(sizes));
    reader->read();
    return {errors.findings, end.units, sizes.lists};
}

TEST(ReaderChainTest, FfmpegFileChecksumsAndSizes)
{
    klvmxf_testing::TemporaryFolder folder;
    const std::string mxf = klvmxf_testing::writeFfmpegOp1a(folder).string();
    const std::string sum = (folder.path() / "clip.sum").string();
    // The temporary stream closes at the end of the statement, so the empty file is there before
    // the chain opens it. With no sums to match, both checksums are reported as incorrect.
    std::ofstream(sum) << "";

    const ChainRun first = readThroughChain(mxf, sum);
    ASSERT_GE(first.units.size(), 25u);
    // ffmpeg codes some header KLVs with 2-byte lengths: a warning of its own, never an error.
    std::vector<std::string> texts;
    // Drops a finding just when it has the length-form code and level 1; the same code at level 2
    // stays in the list and fails the comparison.
    for (const auto& finding : first.findings)
        if (finding.code != E_TAMO_MXF_LENGTH_FORM || finding.level != 1)
            texts.push_back(finding.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"video checksum is incorrect", "audio checksum is incorrect"}));

    // Every edit unit is listed with its system item, one picture and one sound element.
    ASSERT_GE(first.lists.size(), first.units.size() - 1);
    // A unit is listed when the next one starts or its partition ends, so the last one may be
    // missing; the size comparison above allows for that.
    for (const auto& list : first.lists) {
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].first, TotalElementSizeValidator::SystemItem);
        EXPECT_EQ(list[1].first, TotalElementSizeValidator::Picture);
        EXPECT_EQ(list[2].first, TotalElementSizeValidator::Sound);
        // ffmpeg aligns every element to its 512-byte KAG with fill, which the sizes include.
        for (const auto& [type, size] : list)
            EXPECT_EQ(size % 512, 0u) << type;
    }

    // The sums are taken over the payloads collected in the first run and replace the empty file,
    // so the second run over the same clip must match.
    std::ofstream(sum) << "video " << hexDigits(referenceChecksum(payloads(first.units, &CollectingChainEnd::Unit::pictures))) << "\r\n"
                       << "audio " << hexDigits(referenceChecksum(payloads(first.units, &CollectingChainEnd::Unit::sounds))) << "\r\n";
    const ChainRun second = readThroughChain(mxf, sum);
    ASSERT_FALSE(second.findings.empty());
    EXPECT_EQ(second.findings.back().text, "Checksum OK");
    // One "Checksum OK" takes the place of the two checksum errors while the other findings stay,
    // which leaves one fewer.
    EXPECT_EQ(second.findings.size(), first.findings.size() - 1);
}

} // namespace
