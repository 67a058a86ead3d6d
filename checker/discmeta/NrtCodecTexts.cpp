// Codec texts from master metadata, bit-rate texts, rel kinds and the shared report texts.
#include <discmeta/NrtCodecTexts.h>

#include <discmeta/MetadataEnumMaps.h>
#include <discmeta/NonRealTimeMetaValidator.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <locale>

#include <boost/lexical_cast.hpp>

#include <nalo/NALOMasterMetadata.h>
#include <util/assertion.h>

namespace merid {
namespace {

// Keeps numbers free of the global locale's digit grouping; otherwise a width of 1920 could come
// out as "1,920" and the codec text would no longer match.
class ostringstream_classic : public std::ostringstream {
public:
    ostringstream_classic() { imbue(std::locale::classic()); }
};

// rfind() with position 0 can match only at the start, so this tests the prefix without searching
// the rest of the text.
bool beginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The edit rate rounded up; 0 for a zero or negative denominator.
std::int64_t framesPerSecond(const MXFRational& rate)
{
    if (rate.denominator <= 0)
        return 0;
    // 30000/1001 gives 31000 / 1001 = 30, and 24000/1001 gives 24, so the fractional rates fall on
    // the same table rows as the whole ones. The sum is made in 64 bits and cannot overflow.
    return (std::int64_t(rate.numerator) + rate.denominator - 1) / rate.denominator;
}

// The display height of a picture that is not progressive is that of one field, so 540 becomes
// 1080.
std::uint32_t frameHeight(const NALOMasterMetadata& m)
{
    const std::uint32_t height = m.getDisplaySize().height;
    return m.isProgressive() ? height : height * 2;
}

// Only these three exact bit rates have a text; any other value throws.
std::string d10Text(const NALOMasterMetadata& m)
{
    switch (m.getBitRate()) {
    case 50000000: return "QDT50";
    case 40000000: return "QDT40";
    case 30000000: return "QDT30";
    }
    throw util::assertion_failure("valid D-10 bitRate");
}

std::string dvText(const NALOMasterMetadata& m)
{
    util::assertion_check(m.getBitRate() == 25000000, "valid DV bitRate");
    const ChromaSubsampling s = m.getSubsampling();
    if (s == ChromaSubsampling{4, 1})
        return "DV25DATA_411";
    if (s == ChromaSubsampling{2, 2})
        return "DV25DATA_420";
    throw util::assertion_failure("valid DV subsampling");
}

// Builds the text from bit rate, size and level. For example 35000000 bit/s, 1440 wide, interlaced
// with height 540 and profile 68 gives "MPEG2HD35_1440_1080_MP@HL".
std::string mpeg2HdText(const NALOMasterMetadata& m)
{
    static const std::map<std::uint32_t, const char*> rates = {
        {8750000, "8.75"},  {12500000, "12.5CBR"}, {17500000, "17.5"}, {18300000, "18.3CBR"},
        {25000000, "25CBR"}, {35000000, "35"},      {50000000, "50CBR"}};
    const auto rate = rates.find(m.getBitRate());
    // Has to precede the use of rate->second below, as an unlisted bit rate leaves the iterator at
    // end().
    util::assertion_check(rate != rates.end(), "supported MPEG HD bitRate");
    const char* level = nullptr;
    switch (m.getProfileAndLevel()) {
    case 130: level = "422P@HL"; break;
    case 70: level = "MP@H-14"; break;
    case 68: level = "MP@HL"; break;
    default: throw util::assertion_failure("supported profileAndLevel");
    }
    ostringstream_classic text;
    text << "MPEG2HD" << rate->second << '_' << m.getDisplaySize().width << '_' << frameHeight(m) << '_' << level;
    return text.str();
}

std::string studioText(const NALOMasterMetadata& m)
{
    const std::uint32_t bitRate = m.getBitRate();
    util::assertion_check(bitRate != 0, "valid bit rate");
    const std::int64_t fps = framesPerSecond(m.getEditRate());
    util::assertion_check(fps > 0, "non-zero edit rate");
    // At 30000/1001 the divisor is 30, so 450000000 bit/s gives 15000000 bits or 1875000 bytes per
    // frame, which is "SQ" at height 1080.
    const std::uint64_t bytesPerFrame = (bitRate / std::uint64_t(fps)) / 8;
    const std::uint32_t height = frameHeight(m);
    const char* quality = nullptr;
    // The same frame size means different qualities at different heights: 937500 bytes is "SQ" at
    // 720 but "Lite" at 1080. A size outside the list leaves quality null, and the assertions stop
    // that before it is streamed.
    if (height == 720) {
        quality = bytesPerFrame == 468750 ? "Lite" : bytesPerFrame == 937500 ? "SQ" : nullptr;
        util::assertion_check(quality != nullptr, "supported MPEG-4 Blem bitRate/editRate");
    } else if (height == 1080) {
        quality = bytesPerFrame == 937500    ? "Lite"
                  : bytesPerFrame == 1875000 ? "SQ"
                  : bytesPerFrame == 3750000 ? "HQ"
                                             : nullptr;
        util::assertion_check(quality != nullptr, "supported MPEG-4 Blem bitRate/editRate");
    } else {
        throw util::assertion_failure("supported MPEG-4 Blem displaySize");
    }
    ostringstream_classic text;
    text << "MPEG4Blem_" << quality << '_' << m.getDisplaySize().width << '_' << height << '_';
    const ChromaSubsampling s = m.getSubsampling();
    const std::uint32_t depth = m.getComponentDepth();
    if (s == ChromaSubsampling{2, 1} && !m.isRGBPictureEssence()) {
        text << "422";
    } else if (s == ChromaSubsampling{1, 1} && m.isRGBPictureEssence()) {
        // A depth of 10 is implied for RGB and 12 for XYZ, and only other depths are written out:
        // 12-bit RGB gives "444RGB12", 12-bit XYZ just "444XYZ".
        text << "444RGB";
        if (depth != 10)
            text << depth;
    } else if (s == ChromaSubsampling{1, 1} && m.isXYZPictureEssence()) {
        text << "444XYZ";
        if (depth != 12)
            text << depth;
    } else {
        throw util::assertion_failure("valid subsampling/chroma");
    }
    return text.str();
}

// Reads three four-bit fields of the profile word: bits 8 to 11 choose the family, bits 4 to 7 the
// quality, bits 0 to 3 the HFR mark. 0x412 at 4096 by 2160 gives "VX2RAWHFRHQ_4096_2160".
std::string rawText(const NALOMasterMetadata& m)
{
    const std::uint16_t p = m.getProfileAndLevel();
    ostringstream_classic text;
    switch ((p >> 8) & 0xF) {
    case 0:
    case 3: text << "VX3RAW"; break;
    case 4: text << "VX2RAW"; break;
    default: throw util::assertion_failure("valid TamoRawProfileAndLevel");
    }
    if ((p & 0xF) == 2)
        text << "HFR";
    static const char* const qualities[] = {"SQ", "HQ", "SQ", "Lite", "NC"};
    const unsigned quality = (p >> 4) & 0xF;
    // Guards the array index below; the field can hold up to 15 but there are five names, with 0
    // and 2 both meaning "SQ".
    util::assertion_check(quality < 5, "valid TamoRawProfileAndLevel");
    text << qualities[quality] << '_' << m.getDisplaySize().width << '_' << m.getDisplaySize().height;
    return text.str();
}

// Cross-multiplies in 64 bits, so unreduced ratios compare exactly: 1024/378 equals 512/189. A
// zero denominator equals nothing.
bool sameRatio(const MXFRational& r, std::int64_t numerator, std::int64_t denominator)
{
    return r.denominator != 0 && std::int64_t(r.numerator) * denominator == numerator * std::int64_t(r.denominator);
}

// The low four bits choose the family and the high byte the quality, so 0x0501 gives "VX2_Vorn_ST"
// and 0x0604 gives "HKR3100_LT_MM". Bits 4 to 7 are not looked at. The picture size then supplies
// the tail.
std::string vornText(const NALOMasterMetadata& m)
{
    const std::uint16_t p = m.getProfileAndLevel();
    const std::uint16_t q = p & 0xFF00;
    std::string text;
    if ((p & 0xF) == 1) {
        text = q == 0x500 ? "VX2_Vorn_ST" : q == 0x700 ? "VX2_Vorn_XT" : q == 0x600 ? "VX2_Vorn_LT" : "";
        util::assertion_check(!text.empty(), "valid VornProfileAndLevel");
    } else if ((p & 0xF) == 4) {
        text = q == 0x500 ? "HKR3100_ST_MM" : q == 0x600 ? "HKR3100_LT_MM" : "";
        util::assertion_check(!text.empty(), "valid 3100ProfileAndLevel");
    } else {
        throw util::assertion_failure("valid VornProfileAndLevel");
    }
    const PictureSize size = m.getDisplaySize();
    const MXFRational aspect = m.getAspectRatio();
    struct SizeSuffix {
        std::uint32_t width, height;
        const char* suffix;
    };
    static const SizeSuffix suffixes[] = {
        {4096, 1716, "_4K_2.39:1"}, {6048, 2534, "_6K_2.39:1"}, {6054, 3192, "_6K_17:9"},
        {5674, 3192, "_6K_16:9"},   {6054, 3272, "_6K_1.85:1"}, {6048, 4032, "_6K_3:2"}};
    // For these two sizes the size alone is not enough. 512:189 is exactly twice 4096:3024, and
    // 1024:429 twice 4096:3432, so those aspects mark the "_2x" form and any other aspect gets the
    // plain one.
    if (size.width == 4096 && size.height == 3024)
        return text + (sameRatio(aspect, 512, 189) ? "_4K_4:3_2x" : "_4K_4:3");
    if (size.width == 4096 && size.height == 3432)
        return text + (sameRatio(aspect, 1024, 429) ? "_4K_6:5_2x" : "_4K_6:5");
    for (const SizeSuffix& entry : suffixes)
        if (entry.width == size.width && entry.height == size.height)
            return text + entry.suffix;
    // A size outside the named ones is written as numbers, for example "_3840_2160".
    ostringstream_classic tail;
    tail << '_' << size.width << '_' << size.height;
    return text + tail.str();
}

// Finds the intra class from picture size, frame rate and bit rate. 0 means no row matched, and
// avcText() then leaves the class number out rather than failing.
int avcIntraClass(const NALOMasterMetadata& m, bool mp4File)
{
    const std::uint32_t height = frameHeight(m);
    const std::int64_t fps = framesPerSecond(m.getEditRate());
    const std::uint32_t bitRate = m.getBitRate();
    if (mp4File) {
        struct Row {
            std::uint32_t height;
            std::int64_t fps;
            std::uint32_t bitRate;
        };
        static const Row rows[] = {{1080, 24, 89000000}, {1080, 25, 93000000}, {1080, 30, 111000000},
                                   {1080, 50, 185000000}, {1080, 60, 222000000}, {720, 24, 44000000},
                                   {720, 25, 46000000},  {720, 30, 55000000},  {720, 50, 92000000},
                                   {720, 60, 96000000}};
        // For MP4 the bit rate must equal the listed figure for the height and rounded rate, and
        // the only class recognised is 100. The width plays no part here.
        for (const Row& row : rows)
            if (row.height == height && row.fps == fps && row.bitRate == bitRate)
                return 100;
        return 0;
    }
    // Outside MP4 the bytes per frame are compared instead. 111083520 bit/s at 30 frames gives
    // 13885440 / 30 = 462848, which is class 100 at 1920 by 1080. An unusable rate gives 0, which
    // is in no row.
    const std::uint64_t bytesPerFrame = fps > 0 ? (bitRate / 8) / std::uint64_t(fps) : 0;
    // Rates within a group share one frame size per class, so one column serves 24, 30 and 60 and
    // the other 25 and 50. Rates were rounded up before, which puts 24000/1001 in the first group.
    const bool film = fps == 24 || fps == 30 || fps == 60;
    const bool pal = fps == 25 || fps == 50;
    struct Row {
        std::uint32_t height, width, film, pal;
        int cls;
    };
    static const Row rows[] = {{1080, 1440, 223232, 271360, 50}, {1080, 1920, 462848, 559104, 100},
                               {1080, 1920, 943104, 1134592, 200}, {720, 960, 111104, 135168, 50},
                               {720, 1280, 230912, 279040, 100},   {720, 1280, 471040, 566784, 200}};
    for (const Row& row : rows)
        if (row.height == height && row.width == m.getDisplaySize().width &&
            ((film && bytesPerFrame == row.film) || (pal && bytesPerFrame == row.pal)))
            return row.cls;
    return 0;
}

// Assembles the text in a fixed order: bit-rate or class number, CBG and proxy marks, size,
// profile and level. Profile 122, level 41, intra, class 100 at 1920 by 1080 gives
// "AVC100_1920_1080_H422IP@L41". An unmatched rate only drops the number, while an unknown profile
// throws.
std::string avcText(const NALOMasterMetadata& m, bool cbg, bool proxy, bool mp4File)
{
    const std::uint16_t pl = m.getProfileAndLevel();
    const unsigned profile = pl >> 8;
    const unsigned level = pl & 0xFF;
    const bool intra = (m.getProfileConstraint() & 0x10) != 0;
    const PictureSize size = m.getDisplaySize();
    const std::uint32_t bitRate = m.getBitRate();
    const bool progressive = m.isProgressive();
    const std::uint32_t w = size.width, h = size.height;
    // Tested on the stored display size, so the interlaced 1080 formats appear here with a height
    // of 540.
    const bool standard = (progressive && (w == 1920 || w == 1440) && h == 1080) ||
                          (!progressive && (w == 1920 || w == 1440) && h == 540) ||
                          ((w == 1280 || w == 960) && h == 720);
    ostringstream_classic text;
    text << "AVC";
    if (intra && standard) {
        // A class is written only together with its own profile: 50 needs profile 110, while 100
        // and 200 need 122. Any other pairing adds no number.
        const int cls = avcIntraClass(m, mp4File);
        if (profile == 110 && cls == 50)
            text << "50";
        else if (profile == 122 && cls == 200)
            text << "200";
        else if (profile == 122 && cls == 100)
            text << "100";
    } else if (intra && h == 2160) {
        util::assertion_check(bitRate != 0, "valid bit rate");
        const std::int64_t fps = framesPerSecond(m.getEditRate());
        util::assertion_check(fps > 0, "non-zero edit rate");
        // Clearing the low three bits rounds the bits per frame down to whole bytes, so small
        // remainders in the bit rate do not matter. 479969280 bit/s at 30 frames gives exactly
        // 15998976.
        if (((bitRate / std::uint64_t(fps)) & ~std::uint64_t(7)) == 15998976)
            text << "480";
    } else if (!intra && profile == 122 && standard) {
        // These are exact comparisons: 49999872 gives "50", but a nominal 50000000 gives no
        // number.
        text << (bitRate == 49999872 ? "50" : bitRate == 34996224 ? "35" : bitRate == 24999936 ? "25" : "");
    } else if (!intra && profile == 122) {
        text << (bitRate == 199999488 ? "200" : bitRate == 139984896 ? "140" : bitRate == 99999744 ? "100" : "");
    }
    if (cbg)
        text << "CBG";
    if (proxy)
        text << "_Proxy";
    text << '_' << w << '_' << frameHeight(m) << '_';
    switch (profile) {
    case 77: text << 'M'; break;
    case 100: text << 'H'; break;
    case 110: text << "H10"; break;
    case 122: text << "H422"; break;
    default: throw util::assertion_failure("valid AVC profile");
    }
    if (intra)
        text << 'I';
    // Whole levels lose their zero and others keep both digits, without a point: 40 becomes "L4"
    // and 41 becomes "L41".
    text << "P@L" << (level % 10 == 0 ? level / 10 : level);
    return text.str();
}

// Here the profile value alone settles the text, including the size and depth, so the display size
// in the metadata is not consulted. Several values share one text, such as 1235 and 1241.
std::string vc3Text(const NALOMasterMetadata& m)
{
    switch (m.getProfileAndLevel()) {
    case 1235:
    case 1241: return "VC3_HIGH_1920_1080_10";
    case 1237:
    case 1242: return "VC3_MEDIUM_1920_1080_8";
    case 1238:
    case 1243: return "VC3_HIGH_1920_1080_8";
    case 1244: return "VC3_MEDIUM_1440_1080_8";
    case 1250: return "VC3_MEDIUM_1280_720_10";
    case 1251: return "VC3_HIGH_1280_720_8";
    case 1252: return "VC3_MEDIUM_1280_720_8";
    case 1253: return "VC3_LOW_1920_1080_8";
    case 1256: return "VC3_HIGH_1920_1080_RGB10";
    case 1258: return "VC3_LOW_960_720_8";
    case 1259:
    case 1260: return "VC3_LOW_1440_1080_8";
    }
    throw util::assertion_failure("valid VC3 codec string");
}

std::string proResText(const NALOMasterMetadata& m)
{
    static const char* const profiles[] = {"422_Proxy", "422_LT", "422", "422_HQ", "4444", "4444_XQ"};
    const std::uint16_t p = m.getProfileAndLevel();
    // Profiles count from 1, so the range has to be checked before p - 1 is used as an index; 4
    // gives "422_HQ".
    util::assertion_check(p >= 1 && p <= 6, "recognised profile and level");
    ostringstream_classic text;
    text << "ProRes" << profiles[p - 1] << '_' << m.getDisplaySize().width << '_' << frameHeight(m);
    return text.str();
}

// A tenths figure: "2" gives 20, "2.5" gives 25.
std::uint16_t readTenths(std::string figure)
{
    // Only a point directly before the last digit is removed. Anything else gets a zero appended,
    // so "12" gives 120, while "2.55" becomes "2.550" and makes lexical_cast throw.
    if (figure.size() < 3 || figure[figure.size() - 2] != '.')
        figure += '0';
    else
        figure.erase(figure.size() - 2, 1);
    return boost::lexical_cast<std::uint16_t>(figure);
}

// The reverse of readTenths(): 20 gives "2" and 51 gives "5.1".
std::string tenthsText(std::uint16_t figure)
{
    std::string text = std::to_string(figure / 10);
    if (figure % 10 != 0)
        text += "." + std::to_string(figure % 10);
    return text;
}

std::string inconsistencyText(const std::string& subject, const std::string& attribute, const std::string& source,
                              const std::string& first, const std::string& second)
{
    return subject + " inconsistent with " + source + ". " + attribute + ": '" + first + "'. " + source + ": '" +
           second + "'";
}

} // namespace

// Dispatches on the low byte of the essence format; higher bits are ignored. The cbg, proxy and
// mp4File arguments affect only the AVC text. Missing metadata, an unlisted format or values a
// helper does not know end in an exception, not in an empty text.
std::string videoCodecText(const std::shared_ptr<NALOMasterMetadata>& metadata, bool cbg, bool proxy, bool mp4File)
{
    util::assertion_check(metadata != nullptr, "master metadata");
    const NALOMasterMetadata& m = *metadata;
    switch (m.getEssenceFormat() & 0xFF) {
    case 1: return d10Text(m);
    case 2: return dvText(m);
    case 3: return m.isMPEG4StudioProfile() ? studioText(m) : mpeg2HdText(m);
    case 4: return "RV-SubStream";
    case 5: return rawText(m);
    case 6: return avcText(m, cbg, proxy, mp4File);
    case 7: return vc3Text(m);
    case 8: return proResText(m);
    case 9: return "SD_10";
    case 10: return vornText(m);
    }
    throw util::assertion_failure("valid essence format");
}

// Maps a codec text to a code whose low byte is the format number that videoCodecText() switches
// on: "VX2_Vorn_ST" gives 0x020A, and format 10 leads to vornText(). Keep the two in step when
// adding a codec.
std::uint16_t classifyVideoCodec(const std::string& codec)
{
    struct Rule {
        const char* text;
        bool whole;
        std::uint16_t code;
    };
    static const Rule rules[] = {{"QDT", false, 0x0101},     {"DV25DATA", false, 0x0202}, {"MPEG2HD", false, 0x0203},
                                 {"MPEG4Blem", false, 0x0203}, {"RV-SubStream", true, 0x0304},
                                 {"VX3RAW", false, 0x0205},  {"VX2RAW", false, 0x0205},   {"VX2_Vorn", false, 0x020A},
                                 {"HKR3100", false, 0x020A}, {"AVC", false, 0x0206},      {"VC3", false, 0x0207},
                                 {"ProRes", false, 0x0008},  {"SD_10", true, 0x0009}};
    // Rows marked whole need the exact text, the others just the prefix. No prefix begins another,
    // so the order of the rows does not affect the result.
    for (const Rule& rule : rules)
        if (rule.whole ? codec == rule.text : beginsWith(codec, rule.text))
            return rule.code;
    throw util::assertion_failure("valid videoCodec");
}

std::string linearPcmCodecText(std::uint32_t bitsPerSample, const unsigned char* channelStatus)
{
    util::assertion_check(bitsPerSample == 24 || bitsPerSample == 16, "valid audioCodec");
    // A null channelStatus is accepted and treated as audio. With bit 0x02 set in the first byte,
    // 24-bit samples give "NonLPCM24".
    const bool nonAudio = channelStatus != nullptr && (channelStatus[0] & 0x02) != 0;
    return std::string(nonAudio ? "Non" : "") + (bitsPerSample == 24 ? "LPCM24" : "LPCM16");
}

// Splits a rate text into value, unit multiplier and suffix. The mode decides which suffixes
// exist: "/" with a channel figure in mode 1, the "*", "/" and ":" forms in mode 3, none
// otherwise. The caller's text is shortened: in mode 3 "25Mbps*4tr" is left as "25Mbps", with
// value 25, multiplier 1000000 and 4 tracks.
AvgRate parseAvgRate(std::string& text, int mode)
{
    const char* suffixCharacters = mode == 1 ? "/" : mode == 3 ? "*/:" : "";
    AvgRate rate;
    // A suffix the mode does not allow is not cut off, so the text no longer ends in a unit and
    // the function throws at its end.
    const std::size_t at = *suffixCharacters != '\0' ? text.find_first_of(suffixCharacters) : std::string::npos;
    if (at != std::string::npos) {
        const std::string suffix = text.substr(at);
        text.erase(at);
        AvgRateSuffix& s = rate.suffix;
        if (suffix[0] == '*') {
            util::assertion_check(endsWith(suffix, "tr"), "valid avgRate");
            s.tracks = boost::lexical_cast<std::uint16_t>(suffix.substr(1, suffix.size() - 3));
        } else if (suffix[0] == '/' && mode == 3) {
            if (suffix == "/tr")
                s.perTrack = 1;
            else if (suffix == "/ch")
                s.perChannel = 1;
            else
                throw util::assertion_failure("valid avgRate");
        } else if (suffix[0] == '/') {
            util::assertion_check(mode == 1 && suffix.size() > 1, "valid avgRate");
            s.channelsTimes10 = readTenths(suffix.substr(1));
        } else {
            if (suffix == ":monaural") {
                s.channelsTimes10 = 10;
            } else if (suffix == ":stereo") {
                s.channelsTimes10 = 20;
            } else if (suffix == ":mixed") {
                s.mixed = 1;
            } else {
                util::assertion_check(endsWith(suffix, "ch") && suffix.size() > 3, "valid avgRate");
                // Drops the leading colon and the trailing "ch": ":5.1ch" leaves "5.1", stored as
                // 51.
                s.channelsTimes10 = readTenths(suffix.substr(1, suffix.size() - 3));
            }
        }
    }
    // "bps" must stay last because the other units end in it too. Tried first, it would match
    // "25Mbps" and leave "25M", which is not a number.
    static const std::pair<const char*, std::uint32_t> units[] = {
        {"kbps", 1000}, {"Mbps", 1000000}, {"Gbps", 1000000000}, {"bps", 1}};
    for (const auto& unit : units) {
        if (endsWith(text, unit.first)) {
            rate.multiplier = unit.second;
            rate.value = boost::lexical_cast<float>(text.substr(0, text.size() - std::strlen(unit.first)));
            return rate;
        }
    }
    throw util::assertion_failure("invalid avgRate");
}

// The counterpart of parseAvgRate(), with the same modes: 25, 1000000 and 4 tracks in mode 3 give
// "25Mbps*4tr". A unit or suffix that the mode does not permit throws instead of being dropped.
std::string formatAvgRate(float value, std::uint32_t multiplier, const AvgRateSuffix& suffix, int mode)
{
    std::string unit;
    switch (multiplier) {
    case 1000000: unit = "Mbps"; break;
    case 1000000000:
        util::assertion_check(mode == 0 || mode == 3, "valid avgRate");
        unit = "Gbps";
        break;
    case 1:
        util::assertion_check(mode >= 1 && mode <= 3, "valid avgRate");
        unit = "bps";
        break;
    case 1000: unit = "kbps"; break;
    default: throw util::assertion_failure("invalid avgRate");
    }
    std::string tail;
    // At most one suffix is written. If several fields are set, the first in this order wins: per
    // channel, per track, tracks, channels, mixed.
    if (suffix.perChannel) {
        util::assertion_check(mode == 3, "valid avgRate");
        tail = "/ch";
    } else if (suffix.perTrack) {
        util::assertion_check(mode == 3, "valid avgRate");
        tail = "/tr";
    } else if (suffix.tracks != 0) {
        util::assertion_check(mode == 3, "valid avgRate");
        tail = "*" + std::to_string(suffix.tracks) + "tr";
    } else if (suffix.channelsTimes10 != 0) {
        // Mode 3 has words for 20 and 10 and writes others as figures, so 51 gives ":5.1ch"; mode
        // 1 always writes the figure, so 20 gives "/2".
        if (mode == 3)
            tail = suffix.channelsTimes10 == 20   ? ":stereo"
                   : suffix.channelsTimes10 == 10 ? ":monaural"
                                                  : ":" + tenthsText(suffix.channelsTimes10) + "ch";
        else if (mode == 1)
            tail = "/" + tenthsText(suffix.channelsTimes10);
        else
            throw util::assertion_failure("valid avgRate");
    } else if (suffix.mixed) {
        util::assertion_check(mode == 3, "valid avgRate");
        tail = ":mixed";
    }
    // Large enough for any finite float: at most 39 digits before the point, three after it, the
    // point and a sign.
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", double(value));
    std::string text = number;
    if (text.find('.') != std::string::npos) {
        // Strips the padding zeros and then a bare point: "8.750" becomes "8.75" and "25.000"
        // becomes "25".
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return text + unit + tail;
}

// Does not compare anything itself; the caller has already found the value too long. The length
// given is in bytes, not characters, and an empty attribute leaves just the path in the message.
void reportLengthLimit(const std::string& path, const std::string& attribute, const std::string& value,
                       std::size_t limit, ErrorHandler* handler, const util::uuid& code)
{
    if (handler == nullptr)
        return;
    handler->error(code, path + (attribute.empty() ? "" : " " + attribute) + " must be less than or equal to " +
                             std::to_string(limit) + " bytes. Length: " + std::to_string(value.size()) +
                             " Value: '" + value + "'");
}

// Uses the same wording as reportInconsistency() but raises a warning, so a differing rate is not
// reported as an error.
void reportRateInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                             const std::string& first, const std::string& second, ErrorHandler* handler,
                             const util::uuid& code)
{
    if (handler != nullptr)
        handler->warning(code, inconsistencyText(subject, attribute, source, first, second));
}

void reportCountInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                              std::uint64_t first, std::uint64_t second, ErrorHandler* handler,
                              const util::uuid& code)
{
    if (handler != nullptr)
        handler->error(code,
                       inconsistencyText(subject, attribute, source, std::to_string(first), std::to_string(second)));
}

