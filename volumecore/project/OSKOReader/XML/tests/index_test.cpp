// Index file: parser rules, manager queries and failures, writing back.
#include <RVXML/IndexFileManager.h>
#include <RVXML/IndexFileParser.h>

#include <sstream>

#include <OSKOCOREAPI/OSKOError.h>

#include "rvxml_test_support.h"

namespace rvxml_index_test {

using namespace OSKOCORE::RVXML;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using rvxml_test::umid44;

// Tracks count from 1 and the destination wraps after eight: track 8 gives CH8 and track 9 gives
// CH1 again. A ninth element therefore has a valid destination, and a refusal can only be about
// the number of elements.
std::string audioXml(int track, const std::string& type = "LPCM24")
{
    return "<audio umid=\"" + umid44(track) + "\" file=\"A" + std::to_string(track) + ".MXF\" type=\"" + type +
           "\" header=\"65536\" trackDst=\"CH" + std::to_string((track - 1) % 8 + 1) + "\"/>";
}

// RefusedDocuments cuts the last two characters off this text to turn it into an open tag, so it
// has to keep ending in "/>".
const std::string kVideo = "<video umid=\"" + umid44(90) +
                           "\" file=\"V.MXF\" type=\"MPEG2HD50CBR_1920_1080_422P@HL\" header=\"65536\"/>";
const std::string kRtmeta = "<rtmeta file=\"R.BIM\" type=\"s436m_anc512\" header=\"4096\"/>";

// The audio argument sets both the ch attribute and the number of audio elements, so the two agree
// unless a test edits the text afterwards. inner goes before the audio elements and tail after
// them; passing an empty string leaves out the video or the rtmeta. attrs is appended directly
// after a quote, so it must begin with a space.
std::string clipXml(const std::string& id, int audio = 2, const std::string& inner = kVideo,
                    const std::string& tail = kRtmeta, const std::string& attrs = "")
{
    std::string xml = "<clip clipId=\"" + id + "\" umid=\"" + umid44(1) + "\" file=\"" + id +
                      ".MXF\" fps=\"59.94i\" dur=\"100\" ch=\"" + std::to_string(audio) + "\"" + attrs + ">" + inner;
    for (int a = 1; a <= audio; ++a)
        xml += audioXml(a);
    return xml + tail + "</clip>";
}

// rest is all that follows the clip table, so a caller that replaces it must supply the
// editlistTable itself, unless its absence is what is tested. rootAttrs is replaced as a whole
// too: a caller that changes the xmlns has to repeat the kestoId.
std::string indexXml(const std::string& clips, const std::string& rest = "<editlistTable path=\"/Edit/\"/>",
                     const std::string& rootAttrs = "xmlns=\"urn:schemas-merid:index:ver.2.00\" "
                                                    "kestoId=\"0123456789ABCDEF0123456789ABCDEF\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile " + rootAttrs + ">\n<clipTable path=\"/Clip/\">" +
           clips + "</clipTable>\n" + rest + "</indexFile>\n";
}

// A complete table, to be passed as rest in place of the empty default. Its fps attribute holds
// two values in one string, which the manager returns as two entries.
const std::string kEditlist =
    "<editlistTable path=\"/Edit/\"><editlist editlistId=\"E0001\" umid=\"" + umid44(5) +
    "\" file=\"E0001E01.SMI\" fps=\"59.94i 59.94i\" dur=\"50\" ch=\"2\" aspectRatio=\"16:9\" "
    "videoCodec=\"MPEG2HD50CBR_1920_1080_422P@HL\"><playlist file=\"P.SMI\"/><meta file=\"E0001M01.XML\" "
    "type=\"RV-Meta\"/></editlist></editlistTable>";
// This holds no edit list table, so the tests put it after kEditlist. The component has one audio
// element and no video.
const std::string kComponents = "<componentTable path=\"/Sub/\"><component componentId=\"P0001\" umid=\"" + umid44(6) +
                                "\" file=\"P0001.MXF\" fps=\"59.94i\" dur=\"100\">" + audioXml(1, "LPCM16") +
                                "</component></componentTable>";

// An exception from parse leaves through here and the new manager is dropped, so each call starts
// from an empty manager and no document can affect the next.
std::shared_ptr<IndexFileManager> parsed(const std::string& text)
{
    auto manager = std::make_shared<IndexFileManager>();
    std::istringstream in(text);
    manager->parse(in);
    return manager;
}

rvxml_test::SdkFailure parseFailure(const std::string& text)
{
    return sdkFailure([&] { parsed(text); });
}

// A null prefix writes plain tag names; any other text is put before each tag name, as in if:clip.
std::string written(IndexFileManager& manager, const wchar_t* prefix)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

TEST(RvxmlIndex, QueriesOfAParsedIndex)
{
    const std::string extra = "<subStream umid=\"" + umid44(7) +
                              "\" file=\"S.MXF\" type=\"RV-SubStream\" header=\"1\"/><meta file=\"C0001M01.XML\" "
                              "type=\"RV-Meta\"/><meta file=\"C0001M02.KLV\" type=\"RV-Klv\"/>";
    auto m = parsed(indexXml(clipXml("C0001", 3, kVideo, extra + kRtmeta, " referer=\"E0002 E0001\"") +
                                 clipXml("C0002", 1),
                             kEditlist + kComponents));
    // Ids come back in document order.
    EXPECT_EQ(m->getClipIds(), (std::vector<std::wstring>{L"C0001", L"C0002"}));
    EXPECT_EQ(m->getNumberOfEditlists(), 1u);
    EXPECT_EQ(m->getComponentIds(), std::vector<std::wstring>{L"P0001"});
    EXPECT_EQ(m->getCLPRPath(), L"/Clip/");
    EXPECT_EQ(m->getKestoId(), L"0123456789ABCDEF0123456789ABCDEF");
    // The document declares ver.2.00, yet the manager answers ver.1.40, the same value it gives
    // for a root it has created itself. The declared version is not kept.
    EXPECT_EQ(m->getXmlns(), L"urn:schemas-merid:index:ver.1.40");
    EXPECT_EQ(m->getClipFps(L"C0001").getStringValue(), L"59.94i");
    EXPECT_EQ(m->getClipDur(L"C0001"), 100u);
    EXPECT_EQ(m->getClipCh(L"C0002"), 1u);
    // The attribute reads "E0002 E0001"; it is split at the space and returned as a set, so its
    // order is lost.
    EXPECT_EQ(m->getReferers(L"C0001"), (std::set<std::wstring>{L"E0001", L"E0002"}));
    EXPECT_EQ(m->getNumberOfAudio(L"C0001"), 3u);
    EXPECT_EQ(m->getAudioFile(L"C0001", 0), L"A1.MXF");
    EXPECT_EQ(m->getAudioFile(L"C0001", 2), L"A3.MXF");
    EXPECT_EQ(m->getAudioTrackDst(L"C0001", 1).getStringValue(), L"CH2");
    EXPECT_EQ(m->getVideoFile(L"C0001"), L"V.MXF");
    // kVideo has no clipBegin attribute, and its absence reads as 0 instead of failing.
    EXPECT_EQ(m->getVideoClipBegin(L"C0001"), 0u);
    // The file gives 44 digits, which are 22 bytes. The parser puts a fixed prefix of 10 bytes
    // before them to reach the 32 of a full UMID, so index 10 is the first byte taken from the
    // file.
    EXPECT_EQ(m->getVideoUmid(L"C0001").bytes[10], 0x69);
    EXPECT_EQ(m->getSubStreamHeader(L"C0001"), 1);
    // The size comes from the type name: s436m_anc512 yields 512.
    EXPECT_EQ(m->getRtmetaS436MDataSize(L"C0001"), 512u);
    EXPECT_EQ(m->getRtmetaHeader(L"C0002"), 4096);
    EXPECT_EQ(m->getMetaFile(L"C0001", 1), L"C0001M02.KLV");
    // The meta queries accept the id of a clip, an edit list or a component alike. An element that
    // exists without meta, such as P0001 below, counts 0, while an unknown id is a failure.
    EXPECT_EQ(m->getMetaType(L"E0001", 0).getStringValue(), L"RV-Meta");
    EXPECT_EQ(m->getNumberOfMeta(L"C0001"), 2u);
    EXPECT_EQ(m->getNumberOfMeta(L"E0001"), 1u);
    EXPECT_EQ(m->getNumberOfMeta(L"P0001"), 0u);
    EXPECT_EQ(m->getPlaylistFile(L"E0001"), L"P.SMI");
    EXPECT_EQ(m->getEditlistFps(L"E0001").size(), 2u);
    EXPECT_EQ(m->getAudioType(L"P0001", 0).getStringValue(), L"LPCM16");
    EXPECT_FALSE(m->testComponentVideo(L"P0001"));
    EXPECT_TRUE(m->testConformity());
}

TEST(RvxmlIndex, ManagerFailures)
{
    auto m = parsed(indexXml(clipXml("C0001", 2), kEditlist + kComponents));
    // The calls are stored and run later against the same manager, so no failing query may change
    // what the following ones see. The clip has audio indexes 0 and 1, which makes 2 the first one
    // out of range; 0xFFFFFFFF would slip through a bound check that adds 1 to the index and wraps
    // to 0. An id found nowhere is reported as a missing Component, and so is an edit list asked
    // for its video.
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { m->getAudioFile(L"C0001", 2); }, "no audio element"},
        {[&] { m->getAudioType(L"C0001", 0xFFFFFFFFu); }, "no audio element"},
        {[&] { m->getMetaFile(L"C0001", 0); }, "no meta element"},
        {[&] { m->getMetaType(L"E0001", 1); }, "no meta element"},
        {[&] { m->getSubStreamFile(L"C0001"); }, "no subStream element"},
        {[&] { m->getClipUmid(L"C0009"); }, "no clip element"},
        {[&] { m->testVideo(L"C0009"); }, "no clip element"},
        {[&] { m->getVideoFile(L"E0001"); }, "no Component element"},
        {[&] { m->getNumberOfMeta(L""); }, "no Component element"},
        {[&] { m->getPlaylistFile(L"E0002"); }, "no editlist element"},
    };
    for (const Case& c : cases) {
        const auto failure = sdkFailure(c.call);
        // A wrong query is the caller's mistake and gives the internal error; a bad document gives
        // OSKO_ERROR_DISC_CORRUPTED.
        EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL) << c.message;
        EXPECT_TRUE(carries(failure, c.message)) << failure.text;
    }
    // Erasing an unknown id does nothing and does not throw, unlike the queries above. Clearing
    // removes the clips but keeps the table, so its path can still be read.
    m->eraseClip(L"C0009");
    m->clearClips();
    EXPECT_EQ(m->getNumberOfClips(), 0u);
    EXPECT_EQ(m->getCLPRPath(), L"/Clip/");
}

