// A clip's M01.XML on a volume: the stored file loads back, bytes handed over go through the library
// at the frame rate the volume index gives the clip, and hostile files end in codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <idx/idx_format.h>
#include <idx/idx_parse.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <metaxml/meta_namespace.h>

#include <NALOKQE/IndexFile.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

#include "recorded_clip.h"
#include "volume_fixture.h"

namespace {

using MasterMetadata::NALOKQEMasterMetadataEx;

// Code for a file that cannot be read at all: a target without path, a FIFO, a 200 MB file or a
// folder in its place all end here.
constexpr KQE_RESULT kUnreadable = 0x83000001;
// Given by parse, not load. An index that is a FIFO or far too large counts as missing too,
// because no bytes of it were obtained.
constexpr KQE_RESULT kIndexMissing = 0x8400000e;
// The index was read but yields no model, for example because its text stops before the closing
// root tag.
constexpr KQE_RESULT kIndexUnusable = 0x8400000f;
constexpr unsigned kWriteTypeClipMeta = 3;  // permits the clip's M01.XML and the index

// The short UMID of the index: bytes 10 to 31 as hexadecimal digits.
std::string shortUmidText(const std::vector<unsigned char>& umid)
{
    // A 32-byte UMID gives 22 bytes, so 44 digits. %02X keeps the leading zero, so 0x0A becomes
    // "0A", and the third place in digits holds the terminating NUL.
    std::string text;
    char digits[3];
    for (std::size_t i = 10; i < umid.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02X", umid[i]);
        text += digits;
    }
    return text;
}

// The recorded clip with two channels and typical user bits.
std::unique_ptr<NALOKQEMasterMetadataEx> twoChannelClip()
{
    auto mm = nrtfiletest::recordedClip(2);
    // expectRecordedClip compares against these same eight bytes, so the two places have to change
    // together.
    const unsigned char ubit[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    std::memcpy(mm->typicalUbit.value, ubit, 8);
    return mm;
}

// An index listing the clip above at the given frame rate.
std::string indexText(const char* fps)
{
    // The clip's UMID is built from umid(0x10), the value expectRecordedClip reads back as the
    // UMID reference. dur stays at 250 even for the test that hands over a document of 251 frames,
    // and parse accepts that.
    const std::string clip = "<clip clipId=\"C0001\" umid=\"" + shortUmidText(nrtfiletest::umid(0x10)) +
                             "\" file=\"C0001.MXF\" fps=\"" + fps + "\" dur=\"250\" ch=\"2\">"
                             "<video umid=\"" + shortUmidText(nrtfiletest::umid(0x20)) +
                             "\" file=\"C0001.MXF\" type=\"MPEG2HD50CBR_1920_1080_422P@HL\" header=\"65536\"/>"
                             "<audio umid=\"" + shortUmidText(nrtfiletest::umid(0x40)) +
                             "\" file=\"C0001.MXF\" type=\"LPCM24\" header=\"65536\" trackDst=\"CH1\"/>"
                             "<audio umid=\"" + shortUmidText(nrtfiletest::umid(0x50)) +
                             "\" file=\"C0001.MXF\" type=\"LPCM24\" header=\"65536\" trackDst=\"CH2\"/>"
                             "<meta file=\"C0001M01.XML\" type=\"RV-Meta\"/></clip>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\" "
           "kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable path=\"/KESTO/CLPR/\">" +
           clip + "</clipTable>\n<editlistTable path=\"/KESTO/EDTR/\"></editlistTable></indexFile>\n";
}

// The clip C0001 on a volume (an empty root: the ingest's volume without path).
class ClipOnVolume : public OBase {
public:
    // With an empty root the Kesto path is empty as well, and the base path is left unset.
    // Otherwise "CLPR/" would become a relative path that resolves in the working directory. The
    // Kesto path is expected to end in a slash, since the folder name is appended directly.
    explicit ClipOnVolume(const std::wstring& root) : OBase(root, L"", 1, 1, 3, 1)
    {
        if (!getKestoPath().empty())
            setBasePath(getKestoPath() + L"CLPR/");
        setTargetId(L"C0001");
        setTargetFolderName(L"C0001");
    }
};

class ClipNrtMetaVolumeTest : public nrtfiletest::VolumeTest {
protected:
    void SetUp() override
    {
        VolumeTest::SetUp();
        Util::TimeNow::clear();
        m_clipFolder = m_kesto + "CLPR/C0001/";
        // The quotes keep a path with spaces as one shell argument, and -p creates the missing
        // parent folders.
        ASSERT_EQ(0, system(("mkdir -p '" + m_clipFolder + "'").c_str()));
    }

    // There is one provider at a time: each call destroys the earlier one, so a pointer from a
    // previous call must not be used again. The provider is given the address of target, so
    // callers declare the target first and keep it alive while the provider is in use.
    NRTMetaFileProvider* provider(OBase& target)
    {
        destroyNRTMetaFileProvider();
        NRTMetaFileProviderParameter parameter;
        parameter.base = &target;
        parameter.writeType = kWriteTypeClipMeta;
        return createNRTMetaFileProvider(parameter);
    }

    // The M01.XML the writer stores for the recorded clip.
    std::string storedM01()
    {
        // The pathless target lets the document be built without touching the volume. Both the
        // provider and its target are gone on return, so tests call this before they create their
        // own provider; calling it later would destroy theirs.
        ClipOnVolume pathless(L"");
        NRTMetaFileProvider* p = provider(pathless);
        EXPECT_NE(nullptr, p);
        ClipNRTMetaStreamWriter writer;
        // The order is fixed: create binds the writer to the provider, init takes the metadata,
        // store produces the bytes. EXPECT is used because gtest's ASSERT macros return without a
        // value and do not compile in a function returning a string.
        EXPECT_EQ(0u, writer.create(*p));
        EXPECT_EQ(0u, writer.init(*twoChannelClip()));
        EXPECT_EQ(0u, writer.store());
        FileBuffer buffer;
        writer.getImpl()->getFileBuffer(buffer);
        writer.destroy();
        destroyNRTMetaFileProvider();
        return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
    }

    void write(const std::string& path, const std::string& text) const
    {
        // Truncation matters in the loops that rewrite one path, where no tail of a longer earlier
        // text may remain. The temporary stream is closed at the end of the statement, so the file
        // is complete when the caller loads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    // The four readers agree with the recorded clip.
    static void expectRecordedClip(ClipNRTMetaStreamWriter& writer)
    {
        // A failing ASSERT leaves only this helper; the calling test goes on with its next line.
        long long duration = 0;
        ASSERT_EQ(0u, writer.getDuration(duration));
        EXPECT_EQ(250, duration);
        // The table starts with five entries and must come back with two, which shows that the
        // reader sets the size itself instead of appending or filling in place.
        std::vector<ClipNRTMeta::LtcChangeTable> ltc(5);
        ASSERT_EQ(0u, writer.getLtcChangeTable(ltc));
        ASSERT_EQ(2u, ltc.size());
        EXPECT_EQ(0u, ltc[0].frameCount);
        EXPECT_EQ(1, ltc[0].status);
        // Frames count from 0, so the last frame of a 250-frame clip is 249.
        EXPECT_EQ(249u, ltc[1].frameCount);
        // The value contains a zero byte, so it is compared by length; a string comparison would
        // stop after two bytes.
        EXPECT_EQ(0, std::memcmp(ltc[1].value, "\x09\x10\x00\x10", 4));
        EXPECT_EQ(3, ltc[1].status);
        ClipNRTMeta::TypicalUbit ubit{};
        ASSERT_EQ(0u, writer.getTypicalUbit(ubit));
        EXPECT_EQ(0, std::memcmp(ubit.value, "\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8));
        unsigned char umid[32] = {};
        ASSERT_EQ(0u, writer.getUmidRef(umid));
        EXPECT_EQ(0, std::memcmp(umid, nrtfiletest::umid(0x10).data(), 32));
    }

    std::string m_clipFolder;
};

TEST_F(ClipNrtMetaVolumeTest, StoredFileLoadsBackWithItsValues)
{
    const std::string xml = storedM01();
    write(m_clipFolder + "C0001M01.XML", xml);

    // By clip folder and id, without a provider.
    ClipNRTMetaStreamWriter byFolder;
    // The folder name is widened byte by byte, which is correct only for ASCII paths. This
    // overload takes the whole location from its arguments, so no create call is needed.
    ASSERT_EQ(0u, byFolder.load(std::wstring(m_clipFolder.begin(), m_clipFolder.end()), L"C0001"));
    expectRecordedClip(byFolder);

    // Through the provider's path of the write target on the volume.
    ClipOnVolume target(std::wstring(m_root.begin(), m_root.end()));
    NRTMetaFileProvider* p = provider(target);
    ASSERT_NE(nullptr, p);
    ClipNRTMetaStreamWriter viaProvider;
    // Without arguments the location comes from the provider, so load before create is refused
    // with a code of its own and the writer stays usable for the create that follows.
    EXPECT_EQ(0x84000001u, viaProvider.load());
    ASSERT_EQ(0u, viaProvider.create(*p));
    ASSERT_EQ(0u, viaProvider.load());
    expectRecordedClip(viaProvider);
}

TEST_F(ClipNrtMetaVolumeTest, PathlessTargetReadsNothing)
{
    // A clip file in the working directory must not be taken for the pathless volume's.
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    // The working directory belongs to the whole process, so the test returns to the previous one
    // at its end for the tests that run after it.
    ASSERT_EQ(0, chdir(m_kesto.c_str()));
    const std::string xml = storedM01();
    write("C0001M01.XML", xml);
    // Both files are valid and lie where an empty path plus the file name would lead. If an empty
    // path were ever opened as a relative one, the calls below would succeed and the test would
    // fail.
    write("INDEX.XML", indexText("50i"));

    ClipOnVolume pathless(L"");
    NRTMetaFileProvider* p = provider(pathless);
    ASSERT_NE(nullptr, p);
    ClipNRTMetaStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*p));
    EXPECT_EQ(kUnreadable, writer.load());
    EXPECT_EQ(kUnreadable, writer.load(L"", L"C0001"));
    EXPECT_EQ(kIndexMissing, writer.parse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()));
    IOErrorInfo info;
    p->getLastError(info);
    // The provider keeps the last failure with the type of the writer it came from. After the
    // three refused calls it holds the code of parse, the latest.
    EXPECT_EQ(2, info.writerType);
    EXPECT_EQ(kIndexMissing, info.errorCode);
    ASSERT_EQ(0, chdir(previous));
}

TEST_F(ClipNrtMetaVolumeTest, HandedOverBytesGoThroughTheIndex)
{
    const std::string xml = storedM01();
    ClipOnVolume target(std::wstring(m_root.begin(), m_root.end()));
    NRTMetaFileProvider* p = provider(target);
    ASSERT_NE(nullptr, p);
    const auto* bytes = reinterpret_cast<const unsigned char*>(xml.data());

    ClipNRTMetaStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*p));
    EXPECT_EQ(kIndexMissing, writer.parse(bytes, xml.size()));

