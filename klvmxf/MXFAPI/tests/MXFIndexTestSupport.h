// Test helpers for index table segments: byte-literal segments, coding and parsing round trips.
#pragma once

#include <cstdint>
#include <ios>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexCoder.h>
#include <klvmxf/MXFIndexParser.h>

#include "MXFTestSupport.h"

namespace indextest {

using Bytes = std::vector<unsigned char>;

// Takes the left operand by value, so a chain such as x + y + z moves the temporary from step to
// step instead of copying it. Bytes is an alias of std::vector, so argument-dependent lookup does
// not search indextest, and code in another namespace needs a using declaration for this operator.
inline Bytes operator+(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Kept as hex text rather than bytes so that it joins with the literals below before
// mxftest::bytes converts the whole. It must stand above CBE_BYTES and VBE_BYTES, whose
// initialisers read it.
inline std::string const SEGMENT_KEY = "06 0E 2B 34 02 53 01 01 0D 01 02 01 01 10 01 00";
// The same text feeds instanceUID() and both byte fixtures, so the structs and the bytes cannot
// drift apart.
inline std::string const INSTANCE_UID_BYTES = "0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 F0";

inline MXFUID instanceUID()
{
    MXFUID uid;
    Bytes const bytes = mxftest::bytes(INSTANCE_UID_BYTES);
    // std::copy checks no bound on the target: the hex text has to hold exactly as many bytes as
    // the UID, here 16.
    std::copy(bytes.begin(), bytes.end(), uid.bytes.begin());
    return uid;
}

// Constant bytes per edit unit: 50 edit units of 4096 bytes.
inline MXFIndexTableSegment cbeSegment()
{
    // Fields left unset keep the defaults of the type, and CBE_BYTES shows the values expected for
    // them, such as a start position of 0.
    MXFIndexTableSegment segment;
    segment.instanceUID = instanceUID();
    segment.indexEditRate = {25, 1};
    // Has to agree with CBE_BYTES: 50 is 0x32 in item 3F0D, and 4096 is 0x1000 in item 3F05. The
    // length 0x61 there is 97, the sum of the nine items with their 4-byte headers; 20 bytes of
    // key and length make 117.
    segment.indexDuration = 50;
    segment.editUnitByteCount = 4096;
    segment.indexSID = 2;
    segment.bodySID = 1;
    return segment;
}

// 117 bytes: sliceCount is written as 0 and the index entry array as an empty batch.
inline Bytes const CBE_BYTES = mxftest::bytes(SEGMENT_KEY + "83 00 00 61"
                                              "3C0A 0010" + INSTANCE_UID_BYTES +
                                              "3F0B 0008 00000019 00000001"
                                              "3F0C 0008 00000000 00000000"
                                              "3F0D 0008 00000000 00000032"
                                              "3F05 0004 00001000"
                                              "3F06 0004 00000002"
                                              "3F07 0004 00000001"
                                              "3F08 0001 00"
                                              "3F0A 0008 00000000 00000000");

// Variable bytes per edit unit: three edit units of two elements, the second in slice 1.
inline MXFIndexTableSegment vbeSegment()
{
    MXFIndexTableSegment segment;
    segment.instanceUID = instanceUID();
    segment.indexEditRate = {30000, 1001};
    segment.indexDuration = 3;
    segment.indexSID = 2;
    segment.bodySID = 1;
    segment.sliceCount = 1;
    // Each entry takes 1 + 1 + 4 = 6 bytes, so with the 8 bytes of count and entry size item 3F09
    // is 8 + 2 x 6 = 20 = 0x14 long.
    segment.deltaEntryArray = {{0, 0, 0}, {0, 1, 0}};
    // With sliceCount 1 each entry carries one slice offset. The negative values check signed
    // coding: -1 becomes FF and -2 becomes FE. The item is 8 + 3 x 15 = 53 = 0x35 bytes long.
    segment.indexEntryArray = {{0, 0, 0xC0, 0x0000, {0x100}, {}},
                               {1, -1, 0x22, 0x2000, {0x180}, {}},
                               {-1, -2, 0x13, 0x3500, {0x200}, {}}};
    // Assigned although it is false: cbeSegment() leaves the field alone and CBE_BYTES has no item
    // 3F13, so an absent value and a present false are two different cases.
    segment.forwardIndexDirection = false;
    return segment;
}

// 191 bytes: index entries of 11 + 4 x 1 = 15 bytes, and the present false boolean.
inline Bytes const VBE_BYTES = mxftest::bytes(SEGMENT_KEY + "83 00 00 AB"
                                              "3C0A 0010" + INSTANCE_UID_BYTES +
                                              "3F0B 0008 00007530 000003E9"
                                              "3F0C 0008 00000000 00000000"
                                              "3F0D 0008 00000000 00000003"
                                              "3F05 0004 00000000"
                                              "3F06 0004 00000002"
                                              "3F07 0004 00000001"
                                              "3F08 0001 01"
                                              "3F09 0014 00000002 00000006"
                                              "  00 00 00000000  00 01 00000000"
                                              "3F0A 0035 00000003 0000000F"
                                              "  00 00 C0 00000000 00000000 00000100"
                                              "  01 FF 22 00000000 00002000 00000180"
                                              "  FF FE 13 00000000 00003500 00000200"
                                              "3F13 0001 00");

// Uses EXPECT rather than ASSERT, so one run lists every differing field. A field added to the
// segment type has to be added here too, or round trips will not notice its loss.
inline void expectSameSegment(MXFIndexTableSegment const& actual, MXFIndexTableSegment const& expected)
{
    EXPECT_EQ(actual.instanceUID, expected.instanceUID);
    // The two parts are compared one by one, so an equal rate in other terms, such as 50/2 for
    // 25/1, counts as a difference.
    EXPECT_EQ(actual.indexEditRate.numerator, expected.indexEditRate.numerator);
    EXPECT_EQ(actual.indexEditRate.denominator, expected.indexEditRate.denominator);
    EXPECT_EQ(actual.indexStartPosition, expected.indexStartPosition);
    EXPECT_EQ(actual.indexDuration, expected.indexDuration);
    EXPECT_EQ(actual.editUnitByteCount, expected.editUnitByteCount);
    EXPECT_EQ(actual.indexSID, expected.indexSID);
    EXPECT_EQ(actual.bodySID, expected.bodySID);
    EXPECT_EQ(actual.sliceCount, expected.sliceCount);
    EXPECT_EQ(actual.posTableCount, expected.posTableCount);
    EXPECT_EQ(actual.deltaEntryArray, expected.deltaEntryArray);
    EXPECT_EQ(actual.indexEntryArray, expected.indexEntryArray);
    EXPECT_EQ(actual.singleIndexLocation, expected.singleIndexLocation);
    EXPECT_EQ(actual.singleEssenceLocation, expected.singleEssenceLocation);
    EXPECT_EQ(actual.forwardIndexDirection, expected.forwardIndexDirection);
}

// The coder's output for one index area.
inline Bytes codeSegments(std::vector<MXFIndexTableSegment> const& segments, unsigned int alignment = 512)
{
    // The stream is declared before the writer, and the writer before the coder, so that each
    // outlives the object built on it.
    std::ostringstream out;
    GenericKLVWriter writer(out);
    MXFIndexCoder coder(writer);
    coder.setSegmentAlignment(alignment);
    coder.startIndex();
    for (MXFIndexTableSegment const& segment : segments)
        coder.handle(segment);
    coder.endIndex();
    // A named copy is needed because str() returns a new string at each call, and begin and end
    // must come from the same one.
    std::string const text = out.str();
    return Bytes(text.begin(), text.end());
}

// Reports as "W <text>", "E <text>" or "F <text>", with their codes alongside.
class RecordingErrorHandler : public ErrorHandler {
public:
    // The locator is ignored, so a recorded report carries no position.
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { add(code, "W " + text); }
    void error(util::uuid const& code, std::string const& text) override { add(code, "E " + text); }
    void fatalError(util::uuid const& code, std::string const& text) override { add(code, "F " + text); }

    // Runs parallel to codes: texts[i] and codes[i] belong to the same report, because add()
    // appends to both.
    std::vector<std::string> texts;
    std::vector<util::uuid> codes;

private:
    void add(util::uuid const& code, std::string const& text)
    {
        codes.push_back(code);
        texts.push_back(text);
    }
};

class SegmentCollector : public MXFIndexHandler {
public:
    void startIndex() override { events.push_back("startIndex"); }
    void endIndex() override { events.push_back("endIndex"); }
    void handle(MXFIndexTableSegment const& segment) override
    {
        // The event goes in beside the copy of the segment, so a test can check the order of
        // start, segments and end as well as the contents.
        events.push_back("segment");
        segments.push_back(segment);
    }

    std::vector<std::string> events;
    std::vector<MXFIndexTableSegment> segments;
};

// Filled through a reference, so that whatever was collected before an exception from the parser
// is still there for the caller to check.
struct ParseResult {
    SegmentCollector collector;
    RecordingErrorHandler reports;
};

// Reads the bytes with the KLV reader into an index parser.
inline void parseSegments(std::istream& in, ParseResult& result)
{
    MXFIndexParser parser(result.collector);
    // Set before parsing starts, so that reports on the first segment are recorded too.
    parser.setErrorHandler(result.reports);
    GenericKLVReader reader(parser);
    // Hands on the position where the stream stands, which is 0 for the new string stream of the
    // overload below.
    reader.parse(in, in.tellg());
}

inline void parseSegments(Bytes const& bytes, ParseResult& result)
{
    // Building the string from a range keeps the zero bytes, where a C string would end at the
    // first one.
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    parseSegments(in, result);
}

} // namespace indextest
