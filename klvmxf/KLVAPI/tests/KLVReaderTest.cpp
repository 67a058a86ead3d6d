// GenericKLVReader and the element model: events, value delivery, stream kinds and hostile input.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/NonKLVDataSkipper.h>
#include <klvmxf_testing/NonSeekableStreambuf.h>
#include <util/assertion.h>

#include "KLVTestSupport.h"

using namespace klvtest;
using klvmxf_testing::NonSeekableStreambuf;

namespace {

// The second argument of smpteKey picks the coding. Under 0x02, for example, 0x53 gives a local
// set with two-octet tags and lengths, 0x13 one with BER lengths and 0x01 a universal set.
KLVKey const ITEM = smpteKey(0x01, 0x01, 0x01);
KLVKey const ITEM2 = smpteKey(0x01, 0x01, 0x02);
KLVKey const LOCAL_SET = smpteKey(0x02, 0x53);
KLVKey const BER_LOCAL_SET = smpteKey(0x02, 0x13);
KLVKey const UNIVERSAL_SET = smpteKey(0x02, 0x01);
KLVKey const VARIABLE_PACK = smpteKey(0x02, 0x04);
KLVKey const FIXED_PACK = smpteKey(0x02, 0x05);
KLVKey const WRAPPER = smpteKey(0x03, 0x02);
KLVKey const LABEL = smpteKey(0x04, 0x01);

// Input over bytes, seekable or read like a pipe in small chunks.
class Input {
public:
    Input(std::string const& data, bool seekable) : source_(data), pipe_(*source_.rdbuf(), 7)
    {
        if (seekable)
            stream_ = std::make_unique<std::istream>(source_.rdbuf());
        else
            stream_ = std::make_unique<std::istream>(&pipe_);
    }
    std::istream& stream() { return *stream_; }

private:
    std::istringstream source_;
    NonSeekableStreambuf pipe_;
    std::unique_ptr<std::istream> stream_;
};

// What one run left behind, whether it ended normally or with a parse_error, so that runs on both
// stream kinds can be compared field by field.
struct Outcome {
    std::vector<std::string> events;
    std::vector<std::string> reports;
    std::string error;      // what() of a parse_error, empty when the run ended normally
    util::uuid code{};
};

// Catches parse_error alone; an assertion failure goes through to the caller. Events and reports
// are copied after the catch, so a failed run still shows what was delivered before and during its
// end.
Outcome read(std::string const& data, bool seekable, RecordingHandler& handler)
{
    Input input(data, seekable);
    RecordingErrorHandler errors;
    GenericKLVReader reader(handler);
    reader.setErrorHandler(errors);
    Outcome run;
    try {
        reader.parse(input.stream(), 0);
    } catch (klvutil::parse_error const& e) {
        run.error = e.what();
        run.code = e.code();
    }
    run.events = handler.events;
    run.reports = errors.reports;
    return run;
}

Outcome read(std::string const& data, bool seekable = true)
{
    RecordingHandler handler;
    return read(data, seekable, handler);
}

// Codes a two-octet tag and a two-octet length, high octet first, to match LOCAL_SET. localItem(1,
// "abc") gives 00 01 00 03 and the text, 7 octets. The value must stay below 65536 octets.
std::string localItem(int tag, std::string const& value)
{
    return bytes({tag >> 8, tag & 0xFF, int(value.size()) >> 8, int(value.size()) & 0xFF}) + value;
}

// Uses the default length form 0x83, so the contents begin 20 octets after the start of the set.
// Tests that patch single octets depend on this.
std::string set(KLVKey const& key, std::string const& contents) { return klv(key, contents); }

// One of each coding.
std::string everyCoding()
{
    return klv(ITEM, "abcd", 0x01) + klv(ITEM2, "", 0x83) + keyBytes(LABEL)
           + set(LOCAL_SET, localItem(0x3C0A, "0123456789ABCDEF") + localItem(0x3F05, "wxyz"))
           + set(BER_LOCAL_SET, bytes({0x01, 0x02, 0x81, 0x02}) + "hi")
           + set(UNIVERSAL_SET, klv(ITEM, "inner", 0x83) + keyBytes(LABEL))
           + set(VARIABLE_PACK, bytes({0x83, 0, 0, 3}) + "abc" + bytes({0x01}) + "d")
           + klv(FIXED_PACK, "fixed") + klv(WRAPPER, "wrapped");
}

} // namespace

