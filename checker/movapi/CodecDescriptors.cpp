/*
 * Turns the texts that name a video codec or a frame rate into the numeric settings of a
 * NALODefaultMetadata. dispatchVideoCodecProfile classifies the codec, and the low byte of the
 * class picks a parser that either fills `master` or returns a profile code to store there. For
 * some families the bit rate is then looked up separately. The progressive flag and the edit rate
 * must be in `master` before the dispatch, because the AVC and VC3 parsers read them. A text that
 * a parser cannot accept throws util::assertion_failure with the failed condition, and `master`
 * may by then be partly filled.
 */
#include <movapi/CodecDescriptors.h>

#include <cmath>
#include <limits>

#include <klvmxf/labels/PictureFormats.h>
#include <nalo/NALODefaultMetadata.h>
#include <util/assertion.h>

#include <discmeta/NrtCodecTexts.h>
#include <discmeta/UmidText.h>
#include <essence/GOPStatistics.h>

namespace {

bool beginsWith(const std::string& text, const char* prefix)
{
    // compare() cuts its range at the end of `text`, so a text shorter than the prefix is merely
    // unequal and nothing throws.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size test must come first: for a shorter text the unsigned subtraction would wrap, and
    // compare() would throw std::out_of_range.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Removes `prefix` from the front of `text` when it is there.
bool consume(std::string& text, const char* prefix)
{
    if (!beginsWith(text, prefix))
        return false;
    text.erase(0, std::char_traits<char>::length(prefix));
    return true;
}

// A signed 32-bit number, with an optional sign; empty or partial texts fail.
bool readInt32(const std::string& text, std::int64_t& value)
{
    kestolib::istringstream_classic in(text);
    std::int32_t number = 0;
    in >> number;
    // The number must end where the text ends, so "25x" is refused. `value` is written only on
    // success.
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        return false;
    value = number;
    return true;
}

std::uint8_t readUInt8Text(const std::string& text)
{
    // Read as 32 bits and then narrowed, because >> into an 8-bit type would take a single
    // character. "300" is read whole and then refused.
    const std::uint32_t value = readUInt32Text(text, "valid UInt8");
    util::assertion_check(value < 256, "valid UInt8");
    return static_cast<std::uint8_t>(value);
}

// A row of the tables that findPrefix searches: text that starts with `prefix` stands for `value`.
struct PrefixValue {
    const char* prefix;
    std::uint32_t value;
};

// A rate as written, N/D, exactly: the text's numbers are 32-bit, its power of 10 up to 10^19.
using WideRate = __int128;

bool fitsInt32(WideRate value)
{
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// N/D as an edit rate: unreduced when both fit 32 bits, else reduced; a rate that no 32-bit
// fraction holds fails "valid captureFps". D is the scan factor times a power of 10, so 2 and 5
// are its only prime factors.
MXFRational editRateOf(WideRate numerator, WideRate denominator)
{
    if (!fitsInt32(numerator) || !fitsInt32(denominator)) {
        for (const int prime : {2, 5}) {
            // "12.0500000000p" arrives as 120500000000 / 10^10. Neither number fits 32 bits, and
            // dividing out the common 2s and 5s leaves 241/20.
            while (numerator % prime == 0 && denominator % prime == 0) {
                numerator /= prime;
                denominator /= prime;
            }
        }
        util::assertion_check(fitsInt32(numerator) && fitsInt32(denominator), "valid captureFps");
    }
    return MXFRational{static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator)};
}

template <std::size_t N>
const PrefixValue* findPrefix(const std::string& text, const PrefixValue (&table)[N])
{
    // The first matching row wins, so a prefix that begins another one would have to come after
    // it. The tables in use have no such pair.
    for (const PrefixValue& row : table)
        if (beginsWith(text, row.prefix))
            return &row;
    return nullptr;
}

} // namespace

// The whole text must be one number, so an empty text or "10x" fails. `condition` is the message
// of that failure, which lets callers name what they were reading.
std::uint32_t readUInt32Text(const std::string& text, const char* condition)
{
    kestolib::istringstream_classic in(text);
    std::uint32_t value = 0;
    in >> value;
    util::assertion_check(!in.fail() && in.peek() == std::char_traits<char>::eof(), condition);
    return value;
}

// Judges by the last letter alone and does not look at the number before it. An empty text fails
// like one with another ending.
int isProgressiveFps(const std::string& fps)
{
    if (!fps.empty() && fps.back() == 'p')
        return 1;
    if (!fps.empty() && fps.back() == 'i')
        return 0;
    throw util::assertion_failure("valid formatFps");
}

MXFRational fpsToEditRate(const std::string& fps)
{
    // Has to come before isProgressiveFps, which would refuse this word. The denominator 0 marks a
    // missing rate, and code that divides by it must test for that, as parseAvcCodecString does.
    if (fps == "variable")
        return MXFRational{0, 0};
    const bool progressive = isProgressiveFps(fps) != 0;
    // An interlaced text counts fields, two to a frame, so "50i" becomes 50/2 and ends as 25/1.
    const int factor = progressive ? 1 : 2;
    const std::string number = fps.substr(0, fps.size() - 1);

    // Exact, where 32 bits would wrap: "25.0000000000p" is 25/1.
    WideRate numerator = 0;
    WideRate power = 1;
    const std::size_t point = number.find('.');
    if (point == std::string::npos) {
        std::int64_t whole = 0;
        util::assertion_check(readInt32(number, whole), "valid captureFps");
        numerator = whole;
    } else {
        const std::size_t digits = number.size() - point - 1;
        util::assertion_check(digits <= 19, "valid power of 10");
        std::int64_t whole = 0;
        std::int64_t fraction = 0;
        // Both sides of the point must hold a number, so "25.p" and ".5p" fail.
        util::assertion_check(readInt32(number.substr(0, point), whole) && readInt32(number.substr(point + 1), fraction),
                              "valid captureFps");
        for (std::size_t i = 0; i < digits; ++i)
            power *= 10;
        // "29.97" has two digits after the point, so this is 29 * 100 + 97 = 2997 over a power of
        // 100.
        numerator = whole * power + fraction;
    }
    const WideRate denominator = factor * power;

    // Whole rates leave here, before the approximate test below can touch them: "24.00p" is
    // 2400/100 and gives 24/1.
    if (numerator % denominator == 0)
        return editRateOf(numerator / denominator, 1);
    const float rate = static_cast<float>(numerator) / static_cast<float>(power);
    const float rounded = std::ceil(rate);
    // Catches rounded spellings of the rates that are a whole number divided by 1.001. "29.97p"
    // rounds up to 30, and 30/1.001 is within 0.005 of it, so the result is 30000/1001. "59.94i"
    // gives 500 * 60 = 30000 over 1001 as well. Rates up to 10 are left out, so "9.99p" stays
    // 999/100 although 10/1.001 is just as close.
    if (rate > 10 && std::fabs(double(rounded) / double(1.001f) - double(rate)) < double(0.005f))
        return editRateOf(static_cast<WideRate>((progressive ? 1000 : 500) * double(rounded)), 1001);
    return editRateOf(numerator, denominator);
}

// Decides by the end of the text only. "422P@HL" does not end in "MP@HL", so the order of these
// tests does not matter.
std::uint16_t parseMpeg2ProfileAndLevel(const std::string& codec)
{
    if (endsWith(codec, "MP@HL"))
        return 0x44;
    if (endsWith(codec, "MP@H-14"))
        return 0x46;
    if (endsWith(codec, "422P@HL"))
        return 0x82;
    throw util::assertion_failure("supported MPEG2ProfileAndLevel");
}

// Sets subsampling, colour flags and depth together, so that at most one of the RGB and XYZ flags
// is on. The 422 mark must be the very end of the text, while a 444 mark may be followed by a
// depth.
void parseBlemSubsampling(const std::string& codec, NALODefaultMetadata& master)
{
    if (endsWith(codec, "422")) {
        master.setSubsampling(SUBSAMPLING_422);
        master.setRGBPictureEssence(false);
        master.setXYZPictureEssence(false);
        master.setComponentDepth(10);
        return;
    }
    struct Kind {
        const char* mark;
        bool rgb;
        std::uint32_t depth;
    };
    for (const Kind& kind : {Kind{"444RGB", true, 10}, Kind{"444XYZ", false, 12}}) {
        const std::size_t at = codec.rfind(kind.mark);
        if (at == std::string::npos)
            continue;
        master.setSubsampling(SUBSAMPLING_444);
        master.setRGBPictureEssence(kind.rgb);
        master.setXYZPictureEssence(!kind.rgb);
        // The 6 is the length of either mark. Digits after it replace the default depth: "444RGB"
        // gives 10 and "444RGB12" gives 12.
        const std::string rest = codec.substr(at + 6);
        master.setComponentDepth(rest.empty() ? kind.depth : readUInt32Text(rest));
        return;
    }
    throw util::assertion_failure("supported MPEG-4 Blem subsampling/chroma");
}

// Takes a copy because consume() eats it from the front, part by part. The parts add up to the
// code: "VX3RAWHQ" gives 0x300 + 0x1 + 0x10 = 0x311, and "VX2RAWHFRSQ" gives 0x400 + 0x2 + 0x20 =
// 0x422.
std::uint16_t parseRawProfileAndLevel(std::string codec)
{
    std::uint16_t code = 0;
    if (consume(codec, "VX3RAW"))
        code = 0x300;
    else if (consume(codec, "VX2RAW"))
        code = 0x400;
    else
        throw util::assertion_failure("valid TamoRawProfileAndLevel");
    code += consume(codec, "HFR") ? 0x2 : 0x1;
    static const PrefixValue qualities[] = {{"HQ", 0x10}, {"SQ", 0x20}, {"Lite", 0x30}, {"NC", 0x40}};
    const PrefixValue* quality = findPrefix(codec, qualities);
    util::assertion_check(quality != nullptr, "valid TamoRawProfileAndLevel");
    return static_cast<std::uint16_t>(code + quality->value);
}

// Works like the function above, on another set of parts: "VX2_Vorn_ST_MM_" gives 0x60 + 0x500 +
// 0x4 = 0x564. Without "MM_" the last part is 0x1.
std::uint16_t parseVornProfileAndLevel(std::string codec)
{
    std::uint16_t code = 0;
    if (consume(codec, "VX2_Vorn_"))
        code = 0x60;
    else if (consume(codec, "HKR3100_"))
        code = 0x50;
    else
        throw util::assertion_failure("valid VornProfileAndLevel");
    if (consume(codec, "ST_"))
        code += 0x500;
    else if (consume(codec, "LT_"))
        code += 0x600;
    else if (consume(codec, "XT_"))
        code += 0x700;
    else
        throw util::assertion_failure("valid VornProfileAndLevel");
    code += beginsWith(codec, "MM_") ? 0x4 : 0x1;
    return code;
}

// Reads texts such as "AVC100CBG_1920_1080_H422IP@L41". The profile and level are found from the
// end, through the last '_' and the last '@', and the width and height from the front. `master`
// must already know whether the picture is progressive and, for intra codecs, its edit rate.
void parseAvcCodecString(const std::string& codec, NALODefaultMetadata& master, bool& first, bool& proxy)
{
    const std::size_t underscore = codec.rfind('_');
    const std::size_t at = codec.rfind('@');
    util::assertion_check(underscore != std::string::npos && at != std::string::npos && underscore < at,
                          "valid AVCProfileAndLevel");
    std::string profile = codec.substr(underscore + 1, at - underscore - 1);
    // Drops the letter before the '@', so "H422IP" becomes "H422I". The letter after the '@' is
    // skipped in the same way when the level is cut out.
    if (!profile.empty())
        profile.pop_back();
    // The length test keeps substr() from throwing when nothing follows the '@'. The level is then
    // empty and fails as "valid UInt8".
    const std::string level = at + 2 <= codec.size() ? codec.substr(at + 2) : std::string();

    const bool intra = !profile.empty() && profile.back() == 'I';
    if (intra) {
        // Once the 'I' is gone, an intra profile matches the same names as its long-GOP form:
        // "H422I" goes on as "H422".
        profile.pop_back();
        master.setProfileConstraint(0x10);
        master.setMaxGOP(1);
    }
    std::uint16_t profileAndLevel = 0;
    if (profile == "H10")
        profileAndLevel = 0x6E00;
    else if (profile == "H")
        profileAndLevel = 0x6400;
    else if (profile == "H422")
        profileAndLevel = 0x7A00;
    else if (profile == "M")
        profileAndLevel = 0x4D00;
    else
        throw util::assertion_failure("supported AVC profile");
    master.setProfileAndLevel(profileAndLevel);
    const std::uint8_t levelValue = readUInt8Text(level);
    // Two digits are the level times ten already, and one digit is scaled to match: "41" adds 41
    // and "4" adds 40. H422 with "41" gives 0x7A00 + 0x29 = 0x7A29.
    profileAndLevel = static_cast<std::uint16_t>(profileAndLevel + (level.size() == 2 ? levelValue : levelValue * 10));
    master.setProfileAndLevel(profileAndLevel);

    first = codec.find("CBG") != std::string::npos;
    proxy = beginsWith(codec, "AVC_Proxy");

    // The width follows the first '_', but a proxy's name contains one itself, so "AVC_Proxy_" has
    // to be passed first.
    std::size_t start = codec.find('_');
    if (proxy && start != std::string::npos)
        start = codec.find('_', start + 1);
    util::assertion_check(start != std::string::npos, "valid video codec");
    const std::size_t widthEnd = codec.find('_', start + 1);
    util::assertion_check(widthEnd != std::string::npos, "valid video codec");
    const std::size_t heightEnd = codec.find('_', widthEnd + 1);
    util::assertion_check(heightEnd != std::string::npos, "valid video codec");
    const std::uint32_t width = readUInt32Text(codec.substr(start + 1, widthEnd - start - 1));
    std::uint32_t height = readUInt32Text(codec.substr(widthEnd + 1, heightEnd - widthEnd - 1));
    // For interlaced pictures the stored height is that of one field, so 1080 becomes 540.
    if (!master.isProgressive())
        height >>= 1;
    master.setDisplaySize(PictureSize{width, height});

    const MXFRational editRate = master.getEditRate();
    if (intra) {
        static const PrefixValue classes[] = {{"AVC50CBG", 50}, {"AVC100CBG", 100}, {"AVC200CBG", 200}};
        if (const PrefixValue* avcClass = findPrefix(codec, classes)) {
            const PictureSize size = master.getDisplaySize();
            master.setBitRate(avcIntraClassBitRate(static_cast<std::uint8_t>(avcClass->value), master.isProgressive(),
                                                   size.width, size.height, editRate));
            return;
        }
        const PictureSize size = master.getDisplaySize();
        // Compares with the stored size, so an interlaced height has already been halved here. A
        // size that matches none of the cases leaves 0 bits per frame and so a bit rate of 0.
        const bool uhd = (size.width == 4096 || size.width == 3840) && size.height == 2160;
        std::uint64_t bitsPerFrame = 0;
        if (beginsWith(codec, "AVC480"))
            bitsPerFrame = uhd ? 15998976 : 0;
        else if (uhd)
            bitsPerFrame = 10002432;
        else if (size.width == 2048 && size.height == 1080)
            bitsPerFrame = 3702784;
        // No edit rate yet (denominator 0): no rate to multiply with.
        std::uint64_t rate = 0;
        if (editRate.denominator != 0) {
            // Rounds the rate up to whole frames: 30000/1001 gives (30000 + 1000) / 1001 = 30, and
            // 10002432 bits per frame then make 300072960 bits per second.
            const std::int64_t rounded =
                (std::int64_t(editRate.numerator) + editRate.denominator - 1) / editRate.denominator;
            rate = rounded > 0 ? static_cast<std::uint64_t>(rounded) : 0;
        }
        const std::uint64_t bitRate = bitsPerFrame * rate;
        // The product is formed in 64 bits and capped, not wrapped. With 15998976 bits per frame,
        // 268 frames per second still fit 32 bits and 269 do not.
        master.setBitRate(static_cast<std::uint32_t>(
            std::min<std::uint64_t>(bitRate, std::numeric_limits<std::uint32_t>::max())));
        return;
    }
    // The '_' closes each prefix, so "AVC50_" cannot match an "AVC50CBG" text. A codec without a
    // row, such as a proxy, keeps the bit rate that `master` already has.
    static const PrefixValue longGop[] = {{"AVC25_", 24999936},   {"AVC35_", 34996224},   {"AVC50_", 49999872},
                                          {"AVC100_", 99999744},  {"AVC140_", 139984896}, {"AVC200_", 199999488}};
    if (const PrefixValue* row = findPrefix(codec, longGop))
        master.setBitRate(row->value);
}

// The whole text must equal a row, and the progressive flag in `master` then chooses between the
// row's two ids and sizes.
void parseVc3CodecString(const std::string& codec, NALODefaultMetadata& master)
{
    struct Row {
        const char* text;
        std::uint32_t depth;
        bool rgb;
        std::uint16_t progressiveId;
        PictureSize progressiveSize;
        std::uint16_t interlacedId; // 0: no interlaced form
        PictureSize interlacedSize;
    };
    // An id of 0 means that the row lacks that scan form, and the size beside it is only a filler.
    // Interlaced sizes give the height of one field.
    static const Row rows[] = {
        {"VC3_HIGH_1920_1080_10", 10, false, 1235, {1920, 1080}, 1241, {1920, 540}},
        {"VC3_MEDIUM_1920_1080_8", 8, false, 1237, {1920, 1080}, 1242, {1920, 540}},
        {"VC3_HIGH_1920_1080_8", 8, false, 1238, {1920, 1080}, 1243, {1920, 540}},
        {"VC3_MEDIUM_1440_1080_8", 8, false, 0, {0, 0}, 1244, {1920, 540}},
        {"VC3_MEDIUM_1280_720_10", 10, false, 1250, {1280, 720}, 0, {0, 0}},
        {"VC3_HIGH_1280_720_8", 8, false, 1251, {1280, 720}, 0, {0, 0}},
        {"VC3_MEDIUM_1280_720_8", 8, false, 1252, {1280, 720}, 0, {0, 0}},
        {"VC3_LOW_1920_1080_8", 8, false, 1253, {1920, 1080}, 0, {0, 0}},
        {"VC3_HIGH_1920_1080_RGB10", 10, true, 1256, {1920, 1080}, 0, {0, 0}},
        {"VC3_LOW_960_720_8", 8, false, 1258, {960, 720}, 0, {0, 0}},
        {"VC3_LOW_1440_1080_8", 8, false, 1259, {1440, 1080}, 1260, {1440, 540}},
    };
    for (const Row& row : rows) {
        if (codec != row.text)
            continue;
        master.setComponentDepth(row.depth);
        master.setSubsampling(row.rgb ? SUBSAMPLING_444 : SUBSAMPLING_422);
        master.setRGBPictureEssence(row.rgb);
        const bool progressive = master.isProgressive();
        const std::uint16_t id = progressive ? row.progressiveId : row.interlacedId;
        // Must stop the 0 before it is stored as a profile: "VC3_LOW_1920_1080_8" with an
        // interlaced picture fails here.
        util::assertion_check(id != 0, "valid VC3 codec string");
        master.setProfileAndLevel(id);
        master.setDisplaySize(progressive ? row.progressiveSize : row.interlacedSize);
        return;
    }
    throw util::assertion_failure("valid VC3 codec string");
}

void parseProResProfileAndLevel(const std::string& codec, NALODefaultMetadata& master)
{
    const std::size_t last = codec.rfind('_');
    // Finds the second '_' from the end. The test for 0 matters because last - 1 would wrap to
    // npos, and rfind would then search the whole text again.
    const std::size_t beforeLast = last == std::string::npos || last == 0 ? std::string::npos : codec.rfind('_', last - 1);
    util::assertion_check(beforeLast != std::string::npos, "valid ProResProfileAndLevel");
    struct Row {
        const char* name;
        std::uint16_t profile;
        bool is4444;
    };
    static const Row rows[] = {{"ProRes422_Proxy", 1, false}, {"ProRes422_LT", 2, false}, {"ProRes422", 3, false},
                               {"ProRes422_HQ", 4, false},    {"ProRes4444", 5, true},    {"ProRes4444_XQ", 6, true}};
    // Cuts off the last two parts, so "ProRes422_HQ_1920_1080" leaves "ProRes422_HQ". The name is
    // compared whole, which keeps "ProRes422" from also matching its longer variants.
    const std::string name = codec.substr(0, beforeLast);
    for (const Row& row : rows) {
        if (name != row.name)
            continue;
        master.setProfileAndLevel(row.profile);
        master.setSubsampling(row.is4444 ? SUBSAMPLING_444 : SUBSAMPLING_422);
        // The flag is only ever switched on here. For a 422 codec it keeps the value that `master`
        // came with.
        if (row.is4444)
            master.setRGBPictureEssence(true);
        master.setComponentDepth(10);
        return;
    }
    throw util::assertion_failure("supported ProResProfileAndLevel");
}

std::uint32_t mpegHdBitRate(const std::string& codec)
{
    static const PrefixValue rates[] = {{"MPEG2HD8.75", 8750000}, {"MPEG2HD12.5", 12500000}, {"MPEG2HD17.5", 17500000},
                                        {"MPEG2HD18.3", 18300000}, {"MPEG2HD25", 25000000},  {"MPEG2HD35", 35000000},
                                        {"MPEG2HD50", 50000000}};
    // Only the start of the text counts, so whatever follows the rate in the name does not change
    // the result.
    const PrefixValue* row = findPrefix(codec, rates);
    util::assertion_check(row != nullptr, "supported MPEG HD bitRate");
    return row->value;
}

std::uint32_t blemQualityBitRate(const std::string& codec)
{
    static const PrefixValue rates[] = {
        {"MPEG4Blem_HQ", 900000000}, {"MPEG4Blem_SQ", 450000000}, {"MPEG4Blem_Lite", 225000000}};
    const PrefixValue* row = findPrefix(codec, rates);
    util::assertion_check(row != nullptr, "supported MPEG-4 Blem quality");
    return row->value;
}

// Gives the bit rate for codecs whose parser does not set one. The raw formats return 0 on
// purpose, as they are known but have no fixed rate here, while an unknown name throws.
std::uint32_t videoCodecBitRate(const std::string& codec)
{
    if (codec == "QDT30")
        return 30000000;
    if (codec == "QDT40")
        return 40000000;
    if (codec == "QDT50")
        return 50000000;
    if (beginsWith(codec, "DV25DATA"))
        return 25000000;
    if (beginsWith(codec, "MPEG2HD"))
        return mpegHdBitRate(codec);
    if (beginsWith(codec, "MPEG4Blem"))
        return blemQualityBitRate(codec);
    if (codec == "RV-SubStream")
        return 1536000;
    if (beginsWith(codec, "VX3RAW") || beginsWith(codec, "VX2RAW"))
        return 0;
    throw util::assertion_failure("valid videoCodec");
}

void dispatchVideoCodecProfile(const std::string& codec, const std::shared_ptr<NALODefaultMetadata>& master,
                               bool& first, bool& proxy)
{
    // The full code becomes the essence format, but only its low byte, the family, steers the
    // switch below.
    const std::uint16_t code = merid::classifyVideoCodec(codec);
    master->setEssenceFormat(static_cast<NALOEssenceFormat::Enum>(code));
    // Only the AVC parser can change this, so it has to be reset for the other families before the
    // switch.
    proxy = false;
    const std::uint8_t family = code & 0xFF;
    switch (family) {
    case 3:
        // Two codecs share this family and only the name tells them apart. The studio profile flag
        // is therefore set both ways, so that no earlier value of `master` survives.
        if (beginsWith(codec, "MPEG4Blem")) {
            master->setMPEG4StudioProfile(true);
            first = true;
            parseBlemSubsampling(codec, *master);
            master->setConstantBFrames(true);
            master->setLowDelay(true);
            master->setClosedGOP(true);
            master->setIdenticalGOP(true);
            // Each picture stands alone in this codec: a GOP of one picture without B pictures,
            // which is also why the GOPs can be called closed and identical.
            master->setMaxGOP(1);
            master->setBPictureCount(0);
        } else {
            master->setMPEG4StudioProfile(false);
            first = false;
            master->setProfileAndLevel(parseMpeg2ProfileAndLevel(codec));
        }
        break;
    case 5:
        master->setProfileAndLevel(parseRawProfileAndLevel(codec));
        first = true;
        break;
    case 6:
        // The only case that leaves `first` to its parser, which derives it from the name. The
        // others set it here.
        parseAvcCodecString(codec, *master, first, proxy);
        break;
    case 7:
        parseVc3CodecString(codec, *master);
        first = true;
        break;
    case 8:
        parseProResProfileAndLevel(codec, *master);
        first = true;
        break;
    case 10:
        master->setProfileAndLevel(parseVornProfileAndLevel(codec));
        first = true;
        break;
    default:
        first = true;
        break;
    }
    // Families 6 to 9 are left out because videoCodecBitRate has no entry for AVC, VC3 or ProRes
    // names and would throw. AVC has set its rate in its own parser by now. A family handled by
    // the default case above still needs a name known there.
    if (family < 6 || family > 9)
        master->setBitRate(videoCodecBitRate(codec));
}
