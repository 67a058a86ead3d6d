// Non-real-time metadata: elements, parser rules and refusals, manager queries and the LTC timecode
// of a frame.
#include <RVXML/NonRealTimeMetaManager.h>
#include <RVXML/NonRealTimeMetaParser.h>

#include <algorithm>
#include <sstream>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SAX2Printer.h>
#include <OSKOCOREAPI/StdStreams.h>

#include "rvxml_test_support.h"

namespace rvxml_nrt_test {

using namespace OSKOCORE::RVXML;
using namespace OSKOCORE::RVXML::NS_NRTMETA;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using rvxml_test::xmlMessage;

// Used both as input and as the expected text when the manager returns the id, so it has to stay
// in the form the library writes, 64 upper-case digits.
const std::string kUmid64 = "060A2B340101010501010D43130000000000000088130680000000FFFE000000";

// Enough on its own for a document to be accepted. It must stay below kUmid64, as constants of one
// source file are initialised in order, and CreationDate must stay last, because a refusal case
// removes it by cutting from there to the end.
const std::string kRequired = "<TargetMaterial umidRef=\"" + kUmid64 +
                              "\"/><Duration value=\"120\"/>"
                              "<LtcChangeTable tcFps=\"30\"><LtcChange frameCount=\"0\" value=\"00000000\" "
                              "status=\"increment\"/></LtcChangeTable><CreationDate value=\"2012-03-04T05:06:07Z\"/>";

// The rootAttrs argument replaces the whole default set. The XML declaration with its line break
// is 39 characters long, and AcceptedForms cuts it off by that number, so the two have to change
// together.
std::string nrtXml(const std::string& body,
                   const std::string& rootAttrs = "xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.1.30\" "
                                                  "xmlns:lib=\"urn:schemas-merid:lib\" "
                                                  "lastUpdate=\"2012-01-01T00:00:00Z\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta " + rootAttrs + ">" + body +
           "</NonRealTimeMeta>\n";
}

// A refused document throws out of here, so no half-filled manager reaches a test.
std::shared_ptr<NonRealTimeMetaManager> parsedNrt(const std::string& text)
{
    auto manager = std::make_shared<NonRealTimeMetaManager>();
    std::istringstream in(text);
    manager->parse(in);
    return manager;
}

// A null prefix writes the elements in the default namespace; a given one is put on the elements
// and declared on the root.
std::string written(NonRealTimeMetaManager& manager, const wchar_t* prefix = nullptr)
{
    std::ostringstream out;
    manager.serialize(out, prefix);
    return out.str();
}

// One element written alone through the pretty printer under the namespace "ns".
std::string elementText(GenericXMLElement& element, const wchar_t* prefix = nullptr)
{
    std::ostringstream out;
    {
        // The inner scope ends the printer and its stream before the text is read, so the result
        // does not depend on when they pass their output on.
        xercesc_x::StdOutputStream stream(out);
        xercesc_x::SAX2PrettyPrinter printer(&stream);
        element.serialize(&printer, prefix, L"ns");
    }
    const std::string text = out.str(); // after the printer's declaration
    // Cuts the first line. Were there no line break, npos + 1 would wrap to 0 and the whole text
    // would be returned.
    return text.substr(text.find('\n') + 1);
}

TEST(NrtElements, WrittenForms)
{
    DeviceElement device;
    device.setManufacturer(std::wstring(L"M"));
    device.setModelName(std::wstring(L"X"));
    // An empty serial number counts as set: the device conforms and serialNo="" is written.
    // UnsetValuesFailWriting has the opposite case, where it was not set at all.
    device.setSerialNo(std::wstring(L""));
    EXPECT_TRUE(device.testConformity());
    // A Device without entries still gets a start and an end tag, while a VideoFrame, which has
    // attributes only, closes itself.
    EXPECT_EQ(elementText(device), "<Device manufacturer=\"M\" modelName=\"X\" serialNo=\"\">\n</Device>\n");

    VideoFrameElement frame;
    // Set in the order clipBegin, formatFps, videoCodec and written the other way round: the
    // writer has its own fixed order.
    frame.setClipBegin(std::wstring(L"7"));
    frame.setFormatFps(std::wstring(L"59.94i"));
    frame.setVideoCodec(std::wstring(L"QDT50"));
    EXPECT_EQ(elementText(frame, L"p"), "<p:VideoFrame videoCodec=\"QDT50\" formatFps=\"59.94i\" clipBegin=\"7\"/>\n");
    // NONE can be assigned but counts as no codec, so the frame stops conforming.
    frame.setVideoCodec(NS_VIDEOCODEC::VIDEOCODEC_NONE);
    EXPECT_FALSE(frame.testConformity());

    TitleElement title;
    title.setUsAscii(std::wstring(L"T"));
    EXPECT_EQ(elementText(title), "<Title usAscii=\"T\"/>\n");
    auto alias = std::make_shared<AliasElement>();
    alias->setXmlLang(std::wstring(L"ja"));
    title.setAlias(alias);
    // An alias without text writes nothing.
    EXPECT_EQ(elementText(title), "<Title usAscii=\"T\">\n</Title>\n");
    alias->setValue(std::wstring(L"a < b"));
    // The Alias keeps the prefix lib and brings its own declaration, whatever prefix its Title is
    // written with. The "<" in the text is escaped.
    EXPECT_EQ(elementText(title, L"p"), "<p:Title usAscii=\"T\">\n\t<lib:Alias xmlns:lib=\"urn:schemas-merid:lib\" "
                                        "xml:lang=\"ja\">a &lt; b</lib:Alias>\n</p:Title>\n");

    // The camera extension: CamDevice without entries and Lenz without value write nothing.
    TamoCameraElement camera;
    // Creates the CameraLayout, so the getter on the next line has an element to return.
    camera.createChildElements();
    auto layout = camera.getTamoCameraLayout();
    layout->setPixel(std::wstring(L"1920"));
    layout->setNumOfVerticalLine(std::wstring(L"1080"));
    layout->setBlackSetUpLevel(std::wstring(L"0"));
    camera.setTamoCamDevice(std::make_shared<TamoCamDeviceElement>());
    camera.setTamoLenz(std::make_shared<TamoLenzElement>());
    // The camera elements keep the prefix tamo although "p" is passed in.
    EXPECT_EQ(elementText(camera, L"p"), "<tamo:Camera>\n\t<tamo:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" "
                                         "blackSetUpLevel=\"0\"/>\n</tamo:Camera>\n");
    // Conformity and writing are separate: the same camera was written above without complaint,
    // just without its Lenz.
    EXPECT_FALSE(camera.testConformity()); // the Lenz has no value
    layout->setImageRev(std::wstring(L"true"));
    // ImageRev was set last but is written before blackSetUpLevel.
    EXPECT_EQ(elementText(*layout), "<tamo:CameraLayout pixel=\"1920\" numOfVerticalLine=\"1080\" ImageRev=\"true\" "
                                    "blackSetUpLevel=\"0\"/>\n");
    // Only the exact lower-case text is taken. The refused call leaves the earlier value in place,
    // which the next check reads as true.
    EXPECT_EQ(xmlMessage([&] { layout->setImageRev(std::wstring(L"True")); }),
              "tamo:CameraLayout.ImageRev unsupported value: \"True\"");
    EXPECT_TRUE(layout->getImageRev());
}

// Shows that a missing value stops the writer with an exception instead of giving an empty
// attribute, and which value type names itself in the message.
TEST(NrtElements, UnsetValuesFailWriting)
{
    DeviceElement device;
    device.setManufacturer(std::wstring(L"M"));
    device.setModelName(std::wstring(L"X"));
    EXPECT_FALSE(device.testConformity());
    EXPECT_EQ(xmlMessage([&] { elementText(device); }), "stringType value is not set");
    AudioRecPortElement port;
    // The cast puts in a number outside the enumeration. The conformity test lets it pass and only
    // writing fails, so a conforming element can still throw in serialize.
    port.setPort(static_cast<NS_AUDIOPORT::AudioPortTypeValue>(99));
    port.setAudioCodec(std::wstring(L"LPCM16"));
    port.setTrackDst(std::wstring(L"CH1"));
    EXPECT_TRUE(port.testConformity());
    EXPECT_EQ(xmlMessage([&] { elementText(port); }), "lib:audioPortType value is not set");
    LastUpdateElement date;
    EXPECT_EQ(xmlMessage([&] { elementText(date); }), "lib:dateTimeType value is not set");
    EXPECT_EQ(xmlMessage([&] { date.getValueAsTimeStamp(); }), "lib:dateTimeType value is not set");
    // The time stamp handed out is the stored one.
    date.setValue(std::wstring(L"2012-01-01T00:00:00Z"));
    // A reference into the element, not a copy: after the second setValue the same variable shows
    // 2013. Code that needs the old stamp must copy it first.
    const _OSKO_TIMESTAMP& stamp = date.getValueAsTimeStamp();
    date.setValue(std::wstring(L"2013-01-01T00:00:00Z"));
    EXPECT_EQ(stamp.Year, 2013);
    // A description is plain text; anything but the pretty printer is refused.
    DescriptionElement description;
    description.setValue(std::wstring(L"d"));
    // A SAX2 handler whose callbacks do nothing. It can receive events, but it is not the printer
    // type the description needs, and the refusal comes as an SDK error, not as an XML message.
    xercesc::DefaultHandler plain;
    const auto failure = sdkFailure([&] { description.serialize(&plain, nullptr, L"ns"); });
    EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(failure, "invalid XML printer")) << failure.text;
}

