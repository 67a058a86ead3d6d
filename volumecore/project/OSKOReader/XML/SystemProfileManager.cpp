// SystemProfileManager: SYSPRO.XML written line by line.
#include <RVXML/SystemProfileManager.h>

#include <cstddef>
#include <cstdlib>
#include <locale>
#include <new>
#include <string>
#include <vector>

#include <metaxml/meta_namespace.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/OSKOVersion.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/ConvArrayToString.h>

namespace OSKOCORE {
namespace RVXML {

namespace {

// Adjacent literals are joined at compile time, so META_NS_MAKER_HOST has to be a string literal
// macro.
const char kSystemProfileNamespace[] = META_NS_MAKER_HOST "/pro/metadata/systemprofile";
// Single bits tested in recInhMode; both can be set at once, as in 0x40400.
constexpr std::int32_t kInhibitMenu = 0x40000;
constexpr std::int32_t kInhibitTab = 0x400;

// Drops the sign, so callers write it themselves. Widening to int first keeps -32768 in range,
// which gives "32768".
std::string itos(short v)
{
    return std::to_string(std::abs(int(v)));
}

std::string zeroPadding(short v)
{
    return std::abs(int(v)) <= 9 ? "0" : "";
}

// Pads to at least two digits and never cuts: 7 gives "07", 12 stays "12" and 123 stays "123".
std::string twoDigitField(short v)
{
    return zeroPadding(v) + itos(v);
}

// The depth must not be negative, since the cast to an unsigned size would turn it into an
// enormous tab count.
void strFormatIndentLine(int depth, std::ostream& out, const std::string& text)
{
    out << std::string(static_cast<std::size_t>(depth), '\t') << text << '\n';
}

// The text as an attribute value between double quotes.
std::string escapeAttribute(const std::string& text)
{
    // The result is built in a separate string in one pass, so the ampersand that begins an
    // inserted entity is not escaped again.
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            // Bytes of multi-byte UTF-8 characters pass through here unchanged, as none of them
            // equals one of the ASCII characters above. An apostrophe needs no escape between
            // double quotes.
            escaped += c;
        }
    }
    return escaped;
}

// The year is written without padding, the other fields with at least two digits.
std::string createdAtText(const _OSKO_TIMESTAMP& ts)
{
    std::string text = itos(ts.Year) + "-" + twoDigitField(ts.Month) + "-" + twoDigitField(ts.Day) + "T" +
                       twoDigitField(ts.Hour) + ":" + twoDigitField(ts.Minute) + ":" + twoDigitField(ts.Second);
    if (ts.TimeZone == 0)
        return text + "Z";
    // The zone is split as minutes, with the sign taken from the original value: 540 gives
    // "+09:00" and -330 gives "-05:30".
    const short zone = short(std::abs(int(ts.TimeZone)));
    return text + (ts.TimeZone > 0 ? "+" : "-") + twoDigitField(short(zone / 60)) + ":" + twoDigitField(short(zone % 60));
}

// One row of the format list. The pointers are not owned, so they must refer to text that outlives
// the block, here literals and constant arrays.
struct Format {
    const char* fps;
    const char* videoType;
    const char* audioType;
    int ch;
};

// What differs between the 59.94 and 50 rate families. The first three members end up as fps
// values, while dv is the videoType of the first row in blockA.
struct Family {
    const char* interlaced;
    const char* progressive;
    const char* high;
    const char* dv;
};

const char kHD1440_175[] = "MPEG2HD17.5_1440_1080_MP@HL";
const char kHD1440_25CBR[] = "MPEG2HD25CBR_1440_1080_MP@H-14";
const char kHD1440_35[] = "MPEG2HD35_1440_1080_MP@HL";
const char kHD540_875[] = "MPEG2HD8.75_1440_540_MP@HL";
const char kHD540_125CBR[] = "MPEG2HD12.5CBR_1440_540_MP@H-14";
const char kHD540_175[] = "MPEG2HD17.5_1440_540_MP@HL";
const char kHD422_1080[] = "MPEG2HD50CBR_1920_1080_422P@HL";
const char kHD422_540[] = "MPEG2HD25CBR_1920_540_422P@HL";
const char kAVC[] = "AVC100CBG_1920_1080_H422IP@L41";

using Block = std::vector<Format>;

Block blockA(const Family& f)
{
    const char* i = f.interlaced;
    return {{i, f.dv, "LPCM16", 4},        {i, "QDT30", "LPCM16", 8}, {i, "QDT30", "LPCM24", 4},
            {i, "QDT40", "LPCM16", 8},     {i, "QDT40", "LPCM24", 4}, {i, "QDT50", "LPCM16", 8},
            {i, "QDT50", "LPCM24", 4}};
}

// The nine rows are the same for each channel count, so callers ask once with 2 and once with 4.
// The 540-line types appear with the progressive rate only.
Block blockB(const Family& f, int ch)
{
    const char* i = f.interlaced;
    const char* p = f.progressive;
    return {{i, kHD1440_175, "LPCM16", ch}, {i, kHD1440_25CBR, "LPCM16", ch}, {i, kHD1440_35, "LPCM16", ch},
            {p, kHD1440_175, "LPCM16", ch}, {p, kHD1440_25CBR, "LPCM16", ch}, {p, kHD1440_35, "LPCM16", ch},
            {p, kHD540_875, "LPCM16", ch},  {p, kHD540_125CBR, "LPCM16", ch}, {p, kHD540_175, "LPCM16", ch}};
}

// The 540-line type is listed with 2 and with 8 channels, the 1080-line type with 8 alone.
Block blockD(const Family& f)
{
    return {{f.interlaced, kHD422_1080, "LPCM24", 8},
            {f.progressive, kHD422_1080, "LPCM24", 8},
            {f.progressive, kHD422_540, "LPCM24", 2},
            {f.progressive, kHD422_540, "LPCM24", 8}};
}

Block blockE(const Family& f)
{
    return {{f.high, "MPEG2HD25CBR_1280_720_MP@HL", "LPCM16", 4}, {f.high, "MPEG2HD35_1280_720_MP@HL", "LPCM16", 4}};
}

Block blockF(const Family& f)
{
    return {{f.high, "MPEG2HD50CBR_1280_720_422P@HL", "LPCM24", 8}};
}

// Matches the progressive half of blockB with the rate fixed. These rows use a single rate, so no
// Family is needed.
Block block2398(int ch)
{
    const char* r = "23.98p";
    return {{r, kHD1440_175, "LPCM16", ch}, {r, kHD1440_25CBR, "LPCM16", ch}, {r, kHD1440_35, "LPCM16", ch},
            {r, kHD540_875, "LPCM16", ch},  {r, kHD540_125CBR, "LPCM16", ch}, {r, kHD540_175, "LPCM16", ch}};
}

Block block2398D()
{
    return {{"23.98p", kHD422_1080, "LPCM24", 8}, {"23.98p", kHD422_540, "LPCM24", 2}, {"23.98p", kHD422_540, "LPCM24", 8}};
}

const Family kFamily5994{"59.94i", "29.97p", "59.94p", "DV25DATA_411"};
const Family kFamily50{"50i", "25p", "50p", "DV25DATA_420"};

// Writes Format rows at the current depth. It keeps a reference to the stream, which must
// therefore outlive the writer.
class FormatWriter {
public:
    explicit FormatWriter(std::ostream& out)
        : m_out(out)
    {
    }
    void formats(const Block& block)
    {
        for (const Format& f : block)
            strFormatIndentLine(m_depth, m_out,
                                std::string("<Format fps=\"") + f.fps + "\" videoType=\"" + f.videoType +
                                    "\" audioType=\"" + f.audioType + "\" ch=\"" + std::to_string(f.ch) + "\"/>");
    }
    // One FormatGroup holding the blocks.
    void group(std::initializer_list<Block> blocks)
    {
        strFormatIndentLine(m_depth, m_out, "<FormatGroup>");
        // Rows inside a group sit one level deeper than loose ones; the depth must be lowered
        // again before the closing tag so that both tags line up.
        ++m_depth;
        for (const Block& block : blocks)
            formats(block);
        --m_depth;
        strFormatIndentLine(m_depth, m_out, "</FormatGroup>");
    }
    int depth() const { return m_depth; }

private:
    std::ostream& m_out;
    int m_depth = 1;
};

// Used when mixedRecMode is 0: blocks B, D and E each get a group of their own, while the rows of
// A and F stay outside any group.
void writeFamilyByCodec(FormatWriter& w, const Family& f)
{
    w.formats(blockA(f));
    w.group({blockB(f, 2)});
    w.group({blockB(f, 4)});
    w.group({blockD(f)});
    w.group({blockE(f)});
    w.formats(blockF(f));
}

// Puts the whole family into one group: 7 + 9 + 9 + 4 + 2 + 1 = 32 rows.
void writeFamilyWhole(FormatWriter& w, const Family& f)
{
    w.group({blockA(f), blockB(f, 2), blockB(f, 4), blockD(f), blockE(f), blockF(f)});
}

void writeAVC(FormatWriter& w)
{
    // The outer braces are the list of blocks, the next pair is one Block and the innermost are
    // its rows, so each call writes one group of two.
    w.group({{{"59.94i", kAVC, "LPCM24", 8}, {"29.97p", kAVC, "LPCM24", 8}}});
    w.group({{{"50i", kAVC, "LPCM24", 8}, {"25p", kAVC, "LPCM24", 8}}});
    w.formats({{"23.98p", kAVC, "LPCM24", 8}});
}

} // namespace

