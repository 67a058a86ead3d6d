// Writer files on an emulated disc: which class serves which kind, a clip recorded through a clip
// writer file, user-data and general files written and read back, the management-file close, and
// exceptions of a writer call turned into statuses.
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/WriterFile.h>
#include <OSKOCOREAPI/WriterVolume.h>

#include <algorithm>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/IndexFile.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <RecordSource.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "../../OSKOWriter/NALOKQE/Common/tests/kesto_volume_fixture.h"
#include "../../OSKOWriter/NALOKQE/VolumeManager/tests/vnt_volume_run.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWfRead = 0x80000000;
// The read bit 0x80000000 together with 0x40000000.
constexpr std::uint32_t kWfReadWrite = 0xC0000000;
constexpr std::uint32_t kWfOpenAlways = 4;
constexpr std::uint32_t kWfOpenExisting = 3;

// A command's output, its errors included.
std::string wfShell(const std::string& command)
{
    return vnt_run::vntRun(command + " 2>&1");
}

std::string wfQuoted(const fs::path& path)
{
    return vnt_run::vntQuote(path.string());
}

// MD5 of the first picture stream's packets.
std::string wfPictureDigest(const fs::path& path)
{
    // One digest covers all packets, copied without decoding. If ffmpeg fails, its error text is
    // returned instead, so a caller has to look for "MD5=" before it trusts that two results are
    // equal.
    return wfShell("ffmpeg -v error -threads 1 -i " + wfQuoted(path) + " -map 0:v:0 -c copy -f md5 -");
}

// Each test gets an open WriterVolume on the emulated disc and a record of the lines logged after
// the opening. Tests hand m_volume to the static functions of WriterFile and then look at the disc
// directly through the helpers of the base class.
class WriterFileTest : public kesto_volume::KestoVolumeTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the steps below build on the volume behind its m_root
        // and m_kesto.
        KestoVolumeTest::SetUp();
        initMetaLib();
        metaSetPrsCmpVer();
        // The index is reached through the class and not through an object, so it is cleared here
        // and again in TearDown to keep one test's entries out of the next.
        IndexFile::clear();
        writeIndex({}, {});
        // These are the two places where files named /USERDATA and /GENERAL land on the disc: one
        // inside the m_kesto folder, the other directly below the root.
        run("mkdir -p '" + m_kesto + "USERDATA' '" + m_root + "/Dummies'");
        // The temporary stream closes at the end of the statement, so the zone sizes are on disc
        // before WriterVolume::create runs.
        std::ofstream(m_root + "/.rvudf/volume.conf") << "zone0_blocks=16384\nzone1_blocks=524288\n"
                                                         "zone2_blocks=524288\n";
        Media_Param_ media{};
        // The result is a pair: the volume, null on failure, and the status that tells why.
        auto created = WriterVolume::create(kesto_volume::widen(m_root), NALOKQERecord::ingestClipParam(true), media,
                                            nullptr);
        ASSERT_TRUE(created.first) << created.second.m_errorCode;
        m_volume = std::move(created.first);
        m_volume->CreateVolumeEnd();
        // Installed after the volume is opened, so lines from the opening itself are not
        // collected. The lock guards m_lines against a line arriving while linesWith reads them.
        OSKOLogger::setLoggerCallBack([this](std::string line) {
            std::lock_guard<std::mutex> lock(m_linesLock);
            m_lines.push_back(std::move(line));
        });
    }
    void TearDown() override
    {
        // The callback holds the address of this fixture, so it has to be gone before the fixture
        // is destroyed. TearDown also runs when SetUp stopped at its ASSERT; resetting a null
        // m_volume is then harmless.
        OSKOLogger::setLoggerCallBack(nullptr);
        // The volume is destroyed before the base class takes down what it stands on.
        m_volume.reset();
        IndexFile::clear();
        KestoVolumeTest::TearDown();
    }
    FileNameManage path(const wchar_t* text) const { return FileNameManage(text, false); }
    // Goes through createFile, where the disposition decides between creating and opening, unlike
    // create and open, which the other tests call directly. A refusal shows as a null first with
    // the reason in second.
    WriterFileResult userFile(const wchar_t* text, std::uint32_t access, std::uint32_t disposition)
    {
        return WriterFile::createFile(m_volume.get(), path(text), access, 0, nullptr, disposition, 0, nullptr);
    }
    // The logged lines holding text.
    std::vector<std::string> linesWith(const std::string& text)
    {
        // Matches are copied out under the lock, so the caller can use them while more lines
        // arrive.
        std::lock_guard<std::mutex> lock(m_linesLock);
        std::vector<std::string> out;
        std::copy_if(m_lines.begin(), m_lines.end(), std::back_inserter(out),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return out;
    }

    // Writer files receive this as a bare pointer. They are locals of the test bodies and so are
    // gone before TearDown resets it.
    std::unique_ptr<WriterVolume> m_volume;
    std::mutex m_linesLock;
    std::vector<std::string> m_lines;
};

