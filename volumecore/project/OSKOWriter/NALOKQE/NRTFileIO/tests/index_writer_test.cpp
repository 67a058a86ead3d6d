// The index stream writer on a volume folder: its bindings in both directions, new entries from
// master metadata, the table edits, the stored file, the volume check with the mixed-recording
// rules, and hostile index files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <idx/idx_format.h>
#include <idx/idx_model.h>
#include <idx/idx_parse.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <metaxml/Parser.h>
#include <metaxml/meta_namespace.h>
#include <xercesc/framework/MemBufInputSource.hpp>

#include <NALOKQE/ComponentMasterMetadata.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/MixedCheck.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/VolumeSettings.h>
#include <NRTFileIO/EnumText.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/OSKOLogger.h>

#include "kesto_files.h"
#include "recorded_clip.h"
#include "volume_fixture.h"

namespace {

// Runs the index stream writer over small INDEX.XML files built from text pieces and checks the
// records it reads, the entries it adds, replaces or deletes, and the text it stores. writer()
// binds a new writer to the test's volume; after load() the edits work on its document,
// getIndexData() reads that document back and store() writes it to a buffer. loadAndCheck() goes
// another way: it judges the file against the volume parameters and builds no document. The
// provider, the index cache and the volume settings belong to the process, so they are replaced,
// cleared or reset between steps.
constexpr unsigned kIndexOnlyWriteType = 13;

// 44 hexadecimal digits of a short UMID whose bytes count up from n.
std::string ixUmid(int n)
{
    // Each byte is masked, so a start near the top wraps past FF to 00. ixUmid(1) runs from 01 to
    // 16, which is 22 bytes.
    std::string text;
    char digits[3];
    for (int i = 0; i < 22; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", (n + i) & 0xFF);
        text += digits;
    }
    return text;
}

std::string ixId(char letter, int id)
{
    // Four digits with leading zeros: ixId('C', 7) is C0007. Ids stay at or below 9999 to keep the
    // five characters.
    char text[8];
    std::snprintf(text, sizeof text, "%c%04d", letter, id);
    return text;
}

// A recordable clip: the writer's codec number, channels, rate and audio coding.
std::string ixClip(int id, int codec, int channels, const char* fps, const char* audio = "LPCM24")
{
    // The UMIDs start at different numbers by kind: the clip at id, its video at 100 + id, its
    // audio at 200 plus the channel. The sub stream starts at 50 in every clip.
    const std::string cid = ixId('C', id);
    std::string xml = "<clip clipId=\"" + cid + "\" umid=\"" + ixUmid(id) + "\" file=\"" + cid + "C01.SMI\" fps=\"" +
                      fps + "\" dur=\"100\" ch=\"" + std::to_string(channels) + "\"><video umid=\"" + ixUmid(100 + id) +
                      "\" file=\"" + cid + "V01.MXF\" type=\"";
    char type[64];
    // The type text comes from the number, so a codec without a text, such as 23, throws here and
    // never reaches the XML.
    std::wcstombs(type, VideoCodecToXML(VideoCodecType(codec)), sizeof type);
    xml += std::string(type) + "\" header=\"65536\" clipBegin=\"0\"/>";
    // One audio element for each channel, each on its own track. The file name has a fixed 0
    // before the number, so it suits up to nine channels.
    for (int a = 1; a <= channels; ++a) {
        xml += "<audio umid=\"" + ixUmid(200 + a) + "\" file=\"" + cid + "A0" + std::to_string(a) + ".MXF\" type=\"" +
               audio + "\" header=\"65536\" trackDst=\"CH" + std::to_string(a) + "\"/>";
    }
    xml += "<subStream umid=\"" + ixUmid(50) + "\" file=\"" + cid + "S01.MXF\" type=\"RV-SubStream\" header=\"65536\"/>"
           "<meta file=\"" + cid + "M01.XML\" type=\"RV-Meta\"/><meta file=\"" + cid + "I01.PPN\" type=\"RV-PP\"/>"
           "<rtmeta file=\"" + cid + "R01.BIM\" type=\"basic\" header=\"65536\"/></clip>";
    return xml;
}

std::string ixComponent(int id, const char* fps)
{
    // A component has a single LPCM16 audio on CH1. Its UMIDs start at 60 + id and 70 + id.
    const std::string pid = ixId('P', id);
    return "<component componentId=\"" + pid + "\" umid=\"" + ixUmid(60 + id) + "\" file=\"" + pid +
           "C01.SMI\" dur=\"100\" fps=\"" + fps + "\" ch=\"1\"><audio umid=\"" + ixUmid(70 + id) + "\" file=\"" + pid +
           "A01.MXF\" type=\"LPCM16\" header=\"65536\" trackDst=\"CH1\"/></component>";
}

std::string ixIndex(const std::string& clips, const std::string& components = "",
                    const std::string& ns = "urn:schemas-merid:index:ver.2.00")
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"" + ns +
                      "\" kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable path=\"/KESTO/CLPR/\">" + clips +
                      "</clipTable>\n<editlistTable path=\"/KESTO/EDTR/\"></editlistTable>";
    // Without components the whole table is left out, not written empty. The edit test relies on
    // this to see the table created by the first addition.
    if (!components.empty())
        doc += "<componentTable path=\"/KESTO/CMPTR/\">" + components + "</componentTable>";
    return doc + "</indexFile>\n";
}

