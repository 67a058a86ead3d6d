// The movie metadata check's key list and name tables.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <movapi/MetadataKeyTables.h>

namespace {

using movapi::MetadataNameTable;

// Byte-exact: the tables' rows are told apart by octet 7 too.
bool sameBytes(const KLVKey& a, const KLVKey& b)
{
    for (std::size_t i = 0; i < KLVKey::SIZE; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Names have to be unique because a lookup by name can give only one row, and labels because two
// names must not lead to the same one. A new row also needs its table's size changed here.
TEST(MetadataKeyTables, TablesHaveTheirSizesAndUniqueNamesAndLabels)
{
    struct Row {
        const char* name;
        const MetadataNameTable& table;
        std::size_t size;
    };
    const Row rows[] = {
        {"GammaEquation", movapi::GammaEquation, 59},
        {"ColourPrimaries", movapi::ColourPrimaries, 20},
        {"CodingEquations", movapi::CodingEquations, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.table.size, row.size);
        std::set<std::string> names;
        std::set<KLVKey> labels;
        for (std::size_t i = 0; i < row.table.size; ++i) {
            // insert() reports false in `second` if the value was already there, so a duplicate is
            // caught at its second row, and the message gives that row's name.
            EXPECT_TRUE(names.insert(row.table.rows[i].name).second) << row.table.rows[i].name;
            EXPECT_TRUE(labels.insert(row.table.rows[i].label).second) << row.table.rows[i].name;
        }
    }
}

TEST(MetadataKeyTables, LookupIsExactAndNamesATable)
{
    // Stops the test before the result is dereferenced. The same name is in all three tables with
    // a different kind of label in each, so a lookup has to go to the right table.
    ASSERT_TRUE(movapi::GammaEquation.find("rec709"));
    EXPECT_TRUE(sameBytes(*movapi::GammaEquation.find("rec709"), BT709_TRANSFER_CHARACTERISTICS));
    EXPECT_TRUE(sameBytes(*movapi::ColourPrimaries.find("rec709"), BT709_COLOUR_PRIMARIES));
    EXPECT_TRUE(sameBytes(*movapi::CodingEquations.find("rec709"), BT709_CODING_EQUATIONS));
    EXPECT_TRUE(sameBytes(*movapi::ColourPrimaries.find("aces-ap1"), KLVKey{}));
    EXPECT_TRUE(sameBytes(*movapi::GammaEquation.find("user1"), movapi::privateTransferCharacteristic(0x04, 0x01)));
    EXPECT_TRUE(sameBytes(*movapi::GammaEquation.find("aces-cct"), movapi::privateTransferCharacteristic(0x07, 0x06)));

    // Case, a space on either side and an empty name all miss. "user10" starts with the valid name
    // "user1", so a prefix match would show here.
    for (const char* miss : {"Rec709", " rec709", "rec709 ", "", "user10"}) {
        SCOPED_TRACE(miss);
        EXPECT_FALSE(movapi::GammaEquation.find(miss));
        EXPECT_FALSE(movapi::ColourPrimaries.find(miss));
        EXPECT_FALSE(movapi::CodingEquations.find(miss));
    }
}

TEST(MetadataKeyTables, PrivateTransferLabelsLeaveOutTheUnassignedMembers)
{
    // The first element is a typed pair so that the type of the list can be deduced. Its members
    // are int, hence the casts below.
    for (const auto& [group, index] : {std::pair{0x01, 0x04}, {0x01, 0x05}, {0x05, 0x05}, {0x06, 0x03}, {0x07, 0x03}}) {
        const KLVKey label = movapi::privateTransferCharacteristic(std::uint8_t(group), std::uint8_t(index));
        // Compares with every row, because a lookup by name could not show that a label is absent.
        for (std::size_t i = 0; i < movapi::GammaEquation.size; ++i)
            EXPECT_FALSE(sameBytes(movapi::GammaEquation.rows[i].label, label)) << movapi::GammaEquation.rows[i].name;
    }
}

TEST(MetadataKeyTables, RecommendedOrderHoldsTheMakersUmidKeySecond)
{
    // Has to hold before the list is indexed: with 17 entries the last index is 16.
    ASSERT_EQ(movapi::RecommendedMetadataKeyOrder.size(), 17u);
    // The expected key is put together from the two constants, so the test fails if the list and
    // the constants no longer agree.
    const std::string makerKey = "mdta:" + std::string(movapi::MAKER_REVERSE_DOMAIN_PREFIX) + "." +
                                 std::string(movapi::MAKER_DEPARTMENT_WORD) + ".mxf.umid";
    EXPECT_EQ(movapi::RecommendedMetadataKeyOrder[1], makerKey);
    EXPECT_EQ(movapi::RecommendedMetadataKeyOrder[0], "mdta:com.apple.proapps.clipID");
    EXPECT_EQ(movapi::RecommendedMetadataKeyOrder[16], "mdta:org.smpte.rdd18.monitoring.description");
    std::set<std::string_view> unique(movapi::RecommendedMetadataKeyOrder.begin(),
                                      movapi::RecommendedMetadataKeyOrder.end());
    // The set compares the text of the views, so fewer than 17 would mean a key is listed twice.
    EXPECT_EQ(unique.size(), 17u);
}

} // namespace
