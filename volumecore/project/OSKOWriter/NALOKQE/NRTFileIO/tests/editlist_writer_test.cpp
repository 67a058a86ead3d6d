// E01.SMI through its stream writer: canonical form against the volume index, the record read
// back, a new UMID, refusals and hostile edit lists.
#include <NRTFileIO/EditlistStreamWriter.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <xercesc/framework/MemBufInputSource.hpp>

#include <NALOKQE/IndexFile.h>
#include <OSKOCOREAPI/OSKOLogger.h>

#include "smi_fixture.h"
#include "volume_writer_fixture.h"

namespace {

using smitest::refAt;
using smitest::smiDoc;
using volumewritertest::VolumeWriterTest;

// Takes edit-list text through parse() and store() of one stream writer and checks the canonical
// text, the record read from it and the codes of refused input. SetUp puts an index with clips 5
// and 6 on the volume and binds the writer to a provider, as parse() resolves each reference
// against that index. loadAsIs() goes round the library and puts a document straight into the
// writer, so that getEditlistData() meets values parse() would have rewritten or refused. An index
// once read is cached, so a test that changes INDEX.XML clears IndexFile before it parses again.
class EditlistWriterTest : public VolumeWriterTest {
protected:
    void SetUp() override
    {
        VolumeWriterTest::SetUp();
        // Clips 5 and 6 are the only ones an edit list can refer to; clip 9 serves as the unknown
        // one in Refusals.
        save("INDEX.XML", idxtest::indexXml(idxtest::clipXml(5) + idxtest::clipXml(6)));
        provider_ = provider(4);
        ASSERT_TRUE(provider_);
        ASSERT_EQ(writer_.create(*provider_), 0u);
    }
    void TearDown() override
    {
        // The writer is bound to the provider, so it is released before the base fixture takes its
        // own parts down.
        writer_.destroy();
        VolumeWriterTest::TearDown();
    }
    KQE_RESULT parseText(const std::string& text)
    {
        return writer_.parse(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
    std::string storedText()
    {
        // An EXPECT, because the method returns a value and an ASSERT can only leave a void
        // function.
        EXPECT_EQ(writer_.store(), 0u);
        return stored(writer_);
    }
    // A document read as it is, without the library (the record's bindings alone).
    void loadAsIs(const std::string& text)
    {
        // The input source refers to the bytes of text without owning them; they last until load()
        // returns, which is long enough.
        static_cast<EditlistStreamWriterImpl*>(writer_.getImpl())
            ->load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "e.smi"));
    }