TEST(NrtElements, ListsAndConformity)
{
    AudioFormatElement audio;
    audio.setNumOfChannel(2u);
    auto port = std::make_shared<AudioRecPortElement>();
    port->setPort(std::wstring(L"MXF"));
    port->setAudioCodec(std::wstring(L"LPCM24"));
    port->setTrackDst(std::wstring(L"CH1"));
    const struct {
        int ports;
        bool conforms;
    } cases[] = {{0, false}, {1, true}, {8, true}, {9, false}};
    // An audio format conforms with one to eight ports; 0 and 9 are the first counts outside. The
    // list itself takes more than eight, as the limit is applied in testConformity only.
    for (const auto& c : cases) {
        // The object is reused, so the ports of the case before have to go first. The same port
        // pointer is pushed several times, which the list allows.
        audio.clearAudioRecPort();
        for (int i = 0; i < c.ports; ++i)
            audio.push_backAudioRecPort(port);
        EXPECT_EQ(audio.testConformity(), c.conforms) << c.ports;
    }
    // Nine ports are left from the last case. Inserting at the position equal to the count
    // appends, so the empty entry becomes number 9 and the count 10.
    audio.insertAudioRecPort(audio.getNumberOfAudioRecPort(), nullptr);
    EXPECT_EQ(audio.getNumberOfAudioRecPort(), 10u);
    // Ranges are half open: 2 to 2 removes nothing, and 0 to 9 below removes entries 0 to 8 and
    // leaves just the empty one.
    audio.eraseAudioRecPort(2, 2);
    EXPECT_EQ(audio.getNumberOfAudioRecPort(), 10u);
    audio.eraseAudioRecPort(0, 9);
    ASSERT_EQ(audio.getNumberOfAudioRecPort(), 1u);
    EXPECT_EQ(audio.getAudioRecPort(0), nullptr);
    // One port would be a valid count, so the failure comes from the null entry.
    EXPECT_FALSE(audio.testConformity()); // an empty entry

    // CamElement positions are checked.
    TamoCamDeviceElement device;
    device.push_backTamoCamElement(std::make_shared<TamoCamElementElement>());
    // With one entry, 0 is the only valid index and 1 the last place to insert. The list also
    // tries a range that runs backwards and the largest 64-bit number, where adding one would wrap
    // to 0.
    for (const auto& f : std::vector<std::function<void()>>{
             [&] { device.getTamoCamElement(1); }, [&] { device.insertTamoCamElement(2, nullptr); },
             [&] { device.eraseTamoCamElement(1); }, [&] { device.eraseTamoCamElement(1, 0); },
             [&] { device.eraseTamoCamElement(~std::uint64_t(0)); }})
        EXPECT_EQ(xmlMessage(f), "index out of range");
    // None of the refused calls changed the list.
    EXPECT_EQ(device.getNumberOfTamoCamElement(), 1u);
}

