// An edit list's M01.XML: the document written from its master metadata, its namespaces, rates and
// LTC entries, the read-back of UMID and duration, and the library's reading of the stored text.
#include <NRTFileIO/EditlistNRTMetaStreamWriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <NALOKQE/CEditlistMasterMetadata.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/xstring.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <metaxml/Parser.h>
#include <idx/idx_model.h>
#include <idx/idx_format.h>
#include <idx/idx_parse.h>
#include <metaxml/meta_namespace.h>
#include <nrt/nrt_meta.h>
#include <nrt/nrt_parse.h>

namespace {

// Builds the M01.XML of edit list E0001 from master metadata in memory, stores it and checks the
// text as well as what is read back from it. Each test starts from a provider bound to a target;
// record() or oneClipEditlist() supplies the metadata, and stored() takes a writer through create,
// init and store and copies its buffer out. The later tests hand that text to the metadata
// library, to the normalising parse and to a writer on a temporary volume. Provider, index cache
// and format switches are shared by the whole process, so a test that needs another target
// destroys the current provider first.
constexpr unsigned kWriteTypeEditlist = 4;

// The edit list E0001 of a volume without path.
class PathlessEditlist : public OBase {
public:
    PathlessEditlist() : OBase(L"", L"", 1, 0, 5, 1) { setTargetId(L"E0001"); }
};

// The values are chosen so that the written texts can be compared exactly: the UMID runs A0 to AF
// twice, and the two LTC entries stand at frame 0 and at frames - 1. frames must be at least 1,
// because the subtraction is unsigned and 0 would wrap round.
Editlist::EditlistMasterMetadata record(FpsType fps, unsigned long long frames)
{
    Editlist::EditlistMasterMetadata meta;
    for (int i = 0; i < 32; ++i)
        meta.umid[i] = static_cast<unsigned char>(0xA0 + i % 16);
    meta.fps = {fps};
    meta.dur = frames;
    ClipNRTMeta::LtcChangeTable first;
    first.status = 1;
    ClipNRTMeta::LtcChangeTable last;
    last.frameCount = frames - 1;
    // Only the first byte is set, so the entry is expected as value="12000000".
    last.value[0] = 0x12;
    last.status = 0;  // no text: written without status
    meta.ltcChangeTable = {first, last};
    return meta;
}

// Gives the start tag alone, from "<" through the next ">", so children never enter a comparison.
// The name matches as a prefix: "LtcChange" would already stop at LtcChangeTable. A self-closed
// element keeps its "/>", which is how an empty table is told from a filled one.
std::string element(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find("<" + name);
    if (at == std::string::npos)
        return "<none>";
    return text.substr(at, text.find('>', at) - at + 1);
}

// Exposes the normalisation of a handed-over text.
class EditlistNrtDocument : public EditlistNRTMetaStreamWriterImpl {
public:
    using EditlistNRTMetaStreamWriterImpl::parseImpl;
    // Frees the model that useIndex() allocated; a document that never got an index has none to
    // free.
    ~EditlistNrtDocument() override
    {
        if (m_indexModel)
            idxFreeIndex(m_indexModel);
    }
    // An index model holding one edit list of that UMID and rate.
    int useIndex(const unsigned char (&umid)[32], _MetaFps fps)
    {
        if (idxAllocateIndex(&m_indexModel) != 0)
            return -1;
        _IdxEditList* edl = nullptr;
        // If this allocation fails, the index model allocated before it stays in m_indexModel and
        // is released by the destructor.
        if (idxAllocateEditList(m_indexModel, nullptr, &edl, 0) != 0 || !edl)
            return -1;
        // The index keeps 22 bytes of a UMID, so the first 10 of the 32 are left out and bytes 10
        // to 31 are copied.
        std::memcpy(edl->umid, umid + 10, 22);
        edl->fps[0] = fps;
        return 0;
    }
};

class EditlistNrtMetaTest : public metalib_testing::MetaArenaTest {
protected:
    void SetUp() override
    {
        MetaArenaTest::SetUp();
        metaSetPrsCmpVer();
        // Cleared before and after each test, so nothing that TimeNow holds passes from one test
        // to the next.
        Util::TimeNow::clear();
        NRTMetaFileProviderParameter parameter;
        // The provider is given an address, so the target is a member of the fixture and not a
        // local of this method.
        parameter.base = &m_target;
        parameter.writeType = kWriteTypeEditlist;
        m_provider = createNRTMetaFileProvider(parameter);
        ASSERT_NE(nullptr, m_provider);
    }
    void TearDown() override
    {
        destroyNRTMetaFileProvider();
        Util::TimeNow::clear();
        MetaArenaTest::TearDown();
    }