// The class is chosen from the name alone, so factory needs no volume. For a kind without a class,
// create has to answer with a status as well.
TEST_F(WriterFileTest, EachKindGetsItsClassOrNone)
{
    const struct {
        const wchar_t* path;
        const char* typeName; // null: no class
    } cases[] = {
        {L"/INDEX.XML", nullptr},
        {L"/ALIAS.XML", typeid(WriterAliasFile).name()},
        {L"/DISCMETA.XML", typeid(WriterDiscMetaFile).name()},
        {L"/MEDIAPRO.XML", nullptr},
        {L"/SYSPRO.XML", nullptr},
        {L"/Clip/C0001.MXF", typeid(WriterClipFile).name()},
        {L"/Clip/C0001M01.XML", typeid(WriterClipNRTMetaFile).name()},
        {L"/Clip/C0001M02.KLV", typeid(WriterUserMetaFile).name()},
        {L"/Sub/C0001S01.MXF", nullptr},
        {L"/Component/P0001.MXF", typeid(WriterComponentFile).name()},
        {L"/Edit/E0001E01.SMI", typeid(WriterEditlistFile).name()},
        {L"/Edit/E0001M01.XML", typeid(WriterEdlNRTMetaFile).name()},
        {L"/USERDATA/a", typeid(WriterUserDataFile).name()},
        {L"/GENERAL/a", typeid(WriterUserDataFile).name()},
        {L"/nothing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
        const std::unique_ptr<WriterFile> file = WriterFile::factory(path(c.path));
        if (c.typeName == nullptr) {
            EXPECT_FALSE(file);
            const WriterFileResult created = WriterFile::create(m_volume.get(), path(c.path), 1);
            EXPECT_FALSE(created.first);
            EXPECT_EQ(created.second.m_status, WriterStatus::STATUS_NOT_IMPLEMENTED);
        } else {
            ASSERT_TRUE(file);
            // Applied to the dereferenced pointer, typeid gives the class of the object itself and
            // not WriterFile, because WriterFile has virtual functions.
            EXPECT_STREQ(typeid(*file).name(), c.typeName);
        }
    }
}

// Clips and components are refused with the create flag false, metadata and user data with it
// true. The refusal is a status with error code -1, never a file.
TEST_F(WriterFileTest, OpeningsAKindDoesNotOfferGiveNoFile)
{
    const struct {
        const wchar_t* path;
        bool create;
    } cases[] = {
        {L"/Clip/C0001.MXF", false},
        {L"/Component/P0001.MXF", false},
        {L"/Clip/C0001M01.XML", true},
        {L"/Edit/E0001M01.XML", true},
        {L"/USERDATA/a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
        const WriterFileResult result = WriterFile::create_or_open(m_volume.get(), path(c.path), 1, c.create);
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second.m_status, WriterStatus::STATUS_NOT_IMPLEMENTED);
        EXPECT_EQ(result.second.m_errorCode, -1);
    }
    // The same refusal has to come through createFile, when a clip is asked for with both read and
    // write access.
    const WriterFileResult clip = userFile(L"/Clip/C0001.MXF", kWfReadWrite, kWfOpenAlways);
    EXPECT_FALSE(clip.first);
    EXPECT_EQ(clip.second.m_status, WriterStatus::STATUS_NOT_IMPLEMENTED);
    // The refused openings have left no clip folder behind.
    EXPECT_TRUE(names("CLPR").empty());
}

// Follows one clip from an interleaved stream to its separate files on the disc. The stream goes
// in block by block, the queries are made while the clip is still open, and the disc is looked at
// only after close.
TEST_F(WriterFileTest, ClipStreamWrittenInMebibyteBlocksBecomesAClip)
{
    klvmxf_testing::TemporaryFolder folder;
    std::string arguments = "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2"
                            " -filter_complex \"[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]\" -map 0:v";
    // One tone is split into eight sound streams. The loop has to map as many outputs as asplit
    // makes, since ffmpeg fails on a filter output that is left unconnected.
    for (int i = 0; i < 8; ++i)
        arguments += " -map \"[a" + std::to_string(i) + "]\"";
    arguments += " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M"
                 " -bufsize 17825792 -flags +ildct+ilme -top 1 -g 12 -bf 2";
    const fs::path source = klvmxf_testing::writeFfmpegFile(folder, "source.mxf", arguments);
    const fs::path stream = folder.path() / "source.rewrap.mxf";
    const std::string output = wfShell(std::string(VNT_REWRAP_TOOL) + " " + wfQuoted(source) + " " + wfQuoted(stream));
    // The tool's exit code is not looked at; the presence of its output file decides, and its
    // messages explain a failure.
    ASSERT_TRUE(fs::exists(stream)) << output;

    WriterFileResult created = WriterFile::create(m_volume.get(), path(L"/Clip/C0001.MXF"), 1);
    ASSERT_TRUE(created.first) << created.second.m_errorCode;
    WriterFile& clip = *created.first;
    std::ifstream in(stream, std::ios::binary);
    std::vector<char> block(1u << 20);
    std::int64_t total = 0;
    // gcount() keeps the length of the last read until the next one, so it can serve as the length
    // to write, the expected count and the addend of total. For the last block it is less than 1
    // MiB.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        std::uint32_t written = 0;
        const WriterStatus status = clip.writeFile(block.data(), static_cast<std::uint32_t>(in.gcount()), &written);
        ASSERT_EQ(status.m_status, WriterStatus::STATUS_OK) << status.m_errorCode;
        EXPECT_EQ(written, static_cast<std::uint32_t>(in.gcount()));
        total += in.gcount();
    }
    std::int64_t size = 0;
    EXPECT_EQ(clip.getFileSize(&size).m_status, WriterStatus::STATUS_OK);
    // The size reported during recording may lag behind or leave out part of what was written, so
    // it is held to a range: above zero and at most total.
    EXPECT_GT(size, 0);
    EXPECT_LE(size, total);
    std::wstring id;
    EXPECT_EQ(clip.getClipId(id).m_status, WriterStatus::STATUS_OK);
    EXPECT_EQ(id, L"C0001");
    // A clip file is never read back and has no end-of-file or time operations.
    char byte = 0;
    std::uint32_t bytesRead = 0;
    EXPECT_EQ(clip.readFile(&byte, 1, &bytesRead).m_status, WriterStatus::STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(clip.setEndOfFile().m_status, WriterStatus::STATUS_NOT_IMPLEMENTED);
    // The files and the index entry checked below are looked for after this call, which ends the
    // recording.
    const WriterStatus closed = clip.close();
    EXPECT_EQ(closed.m_status, WriterStatus::STATUS_OK) << closed.m_errorCode;
    EXPECT_EQ(closed.m_truncateStatus, OSKO_TRUNCATE_NONE);

    // The picture now lies in a file of its own, C0001V01.MXF, with the metadata beside it.
    const std::set<std::string> files = names("CLPR/C0001");
    EXPECT_TRUE(files.count("C0001V01.MXF")) << files.size();
    EXPECT_TRUE(files.count("C0001M01.XML"));
    EXPECT_NE(read("INDEX.XML").find("C0001"), std::string::npos);
    const std::string digest = wfPictureDigest(stream);
    // Guards the comparison below: two identical error messages would otherwise pass as equal
    // digests.
    EXPECT_NE(digest.find("MD5="), std::string::npos) << digest;
    EXPECT_EQ(wfPictureDigest(m_kesto + "CLPR/C0001/C0001V01.MXF"), digest);
}

// Each file is written through the writer, compared with the bytes found directly on the disc, and
// then opened again through the writer for a partial read.
TEST_F(WriterFileTest, UserDataAndGeneralFilesAreWrittenAndReadBack)
{
    const struct {
        const wchar_t* path;
        std::string onDisc;
    } cases[] = {
        {L"/USERDATA/notes.txt", m_kesto + "USERDATA/notes.txt"},
        {L"/GENERAL/clip.bin", m_root + "/Dummies/clip.bin"},
    };
    // i * 31 alone repeats every 256 bytes; i / 997 shifts the pattern by one every 997 bytes.
    // Byte 0 is 0 and byte 1024 is 1, so a block that lands at the wrong offset is noticed where a
    // plain repeating pattern could hide it.
    std::string content(300000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 + i / 997);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onDisc);
        {
            WriterFileResult created = userFile(c.path, kWfReadWrite, kWfOpenAlways);
            ASSERT_TRUE(created.first) << created.second.m_errorCode;
            std::uint32_t written = 0;
            EXPECT_EQ(created.first->writeFile(content.data(), static_cast<std::uint32_t>(content.size()), &written)
                          .m_status,
                      WriterStatus::STATUS_OK);
            EXPECT_EQ(written, content.size());
            EXPECT_EQ(created.first->close().m_status, WriterStatus::STATUS_OK);
        }
        // Reads the disc without the writer, so an error that writing and reading have in common
        // cannot cancel itself out.
        std::ifstream disc(c.onDisc, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(disc), std::istreambuf_iterator<char>()), content);

        WriterFileResult opened = userFile(c.path, kWfRead, kWfOpenExisting);
        ASSERT_TRUE(opened.first) << opened.second.m_errorCode;
        std::int64_t size = 0;
        EXPECT_EQ(opened.first->getFileSize(&size).m_status, WriterStatus::STATUS_OK);
        EXPECT_EQ(size, static_cast<std::int64_t>(content.size()));
        // Starts at -1 so that the value 1000 can only come from the call.
        std::int64_t position = -1;
        EXPECT_EQ(opened.first->setFilePointer(1000, &position, OSKOCORE::OSKO_Whence(0)).m_status,
                  WriterStatus::STATUS_OK);
        EXPECT_EQ(position, 1000);
        // The rest of the file after the seek, 299000 bytes, is asked for in a single read.
        std::string back(content.size() - 1000, '\0');
        std::uint32_t read = 0;
        EXPECT_EQ(opened.first->readFile(&back[0], static_cast<std::uint32_t>(back.size()), &read).m_status,
                  WriterStatus::STATUS_OK);
        EXPECT_EQ(read, back.size());
        // Compared as a plain truth value, so a mismatch does not print both long strings.
        EXPECT_TRUE(back == content.substr(1000));
        EXPECT_EQ(opened.first->close().m_status, WriterStatus::STATUS_OK);
    }
    // Opening a missing file fails with the writer's status and gives no file.
    const WriterFileResult missing = userFile(L"/USERDATA/none.txt", kWfRead, kWfOpenExisting);
    EXPECT_FALSE(missing.first);
    // Compares by the order of the enum values, so a failure status ranked above STATUS_NOREPAIR
    // is accepted too.
    EXPECT_GE(missing.second.m_status, WriterStatus::STATUS_NOREPAIR);
}

