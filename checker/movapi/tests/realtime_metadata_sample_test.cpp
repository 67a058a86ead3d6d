// Real-time metadata samples: header layout, LTC and UMID items, the sets area and its length forms.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>
#include <gtest/gtest.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/Locator.h>
#include <movapi/RealtimeMetadataSampleParser.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/AcquisitionMetadata.h>
#include <util/assertion.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Report {
    int level; // 1 warning, 2 error, 3 fatal error
    util::uuid code;
    std::string text;
    // Holds -2 if no locator was set, a value that no expected position in these tests has.
    std::streamoff position;
};

// Records what the reader reports and counts the stream calls, so that a test can see that
// endStream also arrives when the read ends in an exception.
class CountingHandler : public ErrorHandler {
public:
    // Keeps the address and not a copy, so the locator must still exist whenever a report comes
    // in.
    void setLocator(const Locator& locator) override { locator_ = &locator; }
    void startStream() override { ++starts; }
    void endStream() override { ++ends; }
    void warning(const util::uuid& code, const std::string& text) override { record(1, code, text); }
    void error(const util::uuid& code, const std::string& text) override { record(2, code, text); }
    void fatalError(const util::uuid& code, const std::string& text) override { record(3, code, text); }

    std::vector<Report> reports;
    int starts = 0;
    int ends = 0;

private:
    void record(int level, const util::uuid& code, const std::string& text)
    {
        // The position is taken at the moment of the report, as the locator may point elsewhere
        // once the read has gone on.
        reports.push_back({level, code, text, locator_ ? std::streamoff(locator_->streampos()) : -2});
    }
    const Locator* locator_ = nullptr;
};