// A write target on the volume at `root` (no volume for an empty root).
class IndexVolumeTarget : public OBase {
public:
    explicit IndexVolumeTarget(const std::wstring& root) : OBase(root, L"", 1, 1, 3, 1) {}
};

std::wstring ixWide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class IndexWriterTest : public nrtfiletest::VolumeTest {
protected:
    void SetUp() override
    {
        VolumeTest::SetUp();
        // The callback writes into this fixture, so TearDown takes it away again before m_log is
        // destroyed.
        OSKOLogger::setLoggerCallBack([this](std::string line) { m_log.push_back(std::move(line)); });
    }
    void TearDown() override
    {
        OSKOLogger::setLoggerCallBack(nullptr);
        // Settings are kept by folder outside the fixture; the reset keeps the compatibility mode
        // of one test out of the next.
        VolumeSettings::resetAll();
        VolumeTest::TearDown();
    }

    void write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the next call reads it. Truncation removes the rest of a longer file written
        // earlier.
        std::ofstream(m_kesto + name, std::ios::binary | std::ios::trunc) << text;
    }

    // A writer created on the volume (or, with `pathless`, on no volume).
    std::unique_ptr<IndexStreamWriter> writer(bool pathless = false)
    {
        // The provider holds a pointer to the target, so it goes first and the target is replaced
        // after it. A writer made by an earlier call loses both and must not be used any more.
        destroyNRTMetaFileProvider();
        m_target = std::make_unique<IndexVolumeTarget>(pathless ? L"" : ixWide(m_root));
        NRTMetaFileProviderParameter parameter;
        parameter.base = m_target.get();
        parameter.writeType = kIndexOnlyWriteType;
        m_provider = createNRTMetaFileProvider(parameter);
        EXPECT_NE(nullptr, m_provider);
        auto w = std::make_unique<IndexStreamWriter>();
        EXPECT_EQ(0u, w->create(*m_provider));
        return w;
    }

    long long lastError() const
    {
        IOErrorInfo info;
        m_provider->getLastError(info);
        return info.errorCode;
    }

    // The document text parsed into the writer's document, then read back.
    static KQE_RESULT readText(IndexStreamWriterImpl& impl, const std::string& text, Index::IndexData*& data)
    {
        // A reading can fail in two places: load() throws, which is turned into its code and
        // leaves data as the caller set it, or getIndexData() hands back a result of its own.
        try {
            const xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(),
                                                    "INDEX.XML");
            static_cast<XMLImpl&>(impl).load(source);
        } catch (const ImplException& e) {
            return e.getCode();
        }
        unsigned int result = 0;
        data = impl.getIndexData(result);
        return result;
    }

    static std::string stored(IndexStreamWriter& w)
    {
        FileBuffer buffer;
        w.getImpl()->getFileBuffer(buffer);
        // A writer that has stored nothing has no buffer, and a string may not be built from a
        // null pointer; an empty string stands for that case.
        return buffer.getBuffer() ? std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize())
                                  : std::string();
    }

    bool logged(const char* text) const
    {
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Runs one index text through the volume check. hasComponents is passed on untouched, so the
    // caller can preset it and see whether the check writes it.
    KQE_RESULT check(const std::string& text, int mixed, bool zorv, bool osko23, bool& hasComponents)
    {
        write("INDEX.XML", text);
        // Without this the check would judge the index of the case before, which is still cached.
        IndexFile::clear();
        VolumeSettings settings;
        settings.osko23Mode = osko23;
        // The compatibility mode does not travel in Volume_Param. It is looked up by folder, so it
        // has to be set before the check runs.
        VolumeSettings::set(ixWide(m_kesto), settings);
        Volume_Param param{};
        param.mixedRecMode = mixed;
        param.RecordZorv = zorv;
        // This writer is never created on a provider; loadAndCheck() needs only the folder.
        IndexStreamWriter w;
        std::string kestoId;
        return w.loadAndCheck(ixWide(m_kesto).c_str(), param, hasComponents, kestoId);
    }

    std::unique_ptr<IndexVolumeTarget> m_target;
    NRTMetaFileProvider* m_provider = nullptr;
    std::vector<std::string> m_log;
};

