// The machine's EUI-64 identifier from an injected interface list.
#include <OSKOCOREAPI/OSKOMXFUtil.h>

#include <gtest/gtest.h>

using namespace OSKOCORE;
using Bytes = std::vector<unsigned char>;

// The list is searched in order. The first row passes over lo, the all-zero and the empty address,
// then splits eth's six bytes around FF FE. Eight bytes are taken unchanged. Any other length
// stops the search, so odd leads to the serial's identifier although eth follows it.
TEST(EUI64, FromInterfaces)
{
    const eui64::LinkAddress lo{"lo", true, Bytes(6, 0)};
    const eui64::LinkAddress zeros{"ifb0", false, Bytes(6, 0)};
    const eui64::LinkAddress empty{"tun0", false, Bytes()};
    const eui64::LinkAddress eth{"eth0", false, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
    const eui64::LinkAddress wide{"fw0", false, {1, 2, 3, 4, 5, 6, 7, 8}};
    const eui64::LinkAddress odd{"ib0", false, {9, 9, 9, 9}};
    // CRC-32 of "DUMMY_SERIAL__$$$" is 0xE73A0F43.
    const Bytes dummy{0x01, 0xE7, 0x3A, 0xFF, 0xFE, 0x0F, 0x43, 0x00};
    struct Row {
        const char* name;
        std::vector<eui64::LinkAddress> interfaces;
        Bytes expected;
    } const rows[] = {
        {"first usable MAC", {lo, zeros, empty, eth, wide}, {0x00, 0x11, 0x22, 0xFF, 0xFE, 0x33, 0x44, 0x55}},
        {"eight bytes as they are", {lo, wide, eth}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"other length ends the search", {odd, eth}, dummy},
        {"nothing usable", {lo, zeros}, dummy},
        {"no interfaces", {}, dummy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(eui64::fromInterfaces(row.interfaces, eui64::kFallbackSerial), row.expected);
    }
    // With another serial the frame stays (01 in front, FF in the middle, 00 at the end) and the
    // CRC bytes between them change.
    const Bytes other = eui64::fromInterfaces({}, "C02XK0ABCDEF");
    EXPECT_EQ(other[0], 0x01);
    EXPECT_EQ(other[3], 0xFF);
    EXPECT_EQ(other[7], 0x00);
    EXPECT_NE(other, dummy);
}

// The real interfaces differ by machine, so only the size, a repeatable answer and a serial that
// is not empty can be checked.
TEST(EUI64, ThisMachine)
{
    const Bytes id = GetEUI64Address();
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id, GetEUI64Address());
    EXPECT_FALSE(eui64::machineSerial().empty());
    for (const auto& entry : eui64::linkAddresses())
        EXPECT_LE(entry.address.size(), 8u);
}
