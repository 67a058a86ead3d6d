// Tests of the embedded non-real-time metadata schema and the common type library it imports.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <discmeta/MetadataFileKinds.h>
#include <messages/xml/XMLPointerDeleter.h>
#include <messages/xml/XmlValidation.h>

#include "RecordingErrorHandler.h"

namespace {

// Validates one complete document, and many small variations of it, against the schema chosen by
// SchemaFileNames::NonRealTimeMetaV220. rows() lists the variations as text replacements with the
// expected verdict. The test applies one replacement to a copy of sample, parses the result and
// compares its validity with the row. The texts to replace must occur in sample letter for letter,
// so sample, this umid and rows() have to be edited together. As a row makes a single replacement,
// a wrong verdict points to a narrow part of the schema.
const std::string umid = "060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899";

// Every element of the format once, most attributes set; valid.
const std::string sample = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-merid:nonRealTimeMeta:ver.2.20" xmlns:lib="urn:schemas-merid:lib:ver.2.00"
    xmlns:ext="urn:example:extension" lastUpdate="2024-03-01T12:00:00+09:00">
  <TargetMaterial umidRef="060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899" status="OK" nameOfCreation="Take 1"/>
  <Duration value="250"/>
  <LtcChangeTable tcFps="25" halfStep="false" subFrames="1">
    <LtcChange frameCount="0" value="00000010" status="increment" reading="10:00:00:00"/>
    <LtcChange frameCount="249" value="09091010" status="end"/>
  </LtcChangeTable>
  <CreationDate value="2024-03-01T11:50:00+09:00"/>
  <LastUpdate value="2024-03-01T12:00:00+09:00"/>
  <TypicalUbit value="0000000000000000" reading="00000000" frameCount="0"/>
  <KeyFrame frameCount="0"/>
  <BodyUmidBasicChangeTable>
    <BodyUmidBasicChange frameCount="0" value="060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899" status="start"/>
  </BodyUmidBasicChangeTable>
  <BodyUmidWhenChangeTable>
    <BodyUmidWhenChange frameCount="0" value="0011223344556677" status="increment" reading="2024-03-01T11:50:00Z"/>
  </BodyUmidWhenChangeTable>
  <BodyUmidWhereChangeTable>
    <BodyUmidWhereChange frameCount="0" value="001122334455667788990011" status="start" reading="here"/>
  </BodyUmidWhereChangeTable>
  <BodyUmidWhoChangeTable>
    <BodyUmidWhoChange frameCount="0" value="001122334455667788990011" status="none"/>
  </BodyUmidWhoChangeTable>
  <KlvPacketTable>
    <KlvPacket key="060E2B34010101010101010101010101" frameCount="0" lengthValue="0100" status="start"/>
  </KlvPacketTable>
  <VideoFormat numOfChannel="1">
    <VideoRecPort port="DIRECT" trackDst="CH1"/>
    <VideoFrame videoCodec="AVC_1920_1080_HIGH422P@L41" avgRate="50Mbps" captureFps="59.94i" recFps="59.94" formatFps="59.94i"/>
    <VideoLayout pixel="1920" numOfVerticalLine="1080" aspectRatio="16:9" pixelAspect="1:1" flip="none">
      <PullDownSetting pullDownKind="2-3" aFramePhase="00-0"/>
    </VideoLayout>
  </VideoFormat>
  <AudioFormat numOfChannel="2">
    <AudioRecPort port="DIRECT" audioCodec="LPCM24" avgRate="1.152Mbps/2" trackDst="CH1;CH2" samplingRate="48000"/>
  </AudioFormat>
  <SubStream codec="AVC_640_360" avgRate="3Mbps" formatFps="59.94i" aspectRatio="16:9" numOfVideoCh="1" audioCodec="AAC" audioAvgRate="128kbps" numOfAudioCh="2"/>
  <Device manufacturer="Merid" modelName="DEV-1" serialNo="12345"><Element hardware="1.00" software="2.00"/></Device>
  <Camera modelName="CAM-1"/>
  <Lens modelName="LENS-1"/>
  <Creator name="Operator"/>
  <Title usAscii="Clip title"><lib:Alias xml:lang="ja">Kurippu</lib:Alias></Title>
  <Description>Sample clip</Description>
  <RecordingMode type="normal" cacheRec="false"/>
  <AcquisitionRecord>
    <Package type="camera" name="main"/>
    <Group name="Shooting" frameCount="0"><Item name="Iris" value="F2.8"/></Group>
    <ChangeTable name="Iris"><Event frameCount="0" value="0A" status="spot"/></ChangeTable>
  </AcquisitionRecord>
  <Stereoscopic3D eye="left" pairWith="060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899" association="pair"/>
  <OriginalMaterial umidRef="060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899" name="original" clipBegin="0"/>
  <RelevantFiles><RelatedTo umid="060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899" file="C0001.MXF" rel="original"/></RelevantFiles>
  <PlanningMetadataRef file="PLAN.XML" assignId="A1"/>
  <UserDescriptiveMetadata><Meta name="scene" content="1"/></UserDescriptiveMetadata>
  <ExtendedContents><ext:Note>any</ext:Note></ExtendedContents>
</NonRealTimeMeta>
)";