// Walks through the stages of a manager filled by hand: no root, a root without tables, then
// tables without values. At each stage a query must fail with a message that names what is
// missing, while testConformity and getRoot answer without throwing.
TEST(RvxmlIndex, ManagerWithoutRootOrTables)
{
    IndexFileManager m;
    EXPECT_FALSE(m.testConformity());
    EXPECT_EQ(m.getRoot(), nullptr);
    EXPECT_TRUE(carries(sdkFailure([&] { m.getNumberOfClips(); }), "no root_ element"));
    EXPECT_TRUE(carries(sdkFailure([&] { m.getXmlns(); }), "no root element"));
    const auto noRoot = sdkFailure([&] { written(m, nullptr); });
    EXPECT_EQ(noRoot.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(noRoot, "no root element"));
    // createRoot makes the root alone, so the clip queries still fail until createChildElements
    // has added the tables.
    m.createRoot();
    EXPECT_TRUE(carries(sdkFailure([&] { m.getClipIds(); }), "no clipTable element"));
    m.createChildElements();
    EXPECT_TRUE(m.getClipIds().empty());
    EXPECT_EQ(m.getXmlns(), L"urn:schemas-merid:index:ver.1.40");
    // The table exists but its path was never set, and reading an unset value throws instead of
    // returning an empty string.
    EXPECT_TRUE(carries(sdkFailure([&] { m.getCLPRPath(); }), "stringType value is not set"));
    // The kestoId is an attribute of the root, written ahead of the tables, so its missing value
    // is reported and not the missing path.
    const auto unsetKesto = sdkFailure([&] { written(m, nullptr); });
    EXPECT_EQ(unsetKesto.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(unsetKesto, "hexBinary value is not set"));
}