TEST(NrtRoot, SkeletonConformityAndVersion)
{
    NonRealTimeMetaElement root;
    EXPECT_FALSE(root.testConformity());
    xercesc::DefaultHandler plain;
    // The missing lastUpdate is reported, not the type of the handler: a new root has no date yet.
    EXPECT_EQ(xmlMessage([&] { root.serialize(&plain, nullptr, nullptr); }), "lib:dateTimeType value is not set");
    // Without LtcChangeTable the version 1.10 form has no halfStep to clear.
    root.setLens(std::make_shared<LensElement>());
    // Turning to version 1.10 sets both namespaces and removes the Lens.
    root.setVersion1_10();
    EXPECT_EQ(root.getXmlns(), L"urn:schemas-merid:nonRealTimeMeta:ver.1.10");
    EXPECT_EQ(root.getXmlnsLib(), L"urn:schemas-merid:lib:ver.1.10");
    EXPECT_FALSE(root.testLens());
    root.setLens(std::make_shared<LensElement>());
    // The root is at 1.10 already, and this second call leaves the new Lens alone. The removal
    // belongs to the change of version, not to each call.
    root.setVersion1_10();
    EXPECT_TRUE(root.testLens());
    // Setting null is the way to remove the element again.
    root.setLens(nullptr);
    EXPECT_FALSE(root.testLens());
}