TEST_F(IndexWriterTest, ReadingRefusesMalformedEntries)
{
    const std::string nineAudio = [] {
        // A clip has room for eight audio entries, so the ninth is the first one too many.
        std::string xml = "<clip clipId=\"C0001\">";
        for (int a = 1; a <= 9; ++a)
            xml += "<audio trackDst=\"CH" + std::to_string(a) + "\"/>";
        return xml + "</clip>";
    }();
    // Each document has one fault, and the code tells its kind. 0x84000006 is a bad form, here a
    // track without CH, and 0x84000007 too many entries. 0x84000008 is a text too long for its
    // field: six characters for a five-character id, 32 for a meta type, 13 for a file name such
    // as C0001C01.SMI with 12. 0x84000009 is a wrong number of hexadecimal digits: 30 for 32, or 4
    // for 44.
    const struct {
        const char* name;
        std::string doc;
        KQE_RESULT code;
    } cases[] = {
        {"bare trackDst item", ixIndex("<clip clipId=\"C0001\"><audio trackDst=\"1\"/></clip>"), 0x84000006},
        {"nine audio", ixIndex(nineAudio), 0x84000007},
        {"six-character referer", ixIndex("<clip clipId=\"C0001\" referer=\"E00001\"/>"), 0x84000008},
        {"32-character meta type",
         ixIndex("<clip clipId=\"C0001\"><meta file=\"M\" type=\"" + std::string(32, 'x') + "\"/></clip>"), 0x84000008},
        {"13-character file", ixIndex("<clip clipId=\"C0001\" file=\"C0001C01.SMIX\"/>"), 0x84000008},
        {"30 digits of kestoId",
         "<indexFile kestoId=\"0123456789ABCDEF0123456789ABCD\"><clipTable path=\"/KESTO/CLPR/\"/></indexFile>",
         0x84000009},
        {"short umid", ixIndex("<clip clipId=\"C0001\" umid=\"0011\"/>"), 0x84000009},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexStreamWriterImpl impl;
        Index::IndexData* data = nullptr;
        EXPECT_EQ(c.code, readText(impl, c.doc, data));
        // A reading that fails part-way hands out no half-filled record.
        EXPECT_EQ(nullptr, data);
    }
}

TEST_F(IndexWriterTest, ReadingFillsTheRecords)
{
    // The odd spots are intended: two blanks inside referer, an empty trackDst, an aspect ratio
    // and a meta type without a number, and a clip that has nothing but its id.
    const std::string clips =
        "<clip clipId=\"C0001\" fps=\"50i\" aspectRatio=\"256:135\" referer=\"E0001  E0002\" playable=\"0\">"
        "<audio trackDst=\"CH1;CH3\"/><audio trackDst=\"\"/>"
        "<meta file=\"C0001M02.KLV\" type=\"RV-Klv\"/><meta file=\"X\" type=\"vendor-kind\"/></clip>"
        "<clip clipId=\"C0002\" aspectRatio=\"16:9\" playable=\"1\"/><clip clipId=\"C0003\"/>";
    const std::string doc = "<indexFile kestoId=\"000102030405060708090A0B0C0D0E0F\"><clipTable path=\"/KESTO/CLPR/\">" +
                            clips +
                            "</clipTable><editlistTable path=\"/KESTO/EDTR/\"><editlist editlistId=\"E0001\" "
                            "fps=\"50i bogus 59.94i\" videoCodec=\"MPEG2HD50CBR_1920_1080_422P@HL\">"
                            "<meta file=\"E0001M01.XML\" type=\"RV-Meta\"/></editlist></editlistTable></indexFile>";
    IndexStreamWriterImpl impl;
    Index::IndexData* data = nullptr;
    ASSERT_EQ(0u, readText(impl, doc, data));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0x0F, data->kestoId[15]);
    ASSERT_EQ(3u, data->clipTable.clip.size());
    const Index::Clip& first = data->clipTable.clip[0];
    EXPECT_EQ(FpsType::FPS_50I, static_cast<std::int32_t>(first.fps));
    // A ratio without a number reads as 0 and not as an error; 16:9 in the second clip reads as 2.
    EXPECT_EQ(0, static_cast<std::int32_t>(first.aspectRatio));
    // Two blanks part two ids just as one does; no empty third id comes out.
    ASSERT_EQ(2u, first.referer.size());
    EXPECT_STREQ(L"E0002", first.referer[1].id);
    EXPECT_FALSE(first.playable);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 3}), first.audio[0].trackDst);
    EXPECT_TRUE(first.audio[1].trackDst.empty());
    ASSERT_EQ(2u, first.meta.size());
    EXPECT_EQ(3, static_cast<std::int32_t>(first.meta[0].type.value));
    // An unlisted kind gets the value 0 and keeps its text in custom, so it can be written again.
    EXPECT_EQ(0, static_cast<std::int32_t>(first.meta[1].type.value));
    EXPECT_STREQ(L"vendor-kind", first.meta[1].type.custom);
    EXPECT_EQ(2, static_cast<std::int32_t>(data->clipTable.clip[1].aspectRatio));
    EXPECT_TRUE(data->clipTable.clip[1].playable);
    // The attribute is missing here and the clip counts as playable; only "0" in the first clip
    // switched it off.
    EXPECT_TRUE(data->clipTable.clip[2].playable);
    ASSERT_EQ(1u, data->editlistTable.editlist.size());
    const Index::Editlist& edl = data->editlistTable.editlist[0];
    // The unknown rate between the two is skipped, and its neighbours keep their order.
    EXPECT_EQ((std::vector<FpsType>{FpsType::FPS_50I, FpsType::FPS_5994I}), edl.fps);
    ASSERT_EQ(1u, edl.videoCodec.size());
    EXPECT_STREQ(L"E0001M01.XML", edl.meta.file);
    // The document has no componentTable, which reads as an empty path and an empty list.
    EXPECT_EQ(L'\0', data->componentTable.path[0]);
    EXPECT_TRUE(data->componentTable.component.empty());
}

