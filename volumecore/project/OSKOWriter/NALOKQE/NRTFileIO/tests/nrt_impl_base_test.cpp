// Non-real-time metadata documents: namespace declarations at load, lastUpdate stamp, duration and
// UMID read-back, and the plain-C normalisation steps.
#include <NRTFileIO/NRTMetaImplBase.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <NALOKQE/WriterUtil.h>
#include <OSKOCOREAPI/xstring.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <metaxml/Parser.h>
#include <metaxml/meta_namespace.h>
#include <nrt/nrt_meta.h>
#include <nrt/nrt_parse.h>

namespace {

// 64 hex digits give 32 bytes, from 06 to EF; the read-back test checks both end bytes.
constexpr char kUmid[] = "060A2B340101010501010D43130000000123456789ABCDEF0123456789ABCDEF";

// LTC change points of a 100-frame clip: the first and the end one, or one every 10 frames.
std::string ltcChanges(bool dense)
{
    std::string changes = "\t\t<LtcChange frameCount=\"0\" value=\"00000001\" status=\"increment\"/>\n";
    // With dense false the loop never runs and two points remain. With dense true it adds frames
    // 10, 20, up to 90, nine points, so the table holds eleven.
    for (int frame = 10; dense && frame < 99; frame += 10) {
        char line[96];
        // Frame 30 gives 30 / 10 % 10 = 3, hence the value 03000001, so neighbouring points carry
        // different values.
        std::snprintf(line, sizeof line, "\t\t<LtcChange frameCount=\"%d\" value=\"%02d000001\" status=\"increment\"/>\n",
                      frame, frame / 10 % 10);
        changes += line;
    }
    // The end point stays at frame 99, the last of 100 frames counted from 0, whatever duration
    // the caller of document() asks for.
    return changes + "\t\t<LtcChange frameCount=\"99\" value=\"09030001\" status=\"end\"/>\n";
}

// Builds a complete document in which only the lib namespace, the duration and the density of the
// change table vary. Passing 1234 as duration leaves the table ending at frame 99, so such a text
// suits tests that only read the duration.
std::string document(const char* libNamespace = "urn:schemas-merid:lib:ver.2.00", const char* duration = "100",
                     bool denseLtc = false)
{
    // The first literal is wrapped in std::string because + cannot join a literal and a const
    // char*.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.00\" "
                       "xmlns:tamo=\"urn:schemas-tamo-com:pro:nrtExtention:2003\" xmlns:lib=\"") +
           libNamespace + "\" lastUpdate=\"2026-01-02T03:04:05+09:00\">\n"
           "\t<TargetMaterial umidRef=\"" +
           kUmid + "\"/>\n\t<Duration value=\"" + duration +
           "\"/>\n"
           "\t<LtcChangeTable tcFps=\"30\" halfStep=\"false\">\n" +
           ltcChanges(denseLtc) +
           "\t</LtcChangeTable>\n"
           "\t<CreationDate value=\"2026-01-02T03:04:05Z\"/>\n"
           "</NonRealTimeMeta>\n";
}

// Gives the tests a concrete document: text goes in through load() and the result of store() comes
// out of m_storedFile, with no file on disk.
class NrtDocument : public NRTMetaImplBase {
public:
    void loadText(const std::string& text)
    {
        // The input source refers to the bytes of text without copying them, so text must live
        // until load() returns. A temporary passed by the caller does, as it lasts to the end of
        // the full call expression.
        load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "m.xml"));
    }
    std::string storedText() const
    {
        // The length is passed explicitly, so the text does not depend on a terminating zero in
        // the buffer.
        return std::string(reinterpret_cast<const char*>(m_storedFile.getBuffer()), m_storedFile.getBufferSize());
    }

protected:
    // A stub that reports failure; the tests call the static parseCommonPre, parseCommon and
    // parseCommonSrlz steps directly instead.
    KQE_RESULT parseImpl(const char*, const int&, char*&, unsigned&) override { return 0x84000003; }
};

class NrtImplBaseTest : public metalib_testing::MetaArenaTest {
protected:
    void SetUp() override
    {
        MetaArenaTest::SetUp();
        metaSetPrsCmpVer();
        // Cleared before and after each test, so that a time held by one test does not reach the
        // next one's lastUpdate stamp.
        Util::TimeNow::clear();
    }
    void TearDown() override
    {
        Util::TimeNow::clear();
        // The base class is torn down last, the reverse of SetUp.
        MetaArenaTest::TearDown();
    }
};