    NRTMetaFileProvider* provider_ = nullptr;
    EditlistStreamWriter writer_;
};

TEST_F(EditlistWriterTest, StoredCanonical)
{
    // Clip 5 whole (video, both audio channels, real-time metadata) becomes one ref.
    auto whole = [](const char* element, const std::string& more = "") {
        return smitest::smiItem(element, 5, "00:00:00:00", "00:00:00:20", "00:00:00:00", more);
    };
    // The items are given out of order: clip 6 at frame 20, the parts of clip 5 at frame 0, then a
    // video of clip 5 at one second, which is frame 30. The canonical order is therefore the ref
    // of clip 5, the ref of clip 6 and the video. That video covers 10 of the 20 frames and stands
    // alone, so it stays a video.
    const std::string items = refAt(6, 0, 10, 20) + whole("video") +
                              whole("audio", " trackSrc=\"CH1;CH2\" trackDst=\"CH1;CH2\"") + whole("metastream") +
                              "<video src=\"" + smitest::smiSrc(5) +
                              "\" clipBegin=\"smpte-30=00:00:00:00\" clipEnd=\"smpte-30=00:00:00:10\" "
                              "begin=\"smpte-30=00:00:01:00\"/>";
    ASSERT_EQ(parseText(smiDoc(items)), 0u);
    const std::string text = storedText();
    EXPECT_NE(text.find(" xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\">"), std::string::npos) << text;
    // An element created outside the document's namespace would be written with an empty xmlns;
    // none may appear.
    EXPECT_EQ(text.find("xmlns=\"\""), std::string::npos) << text;
    // One line per media element, sorted by begin.
    std::vector<std::string> lines;
    // Media elements are the ones indented by three tabs. Each line is cut from behind the tabs to
    // its line end, and the count is asserted before any line is indexed.
    for (std::size_t at = text.find("\t\t\t<"); at != std::string::npos; at = text.find("\t\t\t<", at + 1))
        lines.push_back(text.substr(at + 3, text.find('\n', at) - at - 3));
    ASSERT_EQ(lines.size(), 3u) << text;
    const std::string src5 = "src=\"" + smitest::smiSrc(5) + "\"";
    EXPECT_EQ(lines[0].rfind("<ref ", 0), 0u);
    EXPECT_NE(lines[0].find(src5), std::string::npos);
    EXPECT_NE(lines[0].find("clipEnd=\"smpte-30=00:00:00:20\""), std::string::npos);
    EXPECT_EQ(lines[1].rfind("<ref ", 0), 0u);
    EXPECT_NE(lines[1].find("src=\"" + smitest::smiSrc(6) + "\""), std::string::npos);
    EXPECT_EQ(lines[2].rfind("<video ", 0), 0u);
    EXPECT_NE(lines[2].find(src5), std::string::npos);

    const Editlist::EditlistData* data = writer_.getEditlistData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->bodyElements.size(), 3u);
    EXPECT_EQ(data->umid[0], 0x06);
    EXPECT_EQ(data->umid[31], 0xAA);
    EXPECT_EQ(data->bodyElements[0].kind, Editlist::BodyElement::REF);
    EXPECT_EQ(data->bodyElements[0].clipEnd.frame, 20u);
    EXPECT_EQ(data->bodyElements[0].end.type, 1);
    EXPECT_EQ(data->bodyElements[0].end.frame, 0xFFFFFFFFu);
    // One second at smpte-30 reads as 30 frames.
    EXPECT_EQ(data->bodyElements[2].begin.frame, 30u);
}

// A newer edit list is taken in its canonical form; the namespace is that of the mode in force.
TEST_F(EditlistWriterTest, NamespaceOfTheModeInForce)
{
    const struct {
        const char* given;
        bool osko23;
        const char* stored;
    } cases[] = {
        {"urn:schemas-merid:edl:ver.9.00:editList", false, "urn:schemas-merid:edl:ver.2.00:editList"},
        {"urn:schemas-merid:edl:ver.2.00:editList", true, "urn:schemas-merid:edl:ver.1.40:editList"},
    };
    for (const auto& c : cases) {
        // All cases share one writer, so the mode is set anew for each, and before the parse.
        static_cast<EditlistStreamWriterImpl*>(writer_.getImpl())->setOsko23Mode(c.osko23);
        ASSERT_EQ(parseText(smiDoc(refAt(5, 0, 10, 0), "", c.given)), 0u) << c.given;
        const std::string text = storedText();
        EXPECT_NE(text.find(std::string(" xmlns=\"") + c.stored + "\">"), std::string::npos) << text;
    }
}

TEST_F(EditlistWriterTest, ChangeUmid)
{
    unsigned char umid[32];
    for (unsigned char i = 0; i < 32; ++i)
        umid[i] = static_cast<unsigned char>(0xA0 + i % 16);
    // Without a document the new UMID has nothing to go into. changeUmid() and store() both return
    // 0x84000002, and the record is a null pointer.
    EXPECT_EQ(writer_.changeUmid(umid), 0x84000002u);
    EXPECT_EQ(writer_.getEditlistData(), nullptr);
    EXPECT_EQ(writer_.store(), 0x84000002u);

    ASSERT_EQ(parseText(smiDoc(refAt(5, 0, 10, 0))), 0u);
    ASSERT_EQ(writer_.changeUmid(umid), 0u);
    const std::string text = storedText();
    EXPECT_NE(text.find("umid=\"A0A1A2A3A4A5A6A7A8A9AAABACADAEAFA0A1A2A3A4A5A6A7A8A9AAABACADAEAF\""),
              std::string::npos)
        << text;
    // The record is checked beside the text: it has to show the new UMID and not the one that was
    // parsed.
    const Editlist::EditlistData* data = writer_.getEditlistData();
    ASSERT_TRUE(data);
    EXPECT_EQ(std::memcmp(data->umid, umid, sizeof umid), 0);
}