// DISCMETA.XML of the fixture's index, with the description given.
std::string wfDiscMeta(const std::string& description)
{
    // The description is inserted as it is, without escaping, so it must not hold characters such
    // as < or &.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\" "
           "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">\n<KestoIdRef value=\"0123456789ABCDEF0123456789ABCDEF\"/>\n"
           "<InitializedDate value=\"2024-01-02T03:04:05Z\"/>\n<Description>" +
           description + "</Description>\n</DiscMeta>\n";
}

// Three openings of the same file: closed untouched, closed with a new document, and closed with a
// broken one. The close alone tells them apart, since the writes before it succeed in both of the
// latter cases.
TEST_F(WriterFileTest, ManagementFileIsStoredOnlyWhenChanged)
{
    file("DISCMETA.XML", wfDiscMeta("original"));
    {
        WriterFileResult opened = WriterFile::open(m_volume.get(), path(L"/DISCMETA.XML"), 1);
        ASSERT_TRUE(opened.first) << opened.second.m_errorCode;
        std::int64_t size = 0;
        EXPECT_EQ(opened.first->getFileSize(&size).m_status, WriterStatus::STATUS_OK);
        EXPECT_EQ(size, static_cast<std::int64_t>(wfDiscMeta("original").size()));
        EXPECT_EQ(opened.first->close().m_status, WriterStatus::STATUS_OK_UNCHANGED);
    }
    // The untouched file has to match byte for byte. After a change only the description element
    // is looked for, so the stored text may differ elsewhere.
    EXPECT_EQ(read("DISCMETA.XML"), wfDiscMeta("original"));

    WriterFileResult opened = WriterFile::open(m_volume.get(), path(L"/DISCMETA.XML"), 1);
    ASSERT_TRUE(opened.first);
    const std::string changed = wfDiscMeta("changed");
    std::uint32_t written = 0;
    // The old content has to go first: "changed" is one character shorter than "original", so
    // writing over it would leave the last byte of the old document at the end.
    EXPECT_EQ(opened.first->setFileSize(0).m_status, WriterStatus::STATUS_OK);
    EXPECT_EQ(opened.first->writeFile(changed.data(), static_cast<std::uint32_t>(changed.size()), &written).m_status,
              WriterStatus::STATUS_OK);
    EXPECT_EQ(opened.first->close().m_status, WriterStatus::STATUS_OK);
    EXPECT_NE(read("DISCMETA.XML").find("<Description>changed</Description>"), std::string::npos);

    // A document the writer refuses: the close fails with its status.
    WriterFileResult broken = WriterFile::open(m_volume.get(), path(L"/DISCMETA.XML"), 1);
    ASSERT_TRUE(broken.first);
    EXPECT_EQ(broken.first->setFileSize(0).m_status, WriterStatus::STATUS_OK);
    // The write itself succeeds, since the content is not judged until close.
    EXPECT_EQ(broken.first->writeFile("<", 1, &written).m_status, WriterStatus::STATUS_OK);
    const WriterStatus refused = broken.first->close();
    EXPECT_EQ(refused.m_status, WriterStatus::STATUS_NOREPAIR);
    EXPECT_NE(refused.m_message.find(L"(0x8400000C)"), std::wstring::npos);
    // The refused document has not replaced the one stored before.
    EXPECT_NE(read("DISCMETA.XML").find("<Description>changed</Description>"), std::string::npos);
}