// Threads read indexes at once (two volumes written in one program): each reading fills its own
// clips' audio entries in order.
TEST_F(IndexWriterTest, ThreadsReadingAtOnceEachFillTheirOwnEntries)
{
    std::string clips;
    for (int id = 1; id <= 60; ++id) {
        clips += "<clip clipId=\"" + ixId('C', id) + "\">";
        for (int a = 1; a <= 8; ++a)
            clips += "<audio trackDst=\"CH" + std::to_string(a) + "\"/>";
        clips += "</clip>";
    }
    const std::string doc = ixIndex(clips);
    // The threads only count mismatches. The one assertion comes after the join, when no thread
    // writes any more.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int round = 0; round < 8; ++round) {
                // A writer of its own for every round, so the threads share nothing but the text,
                // which they only read.
                IndexStreamWriterImpl impl;
                Index::IndexData* data = nullptr;
                if (readText(impl, doc, data) != 0 || data == nullptr || data->clipTable.clip.size() != 60) {
                    ++wrong;
                    // Leaves the round here, because data may be null and the loop below would
                    // follow it.
                    continue;
                }
                for (const Index::Clip& clip : data->clipTable.clip)
                    for (std::uint32_t a = 0; a < 8; ++a)
                        if (clip.audio[a].trackDst != std::vector<std::uint32_t>{a + 1})
                            ++wrong;
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
}

TEST_F(IndexWriterTest, UpdateRewritesTheEntryFromItsRecord)
{
    write("INDEX.XML", ixIndex(ixClip(1, 17, 8, "59.94i") + ixClip(2, 17, 8, "59.94i")));
    auto w = writer();
    ASSERT_EQ(0u, w->load());

    Index::Clip clip{};
    // The record has another id than the entry it replaces. The entry is found by the argument,
    // C0002, and then written under the id of the record, C0009.
    std::wcscpy(clip.clipId, L"C0009");
    // 12 is more than the audio entries a clip holds. The ch attribute keeps the 12, while the
    // audio elements stop at eight.
    clip.ch = 12;
    clip.playable = true;
    clip.audio[0].trackDst = {1, 3};
    // An id the index does not have gives 0x8400000a, both as the result and as the last error of
    // the provider.
    EXPECT_EQ(0x8400000au, w->updateClip(L"C0005", clip));
    EXPECT_EQ(0x8400000a, lastError());
    ASSERT_EQ(0u, w->updateClip(L"C0002", clip));

    ASSERT_EQ(0u, w->store());
    const std::string text = stored(*w);
    const std::size_t entry = text.find("clipId=\"C0009\"");
    ASSERT_NE(std::string::npos, entry);
    // Cuts out the updated clip alone, so that the searches below cannot hit the elements of
    // C0001.
    const std::string updated = text.substr(entry, text.find("</clip>", entry) - entry);
    std::size_t audios = 0;
    for (std::size_t at = updated.find("<audio"); at != std::string::npos; at = updated.find("<audio", at + 1))
        ++audios;
    EXPECT_EQ(8u, audios);
    EXPECT_NE(std::string::npos, updated.find("trackDst=\"CH1;CH3\""));
    // The seven audio entries left empty in the record are still written, with an empty trackDst.
    EXPECT_NE(std::string::npos, updated.find("trackDst=\"\""));
    // A record without sub stream still writes one, without type.
    const std::string subStream = updated.substr(updated.find("<subStream"));
    // 22 zero bytes make 44 zero digits.
    EXPECT_NE(std::string::npos, subStream.find("umid=\"" + std::string(44, '0') + "\""));
    EXPECT_EQ(std::string::npos, subStream.substr(0, subStream.find("/>")).find("type="));
    // The old entry had two meta elements and the record has none. The entry is rewritten whole,
    // not merged with what was there.
    EXPECT_EQ(std::string::npos, updated.find("<meta"));
    // The first clip is untouched and comes first.
    EXPECT_LT(text.find("clipId=\"C0001\""), entry);

    const Index::IndexData* data = w->getIndexData();
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(2u, data->clipTable.clip.size());
    EXPECT_EQ(12u, data->clipTable.clip[1].ch);
}