TEST_F(NrtImplBaseTest, LoadDeclaresCurrentNamespacesAndStoreWritesTheVersionInForce)
{
    NrtDocument doc;
    // The older lib version makes the change visible: 1.40 goes in and the root element must show
    // 2.00 after the load.
    doc.loadText(document("urn:schemas-merid:lib:ver.1.40"));
    const xercesc::DOMElement* root = doc.getDocument()->getDocumentElement();
    EXPECT_EQ(xercesc_x::x2w(root->getAttribute(xercesc_x::w2x(L"xmlns:lib").c_str())),
              L"urn:schemas-merid:lib:ver.2.00");
    EXPECT_EQ(xercesc_x::x2w(root->getAttribute(xercesc_x::w2x(L"xmlns:tamo").c_str())),
              L"urn:schemas-tamo-com:pro:nrtExtention:2003");

    // Set before store(), since the written versions depend on it. The tree holds lib 2.00 at this
    // point, so the 1.40 found below comes from storing and is no leftover of the input; likewise
    // 1.30 occurs nowhere in the input.
    doc.setOsko23Mode(true);
    ASSERT_EQ(doc.store(), 0u);
    const std::string first = doc.storedText();
    EXPECT_NE(first.find("xmlns:lib=\"urn:schemas-merid:lib:ver.1.40\""), std::string::npos) << first;
    EXPECT_NE(first.find("xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.1.30\""), std::string::npos);
    EXPECT_NE(first.find("lastUpdate=\""), std::string::npos);
    EXPECT_TRUE(doc.isStored());

    // The stamp is the process clock: a second store writes the same text.
    ASSERT_EQ(doc.store(), 0u);
    EXPECT_EQ(doc.storedText(), first);
    FileBuffer copy;
    doc.getFileBuffer(copy);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.getBuffer()), copy.getBufferSize()), first);
}

TEST_F(NrtImplBaseTest, ReadsDurationAndTargetUmid)
{
    NrtDocument doc;
    long long duration = -1;
    unsigned char umid[32] = {};
    // Without a loaded document the two getters and store() all answer 0x84000002.
    EXPECT_EQ(doc.getDuration(duration), 0x84000002u);
    EXPECT_EQ(doc.getUmidRef(umid), 0x84000002u);
    EXPECT_EQ(doc.store(), 0x84000002u);

    doc.loadText(document("urn:schemas-merid:lib:ver.2.00", "1234"));
    ASSERT_EQ(doc.getDuration(duration), 0u);
    EXPECT_EQ(duration, 1234);
    ASSERT_EQ(doc.getUmidRef(umid), 0u);
    EXPECT_EQ(umid[0], 0x06);
    EXPECT_EQ(umid[31], 0xEF);

    unsigned int error = 0;
    doc.destroy(error);
    EXPECT_EQ(error, 0u);
    // destroy() brings the object back to the state before the load, with the same error code.
    EXPECT_EQ(doc.getDuration(duration), 0x84000002u);
}

TEST_F(NrtImplBaseTest, NormalisesATextThroughTheLibraryAndStoresWhatItReadsBack)
{
    _NrtMeta* model = nullptr;
    _MetaResult result = 0;
    // The text breaks off inside a tag, so parsing has to fail.
    const std::string garbage = "<NonRealTimeMeta><Duration";
    EXPECT_EQ(NRTMetaImplBase::parseCommonPre(model, garbage.c_str(), static_cast<int>(garbage.size()), result),
              0x8400000cu);
    // A failed parse may still leave a model behind, which the caller has to free. The pointer is
    // then reset, so the next parse does not start with a freed address.
    if (model)
        nrtFreeNrtMeta(model);
    model = nullptr;

    const std::string text = document();
    ASSERT_EQ(NRTMetaImplBase::parseCommonPre(model, text.c_str(), static_cast<int>(text.size()), result), 0u)
        << result;
    ASSERT_TRUE(model);
    EXPECT_EQ(NRTMetaImplBase::parseCommon(model, result), 0u);
    EXPECT_EQ(result, 0);
    std::vector<char> work(2 * text.size() + 1000);
    char* buffer = work.data();
    // Goes in as the capacity of the buffer and comes back as the length of the written text.
    unsigned int size = static_cast<unsigned int>(work.size());
    ASSERT_EQ(NRTMetaImplBase::parseCommonSrlz(model, buffer, size, result, META_FPS_59_94_I, false), 0u);
    EXPECT_NE(std::string(buffer, size).find("<Duration value=\"100\"/>"), std::string::npos);

    // More change points than the duration allows: trimmed, reported as an equipment limit.
    _NrtMeta* dense = nullptr;
    const std::string denseText = document("urn:schemas-merid:lib:ver.2.00", "100", true);
    ASSERT_EQ(NRTMetaImplBase::parseCommonPre(dense, denseText.c_str(), static_cast<int>(denseText.size()), result),
              0u)
        << result;
    // The return code stays 0 although points were dropped; only result tells of the trimming, so
    // callers must look at both.
    EXPECT_EQ(NRTMetaImplBase::parseCommon(dense, result), 0u);
    EXPECT_EQ(result, META_EQUIP_LMT);
    nrtFreeNrtMeta(dense);

    // The document built from the model stores as text the library reads back.
    NrtDocument doc;
    doc.nrtMeta(model, static_cast<unsigned>(text.size()), META_FPS_59_94_I);
    // Freed before store(), so the document must not rely on the model once nrtMeta() has
    // returned.
    nrtFreeNrtMeta(model);
    ASSERT_EQ(doc.store(), 0u);
    const std::string stored = doc.storedText();
    // An empty xmlns would mean that an element was created outside the document's namespace.
    EXPECT_EQ(stored.find("xmlns=\"\""), std::string::npos);
    EXPECT_EQ(stored.find("\n\n"), std::string::npos);

    _NrtMeta* again = nullptr;
    _NrtErrInfo errorInfo{};
    _XmlParserHandler* handler = xmlCreateParserHandler();
    EXPECT_EQ(nrtParseNrtMeta(stored.c_str(), static_cast<int>(stored.size()), &again, 11100, handler, &errorInfo), 0)
        << stored;
    // Released before the assertion, which leaves the test at once when it fails.
    xmlDltParserHandler(handler);
    ASSERT_TRUE(again);
    nrtFreeNrtMeta(again);
}