    // Neither file is usable as an index: the backup copy serves when the index is not.
    write(m_kesto + "INDEX.XML", "<indexFile><clipTable>");
    EXPECT_EQ(kIndexUnusable, writer.parse(bytes, xml.size()));
    // Cleared before the files change, so that no state from the index tried above can decide the
    // next parse.
    IndexFile::clear();
    std::remove((m_kesto + "INDEX.XML").c_str());
    write(m_kesto + "INDEX.BUP", indexText("50i"));
    ASSERT_EQ(0u, writer.parse(bytes, xml.size()))
        << static_cast<ClipNRTMetaStreamWriterImpl*>(writer.getImpl())->getLastMetaResult();
    expectRecordedClip(writer);
    // A parsed document can be stored directly; init is needed only when the document is built
    // from metadata.
    ASSERT_EQ(0u, writer.store());

    // Parsing again frees the earlier index model (the leak check of the sanitizer build sees it).
    ASSERT_EQ(0u, writer.parse(bytes, xml.size()));

    // A text the library refuses.
    const std::string broken = "<NonRealTimeMeta><Duration value=\"x\"/>";
    // The value is no number and the root is never closed. The refusal also drops the document
    // parsed before, so the reader below reports that there is none instead of returning the old
    // 250.
    EXPECT_EQ(0x8400000cu, writer.parse(reinterpret_cast<const unsigned char*>(broken.data()), broken.size()));
    long long duration = 0;
    EXPECT_EQ(0x84000002u, writer.getDuration(duration));
}