// Splits a relation text into a known kind and its suffix, and each kind has its own rule for the
// suffix. A text that starts with no known kind does not throw; it returns the result as it was
// constructed.
RelatedToRel classifyRelatedToRel(const std::string& text)
{
    RelatedToRel rel;
    for (const auto& kind : relatedFileRelationByText) {
        if (!beginsWith(text, kind.first.c_str()))
            continue;
        rel.name = kind.first;
        rel.kind = static_cast<std::int32_t>(kind.second);
        const std::string suffix = text.substr(kind.first.size());
        // Read as unsigned 32 bits: a number beyond them is no number, not its low bits.
        const auto readNumber = [&] {
            unsigned int number = 0;
            if (!boost::conversion::try_lexical_convert(suffix, number))
                throw util::assertion_failure("valid suffix");
            // Limits the number to 0 to 99, which also keeps the cast to a signed value lossless;
            // "100" throws.
            util::assertion_check(number < 100, "valid value");
            rel.hasNumber = 1;
            rel.number = std::int32_t(number);
        };
        // A sub-stream may name a resolution; backup, source and key frame may carry a number; an
        // angle must have one. For the remaining kinds leftover text is an error, so a longer word
        // that merely starts like a known kind is rejected.
        switch (kind.second) {
        case RelatedFileRelation::subStream:
            if (!suffix.empty())
                rel.subStream = static_cast<std::int32_t>(subStreamResolutionOfText(suffix));
            break;
        case RelatedFileRelation::backup:
        case RelatedFileRelation::source:
        case RelatedFileRelation::keyFrame:
            if (!suffix.empty())
                readNumber();
            break;
        case RelatedFileRelation::angle:
            util::assertion_check(!suffix.empty(), "expected suffix");
            readNumber();
            break;
        default: util::assertion_check(suffix.empty(), "unexpected suffix");
        }
    }
    return rel;
}

// Callers compare first and pass both values as text; this only words the error and does nothing
// without a handler. The change table checks report their mismatches through it.
void reportInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                         const std::string& nrtValue, const std::string& sourceValue, ErrorHandler* handler,
                         const util::uuid& code)
{
    if (handler != nullptr)
        handler->error(code, inconsistencyText(subject, attribute, source, nrtValue, sourceValue));
}

} // namespace merid