// What the library refuses is 0x8400000c, logged as an error of XMLImpl's parseImpl; the index
// must be there and readable.
TEST_F(EditlistWriterTest, Refusals)
{
    // The callback holds the address of this object. Its destructor removes the callback on every
    // way out of the test, including a failed ASSERT, so the logger never calls into a dead
    // object.
    struct Capture {
        std::vector<std::string> lines;
        Capture()
        {
            OSKOLogger::setLoggerCallBack([this](std::string line) { lines.push_back(std::move(line)); });
        }
        ~Capture() { OSKOLogger::setLoggerCallBack(nullptr); }
    } capture;
    std::vector<std::string>& log = capture.lines;
    const std::string unknown = smiDoc(refAt(9, 0, 10, 0));
    // Three reasons for one code: a clip the index does not list, text that breaks off, and a
    // range up to frame 500 of a clip that is 20 frames long.
    const std::string cases[] = {unknown, "<smil", smiDoc(refAt(5, 0, 500, 0))};
    for (const std::string& text : cases) {
        log.clear();
        EXPECT_EQ(parseText(text), 0x8400000cu) << text;
        // The refused parse leaves no document, so there is nothing to store.
        EXPECT_EQ(writer_.store(), 0x84000002u);
        bool named = false;
        // One single line has to carry the error level, the source file, the function and the
        // error text; parts spread over several lines do not count.
        for (const std::string& line : log)
            named |= line.rfind("[E] ", 0) == 0 && line.find(" XMLImpl.cpp:") != std::string::npos &&
                     line.find(" parseImpl() ") != std::string::npos && line.find(" error:") != std::string::npos;
        EXPECT_TRUE(named) << text << "\n" << ::testing::PrintToString(log);
        // No edit list of the writer's index model keeps the freed table.
        const _IdxIndexFile* model = static_cast<EditlistStreamWriterImpl*>(writer_.getImpl())->getIndexModel();
        for (const _IdxEditList* edl = model ? model->etable : nullptr; edl; edl = edl->next)
            EXPECT_EQ(edl->table, nullptr) << text;
    }
    unsigned char type = 0;
    // The provider keeps the latest failure. That is the 0x84000002 of store(), not the 0x8400000c
    // of the parse before it.
    EXPECT_EQ(lastError(*provider_, &type), 0x84000002u);
    EXPECT_EQ(type, 6);

    EditlistStreamWriter unbound;
    // The length is 7, the characters of the text without its terminator. A writer without a
    // provider answers with the same code as a volume without an index.
    EXPECT_EQ(unbound.parse(reinterpret_cast<const unsigned char*>("<smil/>"), 7), 0x8400000eu);

    save("INDEX.XML", "<indexFile");
    // The index read by the earlier parses is still cached; without this call the damaged file
    // would not be looked at. A damaged index gives 0x8400000f, a missing one 0x8400000e.
    IndexFile::clear();
    EXPECT_EQ(parseText(smiDoc(refAt(5, 0, 10, 0))), 0x8400000fu);
    ASSERT_EQ(unlink((kesto_ + "INDEX.XML").c_str()), 0);
    IndexFile::clear();
    EXPECT_EQ(parseText(smiDoc(refAt(5, 0, 10, 0))), 0x8400000eu);
}