// Each document breaks one rule. Most of them put the faulty element after kRequired, so that no
// missing element can be reported in its place.
TEST(NrtParser, Refusals)
{
    // Ends right after xmlns:lib= so that a case can add the value with its quotes. The namespace
    // "x" is no mistake in these cases: the parser takes any default namespace, but it checks the
    // lib and tamo ones.
    const std::string lib = "xmlns=\"x\" lastUpdate=\"2012-01-01T00:00:00Z\" xmlns:lib=";
    // Numbers are tried at their edges: 4294967296 is one more than 32 bits hold, the 20-digit one
    // exceeds 64 bits as well, and -5 is a well-formed number but out of range. Signs of hex or
    // exponent make the text invalid, as does a blank between digits.
    const struct {
        std::string doc;
        const char* message;
    } cases[] = {
        {nrtXml("<TargetMaterial umidRef=\"" + kUmid64 + "\"><TargetMaterial/></TargetMaterial>" + kRequired),
         "nested TargetMaterial element"},
        {nrtXml("<TargetMaterial umidRef=\"" + kUmid64 + "\"><Duration value=\"1\"/></TargetMaterial>"),
         "illegal parent of Duration element"},
        {nrtXml(kRequired + "<LtcChange frameCount=\"1\" value=\"00000000\" status=\"end\"/>"),
         "LtcChange element is not a child of LtcChangeTable"},
        {nrtXml(kRequired.substr(0, kRequired.find("<CreationDate"))), "CreationDate element non-existent"},
        {nrtXml("<Title usAscii=\"t\"/>"), "TargetMaterial element non-existent"},
        {nrtXml(kRequired + "<VideoFormat><VideoRecPort port=\"MXF\"/></VideoFormat>"), "no VideoFrame in VideoFormat"},
        {nrtXml(kRequired + "<AudioFormat numOfChannel=\"2\"/>"), "no AudioRecPort in AudioFormat"},
        {nrtXml(kRequired, lib + "\"urn:schemas-merid:li\""), "unknown xmlns:lib attribute value: urn:schemas-merid:li"},
        {nrtXml(kRequired, lib + "\"urn:schemas-merid:lib\" xmlns:tamo=\"urn:schemas-tamo-com:pro:nrtExtention:2003x\""),
         "unknown xmlns:tamo attribute value: urn:schemas-tamo-com:pro:nrtExtention:2003x"},
        {nrtXml(kRequired + "<LastUpdate value=\"2012-01-01T00:00:00Z\"/>", "xmlns=\"x\""),
         "no lastUpdate in NonRealTimeMeta"},
        {nrtXml(kRequired + "<NonRealTimeMeta/>"), "nested NonRealTimeMeta element"},
        {nrtXml("<Duration value=\"\"/>" + kRequired), "integerType invalid string (empty)"},
        // A duration that is not wholly a number.
        {nrtXml(kRequired + "<Duration value=\"5x\"/>"), "integerType invalid string: \"5x\""},
        {nrtXml(kRequired + "<Duration value=\"x5\"/>"), "integerType invalid string: \"x5\""},
        {nrtXml(kRequired + "<Duration value=\"1e3\"/>"), "integerType invalid string: \"1e3\""},
        {nrtXml(kRequired + "<Duration value=\"0x10\"/>"), "integerType invalid string: \"0x10\""},
        {nrtXml(kRequired + "<Duration value=\"5 5\"/>"), "integerType invalid string: \"5 5\""},
        {nrtXml(kRequired + "<Duration value=\" \"/>"), "integerType invalid string: \" \""},
        {nrtXml(kRequired + "<Duration value=\"-5\"/>"), "integerType out of range: \"-5\""},
        {nrtXml(kRequired + "<Duration value=\"4294967296\"/>"), "integerType out of range: \"4294967296\""},
        {nrtXml(kRequired + "<Duration value=\"99999999999999999999\"/>"),
         "integerType out of range: \"99999999999999999999\""},
        {nrtXml("<LtcChangeTable tcFps=\"30\"><LtcChange frameCount=\"0\" status=\"end\"/></LtcChangeTable>"),
         "no value in LtcChange"},
        {nrtXml("<LtcChangeTable tcFps=\"30\"><LtcChange value=\"00000000\" status=\"end\"/></LtcChangeTable>"),
         "no frameCount in generic change"},
        {nrtXml(kRequired + "<VideoFormat><VideoLayout pixel=\"1\" numOfVerticalLine=\"1\"><VideoFrame/>"
                            "</VideoLayout></VideoFormat>"),
         "illegal parent of VideoFrame element"},
        {nrtXml(kRequired + "<Creator/>"), "no creatorName in Creator"},
        {nrtXml(kRequired + "<Duration value=\"1\""), "unknown error on parsing NRTMETA"},
        {"<?xml version=\"1.0\"?><Other><Duration value=\"1\"/></Other>", "Duration element is not a child of NonRealTimeMeta"},
        {"<?xml version=\"1.0\"?><Other/>", "no root element"},
    };
    for (const auto& c : cases) {
        const auto failure = sdkFailure([&] { parsedNrt(c.doc); });
        // Rejected values, structural errors and broken XML share this code; only the message
        // tells them apart.
        EXPECT_EQ(failure.code, OSKO_ERROR_NRTMETADATA) << c.message;
        EXPECT_TRUE(carries(failure, c.message)) << c.message << ": " << failure.text;
        // One "@" stands for one raised error: the failure was passed on and not wrapped a second
        // time.
        EXPECT_EQ(std::count(failure.text.begin(), failure.text.end(), '@'), 1) << failure.text;
    }
}