    // The document of meta as stored, in the older schema versions with osko23.
    std::string stored(const Editlist::EditlistMasterMetadata& meta, bool osko23 = false)
    {
        EditlistNRTMetaStreamWriter writer;
        EXPECT_EQ(writer.create(*m_provider), 0u);
        // The mode is set after create(), which provides the implementation, and before init(),
        // which builds the document. It decides the namespace of the stored text: ver.1.30 with
        // it, ver.2.00 without.
        static_cast<EditlistNRTMetaStreamWriterImpl*>(writer.getImpl())->setOsko23Mode(osko23);
        EXPECT_EQ(writer.init(meta), 0u);
        EXPECT_EQ(writer.store(), 0u);
        FileBuffer buffer;
        writer.getImpl()->getFileBuffer(buffer);
        writer.destroy();
        return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
    }

    PathlessEditlist m_target;
    NRTMetaFileProvider* m_provider = nullptr;
};

// The master metadata of edit list E0001 over 200 frames of one 50p clip with four channels.
KQE_RESULT oneClipEditlist(CEditlistMasterMetadata& meta)
{
    Index::IndexData index{};
    Index::Clip clip{};
    for (int i = 0; i < 22; ++i)
        clip.umid[i] = static_cast<unsigned char>(i + 1);
    clip.fps = FpsType::FPS_50P;
    clip.ch = 4;
    index.clipTable.clip = {clip};
    Editlist::EditlistData smil{};
    Editlist::BodyElement video;
    video.kind = Editlist::BodyElement::VIDEO;
    // This is the link between body and index: the body names its source by 32 bytes, the index
    // clip by 22, and copying to offset 10 makes the last 22 bytes of both the same.
    std::memcpy(video.src + 10, clip.umid, 22);
    video.begin = {6, 0};
    video.clipBegin = {6, 0};
    // The second number is the frame. In at 0 and out at 200 gives the duration 200 and a last LTC
    // entry at frame 199, which the read-back tests expect.
    video.clipEnd = {6, 200};
    smil.bodyElements = {video};
    return meta.createEditMasterMeta(smil, &index, L"E0001", 1);
}

// The edit list E0001 on the volume at root.
class EditlistOnVolume : public OBase {
public:
    explicit EditlistOnVolume(const std::wstring& root) : OBase(root, L"", 1, 1, 5, 1)
    {
        // The target folder becomes EDTR/E0001 below the volume's KESTO folder, the one the test
        // creates on disk.
        setBasePath(getKestoPath() + L"EDTR/");
        setTargetId(L"E0001");
        setTargetFolderName(L"E0001");
    }
};

// An index listing edit list E0001 of that UMID at 50p, of that many frames.
std::string editlistIndexText(const unsigned char (&umid32)[32], unsigned frames)
{
    // Bytes 10 to 31 become 44 hexadecimal digits, the short form an index uses. The buffer holds
    // two digits and the terminator.
    std::string umid;
    char digits[3];
    for (int i = 10; i < 32; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", umid32[i]);
        umid += digits;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\" "
           "kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n<clipTable path=\"/KESTO/CLPR/\"></clipTable>\n"
           "<editlistTable path=\"/KESTO/EDTR/\"><editlist editlistId=\"E0001\" umid=\"" + umid +
           "\" file=\"E0001E01.SMI\" fps=\"50p\" dur=\"" + std::to_string(frames) +
           "\" ch=\"2\" videoCodec=\"MPEG2HD50CBR_1920_1080_422P@HL\"><meta file=\"E0001M01.XML\" type=\"RV-Meta\"/></editlist></editlistTable></indexFile>\n";
}

} // namespace

TEST_F(EditlistNrtMetaTest, WritesTheFourChildrenAtTheEditListsRate)
{
    const std::string text = stored(record(FpsType::FPS_5994P, 100));
    // Stored with the namespace version in force.
    EXPECT_NE(text.find("xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.00\""), std::string::npos) << text;
    EXPECT_NE(text.find("xmlns:tamo=\"urn:schemas-tamo-com:pro:nrtExtention:2003\""), std::string::npos);
    EXPECT_NE(text.find("lastUpdate=\""), std::string::npos);
    EXPECT_EQ(element(text, "TargetMaterial"),
              "<TargetMaterial umidRef=\"A0A1A2A3A4A5A6A7A8A9AAABACADAEAFA0A1A2A3A4A5A6A7A8A9AAABACADAEAF\"/>");
    EXPECT_EQ(element(text, "Duration"), "<Duration value=\"100\"/>");
    // 59.94p counts time code at half its frame rate: tcFps is 30 and halfStep marks the halving.
    // 29.97p below has the same tcFps but no halfStep.
    EXPECT_EQ(element(text, "LtcChangeTable"), "<LtcChangeTable halfStep=\"true\" tcFps=\"30\">");
    EXPECT_NE(text.find("<LtcChange frameCount=\"0\" status=\"increment\" value=\"00000000\"/>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<LtcChange frameCount=\"99\" value=\"12000000\"/>"), std::string::npos);
    EXPECT_NE(element(text, "CreationDate").find("value=\""), std::string::npos);

    EXPECT_EQ(element(stored(record(FpsType::FPS_2997P, 100)), "LtcChangeTable"), "<LtcChangeTable tcFps=\"30\">");
    Editlist::EditlistMasterMetadata empty = record(FpsType::FPS_50I, 10);
    // Without entries the table element is still written, now self-closed, and it keeps the rate:
    // 50i gives 25.
    empty.ltcChangeTable.clear();
    EXPECT_EQ(element(stored(empty), "LtcChangeTable"), "<LtcChangeTable tcFps=\"25\"/>");
    // No rate at all: an empty tcFps, no halfStep.
    empty.fps.clear();
    EXPECT_EQ(element(stored(empty), "LtcChangeTable"), "<LtcChangeTable tcFps=\"\"/>");

    const std::string old = stored(record(FpsType::FPS_50I, 10), true);
    EXPECT_NE(old.find("xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.1.30\""), std::string::npos) << old;
}

TEST_F(EditlistNrtMetaTest, ReadsBackUmidAndDurationAndRecordsFailuresForItsKind)
{
    EditlistNRTMetaStreamWriter writer;
    ASSERT_EQ(writer.create(*m_provider), 0u);
    long long duration = 0;
    // Before init() there is no document to read from, so the call returns 0x84000002. The
    // provider records the failure together with the kind of writer it came from.
    EXPECT_EQ(writer.getDuration(duration), 0x84000002u);
    IOErrorInfo info;
    m_provider->getLastError(info);
    EXPECT_EQ(info.writerType, STREAM_WRITER_EDITLIST_NRT_META);

    const Editlist::EditlistMasterMetadata meta = record(FpsType::FPS_50I, 1234);
    ASSERT_EQ(writer.init(meta), 0u);
    // In memory the document carries ver.1.40, while the stored text shows ver.2.00 or ver.1.30.
    // The namespace in force is thus put in on storing and cannot be read off the document
    // beforehand.
    const auto* impl = static_cast<EditlistNRTMetaStreamWriterImpl*>(writer.getImpl());
    EXPECT_EQ(xercesc_x::x2w(impl->getDocument()->getDocumentElement()->getNamespaceURI()),
              L"urn:schemas-merid:nonRealTimeMeta:ver.1.40");
    unsigned char umid[32] = {};
    ASSERT_EQ(writer.getUmidRef(umid), 0u);
    EXPECT_EQ(std::memcmp(umid, meta.umid, 32), 0);
    ASSERT_EQ(writer.getDuration(duration), 0u);
    EXPECT_EQ(duration, 1234);
    writer.destroy();
}

TEST_F(EditlistNrtMetaTest, MasterMetadataOfAnEditListReadsBackThroughTheLibrary)
{
    CEditlistMasterMetadata meta;
    ASSERT_EQ(oneClipEditlist(meta), 0u);

    const std::string text = stored(meta.getEditMasterMeta());
    _XmlParserHandler* handler = xmlCreateParserHandler();
    _NrtErrInfo errorInfo{};
    _NrtMeta* model = nullptr;
    const _MetaResult result =
        nrtParseNrtMeta(text.c_str(), static_cast<int>(text.size()), &model, 11100, handler, &errorInfo);
    // Deleted before the first assertion on the result, so that a failing ASSERT, which leaves the
    // test at once, does not leak the handler.
    xmlDltParserHandler(handler);
    ASSERT_EQ(result, 0) << text;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->duration, 200u);
    EXPECT_EQ(model->ltc_table.size, 2u);
    // 50p is halved to 25 here too, as in the written tcFps.
    EXPECT_EQ(model->ltc_table.tcfps, 25u);
    ASSERT_NE(model->ltc_table.last, nullptr);
    EXPECT_EQ(model->ltc_table.last->frameCount, 199u);
    EXPECT_EQ(std::memcmp(model->target_material.umidRef, meta.umid, 32), 0);
    nrtFreeNrtMeta(model);