TEST(RvxmlIndex, FailedParseKeepsThePreviousRoot)
{
    auto m = parsed(indexXml(clipXml("C0001")));
    // The tag is never closed, so the parse fails before there is a root to take over. The tree of
    // the earlier parse has to survive this, which the lookup of C0001 at the end shows.
    std::istringstream bad("<indexFile");
    const auto failure = sdkFailure([&] { m->parse(bad); });
    EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
    EXPECT_TRUE(carries(failure, "unknown error on parsing INDEX"));
    EXPECT_TRUE(m->testClip(L"C0001"));
}

TEST(RvxmlIndex, RefusedDocuments)
{
    // The clip's text with one attribute value replaced.
    const auto clipWith = [](const std::string& from, const std::string& to, int audio = 2) {
        std::string xml = clipXml("C0001", audio);
        // The first match alone is replaced, and from must occur literally in the clip: a find
        // without a match returns npos, and replace then throws std::out_of_range.
        return xml.replace(xml.find(from), from.size(), to);
    };
    // Each message tells which check fired, so the cases also fix the order of checks. Nine audio
    // elements with ch="8" give "audio channel = 9", the count of elements; two with ch="9" give
    // "ch = 9", the attribute. Without dur, nine elements are not reached and "no dur in Clip"
    // comes first. A component is refused at two audio elements, a clip at none or nine. The text
    // cut to 200 characters ends inside the umid value of the clip, so it is not well-formed.
    struct Case {
        std::string document;
        std::string message;
    } cases[] = {
        // The element counts come first: the channel bound only refuses what they let through.
        {indexXml(clipXml("C0001", 9)), "audio channel = 9"},
        {indexXml(clipWith("ch=\"9\"", "ch=\"8\"", 9)), "audio channel = 9"},
        {indexXml(clipWith("dur=\"100\"", "", 9)), "no dur in Clip"},
        {indexXml(clipXml("C0001", 0)), "audio channel = 0"},
        // Values beyond their type or the channel count are refused, not wrapped.
        {indexXml(clipWith("dur=\"100\"", "dur=\"-2147483648\"")), "integerType out of range: \"-2147483648\""},
        {indexXml(clipWith("dur=\"100\"", "dur=\"4294967296\"")), "integerType out of range: \"4294967296\""},
        {indexXml(clipWith("ch=\"2\"", "ch=\"99999\"")), "ch = 99999"},
        {indexXml(clipWith("ch=\"2\"", "ch=\"9\"")), "ch = 9"},
        {indexXml("", "<editlistTable path=\"/Edit/\"><editlist editlistId=\"E0001\" umid=\"" + umid44(5) +
                          "\" file=\"E.SMI\" fps=\"50i\" dur=\"5\" ch=\"-1\" videoCodec=\"QDT50\"/></editlistTable>"),
         "integerType out of range: \"-1\""},
        {indexXml(clipXml("C0001", 1, "")), "no video in Clip"},
        {indexXml(clipXml("C0001", 1, kVideo, "")), "no rtmeta in Clip"},
        {indexXml(clipXml("C0001") + kVideo), "illegal parent of video_element"},
        {indexXml(kVideo), "element is not a child of Clip or Component"},
        {indexXml("", "", "xmlns=\"urn:schemas-merid:index:ver.2.00\""), "no kestoId in IndexFile"},
        {indexXml("", ""), "EditlistTable element non-existent"},
        {"<indexFile kestoId=\"00\"></indexFile>", "ClipTable element non-existent"},
        {indexXml(clipXml("C0001", 1, kVideo, kRtmeta, " foo=\"1\"")), "unknown attribute: foo"},
        {indexXml(clipXml("C0001", 1, kVideo, kRtmeta, " xmlns:x=\"urn:x\"")), "unknown attribute: x"},
        {indexXml("", "<editlistTable path=\"/Edit/\"/>", "xmlns=\"urn:schemas-merid:inde\" kestoId=\"00\""),
         "unknown xmlns attribute value: urn:schemas-merid:inde"},
        {indexXml(clipXml("C0001")).substr(0, 200), "unknown error on parsing INDEX"},
        {"", "unknown error on parsing INDEX"},
        {"<foo/>", "no root element"},
        {indexXml("<clip clipId=\"C0001\" umid=\"060A2B34010101050101" + umid44(1) +
                  "\" file=\"a\" fps=\"50i\" dur=\"1\" ch=\"1\"/>"),
         "umidType invalid string: \"060A2B34010101050101" + umid44(1) + "\""},
        {indexXml("", "<editlistTable path=\"/Edit/\"><editlist editlistId=\"E0001\" umid=\"" + umid44(5) +
                          "\" file=\"E.SMI\" fps=\"50i\" dur=\"5\" ch=\"2\" videoCodec=\"QDT50\"><playlist "
                          "file=\"P.SMI\"><meta file=\"M\" type=\"RV-Meta\"/></playlist></editlist></editlistTable>"),
         "illegal parent of Meta element"},
        {indexXml("", "<componentTable path=\"/Sub/\">" + clipXml("C0001") + "</componentTable>"),
         "Clip element is not a child of ClipTable"},
        {indexXml("", "<editlistTable path=\"/Edit/\"><clipTable path=\"/C/\"/></editlistTable>"),
         "illegal parent of ClipTable element"},
        {indexXml("", kEditlist + "<componentTable path=\"/Sub/\"><component componentId=\"P0001\" umid=\"" +
                          umid44(6) + "\" file=\"P.MXF\" fps=\"50i\" dur=\"1\">" + audioXml(1) + audioXml(2) +
                          "</component></componentTable>"),
         "audio channel = 2"},
        {indexXml("", kEditlist + "<componentTable path=\"/Sub/\"><component componentId=\"P0001\" umid=\"" +
                          umid44(6) + "\" file=\"P.MXF\" fps=\"50i\" dur=\"1\" ch=\"9\">" + audioXml(1) +
                          audioXml(2) + "</component></componentTable>"),
         "audio channel = 2"},
        {indexXml("<clip clipId=\"C0001\" umid=\"" + umid44(1) + "\" file=\"a\" fps=\"50i\" ch=\"1\"/>"),
         "no dur in Clip"},
        // An element inside one of its own kind, and a real-time metadata file of an edit list.
        {indexXml("<clipTable path=\"/C/\"/>"), "nested ClipTable element"},
        {indexXml(clipXml("C0001", 1, kVideo.substr(0, kVideo.size() - 2) + ">" + kVideo + "</video>")),
         "nested Video element"},
        {indexXml(clipXml("C0001"), "<editlistTable path=\"/Edit/\"><editlist editlistId=\"E0001\" umid=\"" +
                                        umid44(5) +
                                        "\" file=\"E.SMI\" fps=\"50i\" dur=\"5\" ch=\"2\" videoCodec=\"QDT50\">" +
                                        kRtmeta + "</editlist></editlistTable>"),
         "illegal parent of Rtmeta element"},
    };
    for (const Case& c : cases) {
        const auto failure = parseFailure(c.document);
        // Every refusal, whether of malformed XML or of a broken index rule, reaches the caller
        // under this one code; just the text tells them apart.
        EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED) << c.message;
        EXPECT_TRUE(carries(failure, c.message)) << c.message << " / " << failure.text;
    }
}

