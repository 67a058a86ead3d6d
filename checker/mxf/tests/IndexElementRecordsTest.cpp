// Tests of the index check's element records: key numbers, compact positions and the key lookup.
#include "mxf/IndexElementRecords.h"

#include <gtest/gtest.h>

#include <util/assertion.h>

#include "FileValidatorTestSupport.h"

namespace {

KLVKey keyOf(unsigned char n, unsigned char version = 1)
{
    return KLVKey{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, version, 0x0d, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, n};
}

// Every element of the records, in order.
std::vector<ElementRecord> listAll(ElementRecords const& records)
{
    std::vector<ElementRecord> all;
    for (auto cursor = records.begin(); !records.atEnd(cursor); records.advance(cursor))
        all.push_back(records.at(cursor));
    return all;
}

} // namespace

TEST(ElementKeyTable, NumbersInOrderOfFirstAppearanceIgnoringByte7UpTo256Keys)
{
    ElementKeyTable keys;
    EXPECT_EQ(keys.lookupOrAdd(keyOf(1, 1)), 0);
    EXPECT_EQ(keys.lookupOrAdd(keyOf(2)), 1);
    EXPECT_EQ(keys.lookupOrAdd(keyOf(1, 5)), 0);
    EXPECT_EQ(keys.key(0)[7], 1); // the first key met stays
    for (int n = 3; n <= 256; ++n) {
        KLVKey key = keyOf(0);
        key[14] = static_cast<unsigned char>(n >> 8);
        key[15] = static_cast<unsigned char>(n);
        (void)keys.lookupOrAdd(key);
    }
    EXPECT_EQ(keys.size(), 256u);
    EXPECT_THROW((void)keys.lookupOrAdd(keyOf(0xEE, 0x02)), util::assertion_failure);
}

TEST(ElementRecords, EditUnitsOfOneShapeShareOneLayoutAndGiveBackEveryPosition)
{
    // System item, a picture of varying size, two sounds: one layout for all edit units.
    ElementRecords records;
    std::vector<ElementRecord> expected;
    std::int64_t position = 1000;
    for (int unit = 0; unit < 1000; ++unit) {
        records.startGroup();
        std::int64_t const sizes[] = {77, 5000 + (unit * 37) % 900, 3860, 3860};
        for (unsigned char k = 0; k < 4; ++k) {
            records.add(position, k);
            expected.push_back({position, k});
            position += sizes[k];
        }
    }
    records.finish();
    EXPECT_EQ(records.recordCount(), 1000u);
    EXPECT_EQ(records.layoutCount(), 1u);
    EXPECT_EQ(records.count(), 4000u);
    EXPECT_EQ(records.lastPosition(), expected.back().position);
    std::vector<ElementRecord> const all = listAll(records);
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].position, expected[i].position) << i;
        EXPECT_EQ(all[i].keyNumber, expected[i].keyNumber) << i;
    }
}

TEST(ElementRecords, ElementsNotAfterTheLastOneAndLongGroupsAreHandled)
{
    ElementRecords records;
    records.startGroup();
    for (int i = 0; i < 200; ++i) // longer than one record holds
        records.add(10 * i, static_cast<std::uint8_t>(i % 3));
    records.add(50, 0);  // not after the last: dropped
    records.add(1990, 0); // equal to the last: dropped
    records.finish();
    EXPECT_EQ(records.count(), 200u);
    std::vector<ElementRecord> const all = listAll(records);
    ASSERT_EQ(all.size(), 200u);
    EXPECT_EQ(all[199].position, 1990);
    EXPECT_EQ(all[150].keyNumber, 0);
}

TEST(ElementRecords, TooManyLayoutsFallBackToOneRecordPerElement)
{
    ElementRecords records;
    std::int64_t position = 0;
    int const units = 70000; // every edit unit of another shape
    for (int unit = 0; unit < units; ++unit) {
        records.startGroup();
        records.add(position, 0);
        records.add(position + 100 + unit, 1);  // the free gap
        records.add(position + 200 + 2 * unit, 2); // varies too: a new layout each time
        position += 300 + 3 * unit;
    }
    records.finish();
    EXPECT_EQ(records.count(), 3u * units);
    EXPECT_LE(records.layoutCount(), (1u << 16) + 256u);
    std::vector<ElementRecord> const all = listAll(records);
    ASSERT_EQ(all.size(), 3u * units);
    EXPECT_EQ(all.back().position, position - 300 - 3 * (units - 1) + 200 + 2 * (units - 1));
    EXPECT_EQ(all.back().keyNumber, 2);
}

TEST(ElementRecords, LookupMovesForwardOnlyAndReportsMissingElementsOnce)
{
    ElementKeyTable keys;
    ElementRecords records;
    for (int unit = 0; unit < 10; ++unit) {
        records.startGroup();
        records.add(100 * unit, keys.lookupOrAdd(keyOf(1)));
        records.add(100 * unit + 40, keys.lookupOrAdd(keyOf(2)));
    }
    records.finish();

    struct Step {
        std::int64_t position;
        KLVKey key;
        char const* missing; // the finding this step makes, or null
    };
    Step const steps[] = {
        {0, keyOf(1), nullptr},
        {40, keyOf(2), nullptr},
        {240, keyOf(2), "3 element(s) missing from index"}, // skips 100, 140, 200
        {140, KLVKey(), nullptr},                            // behind the cursor: never found again
        {250, KLVKey(), nullptr},                            // no element starts there
        {300, keyOf(1), nullptr},
        {940, keyOf(2), nullptr},                            // a second run of skipped elements: no finding
        {10000, KLVKey(), nullptr},                          // past the end
    };
    ReportRecorder recorder;
    auto cursor = records.begin();
    bool missingReported = false;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.position);
        std::size_t const before = recorder.reports.size();
        EXPECT_EQ(records.lookupElementKey(cursor, keys, step.position, missingReported, &recorder), step.key);
        ASSERT_EQ(recorder.reports.size(), before + (step.missing ? 1 : 0));
        if (step.missing) {
            EXPECT_EQ(recorder.reports.back().text, step.missing);
        }
    }
    EXPECT_TRUE(records.atEnd(cursor));

    // Without a handler nothing is reported and the flag stays clear.
    auto quiet = records.begin();
    bool quietReported = false;
    EXPECT_EQ(records.lookupElementKey(quiet, keys, 540, quietReported, nullptr), keyOf(2));
    EXPECT_FALSE(quietReported);
}
