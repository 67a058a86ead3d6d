// DataSplitter: the events of the system item and the elements, the unit and footer rules, the
// header wait, and a recording-format stream read through the splitter into the driver.
#include <cstring>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <util/assertion.h>

#include "ClipWriterImpl/DataSource2.h"
#include "ClipWriterImpl/DataSplitter.h"
#include "splitter_test_support.h"

namespace {

using splittertest::checkerParam;
using splittertest::makeSplitter;
using splittertest::thrown;

// Drives a DataSplitter by calling its event methods by hand, with no reader in front of it, and
// checks what comes out. Results show up in three places: the DataSource2 the splitter fills, the
// unsigned codes it throws or close() returns, and the process-wide VNTErrorCache. Each test
// builds its own splitter, so the error cache is the one state the tests share and the fixture has
// to reset it. elementKey makes the essence keys for the unit and footer test.
KLVKey elementKey(std::uint8_t itemType, std::uint8_t last = 0)
{
    // The item type goes to octet 12, counted from 0; the tests vary that octet alone.
    return KLVKey{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, itemType, 0x01, 0x02, last};
}

// The error cache is static and outlives every splitter, so it is cleared on both sides of a test:
// a code left behind would satisfy or spoil a later check.
class DataSplitterTest : public ::testing::Test {
protected:
    void SetUp() override { tamo::vantrel::VNTErrorCache::clear(); }
    void TearDown() override { tamo::vantrel::VNTErrorCache::clear(); }
};

TEST_F(DataSplitterTest, TakesTheSystemItemsTimeCodeUmidAndKlvPackets)
{
    std::shared_ptr<DataSplitter> splitter = makeSplitter();
    DataSource2& source = *splitter->getDataSource();

    MXFSDTICPSystemMetadata system;
    // Each octet gets its own value, so a copy from the wrong offset cannot pass.
    for (std::size_t i = 0; i < system.userDateTimeStamp.size(); ++i)
        system.userDateTimeStamp[i] = static_cast<std::uint8_t>(0x40 + i);
    splitter->systemMetadata(system);
    // The time code is octets 1 to 8 of the stamp, here 0x41 to 0x48; octet 0 (0x40) is not part
    // of it.
    EXPECT_EQ(std::vector<std::uint8_t>(source.getLtc(), source.getLtc() + 8),
              std::vector<std::uint8_t>(system.userDateTimeStamp.begin() + 1, system.userDateTimeStamp.begin() + 9));

    const std::vector<unsigned char> first(32, 0x11);
    const std::vector<unsigned char> extended(64, 0x22);
    // The two tags are interleaved on purpose. The 0x88 items must come out in their order, and
    // the 64-byte 0x83 item must win although the 32-byte one follows it.
    splitter->packageMetadata({{0x88, {1, 2}}, {0x83, extended}, {0x88, {3}}, {0x83, first}});
    EXPECT_EQ(source.getKLVMetadata(), (std::vector<std::vector<unsigned char>>{{1, 2}, {3}}));
    EXPECT_EQ(source.getUmid()->kind, 1u);
    EXPECT_EQ(source.getUmid()->bytes, extended);
    // An empty item replaces the packets of the previous one; they do not pile up from call to
    // call.
    splitter->packageMetadata({});
    EXPECT_TRUE(source.getKLVMetadata().empty());
    // A UMID item of 48 bytes, neither 32 nor 64, ends in an assertion failure.
    EXPECT_THROW(splitter->packageMetadata({{0x83, std::vector<unsigned char>(48, 0)}}), util::assertion_failure);
}

TEST_F(DataSplitterTest, ReadsNoCameraMetadataBeyondAnItem)
{
    std::shared_ptr<DataSplitter> splitter = makeSplitter();
    DataSource2& source = *splitter->getDataSource();
    // Even without items the source gets a form, 33 bytes long; it is the reference for "no camera
    // metadata" below.
    splitter->pictureMetadata({});
    ASSERT_NE(source.getCameraMetaBimForm(), nullptr);
    const auto* bim = static_cast<const std::uint8_t*>(source.getCameraMetaBimForm()->get());
    // Copied out, so the comparisons in the loop do not depend on what later calls do to the
    // source's buffer.
    const std::vector<std::uint8_t> none(bim, bim + source.getCameraMetaBimForm()->size());
    EXPECT_EQ(none.size(), 33u);

    // Items shorter than the key, or than the length their set declares, hold no camera metadata.
    std::vector<unsigned char> lens(DataSplitter::LENS_UNIT_METADATA_SET, DataSplitter::LENS_UNIT_METADATA_SET + 16);
    std::vector<unsigned char> cut = lens;
    // 0x83 announces three length octets, 00 00 40, so 64 bytes of value, but just four follow the
    // length.
    cut.insert(cut.end(), {0x83, 0x00, 0x00, 0x40, 0x80, 0x00, 0x00, 0x02});
    std::vector<unsigned char> longLength = lens;
    // 0x88 announces eight length octets and the item ends after one.
    longLength.insert(longLength.end(), {0x88, 0xFF});
    // The three items are 10, 24 and 18 bytes long, which is how the failure message tells them
    // apart.
    for (const auto& item : {std::vector<unsigned char>(lens.begin(), lens.begin() + 10), cut, longLength}) {
        splitter->pictureMetadata({{0x88, item}});
        const auto* bytes = static_cast<const std::uint8_t*>(source.getCameraMetaBimForm()->get());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 33), none) << item.size();
    }
    // An item with no bytes at all is an error, unlike one that is merely too short.
    EXPECT_THROW(splitter->pictureMetadata({{0x88, {}}}), std::out_of_range);
}