TEST(RvxmlIndex, AcceptedVariants)
{
    // An unknown wrapper is skipped; character data is ignored; no xmlns is accepted; the later of
    // two clips with one id stays.
    auto m = parsed("<outer><indexFile kestoId=\"00\" foo=\"x\">text<clipTable path=\"/C/\"><wrap>" +
                    clipXml("C0001", 1) + "</wrap>" + clipXml("C0002", 1) + clipXml("C0001", 2) +
                    "</clipTable><editlistTable path=\"/E/\"/></indexFile></outer>");
    // The document order is C0001, C0002, C0001. The second C0001 replaces the first and takes its
    // place at the end, and its two audio elements instead of one show which of them stayed.
    EXPECT_EQ(m->getClipIds(), (std::vector<std::wstring>{L"C0002", L"C0001"}));
    EXPECT_EQ(m->getNumberOfAudio(L"C0001"), 2u);
    // A component table is optional, whereas a missing clip table or edit list table is refused.
    EXPECT_FALSE(m->getRoot()->testComponentTable());
    // A namespace without a version and one with an unknown version both pass. RefusedDocuments
    // holds the counterpart: the same text one letter short, ending in "inde", is refused.
    for (const char* ns : {"urn:schemas-merid:index", "urn:schemas-merid:index:ver.9"})
        EXPECT_NO_THROW(parsed(indexXml("", "<editlistTable path=\"/E/\"/>",
                                        std::string("xmlns=\"") + ns + "\" kestoId=\"00\"")));
}