    // The stored text, handed over again, is normalised at the rate of the index's edit list of its
    // UMID; the library refuses rate 0 (no such edit list).
    EditlistNrtDocument document;
    std::vector<char> buffer(2 * text.size() + 1000);
    char* out = buffer.data();
    // size goes in as the capacity of the buffer and comes out as the length written, so it is set
    // again before each further call.
    unsigned size = static_cast<unsigned>(buffer.size());
    EXPECT_EQ(document.parseImpl(text.c_str(), static_cast<int>(text.size()), out, size), 0x8400000du);
    // The library numbers 50p as 5, whereas FpsToXML() knows it as 4; the two enumerations must
    // not be mixed.
    ASSERT_EQ(document.useIndex(meta.umid, 5), 0);  // 50p
    size = static_cast<unsigned>(buffer.size());
    ASSERT_EQ(document.parseImpl(text.c_str(), static_cast<int>(text.size()), out, size), 0u);
    const std::string normalised(out, size);
    EXPECT_NE(normalised.find("<Duration value=\"200\""), std::string::npos) << normalised;
    EXPECT_NE(normalised.find("halfStep=\"true\""), std::string::npos);
    // The text breaks off inside a start tag. With the index in place, the code is now 0x8400000c
    // for the text and no longer 0x8400000d for the missing rate.
    const std::string garbage = "<NonRealTimeMeta><Duration";
    size = static_cast<unsigned>(buffer.size());
    EXPECT_EQ(document.parseImpl(garbage.c_str(), static_cast<int>(garbage.size()), out, size), 0x8400000cu);
}