TEST_F(IndexWriterTest, NewClipEntryFromMasterMetadata)
{
    write("INDEX.XML", ixIndex(""));
    auto w = writer();
    ASSERT_EQ(0u, w->load());
    auto mm = nrtfiletest::recordedClip(4);
    ASSERT_EQ(0u, w->addClip(*mm));

    const Index::IndexData* data = w->getIndexData();
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(1u, data->clipTable.clip.size());
    const Index::Clip& clip = data->clipTable.clip[0];
    EXPECT_STREQ(L"C0001C01.SMI", clip.file);
    EXPECT_EQ(4u, clip.ch);
    EXPECT_EQ(250u, clip.dur);
    // The master metadata has a UMID of 32 bytes and the index keeps the last 22, hence the offset
    // of 10.
    EXPECT_EQ(0, std::memcmp(clip.umid, nrtfiletest::umid(0x10).data() + 10, 22));
    EXPECT_STREQ(L"C0001V01.MXF", clip.video.file);
    for (unsigned k = 0; k < 4; ++k) {
        wchar_t file[13];
        // File names are made from clip id and channel: k = 0 gives C0001A01.MXF. With the
        // terminator that fills the 13 characters exactly.
        std::swprintf(file, 13, L"C0001A%02u.MXF", k + 1);
        EXPECT_STREQ(file, clip.audio[k].file);
        // All channels share one header size, so each is compared with the first.
        EXPECT_EQ(clip.audio[0].header, clip.audio[k].header);
        EXPECT_EQ(std::vector<std::uint32_t>{k + 1}, clip.audio[k].trackDst);
    }
    EXPECT_STREQ(L"C0001S01.MXF", clip.subStream.file);
    EXPECT_EQ(SubStreamCodecType::RV_SUBSTREAM, static_cast<std::int32_t>(clip.subStream.type));
    EXPECT_STREQ(L"C0001R01.BIM", clip.rtMeta.file);

    // A snapshot naming twelve channels writes eight; a meta kind without a file name adds nothing.
    StructNALOKQEMasterMetadataEx snapshot;
    std::wcscpy(snapshot.clipId, L"C0002");
    snapshot.masterMeta.discChNum = 12;
    IndexStreamWriterImpl& impl = static_cast<IndexStreamWriterImpl&>(*w->getImpl());
    ASSERT_EQ(0u, impl.addClip(snapshot));
    // The same snapshot is used again, now with one meta entry of the custom kind, for which there
    // is no file name.
    snapshot.masterMeta.metaNumber = 1;
    snapshot.masterMeta.meta[0].value = DravikMetadataType::CUSTOM;
    std::wcscpy(snapshot.clipId, L"C0003");
    EXPECT_EQ(0x8400000Bu, impl.addClip(snapshot));
    data = w->getIndexData();
    ASSERT_NE(nullptr, data);
    // C0001 and C0002 only: the refused C0003 has left no partial entry in the table.
    ASSERT_EQ(2u, data->clipTable.clip.size());
    EXPECT_STREQ(L"C0002A08.MXF", data->clipTable.clip[1].audio[7].file);
}

TEST_F(IndexWriterTest, LoadTakesTheBackupWhenTheIndexIsUnreadable)
{
    // INDEX.XML a folder: not a readable file.
    ASSERT_EQ(0, mkdir((m_kesto + "INDEX.XML").c_str(), 0700));
    {
        // The writer lives in this block alone, since the next call of writer() replaces the
        // provider and target it is bound to. There is no backup yet, so both forms of load()
        // fail.
        auto w = writer();
        EXPECT_EQ(0x83000001u, w->load());
        EXPECT_EQ(0x83000001, lastError());
        EXPECT_EQ(0x83000001u, w->load(ixWide(m_kesto).c_str()));
    }
    write("INDEX.BUP", ixIndex(ixClip(7, 17, 8, "59.94i")));
    // The folder named INDEX.XML is still there. What the failed attempts may have left in the
    // cache is cleared, and the load then has to turn to INDEX.BUP.
    IndexFile::clear();
    auto w = writer();
    ASSERT_EQ(0u, w->load());
    const Index::IndexData* data = w->getIndexData();
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(1u, data->clipTable.clip.size());
    EXPECT_STREQ(L"C0007", data->clipTable.clip[0].clipId);
}

