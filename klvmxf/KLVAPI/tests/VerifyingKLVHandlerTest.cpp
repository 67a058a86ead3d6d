// VerifyingKLVHandler: items and groups against existing KLV data.
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <klvmxf/KLVCoder.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/VerifyingKLVHandler.h>
#include <util/assertion.h>

#include "KLVTestSupport.h"

using namespace klvtest;

namespace {

// Sends the events of KLVCoder calls to a VerifyingKLVHandler whose input stream holds existing
// KLV data, and checks whether the two agree and with what text they do not. Outside a group each
// item is compared as it comes, in the order of the input. Between startGroup() and endGroup()
// items are only announced; endGroup() then reads the input and lets the group handler judge what
// it finds. Disagreement with the input shows as an exception of the verifier, misuse by the
// caller as an assertion failure.
KLVKey const VERIFIED_ITEM = smpteKey(0x01, 0x01);
// Coding octet 0x53 stands for two-octet tags and lengths, which setBytes() writes by hand. The
// two sets differ in the last octet alone.
KLVKey const SET_A = smpteKey(0x02, 0x53, 0x0A);
KLVKey const SET_B = smpteKey(0x02, 0x53, 0x0B);
KLVKey const VERIFIED_LABEL = smpteKey(0x04, 0x01);

std::vector<std::pair<unsigned int, std::vector<unsigned char>>> items(std::size_t size)
{
    return {{0x3C0A, std::vector<unsigned char>(size, 1)}};
}

std::string setBytes(KLVKey const& key, std::size_t itemSize)
{
    // Matches what codeLocalSet() makes of items(itemSize): size 16 gives a set value of 2 + 2 +
    // 16 = 20 octets. The item length is written as 00 and one octet, so itemSize has to stay
    // below 256.
    return klv(key, bytes({0x3C, 0x0A, 0x00, int(itemSize)}) + std::string(itemSize, '\1'));
}

// The value is filled with 7s while the inputs hold other octets, such as "after"; the tests pass
// because the verifier compares key, length and form but not the value.
void codeItem(KLVHandler& handler, KLVKey const& key, std::size_t size, unsigned char form = 0x83)
{
    std::vector<unsigned char> const value(size, 7);
    handler.changeBERLengthForm(form);
    KLVCoder::codeIndividualItem(handler, key, value.data(), value.size(), form);
}

template <typename F>
std::string mismatch(F&& f)
{
    return thrownText<VerifyingKLVHandler::exception>(f);
}

// Accepts the items whose keys it is given.
class Accepting : public RecordingHandler {
public:
    // Without offsets a recorded line depends on the item alone and not on where it was found.
    explicit Accepting(std::set<KLVKey> keys) : keys_(std::move(keys)) { withOffsets = false; }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        // The base class is called for its log entry; its answer is dropped and the key set
        // decides. Start events not overridden here still answer with the accept flag.
        RecordingHandler::startLocalSet(key, length, tagType, lengthType);
        return keys_.count(key) != 0;
    }
    bool startLabel(KLVKey const& key) override
    {
        RecordingHandler::startLabel(key);
        return keys_.count(key) != 0;
    }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        RecordingHandler::startIndividualItem(key, length);
        return keys_.count(key) != 0;
    }

private:
    std::set<KLVKey> keys_;
};

} // namespace

TEST(VerifyingKLVHandler, ComparesKeyLengthAndForm)
{
    KLVKey version2 = VERIFIED_ITEM;
    // Octet 7 holds the registry version, which the verifier passes over: the first row expects no
    // exception.
    version2[7] = 0x02;
    KLVKey other = VERIFIED_ITEM;
    other[15] = 0x09;
    struct Row {
        char const* name;
        std::string input;
        KLVKey key;
        std::size_t length;
        unsigned char form;
        std::string result;
    };
    // Each row departs from its input in one respect. In the second, both length fields say 10 and
    // just their forms, 0x81 and 0x83, differ.
    Row const rows[] = {
        {"registry version differs", klv(VERIFIED_ITEM, std::string(10, 'x')), version2, 10, 0x83, "nothing thrown"},
        {"other form", klv(VERIFIED_ITEM, std::string(10, 'x'), 0x81), VERIFIED_ITEM, 10, 0x83, "Unexpected BER length form"},
        {"other length", klv(VERIFIED_ITEM, std::string(12, 'x')), VERIFIED_ITEM, 10, 0x83, "Unexpected KLV length, expected 10, actual 12"},
        {"other key", klv(other, ""), VERIFIED_ITEM, 0, 0x83,
         "Unexpected KLV Key, expected " + keyText(VERIFIED_ITEM) + ", actual " + keyText(other)},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(row.input);
        VerifyingKLVHandler verifier(in, nullptr);
        EXPECT_EQ(mismatch([&] { codeItem(verifier, row.key, row.length, row.form); }), row.result);
    }

    // Half a key is damaged input and not a mismatch, hence a parse error instead of the
    // verifier's own exception.
    std::istringstream truncated(keyBytes(VERIFIED_ITEM).substr(0, 8));
    VerifyingKLVHandler verifier(truncated, nullptr);
    EXPECT_THROW(codeItem(verifier, VERIFIED_ITEM, 0), klvutil::parse_error);
}