TEST_F(EditlistNrtMetaTest, HandedOverTextParsesAgainstTheVolumesIndex)
{
    CEditlistMasterMetadata meta;
    ASSERT_EQ(oneClipEditlist(meta), 0u);
    const std::string text = stored(meta.getEditMasterMeta());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The text above was stored through the fixture's provider, so that one is destroyed only now.
    // The new one goes into m_provider, where the rest of the test uses it.
    destroyNRTMetaFileProvider();
    // Switches, clip limit and index cache are process-wide. They are set for this volume here and
    // put back at the end of the test.
    idxResetFormatSwitches();
    idxEnableZorvRec(2);
    OSKO_IDX_MAX_CLIP_NUM = 1200;
    IndexFile::clear();
    // mkdtemp() writes the folder's name over the X characters, so this has to be a writable
    // array.
    char tmpl[] = "/tmp/elistnrtvolume_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    const std::string root = tmpl;
    ASSERT_EQ(0, std::system(("mkdir -p '" + root + "/KESTO/EDTR/E0001'").c_str()));
    EditlistOnVolume target(std::wstring(root.begin(), root.end()));
    NRTMetaFileProviderParameter parameter;
    parameter.base = &target;
    parameter.writeType = kWriteTypeEditlist;
    m_provider = createNRTMetaFileProvider(parameter);
    ASSERT_NE(nullptr, m_provider);

    EditlistNRTMetaStreamWriter unbound;
    // A writer that was never created is refused with 0x84000001, before any question of an index
    // arises.
    EXPECT_EQ(unbound.parse(bytes, text.size()), 0x84000001u);
    EditlistNRTMetaStreamWriter writer;
    ASSERT_EQ(writer.create(*m_provider), 0u);
    EXPECT_EQ(writer.parse(bytes, text.size()), 0x8400000eu);  // no index yet
    // No IndexFile::clear() is needed between the two parses: the failed look for an index is not
    // kept, so the new file is found.
    std::ofstream(root + "/KESTO/INDEX.XML") << editlistIndexText(meta.umid, 200);
    ASSERT_EQ(writer.parse(bytes, text.size()), 0u) << static_cast<EditlistNRTMetaStreamWriterImpl*>(writer.getImpl())->getLastMetaResult();
    long long duration = 0;
    ASSERT_EQ(writer.getDuration(duration), 0u);
    EXPECT_EQ(duration, 200);
    unsigned char umid[32] = {};
    ASSERT_EQ(writer.getUmidRef(umid), 0u);
    EXPECT_EQ(std::memcmp(umid, meta.umid, 32), 0);
    EXPECT_EQ(writer.store(), 0u);
    // A text the library refuses leaves no document behind.
    const std::string broken = "<NonRealTimeMeta><Duration value=\"x\"/>";
    EXPECT_EQ(writer.parse(reinterpret_cast<const unsigned char*>(broken.data()), broken.size()), 0x8400000cu);
    // The duration 200 read above is gone as well: a refused parse also drops the document of the
    // earlier, successful one.
    EXPECT_EQ(writer.getDuration(duration), 0x84000002u);
    writer.destroy();
    IndexFile::clear();
    OSKO_IDX_MAX_CLIP_NUM = 0;
    idxResetFormatSwitches();
    ASSERT_EQ(0, std::system(("rm -rf '" + root + "'").c_str()));
}