TEST_F(ClipNrtMetaVolumeTest, FrameRateOfTheIndexClipConvertsFramePairs)
{
    // At 59.94p the library counts frame pairs and cannot pair an odd duration: what it writes back
    // differs from what a 50i clip keeps.
    std::string xml = storedM01();
    const std::size_t at = xml.find("<Duration value=\"250\"");
    ASSERT_NE(std::string::npos, at);
    // The search text includes the closing quote, so a longer number starting with 250 cannot
    // match. The position is checked first because replace throws when it is given npos.
    xml.replace(at, std::strlen("<Duration value=\"250\""), "<Duration value=\"251\"");
    const std::size_t end = xml.find("frameCount=\"249\"");
    ASSERT_NE(std::string::npos, end);
    // The last entry of the change table moves along with the duration: 251 frames end at frame
    // 250.
    xml.replace(end, std::strlen("frameCount=\"249\""), "frameCount=\"250\"");
    ClipOnVolume target(std::wstring(m_root.begin(), m_root.end()));
    NRTMetaFileProvider* p = provider(target);
    ASSERT_NE(nullptr, p);
    long long durations[2] = {};
    const char* rates[2] = {"50i", "59.94p"};
    for (int i = 0; i < 2; ++i) {
        // Both rounds use the same index path, so the state from the 50i round is cleared before
        // the 59.94p index is read.
        IndexFile::clear();
        write(m_kesto + "INDEX.XML", indexText(rates[i]));
        ClipNRTMetaStreamWriter writer;
        ASSERT_EQ(0u, writer.create(*p));
        ASSERT_EQ(0u, writer.parse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size())) << rates[i];
        ASSERT_EQ(0u, writer.getDuration(durations[i]));
    }
    EXPECT_EQ(251, durations[0]);
    // 251 frames are 125 pairs and one left over. Only the difference is asserted, not the exact
    // value the library settles on for 59.94p.
    EXPECT_NE(durations[0], durations[1]);
}