TEST(GenericKLVReader, ZeroLengthItemGivesItsStartAndEndOnly)
{
    std::string const data = keyBytes(ITEM) + bytes({0x00});
    std::istringstream in(data);
    RecordingHandler handler;
    handler.withOffsets = false;
    GenericKLVReader reader(handler);
    reader.parse(in, 0);
    std::vector<std::string> const expected = {
        "setLocator", "startStream(true)", "changeBERLengthForm(1)", "startIndividualItem(" + keyText(ITEM) + ",0)",
        "endIndividualItem(" + keyText(ITEM) + ")", "endStream(false)",
    };
    EXPECT_EQ(handler.events, expected);
    // The reader learns that the data is over by trying to read past the last element, which
    // leaves the end-of-file flag set.
    EXPECT_TRUE(in.eof());
}

// A form is announced when it differs from the one before, so two items coded with 0x83 give one
// announcement, and 0x83 followed by 0x01 gives two.
TEST(GenericKLVReader, AnnouncesEachChangeOfForm)
{
    auto count = [](Outcome const& run) {
        return std::count_if(run.events.begin(), run.events.end(),
                             [](std::string const& e) { return e.rfind("changeBERLengthForm", 0) == 0; });
    };
    EXPECT_EQ(count(read(klv(ITEM, "a", 0x83) + klv(ITEM2, "b", 0x83))), 1);
    EXPECT_EQ(count(read(klv(ITEM, "a", 0x83) + klv(ITEM2, "b", 0x01))), 2);
    // A BER item length inside a set is announced before that item's start.
    Outcome const run = read(set(BER_LOCAL_SET, bytes({0x01, 0x02, 0x81, 0x02}) + "hi"));
    auto const announce = std::find(run.events.begin(), run.events.end(), "changeBERLengthForm(129)");
    ASSERT_NE(announce, run.events.end());
    // The tag 01 02 reads as 258 and the length octets 81 02 as form 129 with length 2. The item's
    // start is seen at 20 + 2 + 2 = 24. The assertion above keeps this from looking past the last
    // event.
    EXPECT_EQ(*(announce + 1), "startLocalItem(258,2)@24");
}

TEST(GenericKLVReader, EveryCodingOnBothStreamKinds)
{
    Outcome const file = read(everyCoding(), true);
    Outcome const piped = read(everyCoding(), false);
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.events, piped.events);
    EXPECT_EQ(file.reports, piped.reports);
    EXPECT_EQ(file.events.back(), "endStream(false)@" + std::to_string(everyCoding().size()));
    // Eleven events come first: locator, stream start, two form changes, three for the first item,
    // two for the empty one and two for the label. The slice ends with the start of the second
    // set.
    std::vector<std::string> const setEvents(file.events.begin() + 11, file.events.begin() + 20);
    // 0x3C0A is 15370 and 0x3F05 is 16133. The last two numbers of a set's start are its tag and
    // length types. The contents are 4 + 16 + 4 + 4 = 28 octets, so the set ends at 77 + 28 = 105.
    std::vector<std::string> const expected = {
        "startLocalSet(" + keyText(LOCAL_SET) + ",28,1,2)@77",
        "startLocalItem(15370,16)@81",
        "value(16)@97",
        "endLocalItem(15370)@97",
        "startLocalItem(16133,4)@101",
        "value(4)@105",
        "endLocalItem(16133)@105",
        "endLocalSet(" + keyText(LOCAL_SET) + ")@105",
        "startLocalSet(" + keyText(BER_LOCAL_SET) + ",6,1,0)@125",
    };
    EXPECT_EQ(setEvents, expected);
}