TEST(VerifyingKLVHandler, StreamEventsGoToTheStreamHandler)
{
    std::string const input = klv(VERIFIED_ITEM, "abc") + keyBytes(VERIFIED_LABEL);
    std::istringstream in(input);
    RecordingHandler streamHandler;
    VerifyingKLVHandler verifier(in, &streamHandler);
    verifier.startStream(true);
    codeItem(verifier, VERIFIED_ITEM, 3);
    // The answer false does not report a mismatch, which would be an exception; endLabel() still
    // follows.
    EXPECT_FALSE(verifier.startLabel(VERIFIED_LABEL));
    verifier.endLabel(VERIFIED_LABEL);
    verifier.endStream(false);
    EXPECT_EQ(streamHandler.events, (std::vector<std::string>{"startStream(true)", "endStream(false)"}));
    // The verifier has moved past the value and the label too: 16 + 4 + 3 + 16 = 39 octets.
    EXPECT_EQ(in.tellg(), std::streampos(std::streamoff(input.size())));
    EXPECT_THROW(verifier.startLocalItem(1, 1), util::assertion_failure);
    EXPECT_THROW(verifier.startVariableLengthItem(1), util::assertion_failure);
}

TEST(VerifyingKLVHandler, GroupsMayComeInAnyOrder)
{
    // The input has B, label, A, while the calls below announce A, label, B.
    std::string const input = setBytes(SET_B, 4) + keyBytes(VERIFIED_LABEL) + setBytes(SET_A, 16) + klv(VERIFIED_ITEM, "after");
    std::istringstream in(input);
    VerifyingKLVHandler verifier(in, nullptr);
    Accepting group({SET_A, SET_B, VERIFIED_LABEL});

    verifier.changeBERLengthForm(0x83);
    verifier.startGroup(group);
    // Groups do not nest. The refused call leaves the first group open, and the announcements
    // below go into it.
    EXPECT_THROW(verifier.startGroup(group), util::assertion_failure);
    KLVCoder::codeLocalSet(verifier, SET_A, items(16), 0x83);
    verifier.startLabel(VERIFIED_LABEL);
    verifier.endLabel(VERIFIED_LABEL);
    KLVCoder::codeLocalSet(verifier, SET_B, items(4), 0x83);
    // The announced items take 40 + 16 + 28 = 84 octets, as do those in the input, so the item
    // behind them is left for codeItem().
    verifier.endGroup();
    codeItem(verifier, VERIFIED_ITEM, 5);

    // The group handler saw the announced items, then those found in the input.
    std::vector<std::string> const expected = {
        "startLocalSet(" + keyText(SET_A) + ",20,1,2)", "endLocalSet(" + keyText(SET_A) + ")",
        "startLabel(" + keyText(VERIFIED_LABEL) + ")",          "endLabel(" + keyText(VERIFIED_LABEL) + ")",
        "startLocalSet(" + keyText(SET_B) + ",8,1,2)",  "endLocalSet(" + keyText(SET_B) + ")",
        "startLocalSet(" + keyText(SET_B) + ",8,1,2)",  "endLocalSet(" + keyText(SET_B) + ")",
        "startLabel(" + keyText(VERIFIED_LABEL) + ")",          "endLabel(" + keyText(VERIFIED_LABEL) + ")",
        "startLocalSet(" + keyText(SET_A) + ",20,1,2)", "endLocalSet(" + keyText(SET_A) + ")",
    };
    // The sets appear with start and end events but without their local items.
    EXPECT_EQ(group.events, expected);
    EXPECT_THROW(verifier.endGroup(), util::assertion_failure);
}

TEST(VerifyingKLVHandler, GroupMismatches)
{
    struct Row {
        char const* name;
        std::string input;
        std::string result;
    };
    // SET_A with 16 octets is announced each time, which is 16 + 4 + 20 = 40 octets. The first
    // input has 16 + 4 + 44 = 64; its key is accepted, so the count alone gives it away. The other
    // two hold an item the group handler refuses, and that is reported before any count.
    Row const rows[] = {
        {"more octets than announced", setBytes(SET_B, 40), "incorrect group byte count"},
        {"refused item", klv(VERIFIED_ITEM, "xxxxxxxx") + setBytes(SET_A, 16),
         "Unexpected individual item in group with KLV Key" + keyText(VERIFIED_ITEM)},
        {"refused set", klv(smpteKey(0x02, 0x53, 0x0C), bytes({0x3C, 0x0A, 0x00, 0x04}) + "1111"),
         "Unexpected local set in group with KLV Key" + keyText(smpteKey(0x02, 0x53, 0x0C))},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(row.input);
        VerifyingKLVHandler verifier(in, nullptr);
        Accepting group({SET_A, SET_B});
        verifier.changeBERLengthForm(0x83);
        verifier.startGroup(group);
        KLVCoder::codeLocalSet(verifier, SET_A, items(16), 0x83);
        // Announcing does not touch on the difference; it comes out at endGroup().
        EXPECT_EQ(mismatch([&] { verifier.endGroup(); }), row.result);
    }

    // An announced item the group handler refuses is the caller's error.
    std::istringstream in(setBytes(SET_A, 16));
    VerifyingKLVHandler verifier(in, nullptr);
    Accepting none({});
    verifier.changeBERLengthForm(0x83);
    verifier.startGroup(none);
    // The input would match, so the refusal alone causes the failure, already while the set is
    // announced.
    EXPECT_THROW(KLVCoder::codeLocalSet(verifier, SET_A, items(16), 0x83), util::assertion_failure);
}
