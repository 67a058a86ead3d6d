// The volume tools against what the read-only view serves: a clip recorded at 10:00:00:00, then
// named by its alias; vnt_record's result line names the clip it made, vnt_clipread takes an alias,
// and the user-metadata template stored unchanged leaves the served header metadata as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>

#include <OSKOCOREAPI/OSKOReaderAPI.h>

#include "reader_api_test_support.h"

namespace {

using reader_api_test::e2eNarrow;
using reader_api_test::e2eQuoted;
using reader_api_test::lastMessage;
using reader_api_test::shellOutput;

namespace fs = std::filesystem;

class VolumeToolsViewTest : public ::testing::Test {
protected:
    // Recorded once: a two-channel stream starting at 10:00:00:00 as C0001, then again as the alias
    // Interview (C5000).
    static void SetUpTestSuite()
    {
        s_folder = new klvmxf_testing::TemporaryFolder;
        s_root = s_folder->path() / "vol";
        reader_api_test::e2eMakeVolume(s_root, RVUDFCTL, VNT_VOLUME);
        if (HasFatalFailure())
            return;
        s_stream = reader_api_test::e2eWriteHdStream(*s_folder, VNT_REWRAP_TOOL, 2, "10:00:00:00");
        s_recorded[0] = record(s_root, "");
        s_recorded[1] = record(s_root, "--mode 2 --name Interview ");
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    // vnt_record's result line, and its own lines before it.
    static std::string record(const fs::path& root, const std::string& options)
    {
        const std::string out = shellOutput(std::string(VNT_RECORD_TOOL) + " --writer --volume " + e2eQuoted(root) +
                                            " " + options + e2eQuoted(s_stream) + " 2>&1");
        const std::size_t own = out.find("vnt_record: ");
        if (own != std::string::npos)
            return out.substr(own);
        const std::size_t line = out.rfind("result=");
        return line == std::string::npos ? out : out.substr(line);
    }
    static std::string volumeTool(const fs::path& root, const std::string& command, const std::string& args)
    {
        return shellOutput(std::string(VNT_VOLUME) + " " + command + " " + e2eQuoted(root) + " " + args +
                           " 2>/dev/null");
    }

    static klvmxf_testing::TemporaryFolder* s_folder;
    static fs::path s_root;
    static fs::path s_stream;
    static std::string s_recorded[2];
};

klvmxf_testing::TemporaryFolder* VolumeToolsViewTest::s_folder = nullptr;
fs::path VolumeToolsViewTest::s_root;
fs::path VolumeToolsViewTest::s_stream;
std::string VolumeToolsViewTest::s_recorded[2];

// A property of the served header metadata: its set (byte 13 of the set key) and local tag.
struct ServedProperty {
    const char* name;
    unsigned char set;
    unsigned tag;
};

// What the view takes from the clip's video file and index: time codes, dates, identification,
// the material package UID, durations and rates. Instance UIDs, references and the order of the
// sets are the writer's own, and so is the file package UID: the volume takes user metadata only
// with the file package named after the clip's UMID, where the view names it after the video file's.
const ServedProperty kServedProperties[] = {
    {"Preface LastModifiedDate", 0x2F, 0x3B02},
    {"Identification CompanyName", 0x30, 0x3C01},
    {"Identification ProductName", 0x30, 0x3C02},
    {"Identification VersionString", 0x30, 0x3C04},
    {"Identification ProductUID", 0x30, 0x3C05},
    {"Identification ModificationDate", 0x30, 0x3C06},
    {"MaterialPackage PackageUID", 0x36, 0x4401},
    {"MaterialPackage PackageModifiedDate", 0x36, 0x4404},
    {"MaterialPackage PackageCreationDate", 0x36, 0x4405},
    {"SourcePackage PackageModifiedDate", 0x37, 0x4404},
    {"SourcePackage PackageCreationDate", 0x37, 0x4405},
    {"Track EditRate", 0x3B, 0x4B01},
    {"Track Origin", 0x3B, 0x4B02},
    {"TimecodeComponent StartTimecode", 0x14, 0x1501},
    {"TimecodeComponent RoundedTimecodeBase", 0x14, 0x1502},
    {"TimecodeComponent DropFrame", 0x14, 0x1503},
    {"Sequence Duration", 0x0F, 0x0202},
    {"SourceClip Duration", 0x11, 0x0202},
};

std::string servedHex(const std::string& bytes)
{
    std::string text;
    char digits[3];
    for (const unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        text += digits;
    }
    return text;
}

// The header metadata that the view serves for the clip file at path, as "property: value" lines
// (values in hex, in the order of their sets): the local sets after the header partition pack up
// to the next partition pack.
std::multiset<std::string> servedHeaderMetadata(const fs::path& root, const std::wstring& path)
{
    std::multiset<std::string> values;
    const OSKO_HANDLE volume = reader_api_test::e2eOpen(root, 1);
    if (volume == -1) {
        ADD_FAILURE() << "no view: " << e2eNarrow(lastMessage());
        return values;
    }
    const OSKO_HANDLE file = OSKO_CreateFile(volume, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
    std::string bytes(1u << 20, '\0');
    std::uint32_t got = 0;
    const bool read = file != -1 && OSKO_ReadFile(file, &bytes[0], static_cast<std::uint32_t>(bytes.size()), &got);
    EXPECT_TRUE(read) << e2eNarrow(path) << ": " << e2eNarrow(lastMessage());
    bytes.resize(got);
    if (file != -1)
        OSKO_CloseHandle(file);
    OSKO_CloseVolume(volume);

    const std::string localSet("\x06\x0E\x2B\x34\x02\x53\x01\x01\x0D\x01\x01\x01\x01\x01", 14);
    const std::string partition("\x06\x0E\x2B\x34\x02\x05\x01\x01\x0D\x01\x02\x01\x01", 13);
    for (std::size_t at = 0; bytes.size() - at >= 17;) {
        std::size_t length = static_cast<unsigned char>(bytes[at + 16]);
        std::size_t field = 1;
        if (length >= 0x80) {
            field += length & 0x7F;
            length = 0;
            for (std::size_t i = 1; i < field && at + 16 + i < bytes.size(); ++i)
                length = length << 8 | static_cast<unsigned char>(bytes[at + 16 + i]);
        }
        const std::size_t value = at + 16 + field;
        if (value > bytes.size() || length > bytes.size() - value) {
            ADD_FAILURE() << "a KLV runs past the bytes read at " << at;
            break;
        }
        if (at > 0 && bytes.compare(at, 13, partition) == 0 && bytes[at + 13] >= 2 && bytes[at + 13] <= 4)
            break;
        if (bytes.compare(at, 14, localSet) == 0) {
            const unsigned char set = static_cast<unsigned char>(bytes[at + 14]);
            for (std::size_t item = value; item + 4 <= value + length;) {
                const unsigned tag = static_cast<unsigned char>(bytes[item]) << 8 | static_cast<unsigned char>(bytes[item + 1]);
                const std::size_t size = static_cast<unsigned char>(bytes[item + 2]) << 8 |
                                         static_cast<unsigned char>(bytes[item + 3]);
                for (const ServedProperty& property : kServedProperties)
                    if (property.set == set && property.tag == tag)
                        values.insert(std::string(property.name) + ": " + servedHex(bytes.substr(item + 4, size)));
                item += 4 + size;
            }
        }
        at = value + length;
    }
    EXPECT_GT(values.size(), 10u) << e2eNarrow(path);
    return values;
}

TEST_F(VolumeToolsViewTest, TheRecorderNamesTheClipItMade)
{
    EXPECT_EQ(s_recorded[0], "result=0x00000000 repair=0 truncate=0 clip=C0001\n");
    EXPECT_EQ(s_recorded[1], "result=0x00000000 repair=0 truncate=0 clip=C5000 alias=Interview\n");
    // A name it refuses says why, and nothing is recorded.
    const std::string index = reader_api_test::e2eRead(s_root / "KESTO" / "INDEX.XML");
    const std::string xml = "(API call was passed a invalid filename: the alias holds a character that XML 1.0 cannot "
                            "hold; the volume is unchanged) repair=0 truncate=0\n";
    const struct {
        std::string options;
        std::string line;
    } refused[] = {
        {"--name Take ", "result=0x86000003 (API call was passed a invalid filename: Take is no clip id (C0001): an "
                         "alias needs --mode 2) repair=0 truncate=0\n"},
        {"--mode 2 --name 'Take\x01' ", "result=0x87000002 " + xml},
        {"--mode 2 --name 'Take\xEF\xBF\xBE' ", "result=0x87000002 " + xml},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.options);
        EXPECT_EQ(record(s_root, row.options), row.line);
    }
    EXPECT_EQ(reader_api_test::e2eRead(s_root / "KESTO" / "INDEX.XML"), index);
}

// The template is the clip's own header metadata: stored unchanged, by id or by alias, the view
// serves the same sets as before (the video file's start time code among them).
TEST_F(VolumeToolsViewTest, AStoredTemplateLeavesTheServedHeaderMetadataAsItWas)
{
    for (const char* name : {"C0001", "Interview"}) {
        SCOPED_TRACE(name);
        const fs::path root = reader_api_test::e2eCopyVolume(s_root, *s_folder, "template");
        const std::wstring path = std::string(name) == "C0001" ? L"/Clip/C0001.MXF" : L"/Clip/C5000.MXF";
        const std::multiset<std::string> before = servedHeaderMetadata(root, path);
        const fs::path klv = s_folder->path() / "m02.klv";
        ASSERT_EQ(volumeTool(root, "usermeta-template", std::string(name) + " " + e2eQuoted(klv)),
                  "result=0x00000000 repair=0\n");
        ASSERT_EQ(volumeTool(root, "usermeta", std::string(name) + " " + e2eQuoted(klv)),
                  "result=0x00000000 repair=0\n");
        const std::string id = e2eNarrow(path.substr(6, 5));
        ASSERT_TRUE(fs::exists(root / "KESTO" / "CLPR" / id / (id + "M02.KLV")));
        EXPECT_EQ(servedHeaderMetadata(root, path), before);
    }
}

TEST_F(VolumeToolsViewTest, TheClipReaderTakesAnIdOrAnAlias)
{
    for (const char* name : {"C0001", "C5000", "Interview"}) {
        SCOPED_TRACE(name);
        const std::string out = shellOutput(std::string(VNT_CLIPREAD) + " " + e2eQuoted(s_root) + " " + name);
        EXPECT_EQ(out.rfind("plain=", 0), 0u) << out;
        EXPECT_NE(out.find("\nsynthesised="), std::string::npos) << out;
    }
    const std::string unknown = shellOutput(std::string(VNT_CLIPREAD) + " " + e2eQuoted(s_root) + " Nobody");
    EXPECT_EQ(unknown, "error: no clip named Nobody\n");
}

// Names beyond ASCII are UTF-8 whatever the locale: a volume in a folder with a Japanese name, a clip
// recorded under a Japanese alias (in the C locale, once), renamed, read and deleted by it, and user
// data under Japanese names, the disc metadata written through the writer, each tool run with no
// locale, the C locale and a UTF-8 one.
TEST_F(VolumeToolsViewTest, EveryToolTakesJapaneseNamesWhateverTheLocale)
{
    const std::string ok = "result=0x00000000 repair=0\n";
    const fs::path memo = s_folder->path() / "memo.txt";
    reader_api_test::e2eWrite(memo, "録音メモ");
    const fs::path recorded = s_folder->path() / "日本語の巻" / "ボリューム";
    fs::create_directories(recorded.parent_path());
    const std::string c = "env LC_ALL=C LANG=C ";
    ASSERT_EQ(shellOutput(c + RVUDFCTL + " make " + e2eQuoted(recorded) +
                          " zone0_blocks=16384 zone1_blocks=524288 zone2_blocks=524288"), "");
    ASSERT_EQ(shellOutput(c + VNT_VOLUME + " init " + e2eQuoted(recorded) +
                          " --kesto-id 00112233445566778899AABBCCDDEEFF --clips 0 2>/dev/null"),
              "result=0x00000000 kestoId=00112233445566778899AABBCCDDEEFF clips=0\n");
    const std::string made = shellOutput(c + VNT_RECORD_TOOL + " --writer --volume " + e2eQuoted(recorded) +
                                         " --mode 2 --name 'インタビュー' " + e2eQuoted(s_stream));
    ASSERT_NE(made.find("result=0x00000000 repair=0 truncate=0 clip=C5000 alias=インタビュー\n"), std::string::npos)
        << made;
    EXPECT_NE(reader_api_test::e2eRead(recorded / "KESTO" / "ALIAS.XML").find("value=\"インタビュー\""),
              std::string::npos);

    struct Locale {
        const char* name;
        const char* environment;
    };
    const Locale locales[] = {
        {"none", "env -u LC_ALL -u LC_CTYPE -u LANG -u LANGUAGE "},
        {"C", "env LC_ALL=C LANG=C "},
        {"C.UTF-8", "env LC_ALL=C.UTF-8 LANG=C.UTF-8 "},
    };
    for (const Locale& locale : locales) {
        SCOPED_TRACE(locale.name);
        const std::string env = locale.environment;
        const fs::path root = s_folder->path() / (std::string("日本語の巻 ") + locale.name) / "ボリューム";
        fs::create_directories(root.parent_path());
        fs::copy(recorded, root, fs::copy_options::recursive);
        const auto volume = [&](const std::string& command, const std::string& args) {
            return shellOutput(env + VNT_VOLUME + " " + command + " " + e2eQuoted(root) + " " + args + " 2>/dev/null");
        };
        EXPECT_EQ(shellOutput(env + VNT_META + " discmeta " + e2eQuoted(root / "KESTO" / "DISCMETA.XML") + " --writer"),
                  "writer=0x00000000\n");
        EXPECT_EQ(volume("rename-clip", "'インタビュー' '夕方のニュース'"), ok);
        const std::string read = shellOutput(env + VNT_CLIPREAD + " " + e2eQuoted(root) + " '夕方のニュース'");
        EXPECT_EQ(read.rfind("plain=", 0), 0u) << read;
        EXPECT_EQ(shellOutput(env + VNT_CLIPREAD + " " + e2eQuoted(root) + " 'インタビュー'"),
                  "error: no clip named インタビュー\n");

        const fs::path back = root.parent_path() / "戻り.txt";
        EXPECT_EQ(volume("userdata", "mkdir '資料'"), ok);
        EXPECT_EQ(volume("userdata", "put '資料/メモ.txt' " + e2eQuoted(memo)), ok);
        EXPECT_EQ(volume("userdata", "get '資料/メモ.txt' " + e2eQuoted(back)), ok);
        EXPECT_EQ(reader_api_test::e2eRead(back), "録音メモ");
        const OSKO_HANDLE view = reader_api_test::e2eOpen(root, 2);
        ASSERT_NE(view, -1) << e2eNarrow(lastMessage());
        EXPECT_EQ(reader_api_test::e2eList(view, L"/UserData/資料/*"),
                  (std::set<std::wstring>{L".", L"..", L"メモ.txt"}));
        EXPECT_EQ(reader_api_test::e2eList(view, L"/Clip/*.MXF"), std::set<std::wstring>{L"夕方のニュース.MXF"});
        OSKO_CloseVolume(view);

        EXPECT_EQ(volume("delete-clip", "'夕方のニュース'"), ok);
        EXPECT_TRUE(fs::is_empty(root / "KESTO" / "CLPR"));
        EXPECT_EQ(volume("check", ""), ok);
    }
}

// The bytes the view serves for the file at path; empty when it does not open.
std::string viewRead(OSKO_HANDLE view, const std::wstring& path)
{
    const OSKO_HANDLE file = OSKO_CreateFile(view, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
    if (file == -1)
        return std::string();
    std::string bytes(1024, '\0');
    std::uint32_t got = 0;
    const bool read = OSKO_ReadFile(file, &bytes[0], static_cast<std::uint32_t>(bytes.size()), &got);
    OSKO_CloseHandle(file);
    bytes.resize(read ? got : 0);
    return bytes;
}

// A volume in a folder whose name is no UTF-8 text (byte FF; "ab" and a cut sequence), reached
// through a link and from a working folder inside it: every tool works as on any path, and the view
// opens its user-data and general-area files and lists a user-data file whose own name is no text
// as the tools show such a name.
TEST_F(VolumeToolsViewTest, EveryToolWorksOnAVolumeInAFolderWhoseNameIsNotText)
{
    const std::string ok = "result=0x00000000 repair=0\n";
    const fs::path note = s_folder->path() / "note.txt";
    reader_api_test::e2eWrite(note, "note");
    for (const char* name : {"\xFF", "ab\xC3"}) {
        SCOPED_TRACE(e2eQuoted(name));
        const fs::path folder = s_folder->path() / name;
        fs::create_directories(folder);
        const fs::path real = folder / "vol";
        fs::copy(s_root, real, fs::copy_options::recursive);
        const fs::path link = s_folder->path() / "through";
        fs::remove(link);
        fs::create_directory_symlink(real, link);
        int clips = 5000;
        using Way = std::tuple<std::string, std::string, std::string>; // name, cd, the root's path
        for (const auto& [way, cd, root] :
             {Way{"link", "", e2eQuoted(link)}, Way{"inside", "cd " + e2eQuoted(folder) + " && ", "vol"}}) {
            SCOPED_TRACE(way);
            const auto run = [&, cd = cd, root = root](const std::string& tool, const std::string& args) {
                return shellOutput(cd + tool + " " + args.substr(0, args.find(' ')) + " " + root +
                                   args.substr(args.find(' ')));
            };
            EXPECT_EQ(run(VNT_VOLUME, "check "), ok);
            EXPECT_EQ(run(VNT_VOLUME, "label " + way), ok);
            EXPECT_EQ(run(VNT_VOLUME, "userdata put " + way + ".txt " + e2eQuoted(note)), ok);
            EXPECT_EQ(run(VNT_VOLUME, "userdata --general put " + way + ".txt " + e2eQuoted(note)), ok);
            EXPECT_EQ(shellOutput(cd + VNT_META + " discmeta " + root + "/KESTO/DISCMETA.XML --writer"),
                      "writer=0x00000000\n");
            const std::string recorded = shellOutput(cd + VNT_RECORD_TOOL + " --writer --volume " + root +
                                                     " --mode 2 --name " + way + " " + e2eQuoted(s_stream));
            EXPECT_NE(recorded.find("result=0x00000000 repair=0 truncate=0 clip=C" + std::to_string(++clips) +
                                    " alias=" + way + "\n"),
                      std::string::npos)
                << recorded;
            const std::string read = shellOutput(cd + VNT_CLIPREAD + " " + root + " " + way);
            EXPECT_EQ(read.rfind("plain=", 0), 0u) << read;
        }
        reader_api_test::e2eWrite(real / "KESTO" / "USERDATA" / "b\xE4" "d.txt", "latin");
        fs::create_directories(real / "General");
        reader_api_test::e2eWrite(real / "General" / "general.txt", "general");
        const OSKO_HANDLE view = reader_api_test::e2eOpen(link, 2);
        ASSERT_NE(view, -1) << e2eNarrow(lastMessage());
        EXPECT_EQ(viewRead(view, L"/UserData/link.txt"), "note") << e2eNarrow(lastMessage());
        EXPECT_EQ(viewRead(view, L"/General/general.txt"), "general") << e2eNarrow(lastMessage());
        EXPECT_EQ(reader_api_test::e2eList(view, L"/UserData/*"),
                  (std::set<std::wstring>{L".", L"..", L"inside.txt", L"link.txt", L"b\\xE4d.txt"}));
        EXPECT_EQ(reader_api_test::e2eList(view, L"/Clip/*.MXF"),
                  (std::set<std::wstring>{L"C0001.MXF", L"Interview.MXF", L"link.MXF", L"inside.MXF"}));
        OSKO_CloseVolume(view);
    }
}

// Without --mode the component command names its component by an alias, as every other command
// does; a clip's sound file is a component stream.
TEST_F(VolumeToolsViewTest, AComponentIsRecordedUnderAnAliasByDefault)
{
    const fs::path root = reader_api_test::e2eCopyVolume(s_root, *s_folder, "component");
    const fs::path sound = root / "KESTO" / "CLPR" / "C0001" / "C0001A01.MXF";
    EXPECT_EQ(volumeTool(root, "component", "Voice " + e2eQuoted(sound)), "result=0x00000000 repair=0\n");
    EXPECT_NE(reader_api_test::e2eRead(root / "KESTO" / "ALIAS.XML").find("value=\"Voice\""), std::string::npos);
    EXPECT_EQ(volumeTool(root, "component", "P0007 " + e2eQuoted(sound) + " --mode 1"), "result=0x00000000 repair=0\n");
    EXPECT_TRUE(fs::is_directory(root / "KESTO" / "CMPTR" / "P0007"));
}

// A recording refused because an interrupted update is pending answers the check's code and says
// what is pending and how it is settled, also when the update had set the whole index aside.
TEST_F(VolumeToolsViewTest, ARecordingOnAVolumeWithAPendingUpdateSaysSo)
{
    const fs::path root = reader_api_test::e2eCopyVolume(s_root, *s_folder, "pending");
    const fs::path kesto = root / "KESTO";
    fs::copy_file(kesto / "INDEX.XML", kesto / "~INDEX.XML");
    fs::rename(kesto / "INDEX.XML", kesto / "$INDEX.XML");
    fs::rename(kesto / "INDEX.BUP", kesto / "$INDEX.BUP");
    const std::string out = record(root, "");
    EXPECT_EQ(out, "vnt_record: an update of " + root.string() + " is pending: an interrupted update left "
                   "KESTO/$INDEX.BUP, KESTO/$INDEX.XML, KESTO/~INDEX.XML under temporary names (vnt_volume check '" +
                   root.string() + "' --repair settles it)\nresult=0x87000004 (Disc Corrupted) repair=0 "
                   "truncate=0\n");
}

} // namespace