SystemProfileManager::SystemProfileManager(const _SystemProf_Param* params, const _OSKO_TIMESTAMP& createdAt)
    : m_createdAt(createdAt)
{
    // Null parameters are accepted: m_params stays empty and serialize then writes nothing at all.
    if (!params)
        return;
    try {
        // The structure is copied, so later changes to the caller's structure do not show in the
        // output.
        m_params = std::make_shared<_SystemProf_Param>(*params);
    } catch (const std::bad_alloc&) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("sysParam allocation error"));
    }
}

SystemProfileManager::~SystemProfileManager() = default;

// The prefix argument is ignored. Lines go straight to the stream, so an exception partway leaves
// the earlier ones written.
void SystemProfileManager::serialize(std::ostream& out, const wchar_t*)
{
    if (!m_params)
        return;
    try {
        const _SystemProf_Param& p = *m_params;
        // Needs one of the two medium types as well as osko23Mode. It lowers the version to 1.10
        // and also keeps the AVC rows out further down.
        const bool compatible = (p.media.mediumType == 'S' || p.media.mediumType == 'W') && p.osko23Mode;
        const std::string software =
            xercesc_x::w2c(VERSION::SystemProfileSoftwareVersionPrefix) + convArrayToString(p.oskoVersion);

        strFormatIndentLine(0, out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        strFormatIndentLine(0, out,
                            std::string("<SystemProfile xmlns=\"") + kSystemProfileNamespace + "\" createdAt=\"" +
                                createdAtText(m_createdAt) + "\" version=\"" + (compatible ? "1.10" : "2.00") + "\">");
        strFormatIndentLine(0, out,
                            "<Device manufacturer=\"TAMO\" modelName=\"" +
                                escapeAttribute(convArrayToString(p.modelName)) + "\" serialNo=\"" +
                                escapeAttribute(convArrayToString(p.serialNo)) + "\">");
        strFormatIndentLine(1, out, "<Element hardware=\"MAC\" software=\"" + escapeAttribute(software) + "\"/>");
        strFormatIndentLine(0, out, "</Device>");
        if (p.recInhMode == 0) {
            strFormatIndentLine(0, out, "<RecInhibit value=\"false\"/>");
        } else {
            std::string factor;
            // The bits are tested one by one: 0x40400 gives "menu;tab", 0x400 gives "tab", and a
            // nonzero mode with neither bit, such as 0x1, gives "others".
            if (p.recInhMode & kInhibitMenu)
                factor = "menu";
            if (p.recInhMode & kInhibitTab)
                factor += factor.empty() ? "tab" : ";tab";
            if (factor.empty())
                factor = "others";
            strFormatIndentLine(0, out, "<RecInhibit value=\"true\" factor=\"" + factor + "\"/>");
        }
        strFormatIndentLine(0, out, "<DeviceSupportedFormat>");
        FormatWriter writer(out);
        if (p.mixedRecMode == 0) {
            writeFamilyByCodec(writer, kFamily5994);
            writeFamilyByCodec(writer, kFamily50);
            writer.group({block2398(2)});
            writer.group({block2398(4)});
            writer.group({block2398D()});
        } else {
            writeFamilyWhole(writer, kFamily5994);
            writeFamilyWhole(writer, kFamily50);
            writer.group({block2398(2), block2398(4), block2398D()});
        }
        if (p.RecordZorv && !compatible)
            writeAVC(writer);
        // Every group must have returned the writer to its starting depth of 1 before the
        // enclosing element is closed.
        if (writer.depth() != 1)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("indent error"));
        strFormatIndentLine(0, out, "</DeviceSupportedFormat>");
        strFormatIndentLine(0, out, "<MenuSetting>");
        strFormatIndentLine(1, out,
                            std::string("<Item name=\"Setup:User_Settings:Naming_Form\" value=\"") +
                                (p.namingMode == 1 ? "C****" : "free") + "\"/>");
        strFormatIndentLine(1, out,
                            std::string("<Item name=\"Setup:User_Settings:TC_MODE\" value=\"") +
                                (p.tcMode == 2 ? "Generate_contiguous_TC" : "Reuse_TC_in_source_MXF") + "\"/>");
        strFormatIndentLine(0, out, "</MenuSetting>");
        strFormatIndentLine(0, out, "</SystemProfile>");
    } catch (const SDKException&) {
        // Rethrown as it is, so that an error such as the indent check keeps its own place and
        // message instead of being wrapped by the handlers below.
        throw;
    } catch (const std::exception& e) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           std::string("caught std::exception \"") + e.what() + "\"");
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unknown error"));
    }
}

} // namespace RVXML
} // namespace OSKOCORE