// One variation of the sample. Only the first occurrence of the searched text is replaced, so that
// text must be long enough to hit the intended element first.
struct Row {
    // Shown through SCOPED_TRACE, so a failure inside the loop names its row.
    std::string name;
    std::string from;   // a text of the sample, replaced by `to`
    // Left empty to delete the text, as in the rows that drop an element or an attribute.
    std::string to;
    // The verdict of the schema, not of the parser: a row marked false must still be well-formed
    // XML, because a parse failure ends the test before validation.
    bool valid;
};

// Makes a hex value of a given length for the limit rows. An octet takes two digits, so 236 octets
// become 472 characters.
std::string hexOctets(std::size_t count)
{
    return std::string(count * 2, 'A');
}

// Joins the copies without a separator, which suits self-closed elements such as recPort. A count
// of 0 or less gives an empty string.
std::string repeated(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// Limits are tested in pairs, with the last accepted size next to the first refused one, such as
// 63 and 64 characters of usAscii. When a limit in the schema moves, both rows of its pair have to
// move.
std::vector<Row> rows()
{
    // Same 64 digits as umid except for octet 13, which is 33 instead of 13. The rows expect the
    // target umidRef to refuse it and the value of BodyUmidBasicChange to accept it, so the two
    // attributes need different types in the schema.
    const std::string extendedUmid = "060A2B340101010501010D4333000000AABBCCDDEEFF00112233445566778899";
    // The last LtcChange of the sample, replaced as a whole so a row can alter its value, status
    // or reading. Its value has 8 digits, 4 octets, and the row with 090910 falls short by one
    // octet. In the reading, the frame part may be 24.5 or have three digits, but not four.
    const std::string ltc = R"(<LtcChange frameCount="249" value="09091010" status="end"/>)";
    // Stands for 2 octets in the sample. The rows stretch it to 236 octets, which pass, and to
    // 237, which do not.
    const std::string klvLength = R"(lengthValue="0100")";
    // Includes the status so that the search lands on the Event and not on another value
    // attribute. The limit here is 128 octets, lower than the 236 of a KlvPacket lengthValue.
    const std::string event = R"(value="0A" status="spot")";
    // Repeated 64 times it is valid although the sample's numOfChannel stays 1. The schema
    // therefore caps the number of ports at 64 but does not compare it with the declared channel
    // count; the record rules do that.
    const std::string recPort = R"(<VideoRecPort port="DIRECT" trackDst="CH1"/>)";
    // The closing characters tie the match to VideoFrame, since formatFps in SubStream is followed
    // by more attributes. Whole rates such as 25p and 120p pass, while one decimal (59.9i) or four
    // digits (1000p) fail.
    const std::string frame = R"(formatFps="59.94i"/>)";
    // The content of ExtendedContents. The rows show that at least one element is needed and that
    // it must be in a namespace other than the document's; an element with no namespace is refused
    // too. Elements unknown to the schema, such as ext:Other with a nested ext:Deep, are accepted.
    const std::string note = "<ext:Note>any</ext:Note>";
    // A status word can be valid in one table and not in another: irregular passes for
    // BodyUmidWhenChange and fails for LtcChange, and spot passes for KlvPacket. A numOfChannel
    // may be 0 or absent on VideoFormat but is required on AudioFormat. The frame rate attributes
    // differ as well: captureFps takes variable or a bare p, while recFps refuses a scan letter.
    // Alias must be in the imported lib namespace, not in the document's own.
    return {
        {"the sample", "", "", true},
        {"no LtcChangeTable", "<LtcChangeTable tcFps=\"25\" halfStep=\"false\" subFrames=\"1\">\n    <LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\" reading=\"10:00:00:00\"/>\n    " + ltc + "\n  </LtcChangeTable>", "", false},
        {"no CreationDate", R"(<CreationDate value="2024-03-01T11:50:00+09:00"/>)", "", false},
        {"no KeyFrame", R"(<KeyFrame frameCount="0"/>)", "", true},
        {"KeyFrame after KlvPacketTable", "  </KlvPacketTable>", "  </KlvPacketTable><KeyFrame frameCount=\"1\"/>", false},
        {"no lastUpdate on the root", R"(lastUpdate="2024-03-01T12:00:00+09:00")", "", false},
        {"LtcChangeTable without entries", R"(<LtcChange frameCount="0" value="00000010" status="increment" reading="10:00:00:00"/>)" "\n    " + ltc, "", false},
        {"LtcChange status start", ltc, R"(<LtcChange frameCount="249" value="09091010" status="start"/>)", false},
        {"LtcChange status none", ltc, R"(<LtcChange frameCount="249" value="09091010" status="none"/>)", false},
        {"LtcChange status irregular", ltc, R"(<LtcChange frameCount="249" value="09091010" status="irregular"/>)", false},
        {"LtcChange value of 3 octets", ltc, R"(<LtcChange frameCount="249" value="090910" status="end"/>)", false},
        {"LtcChange reading with frame fraction", ltc, R"(<LtcChange frameCount="249" value="09091010" status="end" reading="10:00:09;24.5"/>)", true},
        {"LtcChange reading with three frame digits", ltc, R"(<LtcChange frameCount="249" value="09091010" status="end" reading="10:00:09.119"/>)", true},
        {"LtcChange reading with four frame digits", ltc, R"(<LtcChange frameCount="249" value="09091010" status="end" reading="10:00:09.1190"/>)", false},
        {"BodyUmidWhenChange status irregular", R"(status="increment" reading="2024)", R"(status="irregular" reading="2024)", true},
        {"BodyUmidBasicChange status increment", R"(status="start"/>)" "\n  </BodyUmidBasicChangeTable>", R"(status="increment"/>)" "\n  </BodyUmidBasicChangeTable>", false},
        {"target umidRef in lower case", R"(umidRef=")" + umid + R"(" status="OK")", R"(umidRef="060a2b340101010501010d4313000000aabbccddeeff00112233445566778899" status="OK")", false},
        {"target umidRef of an extended UMID", R"(umidRef=")" + umid + R"(" status="OK")", R"(umidRef=")" + extendedUmid + R"(" status="OK")", false},
        {"target umidRef with an instance number", R"(umidRef=")" + umid + R"(" status="OK")", R"(umidRef="060A2B340101010501010D4313000001AABBCCDDEEFF00112233445566778899" status="OK")", false},
        {"target status DONE", R"(status="OK")", R"(status="DONE")", false},
        {"BodyUmidBasicChange of an extended UMID", R"(value=")" + umid + R"(" status="start")", R"(value=")" + extendedUmid + R"(" status="start")", true},
        {"KlvPacket lengthValue of 236 octets", klvLength, "lengthValue=\"" + hexOctets(236) + "\"", true},
        {"KlvPacket lengthValue of 237 octets", klvLength, "lengthValue=\"" + hexOctets(237) + "\"", false},
        {"KlvPacket status spot", R"(lengthValue="0100" status="start")", R"(lengthValue="0100" status="spot")", true},
        {"Event value of 128 octets", event, "value=\"" + hexOctets(128) + "\" status=\"spot\"", true},
        {"Event value of 129 octets", event, "value=\"" + hexOctets(129) + "\" status=\"spot\"", false},
        {"64 VideoRecPort", recPort, repeated(recPort, 64), true},
        {"65 VideoRecPort", recPort, repeated(recPort, 65), false},
        {"VideoFormat numOfChannel 65", R"(<VideoFormat numOfChannel="1">)", R"(<VideoFormat numOfChannel="65">)", false},
        {"VideoFormat numOfChannel 0", R"(<VideoFormat numOfChannel="1">)", R"(<VideoFormat numOfChannel="0">)", true},
        {"VideoFormat without numOfChannel", R"(<VideoFormat numOfChannel="1">)", "<VideoFormat>", true},
        {"AudioFormat without numOfChannel", R"(<AudioFormat numOfChannel="2">)", "<AudioFormat>", false},
        {"samplingRate unknown", R"(samplingRate="48000")", R"(samplingRate="unknown")", true},
        {"samplingRate word", R"(samplingRate="48000")", R"(samplingRate="Unknown")", false},
        {"formatFps 25p", frame, R"(formatFps="25p"/>)", true},
        {"formatFps 120p", frame, R"(formatFps="120p"/>)", true},
        {"formatFps with one decimal", frame, R"(formatFps="59.9i"/>)", false},
        {"formatFps with four digits", frame, R"(formatFps="1000p"/>)", false},
        {"captureFps p alone", R"(captureFps="59.94i")", R"(captureFps="p")", true},
        {"captureFps variable", R"(captureFps="59.94i")", R"(captureFps="variable")", true},
        {"recFps with scan letter", R"(recFps="59.94")", R"(recFps="59.94i")", false},
        {"trackDst with commas", R"(trackDst="CH1;CH2")", R"(trackDst="CH1,CH2")", false},
        {"aFramePhase 01", R"(aFramePhase="00-0")", R"(aFramePhase="01")", true},
        {"aspectRatio mixed", R"(aspectRatio="16:9" pixelAspect)", R"(aspectRatio="mixed" pixelAspect)", true},
        {"flip sideways", R"(flip="none")", R"(flip="sideways")", false},
        {"extension in another namespace", note, "<ext:Other a=\"1\"><ext:Deep/></ext:Other>", true},
        {"extension in the document's namespace", note, "<Note/>", false},
        {"extension without namespace", note, "<Note xmlns=\"\"/>", false},
        {"empty ExtendedContents", note, "", false},
        {"usAscii of 63 characters", R"(usAscii="Clip title")", "usAscii=\"" + std::string(63, 'x') + "\"", true},
        {"usAscii of 64 characters", R"(usAscii="Clip title")", "usAscii=\"" + std::string(64, 'x') + "\"", false},
        {"Alias in the document's namespace", "<lib:Alias xml:lang=\"ja\">Kurippu</lib:Alias>", "<Alias>Kurippu</Alias>", false},
        {"xml:lang not a language", "xml:lang=\"ja\"", "xml:lang=\"not a language\"", false},
        {"RecordingMode type empty", R"(type="normal")", R"(type="")", false},
        {"RelatedTo rel of 17 characters", R"(rel="original")", "rel=\"" + std::string(17, 'r') + "\"", false},
        {"root in another version", "ver.2.20", "ver.2.10", false},
    };
}

TEST(NrtSchema, SampleAndEdgeCases)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // A new copy for the row, so replacements do not add up from one row to the next.
        std::string text = sample;
        // The first row has nothing to search for and checks the sample unchanged. If that row
        // fails, the verdicts of the others say little.
        if (!row.from.empty()) {
            const std::size_t at = text.find(row.from);
            // Catches a sample edited without its rows. Without this stop, replace() would be
            // called with npos and throw std::out_of_range. ASSERT leaves the whole test, so later
            // rows do not run.
            ASSERT_NE(at, std::string::npos) << "the sample lacks " << row.from;
            text.replace(at, row.from.size(), row.to);
        }
        // Created per row, so the texts printed on a failure belong to this row alone.
        RecordingErrorHandler handler;
        // The unique_ptr frees the tree through xmlFreeDoc at the end of the iteration, also when
        // an ASSERT leaves the test early.
        const std::unique_ptr<xmlDoc, XMLPointerDeleter<xmlDoc*>> document(parseXmlMemory(text, nullptr, &handler),
                                                                          XMLPointerDeleter<xmlDoc*>(xmlFreeDoc));
        // A null document means the row's text is not well-formed. Stopping here keeps that from
        // passing as a schema refusal in a row that expects false.
        ASSERT_NE(document, nullptr) << handler.texts();
        // Compares the verdict with the row in both directions, so a schema that becomes too lax
        // fails the test just as one that becomes too strict. For a row wrongly refused, the
        // handler's texts tell the reason.
        EXPECT_EQ(validateXmlWithSchema(document.get(), SchemaFileNames::NonRealTimeMetaV220, nullptr, &handler), row.valid)
            << handler.texts();
    }
}

} // namespace