TEST_F(DataSplitterTest, WantsTheEssenceItemsAndIgnoresEverythingAfterTheFooter)
{
    std::shared_ptr<DataSplitter> splitter = makeSplitter();
    for (std::uint8_t type = 0; type < 0x20; ++type) {
        unsigned char* buffer = nullptr;
        const bool wanted = type == 0x05 || type == 0x06 || type == 0x07 || type == 0x15 || type == 0x16 ||
                            type == 0x17 || type == 0x18;
        EXPECT_EQ(splitter->wantsEssence(elementKey(type), 10, buffer), wanted) << int(type);
    }
    // An element the reader could not hold is refused, never read.
    EXPECT_THROW(splitter->pictureElement(elementKey(0x15), nullptr, 100), std::length_error);

    const std::vector<unsigned char> picture(20, 7);
    splitter->pictureElement(elementKey(0x15), picture.data(), picture.size());
    // No endEditUnit came in between, so the second picture belongs to the same unit and is
    // refused.
    EXPECT_EQ(thrown([&] { splitter->pictureElement(elementKey(0x15), picture.data(), picture.size()); }),
              DataSource2::kSecondElement);
    // The end of a body partition leaves the splitter running; the end of the footer partition
    // stops it.
    splitter->endPartition(CLOSED_COMPLETE_BODY_PARTITION);
    EXPECT_FALSE(splitter->isStopped());
    splitter->endPartition(COMPLETE_FOOTER_PARTITION);
    EXPECT_TRUE(splitter->isStopped());
    unsigned char* buffer = nullptr;
    EXPECT_FALSE(splitter->wantsEssence(elementKey(0x15), 10, buffer));
    // The same picture was refused as a second element before the footer. Now both calls must do
    // nothing, and thrown gives 0 when no unsigned is thrown.
    EXPECT_EQ(thrown([&] {
                  splitter->pictureElement(elementKey(0x15), picture.data(), picture.size());
                  splitter->endEditUnit();
              }),
              0u);
}

TEST_F(DataSplitterTest, RefusesAnIncompleteUnitAndAStreamWithoutAUsableFooter)
{
    std::shared_ptr<DataSplitter> splitter = makeSplitter();
    // The unit ends without a single element: the code is thrown and the matching error id lands
    // in the cache.
    EXPECT_EQ(thrown([&] { splitter->endEditUnit(); }), DataSplitter::kIncompleteUnit);
    EXPECT_EQ(tamo::vantrel::VNTErrorCache::getLastError(true), E_OSKO_DATASPLITTER_NOT_ENOUGH_DATA_FOR_END);

    // close() returns its code instead of throwing it, so it is compared directly.
    EXPECT_EQ(splitter->close(), DataSplitter::kNoFooter);
    EXPECT_EQ(tamo::vantrel::VNTErrorCache::getLastError(true), E_OSKO_DATASPLITTER_NO_FOOTER);

    // The footer copy grows as its body arrives; complete, it is analysed.
    const std::vector<std::uint8_t> head(512, 0);
    const std::vector<std::uint8_t> body(300, 0);
    splitter->setFooterHead(head.data(), head.size(), body.size());
    EXPECT_FALSE(splitter->isFooterComplete());
    splitter->setFooterBody(body.data(), 100);
    // 100 + 250 bytes are 50 more than the 300 announced; the surplus must not keep the copy from
    // being complete.
    splitter->setFooterBody(body.data(), 250);
    EXPECT_TRUE(splitter->isFooterComplete());
    // The result moves from "no footer" to "analysis failed": the copy is complete now, but its
    // zero bytes are no footer partition.
    EXPECT_EQ(splitter->close(), DataSplitter::kFooterAnalysis);
    EXPECT_TRUE(tamo::vantrel::VNTErrorCache::isSpecific());

    // One byte over the limit is refused on the announced length alone, before any of that body
    // arrives.
    EXPECT_THROW(splitter->setFooterHead(head.data(), head.size(), DataSplitter::kMaxPartitionCopy + 1),
                 std::length_error);
    EXPECT_THROW(splitter->setHeaderLen(DataSplitter::kMaxPartitionCopy + 1, head.data(), 0), std::length_error);
}

TEST_F(DataSplitterTest, WaitsForTheHeaderCopyUntilItIsCompleteOrTheStreamIsKilled)
{
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed);
        std::shared_ptr<DataSplitter> splitter = makeSplitter();
        const std::vector<std::uint8_t> header(1000, 0);
        splitter->setHeaderLen(header.size(), header.data(), 10);
        // model() blocks until the header is there, so it needs a thread of its own. Without
        // launch::async the call could be deferred to get(), after the header is complete, and no
        // wait would be tested.
        std::future<unsigned> model = std::async(std::launch::async, [&] { return thrown([&] { splitter->model({}); }); });
        // 10 + 500 of 1000 bytes: not complete yet. The 700 bytes further down reach past the end
        // and complete it.
        EXPECT_FALSE(splitter->copyHeader(header.data(), 500));
        if (killed)
            splitter->kill();
        else
            EXPECT_TRUE(splitter->copyHeader(header.data(), 700));
        // Zero bytes are no header partition.
        EXPECT_EQ(model.get(), DataSplitter::kHeaderAnalysis);
        EXPECT_TRUE(tamo::vantrel::VNTErrorCache::isSpecific());
        // Keeps the first round's specific error from satisfying the check in the second.
        tamo::vantrel::VNTErrorCache::clear();
    }
}

} // namespace