TEST(GenericKLVReader, DeclinedSetIsSkippedWhole)
{
    // Records the start as usual, then overrides the answer with a refusal. The set's items must
    // then stay unseen while its end is still delivered, and the next item must be read from the
    // right place.
    class DeclineSets : public RecordingHandler {
    public:
        bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                           klvutil::LengthType lengthType) override
        {
            RecordingHandler::startLocalSet(key, length, tagType, lengthType);
            return false;
        }
    };
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable);
        DeclineSets handler;
        handler.withOffsets = false;
        Outcome const run = read(set(LOCAL_SET, localItem(1, "abc")) + klv(ITEM, "z"), seekable, handler);
        std::vector<std::string> const expected = {
            "setLocator", "startStream(true)", "changeBERLengthForm(131)",
            "startLocalSet(" + keyText(LOCAL_SET) + ",7,1,2)", "endLocalSet(" + keyText(LOCAL_SET) + ")",
            "startIndividualItem(" + keyText(ITEM) + ",1)", "value(1)", "endIndividualItem(" + keyText(ITEM) + ")",
            "endStream(false)",
        };
        EXPECT_EQ(run.events, expected);
    }
}

TEST(GenericKLVReader, HandlerChunksAndBuffers)
{
    // Skips 10 octets, takes 4 into its own buffer, then declines.
    class Chunked : public RecordingHandler {
    public:
        unsigned char buffer[4];
        std::vector<unsigned long long> offsetsAsked;
        // Offset and size are both input and output: the handler moves the offset to skip octets,
        // sets how many it takes and may point target at its own memory. The reader asks again
        // after each chunk until it gets false.
        bool wantsValue(unsigned long long, unsigned long long& offset, unsigned long long& size,
                        unsigned char*& target) override
        {
            offsetsAsked.push_back(offset);
            if (offsetsAsked.size() > 1)
                return false;
            offset += 10;
            size = 4;
            target = buffer;
            return true;
        }
    };
    std::string value;
    for (int i = 0; i < 40; ++i)
        value += char('A' + i % 26);
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable);
        Chunked handler;
        Outcome const run = read(klv(ITEM, value) + klv(ITEM2, "next"), seekable, handler);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(handler.valueBytes.substr(0, 4), "KLMN");
        // The second question comes at 10 + 4 = 14, where the handler declines and the remaining
        // 26 octets are skipped. The next item starts again at 0 and is declined too, because the
        // count is above one.
        EXPECT_EQ(handler.offsetsAsked, (std::vector<unsigned long long>{0, 14, 0}));
        // The chunk ends at 20 + 14 = 34. The item's end is at 20 + 40 = 60, so the declined rest
        // has been passed before the end event.
        EXPECT_EQ(run.events[4], "value(4)@34");
        EXPECT_EQ(run.events[5], "endIndividualItem(" + keyText(ITEM) + ")@60");
    }
}

TEST(GenericKLVReader, LargeValueArrivesInPiecesOfAtMost64KiB)
{
    std::string const value(200000, 'v');
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable);
        RecordingHandler handler;
        handler.withOffsets = false;
        Outcome const run = read(klv(ITEM, value), seekable, handler);
        std::vector<std::string> const pieces(run.events.begin() + 4, run.events.begin() + 8);
        // Three full pieces make 196608 octets, which leaves 3392 for the last.
        EXPECT_EQ(pieces, (std::vector<std::string>{"value(65536)", "value(65536)", "value(65536)", "value(3392)"}));
        EXPECT_EQ(handler.valueBytes, value);
    }
}