TEST_F(ClipNrtMetaVolumeTest, HostileFilesEndInCodesAtOnce)
{
    const std::string m01 = m_clipFolder + "C0001M01.XML";
    const std::string index = m_kesto + "INDEX.XML";
    const std::wstring folder(m_clipFolder.begin(), m_clipFolder.end());
    const std::string xml = storedM01();
    ClipOnVolume target(std::wstring(m_root.begin(), m_root.end()));
    NRTMetaFileProvider* p = provider(target);
    ASSERT_NE(nullptr, p);
    const auto* bytes = reinterpret_cast<const unsigned char*>(xml.data());

    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "200 MB sparse file");
        for (const std::string* path : {&m01, &index}) {
            // In the second round this removes the FIFO of the first, since opening that for
            // writing would wait for a reader. In the first round there may be nothing to remove,
            // so the result is not checked.
            std::remove(path->c_str());
            if (fifo) {
                // Opening a FIFO for reading normally blocks until some process opens it for
                // writing. Nobody does here, so a reader that opens it the plain way would hang
                // the test.
                ASSERT_EQ(0, mkfifo(path->c_str(), 0600));
            } else {
                write(*path, "");
                // Growing the file with truncate sets its size to 209715200 bytes without writing
                // data, so the size limit is tested at almost no cost in disk space.
                ASSERT_EQ(0, truncate(path->c_str(), 200LL * 1024 * 1024));
            }
        }
        IndexFile::clear();
        ClipNRTMetaStreamWriter writer;
        ASSERT_EQ(0u, writer.create(*p));
        EXPECT_EQ(kUnreadable, writer.load(folder, L"C0001"));
        EXPECT_EQ(kUnreadable, writer.load());
        EXPECT_EQ(kIndexMissing, writer.parse(bytes, xml.size()));
        // Inside the loop body this name hides the path string of the same name declared above.
        IndexStreamWriter index;
        ASSERT_EQ(0u, index.create(*p));
        EXPECT_EQ(kUnreadable, index.load(target.getKestoPath().c_str()));
    }
    // A folder in place of the file.
    std::remove(m01.c_str());
    // On Linux a folder can be opened for reading and fails only at the first read, so a check of
    // the open call alone would not catch it.
    ASSERT_EQ(0, mkdir(m01.c_str(), 0700));
    ClipNRTMetaStreamWriter writer;
    EXPECT_EQ(kUnreadable, writer.load(folder, L"C0001"));
    rmdir(m01.c_str());
}

TEST_F(ClipNrtMetaVolumeTest, EveryTruncationEndsInACode)
{
    const std::string xml = storedM01();
    const std::string m01 = m_clipFolder + "C0001M01.XML";
    write(m_kesto + "INDEX.XML", indexText("50i"));
    ClipOnVolume target(std::wstring(m_root.begin(), m_root.end()));
    NRTMetaFileProvider* p = provider(target);
    ASSERT_NE(nullptr, p);
    ClipNRTMetaStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*p));
    const std::wstring folder(m_clipFolder.begin(), m_clipFolder.end());
    // Only the complete document ends its root element, so every cut text is refused.
    const std::size_t complete = xml.rfind("</NonRealTimeMeta>") + std::strlen("</NonRealTimeMeta>");
    for (std::size_t n = 0; n < complete; ++n) {
        write(m01, xml.substr(0, n));
        EXPECT_NE(0u, writer.load(folder, L"C0001")) << n;
        // Only the length is cut: the remaining bytes still follow in memory, so a parser that ran
        // past n would find a complete document and wrongly succeed.
        EXPECT_NE(0u, writer.parse(reinterpret_cast<const unsigned char*>(xml.data()), n)) << n;
    }
    write(m01, xml);
    // The same writer has refused every cut text before this, so success here shows that failures
    // leave nothing behind that blocks a later load.
    EXPECT_EQ(0u, writer.load(folder, L"C0001"));

    // Every cut index: no index model, so the handed-over text is refused with the index's code.
    const std::string index = indexText("50i");
    const std::size_t indexEnd = index.rfind("</indexFile>") + std::strlen("</indexFile>");
    for (std::size_t n = 0; n < indexEnd; ++n) {
        IndexFile::clear();
        write(m_kesto + "INDEX.XML", index.substr(0, n));
        const KQE_RESULT result = writer.parse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
        // An empty index file may be reported as missing or as unusable; from one byte on, only
        // unusable is accepted.
        EXPECT_TRUE(result == kIndexUnusable || (n == 0 && result == kIndexMissing)) << n << " " << result;
    }
}

} // namespace