// A file whose write throws what the test gives it.
class ThrowingWriterFile : public WriterFile {
public:
    // Has to be set before writeFile is called. An empty function would throw
    // std::bad_function_call, itself a std::exception, and so blur what is being tested.
    std::function<void()> thrower;

protected:
    // The public writeFile calls this hook, which puts the throw inside the code that turns
    // exceptions into statuses. The return is reached only if thrower does not throw.
    WriterStatus writeFileImpl(const void*, std::uint32_t, std::uint32_t*) override
    {
        thrower();
        return WriterStatus(WriterStatus::STATUS_OK, OSKO_TRUNCATE_NONE);
    }
};

// The status follows the repair kind carried by the exception, while the error code is derived
// separately: 0x8200001B gives -1300 with either repair kind, and 0x87000019 gives -1. Exceptions
// of other types end as STATUS_NOREPAIR with -3 or -2.
TEST_F(WriterFileTest, WriterExceptionsBecomeStatusesAndNeverLeave)
{
    const struct {
        const char* name;
        std::function<void()> thrower;
        WriterStatus::STATUS status;
        long code;
        // Part of a line that has to be logged. The lines of all cases pile up in the fixture, so
        // the numbers 77, 78 and 79 keep the throwing places apart.
        const char* logged;
    } cases[] = {
        {"writer exception",
         [] { throw OSKOWriterException("read failed", 0x8200001B, L"Elsewhere.cpp", "thrower", 77,
                                        OSKOWriterException::OSKO_NOREPAIR); },
         WriterStatus::STATUS_NOREPAIR, -1300, "Elsewhere.cpp:77"},
        {"invalid run-in",
         [] { throw OSKOWriterException("invalid run-in", 0x8200001B, L"Elsewhere.cpp", "thrower", 78,
                                        OSKOWriterException::OSKO_REPAIR_OLD); },
         WriterStatus::STATUS_REPAIR_OLD, -1300, "WriterFile.cpp"},
        {"writer exception after a completed repair",
         [] { throw OSKOWriterException("read failed", 0x87000019, L"Elsewhere.cpp", "thrower", 79,
                                        OSKOWriterException::OSKO_REPAIR_NEW); },
         WriterStatus::STATUS_REPAIR_NEW, -1, "Elsewhere.cpp:79"},
        {"std::exception", [] { throw std::bad_alloc(); }, WriterStatus::STATUS_NOREPAIR, -3, "std::exception"},
        {"anything else", [] { throw 42; }, WriterStatus::STATUS_NOREPAIR, -2, "unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case, so nothing from an earlier exception carries over.
        ThrowingWriterFile file;
        file.thrower = c.thrower;
        std::uint32_t written = 0;
        const WriterStatus status = file.writeFile("x", 1, &written);
        EXPECT_EQ(status.m_status, c.status);
        EXPECT_EQ(status.m_errorCode, c.code);
        EXPECT_FALSE(status.m_message.empty());
        EXPECT_FALSE(linesWith(c.logged).empty());
    }
    // The run-in exception is logged under WriterFile.cpp, so the place it was thrown from must
    // not appear in any line.
    EXPECT_TRUE(linesWith("Elsewhere.cpp:78").empty());
}

} // namespace