TEST(GenericKLVReader, EndPositionAndStopFlag)
{
    std::string const data = klv(ITEM, "one") + klv(ITEM2, "two");
    std::istringstream in(data);
    RecordingHandler handler;
    GenericKLVReader reader(handler);
    // The first item takes 20 + 3 = 23 octets. Reaching the end position is a normal end, and the
    // stream is left there with the second item unread.
    reader.parse(in, 0, 23);
    EXPECT_EQ(handler.events.back(), "endStream(false)@23");
    EXPECT_EQ(in.tellg(), std::streampos(23));

    // A handler that sets the stop flag ends the run after the current element.
    class Stopper : public RecordingHandler {
    public:
        bool* stop = nullptr;
        // The flag is raised during the item's end event, so this event is still complete. The
        // reader then closes the stream with true, marking a run that was cut off before the end
        // of the data.
        void endIndividualItem(KLVKey const& key) override
        {
            RecordingHandler::endIndividualItem(key);
            *stop = true;
        }
    };
    std::istringstream again(data);
    Stopper stopper;
    bool stop = false;
    stopper.stop = &stop;
    GenericKLVReader(stopper).parse(again, 0, -1, stop);
    EXPECT_EQ(stopper.events.back(), "endStream(true)@23");
}

TEST(GenericKLVReader, StartsWhereTheStreamStands)
{
    std::string const data = "run-in" + klv(ITEM, "x");
    std::istringstream in(data);
    in.seekg(6);
    RecordingHandler handler;
    GenericKLVReader reader(handler);
    // The second argument tells the reader where the stream already stands; it does not seek
    // there. Offsets count from it: 6 + 20 + 1 = 27.
    reader.parse(in, 6);
    EXPECT_EQ(handler.events[4], "value(1)@27");

    Input pipe(data, false);
    // A pipe cannot report its position, so the caller consumes the run-in and passes 6. The
    // events must then equal those of the seekable stream.
    pipe.stream().ignore(6);
    RecordingHandler piped;
    GenericKLVReader(piped).parse(pipe.stream(), 6);
    EXPECT_EQ(piped.events, handler.events);

    std::istringstream wrong(data);
    // This stream still stands at 0, so the claim of 6 is an error of the caller and gives an
    // assertion failure, not a parse_error.
    EXPECT_THROW(reader.parse(wrong, 6), util::assertion_failure);
}

TEST(GenericKLVReader, BadInputEndsWithTheErrorReportedAndTheStreamClosed)
{
    std::string const valid = klv(ITEM, "abcd");
    struct Row {
        char const* name;
        std::string data;
        util::uuid code;
        char const* message;
    };
    // The overrun rows patch single octets. Index 19 is the last length octet of the outer
    // element; setting it to 17 makes a 23-octet item too long for its set. Index 23 is the last
    // length octet of the local item, giving 4 + 5 = 9 octets in a set of 8. The added "z"
    // supplies the fifth value octet, so the input does not simply run out.
    Row const rows[] = {
        {"empty input", "", E_IOS_FAILURE, "unsuccessful read()"},
        {"key cut short", keyBytes(ITEM).substr(0, 9), E_IOS_FAILURE, "unsuccessful read()"},
        {"no SMPTE prefix", std::string(17, 'x'), E_KLV_KEY, "invalid SMPTE key - 78.78.78.78.78.78.78.78.78.78.78.78.78.78.78.78"},
        {"indefinite length", keyBytes(ITEM) + bytes({0x80}), E_KLV_LENGTH_FORM, "invalid BER long form - 0x80"},
        {"nine length octets", keyBytes(ITEM) + bytes({0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}), E_KLV_LENGTH_FORM,
         "invalid BER long form - 0x89"},
        {"value cut short", valid.substr(0, valid.size() - 1), E_IOS_FAILURE, "unsuccessful read()"},
        {"giant value length", keyBytes(ITEM) + bytes({0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + "abc",
         E_IOS_FAILURE, "unsuccessful read()"},
        {"set overruns its length", set(UNIVERSAL_SET, klv(ITEM, "abc")).replace(19, 1, 1, char(17)),
         E_KLV_LENGTH, "incorrect universal set length"},
        {"local item overruns its set", set(LOCAL_SET, localItem(1, "abcd")).replace(23, 1, 1, char(5)) + "z",
         E_KLV_LENGTH, "incorrect local set length"},
        {"pack element overruns its pack", set(VARIABLE_PACK, bytes({0x02}) + "ab").replace(19, 1, 1, char(2)),
         E_KLV_LENGTH, "incorrect variable length pack length"},
        {"object-identifier tags", set(smpteKey(0x02, 0x0B), ""), E_KLV_KEY, "invalid local set type - 0x0B"},
    };
    for (Row const& row : rows) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (seekable ? " (file)" : " (pipe)"));
            Outcome const run = read(row.data, seekable);
            EXPECT_EQ(run.code, row.code);
            EXPECT_EQ(run.error, row.message);
            ASSERT_FALSE(run.events.empty());
            // The prefix of 15 characters leaves out the offset, which differs from row to row.
            // Even empty input must have its stream started and closed.
            EXPECT_EQ(run.events.back().substr(0, 15), "endStream(true)");
            // The error reaches the caller twice, as one fatal report and as the exception, with
            // the same code and message. The report comes before the closing end.
            std::vector<std::string> const reports = {
                "setLocator", "start", "fatal:" + util::to_string(row.code) + ":" + row.message, "end"};
            EXPECT_EQ(run.reports, reports);
        }
    }
}