// A recorded 50p or 59.94p clip of 100 frames whose second packet lies at an odd frame is written
// back with both packets at their frames, as at an even frame.
TEST_F(NrtImplBaseTest, PacketsAtOddFramesOfFramePairRatesAreWrittenBack)
{
    struct Case {
        _MetaFps fps;
        const char* tcFps;
        int frame;
    };
    // Frame 31 is the second frame of pair 15; a writer that kept only the pair number would give
    // 15 * 2 = 30. The even frame 30 is the control case. Both tcFps values are half the frame
    // rate, in line with halfStep being true.
    const Case cases[] = {{META_FPS_50_P, "25", 31}, {META_FPS_59_94_P, "30", 31}, {META_FPS_50_P, "25", 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fps " << c.fps << " frame " << c.frame);
        const std::string text =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.00\" "
                        "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\" lastUpdate=\"2026-01-02T03:04:05+09:00\">\n"
                        "\t<TargetMaterial umidRef=\"") +
            kUmid +
            "\"/>\n\t<Duration value=\"100\"/>\n"
            "\t<LtcChangeTable tcFps=\"" +
            c.tcFps +
            "\" halfStep=\"true\">\n"
            "\t\t<LtcChange frameCount=\"0\" value=\"00000001\" status=\"increment\"/>\n"
            "\t\t<LtcChange frameCount=\"99\" value=\"89040001\" status=\"end\"/>\n"
            "\t</LtcChangeTable>\n"
            "\t<KlvPacketTable>\n"
            "\t\t<KlvPacket frameCount=\"0\" key=\"060E2B34010101050301020A02000000\" "
            "lengthValue=\"095F5265635374617274\" status=\"spot\"/>\n"
            "\t\t<KlvPacket frameCount=\"" +
            std::to_string(c.frame) +
            "\" key=\"060E2B34010101050301020A02000000\" lengthValue=\"0141\" status=\"spot\"/>\n"
            "\t</KlvPacketTable>\n"
            "\t<CreationDate value=\"2026-01-02T03:04:05Z\"/>\n"
            "</NonRealTimeMeta>\n";
        // The closing quote is part of the search text, so 31 cannot match a longer number such as
        // 310.
        const std::string second = "<KlvPacket frameCount=\"" + std::to_string(c.frame) + "\"";
        // Each of the two writing paths below gets a freshly parsed model. The lambda returns a
        // value, where ASSERT macros cannot be used, so it checks with EXPECT and leaves the null
        // test to the caller.
        auto parsed = [&text] {
            _NrtMeta* model = nullptr;
            _MetaResult result = 0;
            EXPECT_EQ(NRTMetaImplBase::parseCommonPre(model, text.c_str(), static_cast<int>(text.size()), result), 0u)
                << result;
            if (model) {
                EXPECT_EQ(NRTMetaImplBase::parseCommon(model, result), 0u);
            }
            return model;
        };

        _NrtMeta* model = parsed();
        ASSERT_TRUE(model);
        std::vector<char> work(2 * text.size() + 1000);
        char* buffer = work.data();
        unsigned int size = static_cast<unsigned int>(work.size());
        _MetaResult result = 0;
        ASSERT_EQ(NRTMetaImplBase::parseCommonSrlz(model, buffer, size, result, c.fps, false), 0u);
        nrtFreeNrtMeta(model);
        const std::string written(buffer, size);
        // The element name is included because an LtcChange also has frameCount 0 and would
        // otherwise match.
        EXPECT_NE(written.find("<KlvPacket frameCount=\"0\""), std::string::npos) << written;
        EXPECT_NE(written.find(second), std::string::npos) << written;

        // The second path goes through the document and store() instead of parseCommonSrlz, and
        // must keep the same two packets.
        model = parsed();
        ASSERT_TRUE(model);
        NrtDocument doc;
        doc.nrtMeta(model, static_cast<unsigned>(text.size()), c.fps);
        nrtFreeNrtMeta(model);
        ASSERT_EQ(doc.store(), 0u);
        const std::string stored = doc.storedText();
        EXPECT_NE(stored.find("<KlvPacket frameCount=\"0\""), std::string::npos) << stored;
        EXPECT_NE(stored.find(second), std::string::npos) << stored;
    }
}

} // namespace