TEST_F(IndexWriterTest, TableEditsAndTheStoredFile)
{
    write("INDEX.XML", ixIndex(ixClip(1, 17, 8, "59.94i")));
    auto w = writer();
    ASSERT_EQ(0u, w->load());

    Editlist::EditlistMasterMetadata edl;
    std::wcscpy(edl.editlistId, L"E0001");
    std::memcpy(edl.umid, nrtfiletest::umid(0x80).data(), 32);
    edl.fps = {FpsType::FPS_5994I};
    edl.dur = 100;
    edl.ch = 8;
    edl.videoCodec = {VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL};
    ASSERT_EQ(0u, w->addEditlist(edl));

    // Components on the heap: their metadata embeds a whole header record.
    auto component = std::make_unique<ComponentMasterMetadataEx>();
    ASSERT_EQ(0u, component->setComponentId(L"P0001"));
    ASSERT_EQ(0u, component->setDuration(100));
    ASSERT_EQ(0u, component->setAudioHeaderSize(65536));
    // A reference into the component, so the later setters change that same object. P0002 takes
    // over rate, duration and header size and gets only a new id and new UMIDs.
    ComponentMasterMetadata& metadata = component->getComponentMasterMetadata();
    ASSERT_EQ(0u, metadata.setFps(FpsType::FPS_5994I));
    ASSERT_EQ(0u, metadata.setComponentUID(nrtfiletest::umid(0x90).data(), 32));
    Component::Audio audio;
    audio.quantizationBits = 16;
    std::memcpy(audio.umid, nrtfiletest::umid(0xA0).data(), 32);
    ASSERT_EQ(0u, metadata.setAudio(audio));
    ASSERT_EQ(0u, w->addComponent(*component));
    ASSERT_EQ(0u, component->setComponentId(L"P0002"));
    ASSERT_EQ(0u, metadata.setComponentUID(nrtfiletest::umid(0x91).data(), 32));
    // Inverting the last byte makes the UMID differ from that of the first component's audio.
    audio.umid[31] ^= 0xFF;
    ASSERT_EQ(0u, metadata.setAudio(audio));
    ASSERT_EQ(0u, w->addComponent(*component));

    const Index::IndexData* data = w->getIndexData();
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(1u, data->editlistTable.editlist.size());
    EXPECT_STREQ(L"E0001E01.SMI", data->editlistTable.editlist[0].file);
    EXPECT_STREQ(L"E0001M01.XML", data->editlistTable.editlist[0].meta.file);
    EXPECT_EQ(DravikMetadataType::NRT_META, static_cast<std::int32_t>(data->editlistTable.editlist[0].meta.type.value));
    // The loaded index had no component table; the first addition creates it, with this path.
    EXPECT_STREQ(L"/KESTO/CMPTR/", data->componentTable.path);
    ASSERT_EQ(2u, data->componentTable.component.size());
    EXPECT_STREQ(L"P0001A01.MXF", data->componentTable.component[0].audio.file);
    EXPECT_EQ(std::vector<std::uint32_t>{1}, data->componentTable.component[0].audio.trackDst);

    ASSERT_EQ(0u, w->store());
    const std::string withComponents = stored(*w);
    EXPECT_EQ(std::string::npos, withComponents.find("xmlns=\"\""));
    EXPECT_LT(withComponents.find("<editlistTable"), withComponents.find("<componentTable path=\"/KESTO/CMPTR/\""));
    _IdxIndexFile* model = nullptr;
    _XmlParserHandler* handler = xmlCreateParserHandler();
    _IdxParseErrInfo errorInfo{};
    // The stored text must also pass the library's own parser, not only read back through the
    // writer that made it.
    EXPECT_EQ(0, idxParseIndex(withComponents.data(), static_cast<std::int32_t>(withComponents.size()), &model, handler,
                               &errorInfo));
    xmlDltParserHandler(handler);
    idxFreeIndex(model);

    // An unknown id is refused and changes nothing; both real components can still be deleted
    // after it.
    EXPECT_EQ(0x8400000au, w->deleteComponent(L"P0009"));
    ASSERT_EQ(0u, w->deleteComponent(L"P0001"));
    ASSERT_EQ(0u, w->deleteComponent(L"P0002"));
    ASSERT_EQ(0u, w->deleteEditlist(L"E0001"));
    ASSERT_EQ(0u, w->deleteClip(L"C0001"));
    ASSERT_EQ(0u, w->store());
    const std::string emptied = stored(*w);
    // With its last component the whole table goes, so the text is again as if there had never
    // been one. The clip and edit-list tables stay, as empty elements with their paths.
    EXPECT_EQ(std::string::npos, emptied.find("componentTable"));
    EXPECT_NE(std::string::npos, emptied.find("<clipTable path=\"/KESTO/CLPR/\"/>"));
    EXPECT_NE(std::string::npos, emptied.find("<editlistTable path=\"/KESTO/EDTR/\"/>"));
    // The volume's file itself is not changed by the edits.
    EXPECT_EQ(ixIndex(ixClip(1, 17, 8, "59.94i")), kesto_files::read(m_kesto + "INDEX.XML"));
}

TEST_F(IndexWriterTest, WithoutVolumeThreeOperationsStayInert)
{
    // An index in the working directory is never taken for the pathless volume's.
    char previous[4096];
    // The working directory belongs to the whole process, so it is kept here and set back at the
    // end.
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(m_kesto.c_str()));
    // The bait: a path built from an empty root would lead to this file, and the clip in it would
    // then show up.
    write("INDEX.XML", ixIndex(ixClip(1, 17, 8, "59.94i")));
    auto w = writer(true);
    // load(), addClip() and store() report success and do nothing. There is still no document,
    // which getIndexData() shows by a null pointer and an error at the provider, and the other
    // edits by returning 0x84000002.
    EXPECT_EQ(0u, w->load());
    EXPECT_EQ(0u, w->addClip(*nrtfiletest::recordedClip(2)));
    EXPECT_EQ(0u, w->store());
    EXPECT_EQ(nullptr, w->getIndexData());
    EXPECT_EQ(0x84000002, lastError());
    EXPECT_EQ(0x84000002u, w->deleteClip(L"C0001"));
    EXPECT_EQ(0x84000002u, w->addEditlist(Editlist::EditlistMasterMetadata{}));
    ASSERT_EQ(0, chdir(previous));
}