TEST(GenericKLVReader, DeclinedValuePastTheEndIsAnError)
{
    // A declined value is skipped, by a seek on a file; a seek past the end must not pass for the end
    // of the data.
    std::string const data = keyBytes(ITEM) + bytes({0x83, 0x00, 0x10, 0x00}) + "short";
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable);
        RecordingHandler handler;
        handler.accept = false;
        Outcome const run = read(data, seekable, handler);
        EXPECT_EQ(run.code, E_IOS_FAILURE);
        // A file is skipped with seekg and a pipe with ignore, so the message depends on the
        // stream kind while the code stays the same.
        EXPECT_EQ(run.error, seekable ? "unsuccessful seekg()" : "unsuccessful ignore()");
    }

    // The same through a real file.
    char name[] = "/tmp/klvmxf-truncated-XXXXXX";
    int const fd = mkstemp(name);
    ASSERT_NE(fd, -1);
    close(fd);
    // The temporary stream is destroyed at the end of this statement, so the data is in the file
    // before it is opened for reading.
    std::ofstream(name, std::ios::binary) << data;
    std::ifstream file(name, std::ios::binary);
    RecordingHandler handler;
    handler.accept = false;
    GenericKLVReader reader(handler);
    EXPECT_THROW(reader.parse(file, 0), klvutil::parse_error);
    std::remove(name);
}

// Cuts the data at each possible size, with values taken and with values declined, so both the
// reading and the skipping paths meet a missing octet.
TEST(GenericKLVReader, EveryTruncationEndsCleanly)
{
    std::string const data = everyCoding();
    for (std::size_t size = 0; size < data.size(); ++size) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(std::to_string(size) + (seekable ? " (file)" : " (pipe)"));
            for (bool accept : {true, false}) {
                RecordingHandler handler;
                handler.accept = accept;
                Outcome const run = read(data.substr(0, size), seekable, handler);
                ASSERT_FALSE(run.events.empty());
                // A cut between two top-level elements, such as after 21 octets, is a complete
                // stream and ends normally. The other cuts raise an error, and the closing flag
                // has to agree with that.
                if (run.error.empty())
                    EXPECT_EQ(run.events.back().substr(0, 16), "endStream(false)");
                else
                    EXPECT_EQ(run.events.back().substr(0, 15), "endStream(true)");
            }
        }
    }
}