// High byte first: 0x810B becomes 0x81, 0x0B. Bits above the lowest 16 are dropped.
void put16(Bytes& out, unsigned value)
{
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

// Two bytes of tag and two of length come before the value, so a value starts 4 bytes into its
// item, and a 16-byte LTC makes an item of 20 bytes.
Bytes item(unsigned tag, const Bytes& value)
{
    Bytes out;
    put16(out, tag);
    put16(out, unsigned(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// A sample: the fixed header with the sizes given (or those of the parts), the items, the sets.
struct Sample {
    explicit Sample(Bytes itemBytes = {}, Bytes setBytes = {}, unsigned trailingSize = 0, int header = -1)
        : items(std::move(itemBytes)), sets(std::move(setBytes)), trailing(trailingSize), headerSize(header)
    {
    }

    Bytes items;
    Bytes sets;
    // Goes into the header as a size, but bytes() writes no data for it.
    unsigned trailing;
    int headerSize; // -1: 8 + the items

    // The header is four 16-bit fields: its own size including the items, a zero, the size of the
    // sets and the trailing size. With no items and one camera unit set these are 8, 0, 26 and 0.
    // A header size given by the caller replaces the first field alone, so a test can make it
    // contradict the items that follow.
    Bytes bytes() const
    {
        Bytes out;
        put16(out, headerSize < 0 ? unsigned(8 + items.size()) : unsigned(headerSize));
        put16(out, 0);
        put16(out, unsigned(sets.size()));
        put16(out, trailing);
        out.insert(out.end(), items.begin(), items.end());
        out.insert(out.end(), sets.begin(), sets.end());
        return out;
    }
};

// 16 bytes: flags, hours, minutes, seconds, frame, rate, then bytes 8 to 15.
Bytes ltc(std::uint8_t flags, std::uint8_t h, std::uint8_t m, std::uint8_t s, unsigned frame, unsigned rate,
          std::array<std::uint8_t, 8> tail = {})
{
    Bytes out{flags, h, m, s};
    put16(out, frame);
    put16(out, rate);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// A basic UMID of 32 bytes. The last byte is the caller's, so that a test can tell two of them
// apart.
Bytes basicUmid(std::uint8_t last)
{
    Bytes out{0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x20, 0x13, 0x00, 0x00, 0x00};
    // Resizing keeps the 16 bytes above and fills just the new ones, 16 to 31, with 0x42.
    out.resize(32, 0x42);
    out.back() = last;
    return out;
}

// A set with its key and a length field as given.
Bytes set(const KLVKey& key, const Bytes& lengthField, const Bytes& value)
{
    Bytes out(key.data(), key.data() + KLVKey::SIZE);
    out.insert(out.end(), lengthField.begin(), lengthField.end());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// BER long form with three length bytes: the low bits of 0x83 give their number, so 6 becomes 83
// 00 00 06.
Bytes long3(std::size_t length) { return {0x83, std::uint8_t(length >> 16), std::uint8_t(length >> 8), std::uint8_t(length)}; }

// A camera unit set's ISO sensitivity item.
Bytes isoItem(unsigned iso)
{
    Bytes value;
    put16(value, iso);
    return item(0x810B, value);
}

// The length 6 is the whole item: 2 bytes of tag, 2 of length and 2 of value. With the 16-byte key
// and the 4-byte length field the set takes 26 bytes.
Bytes cameraSet(unsigned iso) { return set(CameraUnitMetadata::SET_KEY, long3(6), isoItem(iso)); }

// Keeps the context and both seen flags from one read to the next, as for successive samples of
// one clip. A test that needs a fresh state makes a new object.
struct SampleReader {
    RealtimeMetadataReportContext context;
    CountingHandler handler;
    bool ltcSeen = false;
    bool umidSeen = false;

    // The context points at this object's own handler, so a copy of the object would still report
    // to the handler of the original.
    explicit SampleReader(bool withHandler = true) { context.handler = withHandler ? &handler : nullptr; }

    // Reads the sample placed after `padding` bytes of other data.
    RealtimeMetadataFrame read(const Bytes& sample, std::uint64_t size, std::size_t padding = 3)
    {
        // The filler moves the sample away from offset 0, so a position counted from the start of
        // the sample instead of the file would show up in the expectations. With 3 bytes of filler
        // the first item's value is at 3 + 8 + 4 = 15.
        std::string file(padding, '\x55');
        file.append(sample.begin(), sample.end());
        std::shared_ptr<std::istream> stream = std::make_shared<std::istringstream>(file);
        return readRealtimeMetadataSample(context, stream, padding, size, ltcSeen, umidSeen);
    }
    RealtimeMetadataFrame read(const Sample& sample)
    {
        const Bytes bytes = sample.bytes();
        // The size must equal the sum of the three sizes in the header, so trailing bytes are
        // counted although the file does not hold them.
        return read(bytes, bytes.size() + sample.trailing);
    }
};

// Returns the text of the expected exception. Another standard exception comes back with a prefix,
// so a comparison fails and shows what was thrown instead. The specific catch has to come first,
// as the general one would take both.
template <typename Exception>
std::string failureText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

// Each row must give the same exception text with and without a handler. With one, there is also
// exactly one report, a fatal one, between one startStream and one endStream.
TEST(RealtimeMetadataSample, FatalLayoutFaultsReportAndThrow)
{
    Bytes unterminatedSets = cameraSet(800);
    unterminatedSets.push_back(0x00); // one byte after the set: no key there
    // The set is complete with its two value bytes, and one stray byte follows. A single byte
    // cannot hold the 16-byte key that the next set would need.
    Bytes longFormAstray = set(CameraUnitMetadata::SET_KEY, long3(2), {0x81, 0x0B});
    longFormAstray.push_back(0x06);
    struct Row {
        const char* name;
        Bytes sample;
        std::uint64_t size;
        const char* text;
        std::streamoff position; // of the finding, -1 for not checked
    };
    const Bytes ok = Sample{}.bytes();
    Bytes cutHeader = Sample{item(0xF001, ltc(0, 1, 2, 3, 4, 25))}.bytes();
    // The sample had 28 bytes and keeps 26, but the row passes 28 as its size. The sizes therefore
    // agree, and the fault appears when the item's value runs into the end of the file. The sets
    // are cut by one byte in the same way.
    cutHeader.resize(cutHeader.size() - 2);
    Bytes cutSets = Sample{{}, cameraSet(800)}.bytes();
    cutSets.resize(cutSets.size() - 1);
    // The sizes are chosen so that a row passes the checks before the one it tests. A header size
    // of 4 with size 4 agrees in sum but is below the 8 fixed bytes, and 0 with 4 trailing bytes
    // also sums to 4. Two item bytes cannot hold a tag and a length. In "length two past" the
    // header size of 12 leaves room for tag and length alone, so the two value bytes exist in the
    // file but lie outside the header. Position 11 is 3 bytes of filler plus 8 of header.
    const Row rows[] = {
        {"sizes disagree", ok, 9, "invalid realtime metadata sample data size", 3},
        {"header size 4", Sample{{}, {}, 0, 4}.bytes(), 4, "invalid header size", -1},
        {"header size 0", Sample{{}, {}, 4, 0}.bytes(), 4, "invalid header size", -1},
        {"two item bytes", Sample{{0xF0, 0x01}}.bytes(), 10, "invalid header size", 11},
        {"length two past", Sample{{0xF0, 0x01, 0x00, 0x02, 0xAA, 0xBB}, {}, 0, 12}.bytes(), 12, "invalid length", -1},
        {"value cut short", cutHeader, cutHeader.size() + 2, "unsuccessful LTC or UMID read", -1},
        {"sets cut short", cutSets, cutSets.size() + 1, "read Sets Area failed", 11},
        {"sets of 15 bytes", Sample{{}, Bytes(15, 0x06)}.bytes(), 23, "realtime metadata sets don't start with a KLVKey", 11},
        {"byte after set", Sample{{}, unterminatedSets}.bytes(), 8 + unterminatedSets.size(),
         "realtime metadata sets don't start with a KLVKey", -1},
        {"long form astray", Sample{{}, longFormAstray}.bytes(), 8 + longFormAstray.size(),
         "realtime metadata sets don't start with a KLVKey", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SampleReader run;
        EXPECT_EQ(failureText<std::runtime_error>([&] { (void)run.read(row.sample, row.size); }), row.text);
        ASSERT_EQ(run.handler.reports.size(), 1u);
        const Report& fatal = run.handler.reports.back();
        EXPECT_EQ(fatal.level, 3);
        EXPECT_EQ(fatal.code, E_MP4_INVALID_REALTIME_DATA);
        if (row.position >= 0) {
            EXPECT_EQ(fatal.position, row.position);
        }
        EXPECT_EQ(run.handler.starts, 1);
        EXPECT_EQ(run.handler.ends, 1);

        // Without a handler nobody receives the report, and the exception must still carry the
        // same text.
        SampleReader quiet(false);
        EXPECT_EQ(failureText<std::runtime_error>([&] { (void)quiet.read(row.sample, row.size); }), row.text);
    }
}

TEST(RealtimeMetadataSample, ContractFailuresThrowTheirOwnExceptions)
{
    // Five bytes end in the middle of the third header field, the size of the sets at bytes 4 and
    // 5.
    Bytes cut = Sample{}.bytes();
    cut.resize(5);
    // A UMID item is accepted with 32 or 64 bytes, as other tests here show; 33 is neither.
    const Bytes umid33 = Sample{item(0xF002, Bytes(33, 0))}.bytes();
    auto assertion = [](const Bytes& sample, std::uint64_t size) {
        SampleReader run;
        return failureText<util::assertion_failure>([&] { (void)run.read(sample, size); });
    };
    EXPECT_EQ(assertion(cut, 8), "assertion failure: successful get()");
    EXPECT_EQ(assertion(umid33, umid33.size()), "assertion failure: valid size");

    // The low seven bits of a long form count the length bytes that follow: 0x80 says none and
    // 0x89 says nine. The area ends right after this byte, yet the form is what gets reported and
    // not a failed read.
    for (const auto& [form, text] : {std::pair<std::uint8_t, const char*>{0x80, "invalid BER long form - 0x80"},
                                     {0x89, "invalid BER long form - 0x89"}}) {
        const Bytes sets = set(CameraUnitMetadata::SET_KEY, {form}, {});
        const Bytes sample = Sample{{}, sets}.bytes();
        SampleReader run;
        try {
            (void)run.read(sample, sample.size());
            ADD_FAILURE() << "no exception";
        } catch (const klvutil::parse_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
            EXPECT_EQ(e.code(), E_KLV_LENGTH_FORM);
        }
        // The stream is closed for the handler on this way out too.
        EXPECT_EQ(run.handler.ends, 1);
    }
    // Length bytes past the end of the area.
    const Bytes shortLength = Sample{{}, set(CameraUnitMetadata::SET_KEY, {0x83, 0x00}, {})}.bytes();
    // Here the form is valid but promises three length bytes where the area has one left, so the
    // failure is one of reading and has a different code.
    SampleReader run;
    try {
        (void)run.read(shortLength, shortLength.size());
        ADD_FAILURE() << "no exception";
    } catch (const klvutil::parse_error& e) {
        EXPECT_EQ(std::string(e.what()), "unsuccessful read()");
        EXPECT_EQ(e.code(), E_IOS_FAILURE);
    }
}

// A sample of nothing but its header is valid: the frame is empty, nothing is reported and neither
// seen flag is set.
TEST(RealtimeMetadataSample, EmptySampleAndUnreadTrailingArea)
{
    SampleReader run;
    const RealtimeMetadataFrame empty = run.read(Sample{});
    EXPECT_FALSE(empty.timecode);
    EXPECT_FALSE(empty.umid);
    EXPECT_FALSE(empty.cameraUnit);
    // The trailing bytes are counted but not there: nothing reads them.
    const RealtimeMetadataFrame trailing = run.read(Sample{{}, {}, 300});
    // The size passed was 8 + 300 = 308 while the file ends after the header, so any attempt to
    // read the trailing area would have failed.
    EXPECT_FALSE(trailing.timecode);
    EXPECT_TRUE(run.handler.reports.empty());
    EXPECT_FALSE(run.ltcSeen);
    EXPECT_FALSE(run.umidSeen);
    EXPECT_EQ(run.handler.starts, 2);
    EXPECT_EQ(run.handler.ends, 2);
}

TEST(RealtimeMetadataSample, ReadsFromAStreamLeftAtEndOfFile)
{
    const Bytes sample = Sample{item(0xF002, basicUmid(5))}.bytes();
    std::shared_ptr<std::istream> stream = std::make_shared<std::istringstream>(std::string(sample.begin(), sample.end()));
    // Seeking to the end and then reading sets both eofbit and failbit. A seek on a failed stream
    // does nothing, so the reader has to clear the state before it goes to offset 0.
    stream->seekg(0, std::ios::end);
    (void)stream->get(); // end of file and failed
    RealtimeMetadataReportContext context;
    bool ltcSeen = false;
    bool umidSeen = false;
    const RealtimeMetadataFrame frame = readRealtimeMetadataSample(context, stream, 0, sample.size(), ltcSeen, umidSeen);
    ASSERT_TRUE(frame.umid);
    EXPECT_EQ(frame.umid->bytes, basicUmid(5));
}

// The result is packed as frames, seconds, minutes and hours in BCD, with flags in the spare top
// bits, then four bytes taken from the end of the item.
TEST(RealtimeMetadataSample, LtcDecodesToPackedTimecode)
{
    struct Row {
        const char* name;
        Bytes value;
        std::array<std::uint8_t, 8> expected;
    };
    // These become bytes 8 to 15 of the item. The last four are copied to the result, and the top
    // bits of the earlier ones supply flags for the seconds, minutes and hours.
    const std::array<std::uint8_t, 8> groups{0, 0x80, 0x80, 0xC0, 0x12, 0x34, 0x56, 0x78};
    // The phase is the remainder of the last halving, or byte 0 bit 7 if the rate is not halved.
    // Frame 49 at 50 gives 24 and phase 1, so the hours become 0x01 + 0x80 = 0x81. In "30 drop
    // frame" the two top bits added to 0x29 give 0xE9. The two rows with groups differ in byte 0
    // bit 5: without it the hours keep 0xC0 and the seconds hold the phase 0; with it the seconds
    // take 0x80 and the hours drop to 0x40, as the phase 0 now sits there.
    const Row rows[] = {
        // Rate 60 halved once: frame 45 is frame 22 with phase 1 in seconds bit 7.
        {"60 frames", ltc(0x00, 23, 59, 58, 45, 60), {0x22, 0xD8, 0x59, 0x23, 0, 0, 0, 0}},
        // Rate 50: phase 1 in hours bit 7; byte 0 bit 5 takes seconds bit 7 from byte 9.
        {"50 frames, flag layout", ltc(0x20, 1, 2, 3, 49, 50), {0x24, 0x03, 0x02, 0x81, 0, 0, 0, 0}},
        // Drop frame and colour frame; rate 30 keeps frame 29 and takes the phase from byte 0 bit 7.
        {"30 drop frame", ltc(0xC1, 10, 0, 0, 29, 30), {0xE9, 0x80, 0x00, 0x10, 0, 0, 0, 0}},
        {"25 with groups", ltc(0x00, 0, 0, 0, 24, 25, groups), {0x24, 0x00, 0x80, 0xC0, 0x12, 0x34, 0x56, 0x78}},
        {"25 flag layout", ltc(0x20, 0, 0, 0, 0, 25, groups), {0x00, 0x80, 0x80, 0x40, 0x12, 0x34, 0x56, 0x78}},
        // Rate 120 halved twice: frame 119 is 29, phase the bit dropped by the second halving.
        {"120 frames", ltc(0x00, 0, 0, 0, 119, 120), {0x29, 0x80, 0, 0, 0, 0, 0, 0}},
        {"24 frames", ltc(0x80, 0, 0, 0, 23, 24), {0x23, 0x80, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SampleReader run;
        Bytes value = row.value;
        value.push_back(0xEE); // longer values: the first 16 bytes are used
        const RealtimeMetadataFrame frame = run.read(Sample{item(0xF001, value)});
        ASSERT_TRUE(frame.timecode);
        EXPECT_EQ(frame.timecode->value, row.expected);
        // The position is that of the value in the file, behind the filler, the header and the
        // item's tag and length.
        EXPECT_EQ(frame.timecode->position, std::streampos(3 + 8 + 4));
        EXPECT_TRUE(run.ltcSeen);
        EXPECT_FALSE(run.umidSeen);
        EXPECT_TRUE(run.handler.reports.empty());
    }
}

// Values that cannot be packed end the read with an exception instead of giving a wrong timecode.
TEST(RealtimeMetadataSample, LtcOutOfRangeFails)
{
    struct Row {
        const char* name;
        Bytes value;
        const char* text;
    };
    // The tens digit shares its byte with flags, so it has few bits: 40 frames would need a tens
    // digit of 4 where two bits are free, and 80 seconds an 8 where three are. The hours allow no
    // 3 either. Frame 1020 at 120 is halved twice to 255, which still fits a byte but has 25 tens.
    const Row rows[] = {
        {"rate 29", ltc(0, 0, 0, 0, 0, 29), "assertion failure: valid rounded timecode base"},
        {"frame 40 at 25", ltc(0, 0, 0, 0, 40, 25), "assertion failure: valid tens"},
        {"hours 30", ltc(0, 30, 0, 0, 0, 25), "assertion failure: valid tens"},
        {"minutes 80", ltc(0, 0, 80, 0, 0, 25), "assertion failure: valid tens"},
        {"seconds 80", ltc(0, 0, 0, 80, 0, 25), "assertion failure: valid tens"},
        {"frame 255 after halving", ltc(0, 0, 0, 0, 1020, 120), "assertion failure: valid tens"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SampleReader run;
        EXPECT_EQ(failureText<util::assertion_failure>([&] { (void)run.read(Sample{item(0xF001, row.value)}); }),
                  row.text);
        EXPECT_EQ(run.handler.ends, 1);
    }
    SampleReader run;
    // Frame 1000 at 60 is halved once to 500. That does not fit the byte it is converted to, so
    // the numeric cast throws before the tens are looked at.
    EXPECT_THROW((void)run.read(Sample{item(0xF001, ltc(0, 0, 0, 0, 1000, 60))}), boost::numeric::positive_overflow);
}

// Four items in one header: a short LTC, a UMID, an unknown tag and a second UMID. Bad and unknown
// items are reported and passed over, and the items after them are still read.
TEST(RealtimeMetadataSample, ItemsOfTheHeader)
{
    Bytes items = item(0xF001, Bytes(15, 0));      // too short: reported and ignored
    const Bytes second = basicUmid(2);
    const Bytes first = item(0xF002, basicUmid(1));
    items.insert(items.end(), first.begin(), first.end());
    const Bytes other = item(0xF003, {1, 2, 3});
    items.insert(items.end(), other.begin(), other.end());
    // Has to be worked out before the last item is appended, while the items still end where that
    // one will start: 19 + 36 + 7 = 62, so its value is at 3 + 8 + 62 + 4 = 77.
    const std::size_t secondAt = 3 + 8 + items.size() + 4;
    const Bytes umidItem = item(0xF002, second);
    items.insert(items.end(), umidItem.begin(), umidItem.end());

    SampleReader run;
    const RealtimeMetadataFrame frame = run.read(Sample{items});
    // The flag records that an LTC item was there, even though its value was refused and the frame
    // has no timecode.
    EXPECT_TRUE(run.ltcSeen);
    EXPECT_TRUE(run.umidSeen);
    EXPECT_FALSE(frame.timecode);
    ASSERT_TRUE(frame.umid);
    EXPECT_EQ(frame.umid->extended, 0u);
    // With two UMIDs in a sample the later one replaces the earlier.
    EXPECT_EQ(frame.umid->bytes, second);
    EXPECT_EQ(frame.umid->position, std::streampos(secondAt));
    ASSERT_EQ(run.handler.reports.size(), 2u);
    EXPECT_EQ(run.handler.reports[0].level, 2);
    EXPECT_EQ(run.handler.reports[0].text, "invalid timecode value");
    EXPECT_EQ(run.handler.reports[0].position, 3 + 8 + 4);
    EXPECT_EQ(run.handler.reports[1].level, 1);
    EXPECT_EQ(run.handler.reports[1].code, E_MP4_UNSUPPORTED_REALTIME_TAG);
    EXPECT_EQ(run.handler.reports[1].text, "unsupported realtime tag");
    // An unknown tag is reported at the start of its item, 3 + 8 + 19 + 36 = 66, while the refused
    // timecode above is reported at its value, 4 bytes into the item.
    EXPECT_EQ(run.handler.reports[1].position, std::streamoff(3 + 8 + 19 + 36));

    Bytes extended = basicUmid(0);
    extended[12] = 0x33;
    // The first 32 bytes stay and the rest is filled up to 64, the length of an extended UMID.
    extended.resize(64, 0x11);
    const RealtimeMetadataFrame extendedFrame = run.read(Sample{item(0xF002, extended)});
    ASSERT_TRUE(extendedFrame.umid);
    EXPECT_EQ(extendedFrame.umid->extended, 1u);
}

TEST(RealtimeMetadataSample, SetsBecomeAcquisitionMetadata)
{
    Bytes sets = cameraSet(800);
    // A set without any items is still a set: length 0 is valid and gives an object.
    const Bytes lens = set(LensUnitMetadata::SET_KEY, long3(0), {});
    const Bytes user = set(UserDefinedAcquisitionMetadata::SET_KEY, long3(0), {});
    // The user-defined set goes in twice, as the frame keeps a list of these but a single camera
    // unit and lens unit.
    for (const Bytes* more : {&lens, &user, &user})
        sets.insert(sets.end(), more->begin(), more->end());
    SampleReader run;
    const RealtimeMetadataFrame frame = run.read(Sample{{}, sets});
    ASSERT_TRUE(frame.cameraUnit);
    EXPECT_EQ(frame.cameraUnit->getISOSensitivity(), 800);
    EXPECT_TRUE(frame.lensUnit);
    EXPECT_EQ(frame.userDefined.size(), 2u);
    EXPECT_FALSE(run.context.lengthFormReported);
    // Looks for this one text and does not demand an empty list, so other findings about the sets
    // do not fail the test. The three-byte long form is the one that goes unreported.
    for (const Report& report : run.handler.reports)
        EXPECT_NE(report.text, "invalid realtime metadata set length form");
}

TEST(RealtimeMetadataSample, OtherLengthFormsAreReportedOncePerClip)
{
    // Short form ending exactly at the end of the area, and a four-byte length (first byte 0) that
    // the parser then receives in the three-byte long form.
    const Bytes shortForm = set(CameraUnitMetadata::SET_KEY, {0x06}, isoItem(100));
    // In plain BER a first byte of 0x00 would mean an empty value. The reader must take the four
    // bytes together as length 6, or the item behind them would be read as the start of another
    // set.
    const Bytes fourByte = set(CameraUnitMetadata::SET_KEY, {0x00, 0x00, 0x00, 0x06}, isoItem(200));
    for (const auto& [name, sets, iso] : {std::tuple{"short form", shortForm, 100}, {"four-byte length", fourByte, 200}}) {
        SCOPED_TRACE(name);
        // The flag in the context is set without a handler as well, so the result of a read does
        // not depend on whether anyone listens.
        for (const bool withHandler : {true, false}) {
            SampleReader run(withHandler);
            const RealtimeMetadataFrame frame = run.read(Sample{{}, sets});
            ASSERT_TRUE(frame.cameraUnit);
            EXPECT_EQ(frame.cameraUnit->getISOSensitivity(), iso);
            EXPECT_TRUE(run.context.lengthFormReported);
            (void)run.read(Sample{{}, sets});
            if (withHandler) {
                // Two samples with the same fault were read through one context, and the second
                // adds no report.
                ASSERT_EQ(run.handler.reports.size(), 1u);
                EXPECT_EQ(run.handler.reports[0].level, 2);
                EXPECT_EQ(run.handler.reports[0].code, E_MP4_INVALID_REALTIME_DATA);
                EXPECT_EQ(run.handler.reports[0].text, "invalid realtime metadata set length form");
                // The report points at the key that starts the set, at 11, and not at the length
                // field 16 bytes further on.
                EXPECT_EQ(run.handler.reports[0].position, 3 + 8);
            }
        }
    }
}

} // namespace
