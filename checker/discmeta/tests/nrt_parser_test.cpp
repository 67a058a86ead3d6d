// Tests of the non-real-time metadata parser and its element readers.
#include <discmeta/NonRealTimeMetaParser.h>

#include <memory>
#include <string>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <discmeta/DocumentKindDetection.h>
#include <messages/xml/XmlValidation.h>
#include <util/assertion.h>

#include "metadata_test_support.h"

using namespace metadata_testing;

namespace {

// Feeds small XML texts to merid::NonRealTimeMetaParser and compares the record it returns, or the
// text of its failure, with fixed expectations. A test builds the text with nrt(), turns it into a
// Document with parse() and hands that to the parser. The largest test also checks the source line
// kept with the members, so the line breaks in its text matter as much as the elements. The others
// cover very large line numbers, rejected input and a record built without any input.
const std::string umid = "060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899";

// Wraps the children in a root element. The ns parameter lets a test put another schema version on
// an otherwise good root and see it refused.
std::string nrt(const std::string& children, const std::string& ns = "urn:schemas-merid:nonRealTimeMeta:ver.2.20")
{
    return "<NonRealTimeMeta xmlns=\"" + ns + "\" lastUpdate=\"2024-03-01T12:00:00+09:00\">\n" + children +
           "</NonRealTimeMeta>\n";
}

TEST(NrtParser, EveryMemberAtItsElementsLine)
{
    const Document document = parse(nrt(
        "<TargetMaterial umidRef=\"" + umid + "\" status=\"KEEP\" nameOfCreation=\"Take\"/>\n"      // 2
        "<Duration value=\"250\"/>\n"                                                              // 3
        "<LtcChangeTable tcFps=\"300\" halfStep=\"true\">\n"                                      // 4
        "<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\" reading=\"r\"/>\n"   // 5
        "<Other/><LtcChange frameCount=\"249\" status=\"end\"/></LtcChangeTable>\n"               // 6
        "<CreationDate value=\"2021-01-01T00:30:00+01:00\"/>\n"                                    // 7
        "<LastUpdate value=\"2024-03-01T12:00:00Z\"/><ExtendedContents/>\n"                        // 8
        "<TypicalUbit value=\"0011223344556677\" frameCount=\"3\"/>\n"                             // 9
        "<KeyFrame frameCount=\"12\"/>\n"                                                          // 10
        "<BodyUmidBasicChangeTable><BodyUmidBasicChange frameCount=\"0\" value=\"" + umid +
        "\" status=\"over\"/></BodyUmidBasicChangeTable>\n"                                         // 11
        "<KlvPacketTable><KlvPacket key=\"0A\" frameCount=\"1\" lengthValue=\"\" status=\"over\"/></KlvPacketTable>\n"  // 12
        "<VideoFormat><VideoRecPort port=\"DIRECT\" angle=\"left\"/>\n"                           // 13
        "<VideoFrame videoCodec=\"AVC_1920_1080_HP@L4\" formatFps=\"59.94i\"/>\n"                  // 14
        "<VideoLayout pixel=\"1920\" numOfVerticalLine=\"1080\"><PullDownSetting pullDownKind=\"2-3\"/></VideoLayout></VideoFormat>\n"  // 15
        "<AudioFormat numOfChannel=\"2\"><AudioRecPort port=\"DIRECT\" audioCodec=\"LPCM24\" trackDst=\"CH1\" samplingRate=\"unknown\"/>\n"  // 16
        "<AudioRecPort port=\"DIRECT\" audioCodec=\"LPCM24\" trackDst=\"CH2\"/></AudioFormat>\n"  // 17
        "<SubStream codec=\"AVC\" subStreamUmid=\"" + umid + "\"/>\n"                              // 18
        "<Device modelName=\"D\"><Element hardware=\"1\" software=\"2\"/><!-- c --><element/>\n"  // 19
        "<Element hardware=\"3\" software=\"4\"/></Device>\n"                                       // 20
        "<x:Creator xmlns:x=\"urn:foreign\" name=\"me\"/>\n"                                       // 21
        "<Title usAscii=\"t\"><Alias xml:lang=\"en\">a<!-- c -->b</Alias></Title>\n"               // 22
        "<Description>a<!-- c -->b</Description>\n"                                                 // 23
        "<RecordingMode type=\"normal\" cacheRec=\"1\"/>\n"                                         // 24
        "<AcquisitionRecord><Package type=\"p\" name=\"n\"/><Group name=\"g\"><Item name=\"i\" value=\"v\"/></Group><ChangeTable/></AcquisitionRecord>\n"  // 25
        "<Stereoscopic3D eye=\"all\" pairWith=\"" + umid + "\"/>\n"                                // 26
        "<OriginalMaterial clipBegin=\"5\"/>\n"                                                    // 27
        "<RelevantFiles><RelatedTo file=\"f\" rel=\"subStreamHD\"/></RelevantFiles>\n"              // 28
        "<PlanningMetadataRef file=\"p\" assignId=\"a\"/>\n"                                       // 29
        "<UserDescriptiveMetadata><Meta name=\"n\" content=\"c\"/></UserDescriptiveMetadata>\n"));  // 30
    const merid::NonRealTimeMeta meta = merid::NonRealTimeMetaParser().parse(document.get());

    EXPECT_EQ(meta.lastUpdateAttribute, "2024-03-01T12:00:00+09:00");
    EXPECT_EQ(line(meta.targetMaterial.position), 2);
    // Digits 25 and 26 of umid are 13, so byte 12, counted from 0, is 0x13. A shifted hex
    // conversion would show here.
    EXPECT_EQ(meta.targetMaterial.value.umidRef.value.bytes[12], 0x13);
    EXPECT_EQ(line(meta.targetMaterial.value.umidRef.position), 0);
    ASSERT_TRUE(meta.targetMaterial.value.status);
    EXPECT_EQ(meta.targetMaterial.value.status->value, TargetMaterialStatus::KEEP);
    EXPECT_EQ(meta.duration.value, 250u);
    EXPECT_EQ(line(meta.duration.position), 3);
    EXPECT_EQ(meta.ltcChangeTable.value.tcFps, 44);   // the low 8 bits of 300
    EXPECT_TRUE(meta.ltcChangeTable.value.halfStep);
    EXPECT_EQ(meta.ltcChangeTable.value.subFrames, 1u);
    // The unknown Other element between the two entries is skipped. The size is asserted first
    // because entries[1] is read next.
    ASSERT_EQ(meta.ltcChangeTable.value.entries.size(), 2u);
    EXPECT_EQ(line(meta.ltcChangeTable.value.entries[1].position), 6);
    EXPECT_EQ(meta.ltcChangeTable.value.entries[1].value.status, ChangeStatus::End);
    // A missing value attribute gives an empty value, not a failure.
    EXPECT_TRUE(meta.ltcChangeTable.value.entries[1].value.value.empty());
    // Dates are converted to UTC: 2021-01-01 00:30 at +01:00 is 2020-12-31 23:30, which changes
    // the year as well as the hour.
    EXPECT_EQ(meta.creationDate.value.year, 2020u);
    EXPECT_EQ(meta.creationDate.value.hour, 23u);
    EXPECT_FALSE(meta.lastUpdate);
    EXPECT_EQ(meta.typicalUbit->value.value.size(), 8u);
    EXPECT_EQ(meta.keyFrame->value, 12u);
    EXPECT_EQ(meta.bodyUmidBasicChangeTable.at(0).value.status, ChangeStatus::Over);
    EXPECT_EQ(meta.klvPacketTable.at(0).value.status, KlvPacketStatus::Over);
    // An attribute that is present but empty sets the optional and leaves its content empty, which
    // differs from an absent attribute.
    ASSERT_TRUE(meta.klvPacketTable[0].value.lengthValue);
    EXPECT_TRUE(meta.klvPacketTable[0].value.lengthValue->empty());
    const auto& video = meta.videoFormat->value;
    // An absent numOfChannel stays unset instead of taking a default number, so it can still be
    // told apart from a written one.
    EXPECT_FALSE(video.numOfChannel);
    EXPECT_EQ(*video.recPorts.at(0).value.angle, "left");
    EXPECT_EQ(video.videoFrame->value.clipBegin, 0u);
    EXPECT_EQ(line(video.videoFrame->position), 14);
    EXPECT_EQ(video.videoLayout->value.pixel, 1920u);
    EXPECT_EQ(line(video.videoLayout->value.pullDownSetting->position), 15);
    const auto& audio = meta.audioFormat->value;
    EXPECT_EQ(audio.numOfChannel, 2u);
    // The first half of the pair marks the word unknown, with a rate of 0. An absent attribute, as
    // in the second port, gives false and 48000.
    EXPECT_EQ(audio.recPorts.at(0).value.samplingRate, std::make_pair(true, 0u));
    EXPECT_EQ(audio.recPorts.at(1).value.samplingRate, std::make_pair(false, 48000u));
    EXPECT_EQ(meta.subStream->value.subStreamUmid->bytes.size(), 32u);
    EXPECT_FALSE(meta.subStream->value.numOfVideoCh);
    ASSERT_EQ(meta.device->value.elements.size(), 2u);
    EXPECT_EQ(line(meta.device->value.elements[1].position), 20);
    EXPECT_FALSE(meta.camera);
    EXPECT_EQ(meta.creator->value.name, "me");
    // Text on both sides of an XML comment is joined, here a and b to ab.
    EXPECT_EQ(meta.title->value.alias->value.text, "ab");
    EXPECT_EQ(*meta.title->value.alias->value.lang, "en");
    EXPECT_EQ(meta.description->value, "ab");
    // cacheRec takes the text 1 as false without complaint, whereas halfStep with the same text is
    // a failure in the Failures test.
    EXPECT_FALSE(meta.recordingMode->value.cacheRec);
    EXPECT_EQ(meta.acquisitionRecord->value.groups.at(0).value.items.at(0).value.value, "v");
    EXPECT_EQ(meta.stereoscopic3D->value.eye, "all");
    EXPECT_EQ(meta.originalMaterial->value.clipBegin, 5u);
    EXPECT_EQ(meta.originalMaterial->value.umidRef.bytes.size(), 32u);   // a fresh UMID
    EXPECT_EQ(*meta.relevantFiles.at(0).value.rel, "subStreamHD");
    EXPECT_EQ(meta.planningMetadataRef->value.assignId, "a");
    EXPECT_EQ(line(meta.userDescriptiveMetadata.at(0).position), 30);
}

TEST(NrtParser, LinesBeyondTheSixteenBitFieldReadAsItsMaximum)
{
    const Document document = parse(nrt(std::string(70000, '\n') + "<Duration value=\"1\"/>\n"));
    EXPECT_EQ(line(merid::NonRealTimeMetaParser().parse(document.get()).duration.position), 65535);
}

TEST(NrtParser, Failures)
{
    // From the third row on, the root holds one bad element and nothing else, so the message must
    // come from that element. A leading space is enough to make lexical_cast throw, ABC has an odd
    // number of digits, and two joined umids make 64 bytes where a basic UMID has 32. Unknown with
    // a capital is not the accepted word and fails in the conversion to a number.
    const std::pair<std::string, std::string> rows[] = {
        {"<NonRealTimeMeta/>", "assertion failure: is NonRealTimeMeta"},
        {nrt("", "urn:schemas-merid:nonRealTimeMeta:ver.2.00"), "assertion failure: is NonRealTimeMeta"},
        {nrt("<LtcChangeTable tcFps=\" 25\"/>"), "bad lexical cast: source type value could not be interpreted as target"},
        {nrt("<LtcChangeTable tcFps=\"25\" halfStep=\"1\"/>"), "assertion failure: valid Boolean"},
        {nrt("<TargetMaterial status=\"none\"/>"), "assertion failure: valid TargetMaterialStatus"},
        {nrt("<TypicalUbit value=\"ABC\"/>"), "assertion failure: valid hex data"},
        {nrt("<CreationDate/>"), "assertion failure: valid dateTimeType"},
        {nrt("<LtcChangeTable><LtcChange status=\"spot\"/></LtcChangeTable>"), "assertion failure: valid enum value"},
        {nrt("<KlvPacketTable><KlvPacket status=\"increment\"/></KlvPacketTable>"), "assertion failure: valid enum value"},
        {nrt("<RelevantFiles><RelatedTo umid=\"" + umid + umid + "\"/></RelevantFiles>"),
         "assertion failure: valid basic UMID"},
        {nrt("<AudioFormat numOfChannel=\"1\"><AudioRecPort samplingRate=\"Unknown\"/></AudioFormat>"),
         "bad lexical cast: source type value could not be interpreted as target"},
    };
    for (const auto& [text, message] : rows) {
        SCOPED_TRACE(text);
        const Document document = parse(text);
        // The lambda lets failureOf run the parse itself and turn the failure into text. Comparing
        // the whole message shows which check stopped the parser, not just that one did.
        EXPECT_EQ(failureOf([&] { merid::NonRealTimeMetaParser().parse(document.get()); }), message);
    }
}

TEST(NrtParser, DefaultRecord)
{
    const merid::NonRealTimeMeta first;
    const merid::NonRealTimeMeta second;
    // Two default records must differ here, so the default UMID is made anew for a record and
    // cannot be a shared constant.
    EXPECT_NE(first.targetMaterial.value.umidRef.value.bytes, second.targetMaterial.value.umidRef.value.bytes);
    EXPECT_EQ(first.ltcChangeTable.value.subFrames, 1u);
    // A lower bound, so the test accepts a default date in 2024 or later and does not tie itself
    // to one day.
    EXPECT_GE(first.creationDate.value.year, 2024u);
    EXPECT_FALSE(first.subStream);
}

} // namespace
