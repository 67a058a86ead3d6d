// Media profile: enumerations, elements, the building operations, the parser and the version check.
#include <RVXML/MediaProfileManager.h>
#include <RVXML/MediaProfileParser.h>

#include <algorithm>
#include <sstream>

#include <OSKOCOREAPI/OSKOError.h>

#include "mediapro_fixture.h"
#include "rvxml_test_support.h"

namespace rvxml_mediaprofile_test {

using namespace OSKOCORE::RVXML;
using namespace OSKOCORE::RVXML::NS_MEDIAPRO;
using namespace rvxml_mediapro_fixture;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using rvxml_test::xmlMessage;

// The namespace a media profile must carry as its default xmlns. RefusedDocuments checks that
// another URI, or a declaration bound only to a prefix, is turned down.
const std::string kNs = "http://xmlns.merid.com/pro/metadata/mediaprofile";

// Wraps body in a small profile of version 1.00. A non-empty rootAttrs replaces the whole
// attribute set, xmlns included, so the caller has to list each attribute the root should have.
// The body lands after the closed Properties element, so a Metadata or Attached passed here is a
// child of the root and not of Properties.
std::string profileXml(const std::string& body, const std::string& rootAttrs = "")
{
    // The brackets round the conditional are needed: + binds tighter than ?:, so without them the
    // joined text would become the condition.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaProfile " +
           (rootAttrs.empty() ? "xmlns=\"" + kNs + "\" createdAt=\"2024-01-02T03:04:05Z\" version=\"1.00\"" : rootAttrs) +
           "><Properties><System systemId=\"0011223344556677\" systemKind=\"K\"/></Properties>" + body +
           "</MediaProfile>\n";
}

// Gives one Material inside Contents with the basic attributes but without fps, so a caller either
// passes fps in attrs or gets the "no fps value" refusal. The text has to start with exactly
// "<Contents>", ten characters, because one refusal case cuts them off with substr(10).
std::string material(const std::string& attrs, const std::string& children = "")
{
    return "<Contents><Material uri=\"/Clip/C0001.MXF\" type=\"MXF\" dur=\"10\" ch=\"2\" " + attrs + ">" + children +
           "</Material></Contents>";
}

// Parses text into a new manager and lets any exception through, so the refusal tests call it
// inside sdkFailure. The stream ends with this function; what the tests read later comes from the
// manager's own tree.
std::shared_ptr<MediaProfileManager> parsed(const std::string& text)
{
    auto manager = std::make_shared<MediaProfileManager>();
    std::istringstream in(text);
    manager->parse(in);
    return manager;
}

TEST(MediaProfileEnums, TextsAndMessages)
{
    // Texts are matched with their case: "mp4" is refused here although "MP4" is the text of
    // FILETYPE_MP4 further down.
    FileType type;
    for (const wchar_t* bad : {L"BIM", L"bim", L"AVI", L"mp4"})
        EXPECT_EQ(xmlMessage([&] { type.setStringValue(bad); }),
                  "mp:fileType invalid string: \"" + xercesc_x::w2c(bad) + "\"");
    type.setStringValue(L"RV-EDL");
    EXPECT_EQ(type.getData(), NS_FILETYPE::FILETYPE_RV_EDL);
    // Compared with the number and not with an enumerator, so renumbering the enumeration fails
    // this test even if the names still match.
    type.setStringValue(L"PPN");
    EXPECT_EQ(type.getData(), 7u);
    EXPECT_EQ(std::wstring(FileType(NS_FILETYPE::FILETYPE_MP4).getCString()), L"MP4");
    MediaKindType kind;
    // An empty text is an invalid string, not a way to clear the value. The failed call also
    // leaves the object unset, which the next check sees as "value is not set".
    EXPECT_EQ(xmlMessage([&] { kind.setStringValue(L""); }), "mp:mediaKindType invalid string: \"\"");
    EXPECT_EQ(xmlMessage([&] { kind.getStringValue(); }), "mp:mediaKindType value is not set");
    // A new AttachedElement already has a media kind. This default is what lets a profile give
    // only the mediaId and still report a kind.
    EXPECT_EQ(AttachedElement().getMediaKindAsString(), L"Merid");
}

// The first half works on the value lists of a single material. The second half builds a tree by
// hand and compares its exact text, to show which order and which attributes the writer uses,
// whatever the order of the calls.
TEST(MediaProfileElements, MaterialsWriteTheirChildrenGroupedByKind)
{
    MaterialElement m;
    // The text is split at blanks and appended entry by entry; order and duplicates are kept.
    m.push_backFpsValues(L"59.94i 29.97p 59.94i");
    EXPECT_EQ(m.getFpsValuesAsString(), L"59.94i 29.97p 59.94i");
    // Removes the first match only: from 59.94i 29.97p 59.94i the leading entry goes and the last
    // one stays.
    m.eraseFps(L"59.94i");
    EXPECT_EQ(m.getFpsValuesAsString(), L"29.97p 59.94i");
    m.push_backAudioType(L"LPCM16 LPCM24 A-Law");
    // A NONE entry takes a place in the list but adds nothing to the text, so the string below
    // still shows three codecs while the vector holds four.
    m.push_backAudioType(NS_AUDIOCODEC::AUDIOCODEC_NONE);
    EXPECT_EQ(m.getAudioTypeAsString(), L"LPCM16 LPCM24 A-Law");
    // The single-value getter answers with the first entry of the list.
    EXPECT_EQ(m.getAudioType().getData(), NS_AUDIOCODEC::AUDIOCODEC_LPCM16);
    // Appending a list is not all or nothing: LPCM16 is already stored when "bad" is refused. With
    // the three codecs and the NONE entry from above that makes the five entries counted next.
    EXPECT_EQ(xmlMessage([&] { m.push_backAudioType(L"LPCM16 bad"); }), "lib:audioCodecType invalid string: \"bad\"");
    EXPECT_EQ(m.getAudioTypeAsVector().size(), 5u);
    // Both getters hand out the same object, so a change through one is seen through the other.
    EXPECT_EQ(&m.getDur(), &m.getDurAsInteger());
    EXPECT_EQ(xmlMessage([&] { m.getProxy(0); }), "index out of range");
    // The list is empty, so position 1 is already past its end. The position is what gets refused
    // here, not the null pointer.
    EXPECT_EQ(xmlMessage([&] { m.insertComponent(1, nullptr); }), "index out of range");

    auto proxy = std::make_shared<ProxyElement>();
    proxy->setUri(L"/Sub/P.MXF");
    proxy->setType(NS_FILETYPE::FILETYPE_MXF);
    // The media name is kept in the element but is not among the attributes the writer puts out
    // for a Component, as the expected text below shows.
    auto component = [](const wchar_t* uri) {
        auto c = std::make_shared<ComponentElement>();
        c->setUri(uri);
        c->setType(L"MXF");
        c->setMediaName(L"never written");
        return c;
    };
    auto info = std::make_shared<RelevantInfoElement>();
    info->setUri(L"/Clip/M.XML");
    info->setType(L"XML");
    // Duration and offset are set on purpose: a RelevantInfo holds them in memory, yet only uri
    // and type come out.
    info->setDur(L"5");
    info->setOffset(3u);
    auto parent = std::make_shared<MaterialElement>();
    parent->setUri(L"/Clip/C.MXF");
    parent->setType(L"MXF");
    parent->setDur(L"1");
    // Zero is a value, not a missing one: ch="0" and offset="0" both appear in the text.
    parent->setCh(L"0");
    parent->setOffset(0u);
    // Pushed as proxy, component, relevant info, component. The writer puts both components first,
    // then the proxy, then the relevant info, and keeps the order of insertion within a kind,
    // /A.MXF before /B.MXF.
    parent->push_backProxy(proxy);
    parent->push_backComponent(component(L"/A.MXF"));
    parent->push_backRelevantInfo(info);
    parent->push_backComponent(component(L"/B.MXF"));
    EXPECT_FALSE(parent->testConformity()); // no fps value

    MediaProfileManager profile;
    // Has to come before the setters: it creates the root, Properties and System they write into.
    // Without Properties, setSystemId fails with "no properties element".
    profile.createChildElements(L"2.00");
    profile.setCreatedAt(L"2024-01-02T03:04:05Z");
    profile.setSystemId(L"0011223344556677");
    profile.setSystemKind(L"K");
    profile.push_backMaterial(parent);
    // Writing does not ask for conformity. The material without a rate is written all the same,
    // with an empty fps attribute.
    EXPECT_EQ(serialized(profile), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<MediaProfile xmlns=\"" + kNs + "\" createdAt=\"2024-01-02T03:04:05Z\" version=\"2.00\">\n"
                             "\t<Properties>\n\t\t<System systemId=\"0011223344556677\" systemKind=\"K\"/>\n"
                             "\t</Properties>\n\t<Contents>\n"
                             "\t\t<Material uri=\"/Clip/C.MXF\" type=\"MXF\" fps=\"\" dur=\"1\" ch=\"0\" offset=\"0\">\n"
                             "\t\t\t<Component uri=\"/A.MXF\" type=\"MXF\"/>\n"
                             "\t\t\t<Component uri=\"/B.MXF\" type=\"MXF\"/>\n"
                             "\t\t\t<Proxy uri=\"/Sub/P.MXF\" type=\"MXF\"/>\n"
                             "\t\t\t<RelevantInfo uri=\"/Clip/M.XML\" type=\"XML\"/>\n"
                             "\t\t</Material>\n\t</Contents>\n</MediaProfile>\n");
    // A null child is skipped and makes the material non-conforming; a null prefix counts as empty.
    parent->push_backFps(NS_FPS::FPS_25P);
    // The rate was the only thing missing, so adding one makes the material conform; the null
    // proxy that follows can then be blamed for the next failure.
    EXPECT_TRUE(parent->testConformity());
    parent->push_backProxy(nullptr);
    EXPECT_FALSE(parent->testConformity());
    auto metadata = std::make_shared<MetadataElement>();
    metadata->setXML(nullptr, nullptr);
    EXPECT_EQ(metadata->getXmlnsPrefix(), L"");
}

// Compares the whole text, so tabs, attribute order and escaping are all pinned. Any change in the
// fixture's values or in the writer's layout has to be matched in the expected string.
TEST(MediaProfileManager, FilledAsTheVolumeFillsIt)
{
    MediaProfileManager m;
    fillMediaProfile(m);
    const std::string text = serialized(m);
    // Attributes without a value are left out instead of being written empty: the edit list has no
    // title, codecs or offset, and the component no aspectRatio. The embedded disc meta is
    // indented to its depth, declares its own namespaces, and has its "&" written as &amp;.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MediaProfile xmlns=\"" + kNs + "\" createdAt=\"2024-01-02T03:04:05+09:00\" version=\"2.00\">\n"
        "\t<Properties>\n"
        "\t\t<System systemId=\"001122FFFE334455\" systemKind=\"RV-100 ver.1.00\"/>\n"
        "\t\t<Attached mediaId=\"0123456789ABCDEF0123456789ABCDEF\" mediaKind=\"Merid\"/>\n"
        "\t\t<Metadata type=\"text/xml; charset=utf-8\">\n"
        "\t\t\t<dm:DiscMeta xmlns:dm=\"urn:schemas-merid:discMeta:ver.1.00\" xmlns:lib=\"urn:schemas-merid:lib\">\n"
        "\t\t\t\t<dm:KestoIdRef value=\"0123456789ABCDEF0123456789ABCDEF\"/>\n"
        "\t\t\t\t<dm:InitializedDate value=\"2024-01-02T03:04:05+09:00\"/>\n"
        "\t\t\t\t<dm:UserDiscId value=\"Label\"/>\n"
        "\t\t\t\t<dm:Description>A &amp; B</dm:Description>\n"
        "\t\t\t</dm:DiscMeta>\n"
        "\t\t</Metadata>\n"
        "\t</Properties>\n"
        "\t<Contents>\n"
        "\t\t<Material uri=\"/Clip/C0001.MXF\" title=\"First clip\" type=\"MXF\" "
        "videoType=\"MPEG2HD50_1920_1080_422P@HL\" audioType=\"LPCM24\" fps=\"59.94i\" dur=\"300\" ch=\"4\" "
        "aspectRatio=\"16:9\" offset=\"0\" umid=\"" + fixtureUmidText(0x10) + "\">\n"
        "\t\t\t<Proxy uri=\"/Sub/C0001S01.MXF\" type=\"MXF\" videoType=\"RV_Proxy_Video\" audioType=\"A-Law\" umid=\"" +
        fixtureUmidText(0x40) + "\"/>\n"
        "\t\t\t<RelevantInfo uri=\"/Clip/C0001M01.XML\" type=\"XML\"/>\n"
        "\t\t\t<RelevantInfo uri=\"/Clip/C0001M02.KLV\" type=\"KLV\"/>\n"
        "\t\t</Material>\n"
        "\t\t<Material uri=\"/Edit/E0001E01.SMI\" type=\"RV-EDL\" fps=\"59.94i\" dur=\"300\" ch=\"4\" "
        "aspectRatio=\"16:9\" umid=\"" + fixtureUmidText(0x20) + "\">\n"
        "\t\t\t<RelevantInfo uri=\"/Edit/E0001M01.XML\" type=\"XML\"/>\n"
        "\t\t</Material>\n"
        "\t\t<Material uri=\"/Component/P0001.MXF\" type=\"MXF\" audioType=\"LPCM24\" fps=\"59.94i\" dur=\"300\" "
        "ch=\"1\" umid=\"" + fixtureUmidText(0x30) + "\"/>\n"
        "\t</Contents>\n"
        "</MediaProfile>\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(m.getNumberOfMetadata(), 1u);
    EXPECT_EQ(m.getNumberOfMaterial(), 3u);
    EXPECT_EQ(m.getMediaKind(), L"Merid");
    // The single-codec form gives the same clip.
    MediaProfileManager single;
    // A separate manager is needed because m already holds its three materials. The system values
    // may differ from the fixture's, since only the Material part is compared.
    single.createChildElements(L"2.00");
    single.setCreatedAt(L"2024-01-02T03:04:05+09:00");
    single.setSystemId(L"00");
    single.setSystemKind(L"K");
    // The bare name C0001 is expanded to /Clip/C0001.MXF, /Sub/C0001S01.MXF for the proxy and
    // /Clip/C0001M01.XML for the metadata. The codecs passed describe the clip; the proxy's
    // RV_Proxy_Video and A-Law come from the manager.
    single.push_backClip(L"C0001", fixtureUmid(0x10), L"First clip", FpsType(NS_FPS::FPS_5994I), 300, 4,
                         AspectRatioType(NS_ASPECTRATIO::ASPECTRATIO_16_9), fixtureUmid(0x40),
                         VideoCodecType(NS_VIDEOCODEC::VIDEOCODEC_MPEG2HD50_1920_1080_422),
                         AudioCodecType(NS_AUDIOCODEC::AUDIOCODEC_LPCM24), 0, false);
    const std::string clip = serialized(single);
    // Cuts from the expected text the span from the first Material up to the line naming C0001M02:
    // the start tag, the proxy and the M01 entry. The end is taken before M02 because this clip
    // has no KLV entry, which the next check confirms.
    EXPECT_NE(clip.find(expected.substr(expected.find("\t\t<Material"), expected.find("\t\t\t<RelevantInfo uri=\"/Clip/C0001M02") -
                                                                            expected.find("\t\t<Material"))),
              std::string::npos)
        << clip;
    EXPECT_EQ(clip.find("M02.KLV"), std::string::npos);

    // Without Contents no Contents element; the next material creates it again.
    m.clearMaterial();
    // Clearing the materials removes the Contents element itself, as an empty one would be refused
    // on reading. The count then answers 0 and does not fail.
    EXPECT_EQ(serialized(m).find("Contents"), std::string::npos);
    EXPECT_EQ(m.getNumberOfMaterial(), 0u);
    m.push_backComponent(L"P0002", {}, FpsType(NS_FPS::FPS_25P), 0, 0, fixtureUmid(1));
    // The empty codec list leaves audioType out, so fps follows type directly, while a duration
    // and channel count of zero are written.
    EXPECT_NE(serialized(m).find("<Material uri=\"/Component/P0002.MXF\" type=\"MXF\" fps=\"25p\" dur=\"0\" ch=\"0\" "),
              std::string::npos);
    // An edit list's set of rates comes out in the set's order.
    m.push_backEditlist(L"E.SMI", L"M.XML", fixtureUmid(2), L"T",
                        std::set<FpsType>{FpsType(NS_FPS::FPS_24P), FpsType(NS_FPS::FPS_50I)}, 1, 1,
                        NS_ASPECTRATIO::ASPECTRATIO_NONE);
    // 24P was listed first, but std::set sorts by the ordering of FpsType and 50i comes out ahead.
    // ASPECTRATIO_NONE yields no attribute, so umid follows ch.
    EXPECT_NE(serialized(m).find("title=\"T\" type=\"RV-EDL\" fps=\"50i 24p\" dur=\"1\" ch=\"1\" umid="),
              std::string::npos);
}

// Takes one manager from no root, through a root alone, to the full skeleton. The calls share this
// state, so the order of the checks matters: each message belongs to the stage reached at that
// point.
TEST(MediaProfileManager, MissingElementsAndFailures)
{
    MediaProfileManager m;
    // The conformity test answers false without a root, where the getters and serialize throw.
    EXPECT_FALSE(m.testConformity());
    EXPECT_TRUE(carries(sdkFailure([&] { m.getSystemKind(); }), "no root element"));
    std::ostringstream out;
    // The root is checked before any output, so a failed serialize leaves the stream empty and not
    // with half a document.
    EXPECT_TRUE(carries(sdkFailure([&] { m.serialize(out, nullptr); }), "no root element"));
    EXPECT_TRUE(out.str().empty());
    // Without an argument the root gets version 1.00, which the version check further down relies
    // on.
    m.createRoot();
    EXPECT_TRUE(carries(sdkFailure([&] { m.setSystemId(L"00"); }), "no properties element"));
    // Without Properties the metadata count is 0 and clearing does nothing, yet the material count
    // below throws. Callers can't treat the two counts alike.
    EXPECT_EQ(m.getNumberOfMetadata(), 0u);
    m.clearMetadata();
    EXPECT_TRUE(carries(sdkFailure([&] { m.getNumberOfMaterial(); }), "no properties element"));
    EXPECT_TRUE(carries(sdkFailure([&] { m.push_backComponent(L"P0001", {}, FpsType(), 0, 0, fixtureUmid(1)); }),
                        "no properties element"));
    EXPECT_TRUE(carries(sdkFailure([&] { m.push_backXMLMetadata(fixtureDiscMeta(), L"dm"); }),
                        "no properties element"));
    // Adds the missing children to the existing root but leaves its version alone: the root stays
    // at 1.00 although 2.00 is passed.
    m.createChildElements(L"2.00");
    EXPECT_EQ(m.getRoot()->getVersion(), L"1.00");
    // System now exists but its id has no value, so the failure comes from the value type and not
    // from a missing element. It still reaches the caller as an SDK error with the internal code.
    const auto unset = sdkFailure([&] { m.getSystemId(); });
    EXPECT_EQ(unset.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(unset, "hexBinary value is not set"));
    EXPECT_FALSE(m.testAttached());
    EXPECT_TRUE(carries(sdkFailure([&] { m.getMediaId(); }), "no attached element"));
    // The Attached element is created before the value is checked. The empty id is refused, but
    // the element stays, as testAttached shows afterwards.
    EXPECT_TRUE(carries(sdkFailure([&] { m.setMediaId(std::vector<unsigned char>()); }),
                        "hexBinary invalid value (empty)"));
    EXPECT_TRUE(m.testAttached());
    EXPECT_TRUE(carries(sdkFailure([&] { m.push_backXMLMetadata(nullptr, L"dm"); }), "no element to embed"));
}

// The check works as a latch over all the namespaces passed in: one unsupported version turns the
// result to false, and it stays false.
TEST(MediaProfileManager, CompatibilityCheckOfMetadataVersions)
{
    MediaProfileManager m;
    // The name without a version and versions 1.10 to 1.30 pass; 1.40 is the first one refused.
    for (const wchar_t* ns : {L"urn:schemas-merid:nonRealTimeMeta", L"urn:schemas-merid:nonRealTimeMeta:ver.1.10",
                              L"urn:schemas-merid:nonRealTimeMeta:ver.1.20", L"urn:schemas-merid:nonRealTimeMeta:ver.1.30"})
        m.nrtVersionCheckForOsko23mode(ns);
    EXPECT_TRUE(m.getOsko23modeCheckOK());
    m.nrtVersionCheckForOsko23mode(L"urn:schemas-merid:nonRealTimeMeta:ver.1.40");
    EXPECT_FALSE(m.getOsko23modeCheckOK());
    // A supported version after the refused one does not bring the result back.
    m.nrtVersionCheckForOsko23mode(L"urn:schemas-merid:nonRealTimeMeta:ver.1.20");
    EXPECT_FALSE(m.getOsko23modeCheckOK());
    for (const wchar_t* ns : {L"", L"URN:schemas-merid:nonRealTimeMeta", L"urn:schemas-merid:nonRealTimeMeta:ver.2.00"}) {
        // A new manager for each string, because after the first refusal a shared one would answer
        // false for the rest whatever they were.
        MediaProfileManager fresh;
        fresh.nrtVersionCheckForOsko23mode(ns);
        EXPECT_FALSE(fresh.getOsko23modeCheckOK());
    }
}

// Each document breaks one rule and must give the message of that rule. Some also show the order
// of checks: with a prefixed xmlns and no version, it is the xmlns that gets reported.
TEST(MediaProfileParser, RefusedDocuments)
{
    // Leaves version out so that a case can add a good one, a bad one or none.
    const std::string valid = "xmlns=\"" + kNs + "\" createdAt=\"2024-01-02T03:04:05Z\"";
    // The case using substr(10) takes "<Contents>" off the helper's text and writes it again by
    // hand, then lacks the closing MediaProfile tag. It is not well-formed XML, and such input
    // gets the general "unknown error" message.
    const struct {
        std::string document;
        std::string message;
    } cases[] = {
        {profileXml("<Metadata type=\"t\"/>"), "Not Implemented"},
        {profileXml("", valid + " version=\"2.00\""), "unsupported version: 2.00"},
        {profileXml("", valid), "no version attribute value"},
        {profileXml("", "xmlns=\"" + kNs + "\" version=\"1.00\""), "CreatedAt attribute insufficient in MediaProfile element"},
        {profileXml("", "xmlns:mp=\"" + kNs + "\" createdAt=\"2024-01-02T03:04:05Z\""), "no xmlns attribute value"},
        {profileXml("", "xmlns=\"urn:x\" version=\"1.00\""), "unknown xmlns attribute: urn:x"},
        {profileXml(material("")), "no fps value in Material"},
        {profileXml(material("fps=\"\"")), "no fps value in Material"},
        {profileXml("<Contents/>"), "no <Material> in <Contents>"},
        {profileXml("<Contents><Component uri=\"u\" type=\"MXF\"/></Contents>"),
         "Component element is not a child of Material"},
        {profileXml(material("fps=\"25p\"", "<Component uri=\"u\" type=\"MXF\"><Proxy uri=\"u\" type=\"MXF\"/></Component>")),
         "illegal parent of Proxy element"},
        {profileXml(material("fps=\"25p\"", "<Material/>")), "nested Material element"},
        {profileXml(material("fps=\"25p\"", "<Component uri=\"u\" type=\"MXF\" title=\"t\"/>")), "unknown attribute: title"},
        {profileXml(material("fps=\"25p\"", "<RelevantInfo uri=\"u\"/>")), "Type attribute insufficient in RelevantInfo element"},
        {profileXml(material("fps=\"25p\" type2=\"x\"")), "unknown attribute: type2"},
        {"<MediaProfile " + valid + " version=\"1.00\"><Contents>" + material("fps=\"25p\"").substr(10),
         "unknown error on parsing MediaProfile"},
        {"<MediaProfile " + valid + " version=\"1.00\"/>", "Properties element non-existent"},
        {"<MediaProfile " + valid + " version=\"1.00\"><Properties xmlns:x=\"y\"/></MediaProfile>", "no attributes expected"},
        {"<MediaProfile " + valid + " version=\"1.00\"><Properties/></MediaProfile>", "System element non-existent"},
        {"<Other/>", "no root element"},
        {profileXml(material("fps=\"25p\" audioType=\"LPCM16 PCM\"")), "lib:audioCodecType invalid string: \"PCM\""},
    };
    for (const auto& c : cases) {
        const auto failure = sdkFailure([&] { parsed(c.document); });
        // The code is the same for broken XML, structural rules and rejected values, such as the
        // codec "PCM" in the last case.
        EXPECT_EQ(failure.code, OSKO_ERROR_MEDIAPROFILE) << c.document;
        EXPECT_TRUE(carries(failure, c.message)) << c.document << "\n" << failure.text;
        // The parser's own failures pass on as they were raised, not wrapped again.
        EXPECT_EQ(std::count(failure.text.begin(), failure.text.end(), '@'), 1) << failure.text;
    }
    // The generated profile holds its disc meta as Metadata and is not read back.
    MediaProfileManager generated;
    // Version 1.10 instead of 2.00, because the parser would refuse 2.00 for its version and not
    // reach the Metadata element.
    fillMediaProfile(generated, L"1.10");
    auto m = std::make_shared<MediaProfileManager>();
    // The root made beforehand shows that a failed parse leaves the manager's tree as it was: its
    // version is still 1.00 afterwards, not the 1.10 of the document.
    m->createRoot(L"1.00");
    std::istringstream in(serialized(generated));
    EXPECT_TRUE(carries(sdkFailure([&] { m->parse(in); }), "Not Implemented"));
    EXPECT_EQ(m->getRoot()->getVersion(), L"1.00");
}

TEST(MediaProfileParser, ReadsWritesAndReadsAgain)
{
    // Packs the tolerated forms into one document: an unknown Wrap element, a Component inside an
    // unknown Other element that still belongs to the Material, a repeated codec, and a root
    // without any xmlns, for which the standard namespace is reported.
    const std::string text = profileXml(
        "<Wrap/><Contents><Material uri=\"/Clip/C0001.MXF\" title=\"T\" type=\"MXF\" videoType=\"QDT50\" "
        "audioType=\"LPCM16 LPCM16\" fps=\"59.94i 29.97p\" dur=\"10\" ch=\"2\" aspectRatio=\"4:3\" offset=\"5\" "
        "umid=\"" + fixtureUmidText(3) + "\" status=\"KEEP\"><Other><Component mediaId=\"00\" mediaKind=\"Quintara\" "
        "mediaName=\"lost\" uri=\"/C.MXF\" type=\"MXF\" fps=\"25p\" dur=\"3\"/></Other><Proxy uri=\"/P.MXF\" type=\"MXF\"/>"
        "<RelevantInfo uri=\"/R.XML\" type=\"XML\" dur=\"9\" offset=\"1\"/></Material></Contents>",
        "version=\"1.10\" createdAt=\"2024-01-02T03:04:05Z\"");
    auto m = parsed(text);
    EXPECT_EQ(m->getXmlns(), std::wstring(kNs.begin(), kNs.end()));
    auto material = m->getRoot()->getContents()->getMaterial(0);
    EXPECT_EQ(material->getFpsValuesAsString(), L"59.94i 29.97p");
    EXPECT_EQ(material->getAudioTypeAsVector().size(), 2u);
    // The media name is read in, but writing drops it; the check on the second reading finds it
    // empty.
    EXPECT_EQ(material->getComponent(0)->getMediaNameAsString(), L"lost");
    std::ostringstream first;
    m->serialize(first, nullptr);
    auto again = parsed(first.str());
    std::ostringstream second;
    again->serialize(second, nullptr);
    // The second text is compared with the first writing and not with the input, since the first
    // pass drops the unknown elements, the media name and the RelevantInfo's duration and offset.
    // After that pass the form must no longer change.
    EXPECT_EQ(second.str(), first.str());
    EXPECT_TRUE(again->getRoot()->getContents()->getMaterial(0)->getComponent(0)->emptyMediaName());
    EXPECT_TRUE(again->getRoot()->getContents()->getMaterial(0)->getRelevantInfo(0)->emptyDur());
    // The one-byte mediaId "00" comes out at full length, 32 digits for 16 bytes.
    EXPECT_NE(first.str().find("<Component mediaId=\"00000000000000000000000000000000\" mediaKind=\"Quintara\" "
                               "uri=\"/C.MXF\" type=\"MXF\" fps=\"25p\" dur=\"3\"/>"),
              std::string::npos)
        << first.str();
    // An Attached with its medium id only is of kind "Merid".
    auto attached = parsed(profileXml("").replace(profileXml("").find("</Properties>"), 0, "<Attached mediaId=\"01\"/>"));
    // The document was made by replacing zero characters in front of "</Properties>", which
    // inserts the Attached there; profileXml itself can only add text after Properties.
    EXPECT_EQ(attached->getMediaKind(), L"Merid");
}

// Checks that a very long list of siblings is read completely. Every Material carries the
// attributes the parser asks for, so none is refused on the way.
TEST(MediaProfileHostile, HundredThousandMaterials)
{
    std::string materials = "<Contents>";
    for (int i = 0; i < 100000; ++i)
        materials += "<Material uri=\"u\" type=\"MXF\" fps=\"25p\" dur=\"1\" ch=\"1\"/>";
    auto m = parsed(profileXml(materials + "</Contents>"));
    EXPECT_EQ(m->getNumberOfMaterial(), 100000u);
}

} // namespace rvxml_mediaprofile_test