TEST_F(IndexWriterTest, LoadAndCheckAgainstTheVolumeParameters)
{
    const std::string avc = ixClip(1, 26, 8, "59.94i", "LPCM24");
    // Two codes for refusals. 0x84000010 is given for a newer version, for codecs mixed while
    // mixing is off, and for AVC without Zorv. 0x8400000f is given for an unreadable index, for
    // clips or components of another rate family, and for AVC in compatibility mode. Components at
    // 29.97p go with clips at 59.94i, those at 25p do not.
    const struct {
        const char* name;
        std::string doc;
        int mixed;
        bool zorv;
        bool osko23;
        KQE_RESULT code;
        bool hasComponents;
    } cases[] = {
        {"one clip", ixIndex(ixClip(1, 17, 8, "59.94i")), 0, true, false, 0, false},
        {"empty index", ixIndex(""), 0, true, false, 0, false},
        {"newer version",
         ixIndex("<clip clipId=\"C0001\" umid=\"" + ixUmid(1) + "\" file=\"C.MXF\" fps=\"59.94i\" dur=\"100\" ch=\"0\" "
                 "colour=\"x\"/>",
                 "", "urn:schemas-merid:index:ver.2.10"),
         1, true, false, 0x84000010, false},
        {"unreadable", "<indexFile/>", 1, true, false, 0x8400000f, false},
        {"50i and 59.94i", ixIndex(ixClip(1, 17, 8, "50i") + ixClip(2, 17, 8, "59.94i")), 1, true, false, 0x8400000f,
         false},
        {"codecs 17 and 20 with mixing off", ixIndex(ixClip(1, 17, 8, "59.94i") + ixClip(2, 20, 8, "59.94p")), 0, true,
         false, 0x84000010, false},
        {"codecs 17 and 20 with mixing on", ixIndex(ixClip(1, 17, 8, "59.94i") + ixClip(2, 20, 8, "59.94p")), 1, true,
         false, 0, false},
        {"component of another family", ixIndex(ixClip(1, 17, 8, "59.94i"), ixComponent(1, "25p")), 1, true, false,
         0x8400000f, false},
        {"component of the family", ixIndex(ixClip(1, 17, 8, "59.94i"), ixComponent(1, "29.97p")), 0, true, false, 0,
         true},
        {"AVC with Zorv", ixIndex(avc), 1, true, false, 0, false},
        {"AVC without Zorv", ixIndex(avc), 1, false, false, 0x84000010, false},
        {"AVC in compatibility mode", ixIndex(avc), 1, true, true, 0x8400000f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of what is expected, so the check has to write the flag itself,
        // even when it refuses the index.
        bool hasComponents = !c.hasComponents;
        EXPECT_EQ(c.code, check(c.doc, c.mixed, c.zorv, c.osko23, hasComponents));
        EXPECT_EQ(c.hasComponents, hasComponents);
    }
    // The check builds no document.
    VolumeSettings::set(ixWide(m_kesto), VolumeSettings());
    IndexStreamWriter w;
    bool hasComponents = false;
    std::string kestoId;
    // The file is still the AVC index of the last case. With Zorv on and the compatibility mode
    // taken back above, it is accepted.
    Volume_Param param{};
    param.mixedRecMode = 1;
    param.RecordZorv = true;
    ASSERT_EQ(0u, w.loadAndCheck(ixWide(m_kesto).c_str(), param, hasComponents, kestoId));
    EXPECT_EQ("0123456789ABCDEF0123456789ABCDEF", kestoId);
    EXPECT_EQ(nullptr, w.getIndexData());

    // A parse that leaves no model with another result (here out of work memory) goes on to the
    // frame encoding, which refuses it.
    m_log.clear();
    hasComponents = true;
    EXPECT_EQ(0x8400000fu, check("<indexFile>" + std::string(200000, 'x') + "</indexFile>", 1, true, false,
                                 hasComponents));
    EXPECT_FALSE(hasComponents);
    // The log tells which step refused: the frame encoding has an entry with its number and the
    // parse has none, although the parse delivered no model.
    EXPECT_TRUE(logged("idx720pEncodeFrame error:-30002"));
    EXPECT_FALSE(logged("idxParseIndex error"));
}

TEST_F(IndexWriterTest, StrictCheckOfFurtherClips)
{
    auto clip = [](std::int32_t codec, std::uint32_t channels, AudioCodecType audio = AudioCodecType::LPCM24) {
        MixedCheck::MixedCheckStruct12 s;
        s.fps = FpsType::FPS_5994I;
        s.video = codec;
        s.channelCount = channels;
        // All entries get the same coding, not just the first channelCount, so a clip is uniform
        // until a test changes one of them.
        for (auto& a : s.audio)
            a.type = audio;
        return s;
    };
    MixedCheck::MixedVideoGroup group;
    group.type = 2;
    const struct {
        std::int32_t codec;
        std::uint32_t channels;
        bool accepted;
    } cases[] = {{18, 2, true}, {18, 8, true}, {17, 8, true}, {17, 4, false}, {20, 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codec) + "/" + std::to_string(c.channels));
        m_log.clear();
        EXPECT_EQ(c.accepted, MixedCheck::mixedCheck12Func(VideoCodecType::MPEG2HD25CBR_1920_540_422P_HL, 24, 2,
                                                           FpsType::FPS_5994I, group, clip(c.codec, c.channels)));
        // The refusal of codec 17 with 4 channels has to be put down to the channels and not to
        // the codec.
        if (c.codec == 17 && !c.accepted) {
            EXPECT_TRUE(logged("Number of audio channel is illegal."));
        }
    }
    EXPECT_FALSE(MixedCheck::mixedCheck12Func(VideoCodecType::MPEG2HD25CBR_1920_540_422P_HL, 24, 2, FpsType::FPS_5994I,
                                              group, clip(20, 8)));
    EXPECT_TRUE(logged("Video codec is illegal."));
    // Mixed widths have no common width.
    MixedCheck::MixedCheckStruct12 mixedWidths = clip(17, 8);
    mixedWidths.audio[3].type = AudioCodecType::LPCM16;
    // The entry at index 3 has 16 bits. Over all eight there is no common width, which gives 0;
    // over the first three it is not reached and the width is 24.
    EXPECT_EQ(0u, MixedCheck::getAudioBit(8, mixedWidths.audio));
    EXPECT_EQ(24u, MixedCheck::getAudioBit(3, mixedWidths.audio));
}