// Bounds the nesting so that crafted or damaged input cannot drive the reader arbitrarily deep.
// 100 levels add just 2000 octets of headers, so size alone would not stop them. The limit lies
// somewhere from 10 up to 99 levels.
TEST(GenericKLVReader, DeeplyNestedSetsAreRefused)
{
    std::string data = klv(ITEM, "core");
    // Built from the inside out: each round wraps what exists so far in one more set.
    for (int depth = 0; depth < 100; ++depth)
        data = set(UNIVERSAL_SET, data);
    Outcome const run = read(data);
    EXPECT_EQ(run.code, E_KLV_KEY);
    EXPECT_EQ(run.error, "universal sets nested too deeply - " + keyText(UNIVERSAL_SET));

    std::string shallow = klv(ITEM, "core");
    for (int depth = 0; depth < 10; ++depth)
        shallow = set(UNIVERSAL_SET, shallow);
    EXPECT_EQ(read(shallow).error, "");
}

TEST(GenericKLVReader, CallerErrorsAreNotReportedButCloseTheStream)
{
    class BadChunk : public RecordingHandler {
    public:
        bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                        unsigned char*&) override
        {
            // An offset equal to the length leaves nothing to read, so a chunk of one octet there
            // is a mistake of the handler and not of the data.
            offset = length;
            size = 1;
            return true;
        }
    };
    BadChunk handler;
    RecordingErrorHandler errors;
    GenericKLVReader reader(handler);
    reader.setErrorHandler(errors);
    std::istringstream in(klv(ITEM, "abc"));
    try {
        reader.parse(in, 0);
        FAIL() << "no assertion";
    } catch (util::assertion_failure const& e) {
        EXPECT_STREQ(e.what(), "assertion failure: valid chunk offset");
    }
    // The stream is still closed with true while the assertion passes through. The offset stays at
    // 20, right after the header, because no value octet was read.
    EXPECT_EQ(handler.events.back(), "endStream(true)@20");
    // No fatal entry appears between start and end, since the error handler is told about faults
    // in the input and not about misuse by the calling code.
    EXPECT_EQ(errors.reports, (std::vector<std::string>{"setLocator", "start", "end"}));

    // A reader made without handlers has none to return, so both getters assert.
    GenericKLVReader empty;
    EXPECT_THROW(empty.getKLVHandler(), util::assertion_failure);
    EXPECT_THROW(empty.getErrorHandler(), util::assertion_failure);
}

TEST(NonKLVDataSkipper, FindsThePrefix)
{
    struct Row {
        char const* name;
        std::string data;
        long long maxSkip;
        bool found;
        std::streamoff position; // where a found prefix starts
    };
    // The prefix sought is 06 0E 2B 34. A failed match must restart at the octet that broke it: in
    // 06 06 0E the second 06 begins the real prefix. maxSkip counts the octets before the prefix,
    // so one leading octet fails with 0 and passes with 1; -1 sets no limit.
    Row const rows[] = {
        {"restart inside prefix", bytes({0x06, 0x06, 0x0E, 0x2B, 0x34}), -1, true, 1},
        {"over the limit", bytes({0x00, 0x06, 0x0E, 0x2B, 0x34}), 0, false, 0},
        {"at the limit", bytes({0x00, 0x06, 0x0E, 0x2B, 0x34}), 1, true, 1},
        {"already there", bytes({0x06, 0x0E, 0x2B, 0x34, 0x01}), 0, true, 0},
        {"broken prefix", bytes({0x06, 0x0E, 0x06, 0x0E, 0x2B, 0x34}), -1, true, 2},
        {"none", "no key here", -1, false, 0},
    };
    for (Row const& row : rows) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (seekable ? " (file)" : " (pipe)"));
            Input input(row.data, seekable);
            std::istream& in = input.stream();
            EXPECT_EQ(NonKLVDataSkipper::skipNonKLVData(in, row.maxSkip), row.found);
            if (row.found) {
                // After a hit the stream must stand at the start of the prefix, even on a pipe
                // that cannot seek back, so the reader can take the key whole. When nothing is
                // found the position is not checked.
                std::string rest(row.data.size() - row.position, '\0');
                in.read(rest.data(), rest.size());
                EXPECT_EQ(rest, row.data.substr(row.position));
            }
        }
    }
}