// The record's bindings over documents the library never produces.
TEST_F(EditlistWriterTest, RecordBindings)
{
    const std::string src = smitest::smiSrc(5);
    const std::string head = "<smil umid=\"" + smitest::kDocUmid + "\"><body><par>";
    const std::string tail = "</par></body></smil>";
    // trackSrc names two channels, so the third entry stays 0. trackDst names nine: the eighth
    // lands at index 7, and the ninth is no error.
    loadAsIs(head + "<audio src=\"" + src +
             "\" trackSrc=\"CH1;CH2\" trackDst=\"CH1;CH2;CH3;CH4;CH5;CH6;CH7;CH8;CH9\" soundLevel=\"-12.5\" "
             "type=\"LPCM24\"/><metastream src=\"" + src + "\" type=\"s436m_anc512\"/><ref src=\"" + src +
             "\" type=\"RV-SubStream\" end=\"smpte-25=00:00:01:00\"/><video src=\"" + src + "\"/>" + tail);
    const Editlist::EditlistData* data = writer_.getEditlistData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->bodyElements.size(), 4u);
    const Editlist::BodyElement& audio = data->bodyElements[0];
    EXPECT_EQ(audio.kind, Editlist::BodyElement::AUDIO);
    EXPECT_EQ(audio.fields.audio.trackSrc[1], 2u);
    EXPECT_EQ(audio.fields.audio.trackSrc[2], 0u);
    EXPECT_EQ(audio.fields.audio.trackDst[7], 8u);
    EXPECT_EQ(std::wstring(audio.fields.audio.soundLevel), L"-12.5");
    EXPECT_EQ(audio.fields.audio.type, AudioCodecType::LPCM24);
    EXPECT_EQ(data->bodyElements[1].fields.metastream.type.value, 2);
    EXPECT_EQ(data->bodyElements[2].fields.ref.type, SubStreamCodecType::RV_SUBSTREAM);
    EXPECT_EQ(data->bodyElements[2].end.type, 3);
    // The same second counts 25 frames at smpte-25, with type 3.
    EXPECT_EQ(data->bodyElements[2].end.frame, 25u);
    EXPECT_EQ(data->bodyElements[3].kind, Editlist::BodyElement::VIDEO);

    // Each element has one wrong value. 0x84000006 is for a bad form: a channel without CH, an
    // empty item after the last semicolon, a foreign prefix of the source, or frame 30 where a
    // second at 30 ends with 29. 0x84000009 is for a UMID two digits short, and 0x84000008 for a
    // text that is too long.
    const struct {
        std::string element;
        KQE_RESULT code;
    } bad[] = {
        {"<audio src=\"" + src + "\" trackDst=\"CH1;X2\"/>", 0x84000006},
        {"<audio src=\"" + src + "\" trackSrc=\"CH1;\"/>", 0x84000006},
        {"<ref src=\"urn:x:" + src.substr(15) + "\"/>", 0x84000006},
        {"<ref src=\"" + src.substr(0, src.size() - 2) + "\"/>", 0x84000009},
        {"<video src=\"" + src + "\" clipBegin=\"smpte-30=00:00:00:30\"/>", 0x84000006},
        {"<ref src=\"" + src + "\" soundLevel=\"123456789\"/>", 0x84000008},
    };
    for (const auto& c : bad) {
        loadAsIs(head + c.element + tail);
        // The reading is what fails and records the code, so it comes before lastError().
        EXPECT_EQ(writer_.getEditlistData(), nullptr) << c.element;
        EXPECT_EQ(lastError(*provider_), c.code) << c.element;
    }
    // Another root: an empty record.
    loadAsIs("<other umid=\"" + smitest::kDocUmid + "\"><body><par><ref src=\"" + src + "\"/></par></body></other>");
    // A foreign root is not an error: the record exists, with no elements and a UMID of zeros.
    data = writer_.getEditlistData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->bodyElements.empty());
    EXPECT_EQ(data->umid[0], 0);
}

TEST_F(EditlistWriterTest, HostileEditLists)
{
    std::string items;
    // Each ref takes frames 0 to 2 of clip 5 and begins at 2 * i, where the one before it ends, so
    // no two of them overlap.
    for (int i = 0; i < 200000; ++i)
        items += refAt(5, 0, 2, 2 * i);
    EXPECT_EQ(parseText(smiDoc(items)), 0x8400000cu);

    const std::string doc = smiDoc(refAt(5, 0, 10, 0) + refAt(6, 0, 10, 10));
    // The loop stops short of the last ">", because with it the document would be complete and
    // rightly accepted.
    for (std::size_t n = 0; n < doc.rfind('>'); ++n)
        EXPECT_NE(parseText(doc.substr(0, n)), 0u) << n;
}

} // namespace