// The CPU time this thread has used, in seconds: the cost of the test's own work, whatever else
// the machine runs.
double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Whole seconds and nanoseconds are joined: 2 s and 500000000 ns make 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A file that is read whole is refused by its size first: one of 1 TiB (sparse) would not be read or
// held within the test's run. A FIFO that is opened blocks the test until its timeout.
TEST_F(IndexWriterTest, HostileIndexFilesEndInCodes)
{
    Volume_Param param{};
    param.mixedRecMode = 1;
    param.RecordZorv = true;
    // Both ways into the index have to end in the same code: load() through a provider, and the
    // check with only the folder.
    auto allPaths = [&](KQE_RESULT expected) {
        IndexFile::clear();
        auto w = writer();
        EXPECT_EQ(expected, w->load());
        bool hasComponents = false;
        std::string kestoId;
        EXPECT_EQ(expected, w->loadAndCheck(ixWide(m_kesto).c_str(), param, hasComponents, kestoId));
    };
    // The constants are long long because 1 shifted by 40 does not fit an int.
    for (const long long size : {200LL << 20, 1LL << 40}) {
        SCOPED_TRACE(std::to_string(size >> 20) + " MiB");
        const int fd = ::open((m_kesto + "INDEX.XML").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data, so even the file of 1 TiB takes hardly any room on
        // disk.
        ASSERT_EQ(0, ::ftruncate(fd, size));
        ::close(fd);
        allPaths(0x83000001);
    }
    {
        SCOPED_TRACE("FIFO");
        // The large file of the step before still has this name, and mkfifo() fails on a name that
        // exists.
        std::remove((m_kesto + "INDEX.XML").c_str());
        ASSERT_EQ(0, mkfifo((m_kesto + "INDEX.XML").c_str(), 0600));
        allPaths(0x83000001);
        // The FIFO has to go before the next write(): opening it for writing would wait for a
        // reader that never comes.
        std::remove((m_kesto + "INDEX.XML").c_str());
    }
    {
        // The load and check of 20000 clips costs about ten times that of 2000 (no more than 40):
        // nothing in them grows with the square of the clips.
        double seconds[2] = {};
        for (const int count : {2000, 20000}) {
            SCOPED_TRACE(std::to_string(count) + " clips");
            std::string clips;
            // The ids repeat after half the count, so each one occurs twice; for 2000 clips they
            // run from 0 to 999. Handling of duplicates is thus part of the measured work.
            for (int i = 1; i <= count; ++i)
                clips += "<clip clipId=\"" + ixId('C', i % (count / 2)) + "\" fps=\"59.94i\" dur=\"1\" ch=\"0\"/>";
            write("INDEX.XML", ixIndex(clips));
            IndexFile::clear();
            const double start = threadSeconds();
            auto w = writer();
            ASSERT_EQ(0u, w->load());
            const Index::IndexData* data = w->getIndexData();
            ASSERT_NE(nullptr, data);
            // load() keeps both clips of a repeated id; nothing is dropped or merged.
            EXPECT_EQ(static_cast<std::size_t>(count), data->clipTable.clip.size());
            bool hasComponents = false;
            std::string kestoId;
            // The check does refuse this index, but it has to run through before its time counts.
            EXPECT_NE(0u, w->loadAndCheck(ixWide(m_kesto).c_str(), param, hasComponents, kestoId));
            seconds[count == 20000] = threadSeconds() - start;
        }
        // Ten times the clips would cost a hundred times as much if the work grew with the square.
        // The limit of 40 lies between that and the expected 10, with room for noise.
        EXPECT_LT(seconds[1], 40 * seconds[0]) << seconds[0] << " s for 2000 clips, " << seconds[1] << " s for 20000";
    }
    {
        SCOPED_TRACE("every truncation");
        const std::string valid = ixIndex(ixClip(1, 17, 8, "59.94i"), ixComponent(1, "29.97p"));
        // The results are not looked at, since a cut text may be refused at different stages. What
        // matters is that each call returns, and what it costs.
        const auto loadAndCheck = [&](const std::string& text) {
            write("INDEX.XML", text);
            IndexFile::clear();
            IndexStreamWriter w;
            // Only a successful load leaves a document to read.
            if (w.load(ixWide(m_kesto).c_str()) == 0)
                (void)w.getIndexData();
            bool hasComponents = false;
            std::string kestoId;
            (void)w.loadAndCheck(ixWide(m_kesto).c_str(), param, hasComponents, kestoId);
        };
        // No truncation costs more than a few loads of the whole file.
        constexpr int kBaselineRuns = 20;
        // The average of 20 runs evens out the short time of a single load.
        double start = threadSeconds();
        for (int run = 0; run < kBaselineRuns; ++run)
            loadAndCheck(valid);
        const double whole = (threadSeconds() - start) / kBaselineRuns;
        start = threadSeconds();
        for (std::size_t n = 1; n < valid.size(); ++n)
            loadAndCheck(valid.substr(0, n));
        const double truncated = threadSeconds() - start;
        // The limit is 20 whole loads for each truncation on average, so a cut that makes the
        // parser go over the text again and again would show.
        EXPECT_LT(truncated, 20 * whole * static_cast<double>(valid.size()))
            << whole << " s for the whole file, " << truncated << " s for " << valid.size() - 1 << " truncations";
    }
}

} // namespace