TEST(NrtParser, AcceptedForms)
{
    // A wrapper root is skipped, the camera extension and unknown elements too; Element outside
    // Device is skipped, inside an unknown element within Device it counts; a later Duration wins.
    const std::string body =
        kRequired + "<Duration value=\" 12 \"/><Duration value=\"77\"/><Lens modelName=\"L\"><Element/></Lens>"
                    "<Device manufacturer=\"M\" modelName=\"D\" serialNo=\"1\"><Any><Element hardware=\"h\" "
                    "software=\"s\"/></Any></Device><Title usAscii=\"clip\"><Alias xml:lang=\"en\">one</Alias>"
                    "<Alias>a&#65;b<Any>c</Any></Alias></Title><Description>text</Description>"
                    "<tamo:Camera><tamo:CameraLayout pixel=\"1\"/></tamo:Camera>"
                    "<RecordingMode type=\"normal\" cacheRec=\"false\"/>";
    // The declaration may stand only at the very start of a document, so substr(39) removes the
    // inner one before the text goes into Outer. Outer also declares the tamo prefix used by the
    // camera elements.
    const std::string doc = "<?xml version=\"1.0\"?><Outer xmlns:tamo=\"urn:schemas-tamo-com:pro:nrtExtention:2003\">" +
                            nrtXml(body, "xmlns=\"other\" xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\" "
                                         "lastUpdate=\"2012-01-01T00:00:00Z\"")
                                .substr(39) +
                            "</Outer>";
    auto manager = parsedNrt(doc);
    const auto root = manager->getRoot();
    // Three durations are read: 120 from kRequired, then " 12 ", whose blanks are accepted, then
    // 77, which replaces the others.
    EXPECT_EQ(manager->getDuration(), 77u);
    EXPECT_EQ(manager->getXmlns(), L"other");
    // A lib namespace with a version suffix passes, where the refusal test has the shortened "li"
    // turned down.
    EXPECT_EQ(manager->getXmlnsLib(), L"urn:schemas-merid:lib:ver.2.00");
    // Two Element tags occur. The one under Lens is skipped and the one under Any inside Device
    // counts, which leaves one.
    EXPECT_EQ(root->getDevice()->getNumberOfElement(), 1u);
    // The second Alias replaces the first. Its text is joined from the pieces "a", the character
    // reference 65 for "A", "b", and "c" from the nested Any.
    EXPECT_EQ(root->getTitle()->getAlias()->getValueAsString(), L"aAbc");
    // The language "en" belonged to the replaced Alias and is not carried over.
    EXPECT_TRUE(root->getTitle()->getAlias()->emptyXmlLang());
    EXPECT_EQ(root->getDescription()->getValueAsString(), L"text");
    EXPECT_FALSE(root->testTamoCamera());
    // The Lens is read and kept in the tree; only the writer leaves it out, as the text below
    // shows.
    EXPECT_TRUE(root->testLens());
    EXPECT_EQ(manager->getTitle(), L"clip");
    // Written back without Lens and RecordingMode; with a prefix only its own declaration.
    const std::string text = written(*manager);
    EXPECT_EQ(text.find("Lens"), std::string::npos);
    EXPECT_EQ(text.find("RecordingMode"), std::string::npos);
    // The tamo declaration is written although the tree holds no camera element. With a prefix,
    // below, both tamo and lib declarations are absent.
    EXPECT_NE(text.find("<NonRealTimeMeta xmlns=\"other\" xmlns:tamo=\"urn:schemas-tamo-com:pro:nrtExtention:2003\" "
                        "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\" lastUpdate=\"2012-01-01T00:00:00Z\">"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Description>text</Description>"), std::string::npos) << text;
    const std::string prefixed = written(*manager, L"n");
    EXPECT_NE(prefixed.find("<n:NonRealTimeMeta xmlns:n=\"other\" lastUpdate=\"2012-01-01T00:00:00Z\">"),
              std::string::npos)
        << prefixed;
    EXPECT_NE(prefixed.find("<n:Duration value=\"77\"/>"), std::string::npos);
}

TEST(NrtManager, ValuesAndDefaults)
{
    auto manager = parsedNrt(nrtXml(kRequired));
    // The id has to come back digit for digit as it was read.
    EXPECT_EQ(manager->getUmidRefAsString(), std::wstring(kUmid64.begin(), kUmid64.end()));
    EXPECT_TRUE(manager->testConformity());
    EXPECT_EQ(manager->getCreationDate().Year, 2012);
    EXPECT_FALSE(manager->testEssenceLastUpdate());
    // Without the optional LastUpdate the getter returns a zeroed stamp and does not throw, so
    // callers should ask testEssenceLastUpdate first. The codec, rate, pixel, title and packet
    // getters likewise answer with an empty or zero value.
    EXPECT_EQ(manager->getEssenceLastUpdate().Year, 0);
    EXPECT_EQ(manager->getVideoCodecAsValue(), NS_VIDEOCODEC::VIDEOCODEC_NONE);
    EXPECT_EQ(manager->getFormatFpsAsString(), L"");
    EXPECT_EQ(manager->getPixel(), 0);
    EXPECT_EQ(manager->getTitle(), L"");
    EXPECT_EQ(manager->getKlvPacket(0).size(), 0u);

    NonRealTimeMetaManager empty;
    // These calls do throw: they need the root, or an element a complete document must have. They
    // run on a manager that was never given a root.
    const struct {
        std::function<void()> f;
        const char* message;
    } failures[] = {
        {[&] { empty.setDuration(1); }, "cannot set Duration"},
        {[&] { empty.getXmlns(); }, "no root element"},
        {[&] { std::ostringstream out; empty.serialize(out, nullptr); }, "no root element"},
        {[&] { empty.getCreationDate(); }, "no CreationDate element"},
        {[&] { empty.getTcFps(); }, "no LtcChangeTable element"},
    };
    for (const auto& c : failures) {
        const auto failure = sdkFailure(c.f);
        EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL) << c.message;
        EXPECT_TRUE(carries(failure, c.message)) << failure.text;
    }
    // The new root has no lastUpdate yet, so writing fails, but setDuration now has a parent for
    // its element and works.
    empty.createRoot();
    EXPECT_TRUE(carries(sdkFailure([&] { written(empty); }), "lib:dateTimeType value is not set"));
    empty.setDuration(9);
    EXPECT_EQ(empty.getDuration(), 9u);
}

// A value the element layer rejects leaves no new element behind; without a root the attach step
// fails before the value is read.
TEST(NrtManager, RejectedValuesLeaveTheTree)
{
    NonRealTimeMetaManager manager;
    // The text is just as invalid here as in the call below, but without a root the missing parent
    // is reported first.
    EXPECT_TRUE(carries(sdkFailure([&] { manager.setUmidRef(std::wstring(L"123")); }), "cannot set TargetMaterial"));
    manager.createRoot();
    const auto umidFailure = sdkFailure([&] { manager.setUmidRef(std::wstring(L"123")); });
    EXPECT_EQ(umidFailure.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(umidFailure, "umidType invalid string: \"123\"")) << umidFailure.text;
    // The new element must not be attached before its value was accepted; otherwise a refused id
    // would leave an empty TargetMaterial in the tree.
    EXPECT_EQ(manager.getRoot()->getTargetMaterial(), nullptr);
    // All fields are zero, and month 0 and day 0 do not form a date.
    _OSKO_TIMESTAMP invalid{};
    EXPECT_NE(sdkFailure([&] { manager.setEssenceLastUpdate(invalid); }).text.find("invalid time stamp value"),
              std::string::npos);
    EXPECT_EQ(manager.getRoot()->getLastUpdate(), nullptr);
    // A refused value does not block the element: a valid id afterwards creates it as usual.
    manager.setUmidRef(std::wstring(kUmid64.begin(), kUmid64.end()));
    EXPECT_EQ(manager.getUmidRefAsString(), std::wstring(kUmid64.begin(), kUmid64.end()));
}

TEST(NrtManager, TimecodeOfFrames)
{
    // Builds a document around one change table. The fps argument is the whole attribute text, not
    // just the number.
    const auto table = [](const std::string& fps, const std::string& changes) {
        return parsedNrt(nrtXml("<TargetMaterial umidRef=\"" + kUmid64 + "\"/><Duration value=\"300\"/><LtcChangeTable " +
                                fps + ">" + changes + "</LtcChangeTable><CreationDate value=\"2012-03-04T05:06:07Z\"/>"));
    };
    auto m = table("tcFps=\"25\"", "<LtcChange frameCount=\"10\" value=\"00000001\" status=\"increment\"/>"
                                   "<LtcChange frameCount=\"100\" value=\"00000002\" status=\"end\"/>");
    // Frame 9 comes before the first entry at 10, so nothing governs it; the test method says
    // false where getTimecode throws.
    EXPECT_FALSE(m->testTimecode(9));
    EXPECT_TRUE(carries(sdkFailure([&] { m->getTimecode(9); }), "no LtcChange element for frame #9"));
    // The value 00000001 has the hours in its last byte, so frame 10 stands at 01:00:00:00, which
    // is 3600 * 25 = 90000 frames. Frame 60 is 50 frames later, 90050.
    EXPECT_EQ(m->getTimecode(10), 3600u * 25);
    EXPECT_EQ(m->getTimecode(60), 3600u * 25 + 50);
    // From frame 100 on the second entry takes over with 2 hours, 180000 frames, instead of
    // counting on from the first. As an "end" entry it covers no later frame, so 101 has no
    // timecode.
    EXPECT_EQ(m->getTimecode(100), 7200u * 25);
    EXPECT_FALSE(m->testTimecode(101));
    EXPECT_TRUE(carries(sdkFailure([&] { m->getTimecode(101); }), "unable to calculate timecode for frame #101"));

    // The value carries the drop-frame flag at 25, for which LtcChangeManager::create returns
    // null. The metadata manager turns that null into false from the test method and an exception
    // from the getter.
    m = table("tcFps=\"25\"", "<LtcChange frameCount=\"0\" value=\"40000000\" status=\"increment\"/>");
    EXPECT_FALSE(m->testStartTimecode());
    EXPECT_TRUE(carries(sdkFailure([&] { m->getStartTimecode(); }), "unable to create LtcChangeManager"));
    // The parser accepts the rate 29; the failure appears only when a timecode is asked for, and
    // therefore with the internal code, not the metadata one.
    m = table("tcFps=\"29\"", "<LtcChange frameCount=\"0\" value=\"00000000\" status=\"increment\"/>");
    const auto failure = sdkFailure([&] { m->getStartTimecode(); });
    EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(failure, "unknown tcFps value: 29")) << failure.text;
    m = table("tcFps=\"30\"", "<LtcChange frameCount=\"0\" value=\"69590000\" status=\"increment\"/>");
    EXPECT_TRUE(m->isStartTimecodeDropFrame());
    // The shown time jumps from 00:00:59;29 to 00:01:00;02, but the number counts real frames and
    // grows by one.
    EXPECT_EQ(m->getTimecode(1) - m->getTimecode(0), 1u);
}

} // namespace rvxml_nrt_test