TEST(RvxmlIndex, WrittenBackWithAndWithoutPrefix)
{
    auto m = parsed(indexXml(clipXml("C0001", 1, kVideo, kRtmeta, " aspectRatio=\"16:9\" referer=\"E0001\""),
                             "<editlistTable path=\"/Edit/\"/>"));
    // The 20 digits of the 10-byte prefix that the parser put before each umid. Writing gives the
    // full 64 digits, so the expected text needs them before each umid44 value.
    const std::string u = "060A2B34010101050101";
    // The exact text is compared, which fixes attribute order, tabs and line ends. Three things
    // differ from the input: the namespace is ver.1.40 instead of ver.2.00, and playable="true"
    // and clipBegin="0" are written although the input had neither.
    EXPECT_EQ(written(*m, nullptr),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<indexFile xmlns=\"urn:schemas-merid:index:ver.1.40\" kestoId=\"0123456789ABCDEF0123456789ABCDEF\">\n"
              "\t<clipTable path=\"/Clip/\">\n"
              "\t\t<clip clipId=\"C0001\" umid=\"" +
                  u + umid44(1) +
                  "\" file=\"C0001.MXF\" fps=\"59.94i\" dur=\"100\" ch=\"1\" aspectRatio=\"16:9\" "
                  "referer=\"E0001\" playable=\"true\">\n"
                  "\t\t\t<video umid=\"" +
                  u + umid44(90) +
                  "\" file=\"V.MXF\" type=\"MPEG2HD50CBR_1920_1080_422P@HL\" header=\"65536\" clipBegin=\"0\"/>\n"
                  "\t\t\t<audio umid=\"" +
                  u + umid44(1) +
                  "\" file=\"A1.MXF\" type=\"LPCM24\" header=\"65536\" trackDst=\"CH1\"/>\n"
                  "\t\t\t<rtmeta file=\"R.BIM\" type=\"s436m_anc512\" header=\"4096\"/>\n"
                  "\t\t</clip>\n"
                  "\t</clipTable>\n"
                  "\t<editlistTable path=\"/Edit/\"/>\n"
                  "</indexFile>\n");
    const std::string prefixed = written(*m, L"if");
    EXPECT_NE(prefixed.find("<if:indexFile xmlns:if=\"urn:schemas-merid:index:ver.1.40\""), std::string::npos);
    // The space after a name keeps "<if:clip " from matching inside "<if:clipTable ", so each tag
    // is found on its own.
    for (const char* tag : {"<if:clipTable ", "<if:clip ", "<if:video ", "<if:audio ", "<if:rtmeta ",
                            "</if:clip>", "<if:editlistTable ", "</if:indexFile>"})
        EXPECT_NE(prefixed.find(tag), std::string::npos) << tag;
}

} // namespace rvxml_index_test
