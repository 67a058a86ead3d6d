// The metadata files a recorded clip leaves: M01.XML and C01.SMI built from the master metadata,
// the picture pointer and general metadata bytes, and the inert index and disc-information steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <idx/idx_parse.h>
#include <idx/idx_smiedit.h>
#include <mehf/meps_api_as_idx.h>
#include <metalib_testing/MetaTestEnvironment.h>
#include <metaxml/Parser.h>
#include <metaxml/meta_namespace.h>
#include <nrt/nrt_parse.h>

#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/ClipInfoStreamWriter.h>
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/DiscInfoStreamWriter.h>
#include <NRTFileIO/GeneralMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/PicturePointerStreamWriter.h>

#include "recorded_clip.h"

namespace {

using MasterMetadata::NALOKQEMasterMetadataEx;
using nrtfiletest::recordedClip;
using nrtfiletest::umid;

// Returned wherever a writer has no document to work on: store() without a successful init, a
// table read after destroy(), or an init whose input was rejected.
constexpr KQE_RESULT kNoDocument = 0x84000002;
constexpr int kWriteTypeClose = 0;  // permits C01.SMI, M01.XML, I01.PPN, index, alias, disc info, M02.KLV

std::string hex(const std::vector<unsigned char>& bytes)
{
    std::string text;
    // Two hex digits and the terminator. Bytes are taken as unsigned char so that 0xAB prints as
    // AB; a negative signed value would widen to FFFFFFAB and be cut to FF.
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

// The size is passed explicitly because buffers may be binary: a picture pointer image starts 01
// 00 00, and a copy that stopped at the first zero would hold one byte.
std::string text(const FileBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getBufferSize());
}

// Takes the stored bytes from the writer's implementation rather than from a file, so a test needs
// no volume on disk. Call it after store().
std::string storedText(NRTMetaStreamWriter& writer)
{
    FileBuffer buffer;
    writer.getImpl()->getFileBuffer(buffer);
    return text(buffer);
}

// The start tag of the first element `name` at or after `from`, and where it starts (npos when
// there is none).
struct Tag {
    std::size_t at = std::string::npos;
    std::string text;
};

// A name that is only the beginning of a longer one is skipped: looking for KlvPacket passes over
// KlvPacketTable because the next character is T. To step to the following match, pass the
// previous position plus one, and only from a tag that was found, since npos + 1 wraps to 0 and
// searches from the start again.
Tag findTag(const std::string& xml, const std::string& name, std::size_t from = 0)
{
    Tag tag;
    for (std::size_t at = xml.find("<" + name, from); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
        const char next = xml[at + 1 + name.size()];
        if (next != ' ' && next != '>' && next != '/')
            continue;
        tag.at = at;
        // The text stops before the closing bracket, so a self-closing element keeps its slash.
        // This relies on attribute values holding no raw closing bracket.
        tag.text = xml.substr(at, xml.find('>', at) - at);
        break;
    }
    return tag;
}

// The value of an attribute in a start tag; "(none)" when absent.
std::string attribute(const Tag& tag, const std::string& name)
{
    // The leading space and the trailing equals sign and quote make the whole name match, so a
    // longer name that merely ends in the one asked for is not taken. An empty tag, as findTag
    // returns when nothing matches, gives "(none)" as well.
    const std::size_t at = tag.text.find(" " + name + "=\"");
    if (at == std::string::npos)
        return "(none)";
    // Skips the space, the equals sign and the opening quote, three characters besides the name.
    // An attribute present with no content therefore returns an empty string, which stays distinct
    // from "(none)".
    const std::size_t start = at + name.size() + 3;
    return tag.text.substr(start, tag.text.find('"', start) - start);
}

// Stored XML never carries an empty namespace declaration nor a blank line.
void expectCleanXml(const std::string& xml)
{
    EXPECT_EQ(std::string::npos, xml.find("xmlns=\"\"")) << xml;
    // Finds only directly adjacent line breaks. The walk below also catches lines holding just
    // spaces, tabs or a carriage return, and a blank first line.
    EXPECT_EQ(std::string::npos, xml.find("\n\n")) << xml;
    std::size_t start = 0;
    while (start < xml.size()) {
        std::size_t end = xml.find('\n', start);
        if (end == std::string::npos)
            end = xml.size();
        const std::string line = xml.substr(start, end - start);
        EXPECT_NE(std::string::npos, line.find_first_not_of(" \t\r")) << "blank line at " << start << "\n" << xml;
        // Steps past the line break. Text ending in one leaves start equal to the size, so the
        // loop ends and the final break does not count as a blank line.
        start = end + 1;
    }
}

// The clip C0001 of the ingest's volume without path.
class PathlessClip : public OBase {
public:
    // With both strings empty there is no volume to read from; the test of the index steps depends
    // on that when it places an INDEX.XML in the working directory.
    PathlessClip() : OBase(L"", L"", 1, 0, 2, 1) { setTargetId(L"C0001"); }
};

class ClipFilesTest : public metalib_testing::MetaArenaTest {
protected:
    void SetUp() override
    {
        MetaArenaTest::SetUp();
        metaSetPrsCmpVer();
        Util::TimeNow::clear();
        NRTMetaFileProviderParameter parameter;
        // The provider is given the address of a fixture member, and the fixture outlives it
        // because TearDown destroys the provider first.
        parameter.base = &m_target;
        parameter.writeType = kWriteTypeClose;
        m_provider = createNRTMetaFileProvider(parameter);
        // A fatal failure here keeps the test body from running, so the tests dereference
        // m_provider without checking it again.
        ASSERT_NE(nullptr, m_provider);
    }
    // Destruction takes no handle: m_provider is only a borrowed pointer and must not be used
    // after this.
    void TearDown() override { destroyNRTMetaFileProvider(); }

    // Creates, fills from the master metadata and stores; the stored text.
    template <class Writer>
    std::string initAndStore(Writer& writer, const NALOKQEMasterMetadataEx& mm)
    {
        // Expectations instead of assertions, since a fatal assertion returns without a value and
        // cannot be used in a function that returns a string. After a failed step the remaining
        // ones still run, so the first reported failure is the one to look at.
        EXPECT_EQ(0u, writer.create(*m_provider));
        EXPECT_EQ(0u, writer.init(mm));
        EXPECT_EQ(0u, writer.store());
        return storedText(writer);
    }

    // Fetches the provider's record of the last failure. Reading does not clear it, so tests ask
    // for the code and then the writer kind in separate calls. The kinds checked here are 1 clip
    // information, 2 clip metadata, 3 picture pointer, 4 index, 9 disc information and 10 general
    // metadata.
    IOErrorInfo lastError() const
    {
        IOErrorInfo info;
        m_provider->getLastError(info);
        return info;
    }

    PathlessClip m_target;
    NRTMetaFileProvider* m_provider = nullptr;
};

// Reads the stored document twice by independent routes, through the library's parser and through
// the writer's own getters, so an error shared by the writer's two directions still shows up.
TEST_F(ClipFilesTest, ClipMetadataReadsBackThroughTheLibrary)
{
    const auto mm = recordedClip();
    ClipNRTMetaStreamWriter writer;
    const std::string xml = initAndStore(writer, *mm);
    expectCleanXml(xml);
    EXPECT_NE(std::string::npos, xml.find("urn:schemas-merid:nonRealTimeMeta:ver.2.00")) << xml;

    _XmlParserHandler* handler = xmlCreateParserHandler();
    _NrtMeta* nrt = nullptr;
    _NrtErrInfo err{};
    const int result = nrtParseNrtMeta(xml.data(), static_cast<int>(xml.size()), &nrt, 11100, handler, &err);
    // The handler serves only the parse and is released before the result is asserted, so a failed
    // parse does not leave it behind. The parsed tree stays usable without it.
    xmlDltParserHandler(handler);
    ASSERT_EQ(0, result) << "line " << err.line << " error " << err.err_no << "\n" << xml;
    ASSERT_NE(nullptr, nrt);
    EXPECT_EQ(250u, nrt->duration);
    EXPECT_EQ(0, std::memcmp(nrt->target_material.umidRef, umid(0x10).data(), 32));
    ASSERT_EQ(2u, nrt->ltc_table.size);
    // The table is a linked list with a separate count: the count says two, and both entries are
    // reached through next.
    const _NrtLtcChange* first = nrt->ltc_table.ltc;
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, first->frameCount);
    EXPECT_EQ(0x00000010u, first->tc);
    EXPECT_EQ(1, first->status);
    ASSERT_NE(nullptr, first->next);
    // Frames count from 0, so the last frame of a clip of 250 is 249, and the closing entry sits
    // there.
    EXPECT_EQ(249u, first->next->frameCount);
    EXPECT_EQ(0x09100010u, first->next->tc);
    EXPECT_EQ(3, first->next->status);
    nrtFreeNrtMeta(nrt);

    // The writer reads its own table back as it wrote it.
    std::vector<ClipNRTMeta::LtcChangeTable> ltc;
    ASSERT_EQ(0u, writer.getLtcChangeTable(ltc));
    ASSERT_EQ(2u, ltc.size());
    EXPECT_EQ(249u, ltc[1].frameCount);
    EXPECT_EQ(3, ltc[1].status);
    long long duration = 0;
    ASSERT_EQ(0u, writer.getDuration(duration));
    EXPECT_EQ(250, duration);
    writer.destroy();
    // After destroy() the getter reports the missing document, although the same call succeeded a
    // few lines earlier.
    EXPECT_EQ(kNoDocument, writer.getLtcChangeTable(ltc));
}

TEST_F(ClipFilesTest, FreshClipMetadataHasTheFormatOrderAndNoEmptyTables)
{
    const auto mm = recordedClip();
    ClipNRTMetaStreamWriter writer;
    const std::string xml = initAndStore(writer, *mm);
    const char* const order[] = {"<TargetMaterial", "<Duration", "<LtcChangeTable", "<CreationDate",
                                 "<TypicalUbit",    "<KeyFrame", "<VideoFormat",    "<AudioFormat",
                                 "<SubStream",      "<Device"};
    std::size_t at = 0;
    // Each search starts where the previous element was found, so an element written before its
    // predecessor is not found and fails as out of order.
    for (const char* element : order) {
        const std::size_t found = xml.find(element, at);
        ASSERT_NE(std::string::npos, found) << element << " missing or out of order\n" << xml;
        at = found;
    }
    EXPECT_NE(std::string::npos, xml.find("tcFps=\"25\"")) << xml;
    // At 25 frames per second the attribute is left out altogether, not written as false; the
    // change table test shows it as true at 50p.
    EXPECT_EQ(std::string::npos, xml.find("halfStep")) << xml;
    // A table with no entries leaves no element at all. The bare name is searched, so either of
    // the body UMID tables would be caught.
    EXPECT_EQ(std::string::npos, xml.find("BodyUmid")) << xml;
    EXPECT_EQ(std::string::npos, xml.find("KlvPacketTable")) << xml;
    EXPECT_NE(std::string::npos, xml.find("numOfChannel=\"8\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("trackDst=\"CH8\"")) << xml;
    const Tag layout = findTag(xml, "VideoLayout");
    EXPECT_EQ("1920", attribute(layout, "pixel")) << xml;
    EXPECT_EQ("1080", attribute(layout, "numOfVerticalLine")) << xml;
    EXPECT_EQ("16:9", attribute(layout, "aspectRatio")) << xml;
    const Tag port = findTag(xml, "AudioRecPort");
    EXPECT_EQ("MXF", attribute(port, "port")) << xml;
    EXPECT_EQ("LPCM24", attribute(port, "audioCodec")) << xml;
    // The first port is CH1; together with the CH8 found above this covers both ends of the eight
    // channels.
    EXPECT_EQ("CH1", attribute(port, "trackDst")) << xml;
}

TEST_F(ClipFilesTest, DeviceNamesTheRecorderTrimmedAndItsVersionAsItStands)
{
    auto mm = recordedClip();
    _Clip_Param param{};
    param.namingMode = 1;
    for (auto& mode : param.audioMode)
        mode = 1;
    // strncpy fills the rest of the field with zeros when the source is shorter, so this name is
    // terminated, unlike the serial number that follows.
    std::strncpy(param.modelName, "  CAM-7 \t", sizeof param.modelName);
    std::memset(param.serialNo, 'S', sizeof param.serialNo);  // full field, no terminator
    std::strncpy(param.oskoVersion, " 2.31 ", sizeof param.oskoVersion);
    mm->setClipParam(param);
    ClipNRTMetaStreamWriter writer;
    const std::string xml = initAndStore(writer, *mm);
    const Tag device = findTag(xml, "Device");
    EXPECT_EQ("TAMO", attribute(device, "manufacturer")) << xml;
    EXPECT_EQ("CAM-7", attribute(device, "modelName")) << xml;
    // With no terminator in the field, the writer has to stop by length: 63 characters come out
    // and nothing from the neighbouring fields.
    EXPECT_EQ(std::string(63, 'S'), attribute(device, "serialNo")) << xml;
    // The search starts at the Device tag, so an Element that stands earlier in the document
    // cannot satisfy the checks.
    const Tag element = findTag(xml, "Element", device.at);
    EXPECT_EQ("MAC", attribute(element, "hardware")) << xml;
    // The prefix "Version " is joined to " 2.31 " unchanged, which gives two spaces in the middle
    // and one at the end. Only the version keeps its blanks; the model name loses its blanks and
    // tab.
    EXPECT_EQ("Version  2.31 ", attribute(element, "software")) << xml;
}

TEST_F(ClipFilesTest, ClipMetadataOfACodecWithoutPictureSizeFails)
{
    auto mm = recordedClip();
    mm->setType(VideoCodecType::MPEG2HD25_1280_720_MP_HL);  // 23: no picture size
    ClipNRTMetaStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*m_provider));
    // create() only binds the writer, so the unusable codec surfaces in init(). The code returned
    // is also the one the provider records, under writer kind 2.
    EXPECT_EQ(0x8400000Bu, writer.init(*mm));
    EXPECT_EQ(0x8400000B, lastError().errorCode);
    EXPECT_EQ(2, lastError().writerType);
}

TEST_F(ClipFilesTest, ChangeTablesWriteTheirStatusesAndOmitValuesOfNone)
{
    auto mm = recordedClip();
    // 50p is expressed as a timecode rate of 25 with halfStep set to true, not as a rate of 50.
    mm->setFps(FpsType::FPS_50P);
    ClipNRTMeta::BodyUmidWhenChangeTable when;
    when.frameCount = 3;
    when.status = 1;  // none: no value
    mm->bodyUmid.bodyUmidWhenChangeTable.push_back(when);
    // The same object is reused for the second entry. push_back has already copied it, so the
    // first entry keeps frame 3 and status 1.
    when.frameCount = 7;
    when.status = 5;
    std::fill(std::begin(when.value), std::end(when.value), 0xAB);
    mm->bodyUmid.bodyUmidWhenChangeTable.push_back(when);
    ClipNRTMeta::KlvPacketTable none;
    none.status = 1;
    ClipNRTMeta::KlvPacketTable spot;
    spot.frameCount = 9;
    spot.status = 3;
    spot.key[0] = 0x06;
    // The first byte is the number of bytes that follow. With 3, the bytes A1, 00 and A3 belong to
    // the value and the text becomes 03A100A3; the FF behind them must not appear.
    spot.lengthValue[0] = 3;
    spot.lengthValue[1] = 0xA1;
    spot.lengthValue[3] = 0xA3;
    spot.lengthValue[4] = 0xFF;  // beyond the length
    ClipNRTMeta::KlvPacketTable longest;
    longest.status = 2;
    // Written whole, this would take 251 bytes or 502 digits. The expected 472 digits are 236
    // bytes including the count byte, so an overlong value is cut at that limit.
    longest.lengthValue[0] = 250;
    mm->klvPacketTable = {none, spot, longest};

    ClipNRTMetaStreamWriter writer;
    const std::string xml = initAndStore(writer, *mm);
    expectCleanXml(xml);
    const Tag table = findTag(xml, "LtcChangeTable");
    EXPECT_EQ("25", attribute(table, "tcFps"));
    EXPECT_EQ("true", attribute(table, "halfStep"));
    // The two body UMID tables are independent: filling the one for changes does not bring out an
    // empty basic table.
    EXPECT_EQ(std::string::npos, findTag(xml, "BodyUmidBasicChangeTable").at) << xml;
    const Tag firstWhen = findTag(xml, "BodyUmidWhenChange");
    EXPECT_EQ("none", attribute(firstWhen, "status"));
    EXPECT_EQ("(none)", attribute(firstWhen, "value"));
    const Tag secondWhen = findTag(xml, "BodyUmidWhenChange", firstWhen.at + 1);
    EXPECT_EQ("irregular", attribute(secondWhen, "status"));
    EXPECT_EQ("ABABABABABABABAB", attribute(secondWhen, "value"));

    // KlvPacketTable opens before the first packet and begins with the same letters; findTag
    // rejects it, so this is the first real entry.
    const Tag first = findTag(xml, "KlvPacket");
    EXPECT_EQ("none", attribute(first, "status"));
    EXPECT_EQ("(none)", attribute(first, "key"));
    EXPECT_EQ("(none)", attribute(first, "lengthValue"));
    const Tag second = findTag(xml, "KlvPacket", first.at + 1);
    EXPECT_EQ("spot", attribute(second, "status"));
    // Only the first key byte was set, yet all 16 bytes are written, zeros included.
    EXPECT_EQ("06000000000000000000000000000000", attribute(second, "key"));
    EXPECT_EQ("03A100A3", attribute(second, "lengthValue"));
    const Tag third = findTag(xml, "KlvPacket", second.at + 1);
    EXPECT_EQ(472u, attribute(third, "lengthValue").size());
}

TEST_F(ClipFilesTest, RecordedMetadataIsKeptAndAdjustedToTheDisc)
{
    // The recorded file's metadata: this writer's own document of a four-channel clip.
    auto source = recordedClip();
    source->setDiscChNum(4);
    ClipNRTMeta::KlvPacketTable packet;
    packet.status = 1;
    ClipNRTMetaStreamWriter sourceWriter;
    const std::string recorded = initAndStore(sourceWriter, *source);
    // The document may go now, because its text has been copied into a string of its own.
    sourceWriter.destroy();

    struct Case {
        const char* what;
        unsigned discChannels;
        std::size_t ports;
    };
    const Case cases[] = {
        {"fewer channels on the disc", 2, 2},
        {"more channels on the disc", 6, 6},
    };
    // Each case starts from the same four-channel document. For two channels the ports CH3 and CH4
    // have to go; for six, CH5 and CH6 have to be added.
    for (const Case& c : cases) {
        auto mm = recordedClip();
        mm->setDuration(500);
        mm->setDiscChNum(c.discChannels);
        // Two equal packets are offered, so that the output shows whether one or both were taken
        // over.
        mm->klvPacketTable = {packet, packet};
        // XmlText carries a bare pointer and a length. The string it points into is declared
        // outside the loop and stays unchanged, so the pointer holds throughout init and store.
        const MasterMetadata::XmlText text{recorded.data(), static_cast<std::uint32_t>(recorded.size())};
        // Has to precede init(), which then adjusts the recorded document instead of building a
        // fresh one.
        ASSERT_EQ(0u, mm->setNRTMetaData(MasterMetadata::XmlTextData{1, &text})) << c.what;

        ClipNRTMetaStreamWriter writer;
        ASSERT_EQ(0u, writer.create(*m_provider));
        ASSERT_EQ(0u, writer.init(*mm)) << c.what;
        ASSERT_EQ(0u, writer.store());
        const std::string xml = storedText(writer);
        expectCleanXml(xml);
        // The recorded document says 250; the duration of the present recording replaces it.
        EXPECT_EQ("500", attribute(findTag(xml, "Duration"), "value")) << c.what;
        EXPECT_EQ(std::to_string(c.discChannels), attribute(findTag(xml, "AudioFormat"), "numOfChannel")) << c.what;
        std::size_t ports = 0;
        Tag last;
        for (Tag port = findTag(xml, "AudioRecPort"); port.at != std::string::npos;
             port = findTag(xml, "AudioRecPort", port.at + 1)) {
            ++ports;
            last = port;
        }
        EXPECT_EQ(c.ports, ports) << c.what << "\n" << xml;
        // The last port's name shows which ports were dropped: with two channels left it must be
        // CH2, so the tail was removed and not the head.
        EXPECT_EQ("CH" + std::to_string(c.ports), attribute(last, "trackDst")) << c.what;
        if (c.discChannels > 4) {
            // Ports the recorded document did not have are marked OTHERS. The last port is such an
            // addition only when the disc has more than the original four channels.
            EXPECT_EQ("OTHERS", attribute(last, "port")) << c.what;
        }
        // One packet of the recording's list when the recorded file had none.
        EXPECT_NE(std::string::npos, findTag(xml, "KlvPacket").at) << c.what;
        // Starts one character past the first packet and must find nothing, so exactly one packet
        // was written.
        EXPECT_EQ(std::string::npos, findTag(xml, "KlvPacket", findTag(xml, "KlvPacket").at + 1).at) << c.what;
    }
}

// Every search begins at the element found before it, which checks order as well as content. The
// fixture numbers its UMIDs by essence: 0x10 for the clip, 0x20 for video, 0x30 for the sub-stream
// and from 0x40 up for the audio channels.
TEST_F(ClipFilesTest, ClipInformationNamesEveryEssenceInOrder)
{
    const auto mm = recordedClip();
    ClipInfoStreamWriter writer;
    const std::string xml = initAndStore(writer, *mm);
    expectCleanXml(xml);
    EXPECT_NE(std::string::npos, xml.find("xmlns=\"urn:schemas-merid:edl:ver.2.00:clipInfo\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("umid=\"" + hex(umid(0x10)) + "\"")) << xml;

    const std::string begin = "smpte-25=00:00:00:00";
    // 250 frames at 25 per second are exactly ten seconds. The end is exclusive: it names frame
    // 250, one past the last frame.
    const std::string end = "smpte-25=00:00:10:00";
    const Tag metastream = findTag(xml, "metastream");
    ASSERT_NE(std::string::npos, metastream.at) << xml;
    EXPECT_EQ("C0001R01.BIM", attribute(metastream, "src"));
    EXPECT_EQ(begin, attribute(metastream, "clipBegin"));
    EXPECT_EQ(end, attribute(metastream, "clipEnd"));
    EXPECT_EQ("basic", attribute(metastream, "type"));

    const Tag sw = findTag(xml, "switch", metastream.at);
    ASSERT_NE(std::string::npos, sw.at) << xml;
    const Tag ref = findTag(xml, "ref", sw.at);
    ASSERT_NE(std::string::npos, ref.at) << xml;
    EXPECT_EQ("urn:smpte:umid:" + hex(umid(0x30)), attribute(ref, "src"));
    EXPECT_EQ("RV-SubStream", attribute(ref, "systemComponent"));
    EXPECT_EQ("RV-SubStream", attribute(ref, "type"));
    EXPECT_EQ(begin, attribute(ref, "clipBegin"));
    EXPECT_EQ(end, attribute(ref, "clipEnd"));

    // Searching from the ref element passes over the outer par, which opens before the switch, and
    // reaches the one that holds video and audio.
    const Tag par = findTag(xml, "par", ref.at);
    ASSERT_NE(std::string::npos, par.at) << xml;
    EXPECT_EQ("MPEG2HD50CBR_1920_1080_422P@HL", attribute(par, "systemComponent"));
    const Tag video = findTag(xml, "video", par.at);
    ASSERT_NE(std::string::npos, video.at) << xml;
    EXPECT_EQ("urn:smpte:umid:" + hex(umid(0x20)), attribute(video, "src"));
    EXPECT_EQ("MPEG2HD50CBR_1920_1080_422P@HL", attribute(video, "type"));

    std::size_t at = video.at;
    for (int ch = 0; ch < 8; ++ch) {
        const Tag audio = findTag(xml, "audio", at + 1);
        ASSERT_NE(std::string::npos, audio.at) << ch << "\n" << xml;
        // UMIDs step by 0x10 per channel, from 0x40 for CH1 to 0xB0 for CH8, so the value stays
        // within a byte.
        EXPECT_EQ("urn:smpte:umid:" + hex(umid(static_cast<unsigned char>(0x40 + 0x10 * ch))), attribute(audio, "src"));
        EXPECT_EQ("CH" + std::to_string(ch + 1), attribute(audio, "trackDst"));
        EXPECT_EQ("LPCM24", attribute(audio, "type"));
        EXPECT_EQ(begin, attribute(audio, "clipBegin"));
        EXPECT_EQ(end, attribute(audio, "clipEnd"));
        at = audio.at;
    }
    // No ninth audio element follows.
    EXPECT_EQ(std::string::npos, findTag(xml, "audio", at + 1).at) << xml;
}

// One clip of 200 frames whose video starts at frame 100, at each rate: the C01.SMI the recorder
// writes, what its reader presents, and the clip information the index library writes for the same
// clip read from INDEX.XML (paired at 50p and 59.94p) give the same clip begin and end everywhere.
TEST_F(ClipFilesTest, ClipInformationEndsAgreeWithTheIndexLibraryAtEveryRate)
{
    struct Case {
        FpsType fps;
        const char* indexFps;
    };
    // The full UMID is 64 hex digits. Dropping the first 20 leaves the 44 digits, or 22 bytes,
    // that the index attributes below carry.
    const std::string umid44 = hex(umid(0x50)).substr(20);
    // Raises the library's global clip limit for this test alone. The old value is saved by the
    // member initializer, which runs before the constructor body, and the destructor restores it
    // even when a fatal assertion leaves the test early.
    struct ClipLimit {
        std::int32_t kept = OSKO_IDX_MAX_CLIP_NUM;
        ClipLimit() { OSKO_IDX_MAX_CLIP_NUM = 1200; }
        ~ClipLimit() { OSKO_IDX_MAX_CLIP_NUM = kept; }
    } const clipLimit;
    for (const Case c : {Case{FpsType::FPS_25P, "25p"}, Case{FpsType::FPS_2997P, "29.97p"},
                         Case{FpsType::FPS_50P, "50p"}, Case{FpsType::FPS_5994P, "59.94p"}}) {
        SCOPED_TRACE(c.indexFps);
        auto mm = recordedClip(1);
        mm->setFps(c.fps);
        mm->setDuration(200);
        mm->setVideoClipBegin(100);
        ClipInfoStreamWriter writer;
        const std::string recorded = initAndStore(writer, *mm);
        const ClipInfo::ClipInfoData* data = writer.getClipInfoData();
        ASSERT_NE(nullptr, data);
        // The span in the parsed data is the full 200 frames at the paired rates too; it is not
        // halved there.
        EXPECT_EQ(200u, data->body.videoClipEnd.frame - data->body.videoClipBegin.frame);

        // Describes the same clip as the master metadata above: duration 200, video beginning at
        // frame 100, the same rate. A change to one side has to be made on the other, or the
        // comparison loses its meaning.
        const std::string index =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\" "
            "kestoId=\"0123456789ABCDEF0123456789ABCDEF\"><clipTable path=\"/Clip/\"><clip clipId=\"C0001\" umid=\"" +
            umid44 + "\" file=\"C0001.MXF\" fps=\"" + c.indexFps + "\" dur=\"200\" ch=\"1\"><video umid=\"" + umid44 +
            "\" file=\"C0001V01.MXF\" type=\"MPEG2HD50CBR_1920_1080_422P@HL\" header=\"65536\" clipBegin=\"100\"/>"
            "<audio umid=\"" + umid44 + "\" file=\"C0001A01.MXF\" type=\"LPCM24\" header=\"65536\" trackDst=\"CH1\"/>"
            "<subStream umid=\"" + umid44 + "\" file=\"C0001S01.MXF\" type=\"RV-SubStream\" header=\"65536\"/>"
            "<rtmeta file=\"C0001R01.BIM\" type=\"s436m_anc512\" header=\"65536\"/></clip></clipTable>"
            "<editlistTable path=\"/Edit/\"></editlistTable></indexFile>\n";
        _IdxIndexFile* model = nullptr;
        ASSERT_EQ(0, mepsAsParseIndex(1, &model, index.data(), static_cast<std::int32_t>(index.size())));
        ASSERT_EQ(0, smiSetEditItemClipBegin(model->ctable.head, nullptr));
        std::vector<char> buffer(1 << 16);
        std::int32_t length = 0;
        ASSERT_EQ(0, mepsAsSrlzSmiClipInfo(1, model->ctable.head->clip, model->ctable.head->umid, buffer.data(),
                                           static_cast<std::int32_t>(buffer.size()), &length));
        // Built from the reported length, since the buffer is far larger than the text. The string
        // owns its copy, so the index model can be freed before the comparison.
        const std::string written(buffer.data(), static_cast<std::size_t>(length));
        EXPECT_EQ(0, mepsAsFreeIndex(1, model));

        for (const char* element : {"video", "ref", "metastream"}) {
            for (const char* name : {"clipBegin", "clipEnd"}) {
                // Without this check an attribute missing from both documents would compare equal
                // as "(none)" and the test would pass on nothing.
                EXPECT_NE("(none)", attribute(findTag(recorded, element), name)) << element << " " << name;
                EXPECT_EQ(attribute(findTag(recorded, element), name), attribute(findTag(written, element), name))
                    << element << " " << name << "\n" << recorded << "\n" << written;
            }
        }
    }
}

TEST_F(ClipFilesTest, ClipInformationWritesOneAudioPerDiscChannelUpToEight)
{
    struct Case {
        unsigned channels;
        std::size_t audioElements;
    };
    // Covers the bounds: no channels give no audio element, four give four, and twelve are capped
    // at eight.
    for (const Case c : {Case{0, 0}, Case{4, 4}, Case{12, 8}}) {
        auto mm = recordedClip();
        mm->setDiscChNum(c.channels);
        ClipInfoStreamWriter writer;
        const std::string xml = initAndStore(writer, *mm);
        std::size_t count = 0;
        for (std::size_t at = xml.find("<audio "); at != std::string::npos; at = xml.find("<audio ", at + 1))
            ++count;
        EXPECT_EQ(c.audioElements, count) << c.channels << " channels\n" << xml;
        writer.destroy();
    }
}

TEST_F(ClipFilesTest, ClipInformationReadsBackAndRenamesItsMetastream)
{
    const auto mm = recordedClip();
    ClipInfoStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*m_provider));
    ASSERT_EQ(0u, writer.init(*mm));
    // The data is available straight after init(); store() is not needed for reading it.
    const ClipInfo::ClipInfoData* data = writer.getClipInfoData();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, std::memcmp(data->umid, umid(0x10).data(), 32));
    EXPECT_EQ(0, std::memcmp(data->body.videoSrc, umid(0x20).data(), 32));
    EXPECT_EQ(VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL, data->body.videoType);
    EXPECT_EQ(VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL, data->body.systemComponent);
    EXPECT_EQ(3, data->body.videoClipEnd.type);
    EXPECT_EQ(250u, data->body.videoClipEnd.frame);
    EXPECT_EQ(0, std::memcmp(data->body.ref.src, umid(0x30).data(), 32));
    EXPECT_EQ(1, data->body.ref.type);
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(std::vector<std::uint32_t>{static_cast<std::uint32_t>(ch + 1)}, data->body.audio[ch].trackDst);
        EXPECT_EQ(AudioCodecType::LPCM24, data->body.audio[ch].type);
    }
    EXPECT_EQ(std::wstring(L"C0001R01.BIM"), data->body.metastream.src);

    // The old name has to match the present source. C0002 does not, so the call fails and leaves
    // the name alone, as the successful rename from C0001 on the next line shows.
    EXPECT_EQ(0x8400000Au, writer.renameMetastreamSrc(L"C0002", L"C0003"));
    EXPECT_EQ(0u, writer.renameMetastreamSrc(L"C0001", L"C0004"));
    // Fetched again after the rename instead of relying on the earlier pointer still showing
    // current data.
    data = writer.getClipInfoData();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(std::wstring(L"C0004R01.BIM"), data->body.metastream.src);
}

TEST_F(ClipFilesTest, ClipInformationRejectsMalformedValues)
{
    const std::string umid64(64, 'A');
    // 64 hex digits make the 32 bytes of a complete UMID.
    const std::string video = "<video src=\"urn:smpte:umid:" + umid64 + "\"/>";
    struct Case {
        const char* what;
        std::string par;
        KQE_RESULT code;
        std::vector<std::uint32_t> firstTracks;
    };
    // One audio element more than the eight the data can hold.
    std::string nineAudios;
    for (int i = 0; i < 9; ++i)
        nineAudios += "<audio trackDst=\"CH1\"/>";
    // Malformed text gives 0x84000006, a UMID of the wrong length 0x84000009 and too many audio
    // elements 0x84000007. Channel lists are read leniently once the CH prefix is there: empty
    // items are skipped, and the number may have a leading space or plus sign and trailing
    // letters, so "CH1x;CH 2;CH+3" yields 1, 2 and 3. The clock value fails because frames at 25
    // per second run from 0 to 24.
    const Case cases[] = {
        {"channel list with an empty item", video + "<audio trackDst=\"CH1;;CH3\"/>", 0, {1, 3}},
        {"empty channel list", video + "<audio trackDst=\"\"/>", 0, {}},
        {"channel without prefix", video + "<audio trackDst=\"1\"/>", 0x84000006, {}},
        {"channels read as CH and a number", video + "<audio trackDst=\"CH1x;CH 2;CH+3\"/>", 0, {1, 2, 3}},
        {"channel without a number", video + "<audio trackDst=\"CHx\"/>", 0x84000006, {}},
        {"source without prefix", "<video src=\"" + umid64 + "\"/>", 0x84000006, {}},
        {"source of 31 bytes", "<video src=\"urn:smpte:umid:" + umid64.substr(2) + "\"/>", 0x84000009, {}},
        {"nine audio elements", video + nineAudios, 0x84000007, {}},
        {"bad clock value", "<video clipBegin=\"smpte-25=00:00:00:25\"/>", 0x84000006, {}},
    };
    // mkstemp writes the chosen name into this array, so it must be writable. Only the name is
    // needed, and the descriptor is closed at once.
    char path[] = "/tmp/nrtclipfiles_c01_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Case& c : cases) {
        // The temporary stream truncates the file for each case and closes at the end of the
        // statement, so the document is complete before load() reads it.
        std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<smil xmlns=\"urn:schemas-merid:edl:ver.2.00:clipInfo\"><body><par><switch><par>"
                            << c.par << "</par></switch></par></body></smil>\n";
        ClipInfoStreamWriterImpl impl;
        // Loading succeeds for every case, since the documents are well-formed XML; bad values are
        // only reported when the data is asked for.
        ASSERT_EQ(0u, impl.load(path)) << c.what;
        unsigned int code = 0;
        const ClipInfo::ClipInfoData* data = impl.getClipInfoData(code);
        EXPECT_EQ(c.code, code) << c.what;
        EXPECT_EQ(c.code == 0, data != nullptr) << c.what;
        if (data) {
            EXPECT_EQ(c.firstTracks, data->body.audio[0].trackDst) << c.what;
        }
    }
    std::remove(path);
}

TEST_F(ClipFilesTest, StoreWithoutDocumentIsRecordedWithTheWriterKind)
{
    ClipInfoStreamWriter clipInfo;
    // A writer that no provider bound names no file to load.
    EXPECT_EQ(0x84000001u, clipInfo.load());
    ASSERT_EQ(0u, clipInfo.create(*m_provider));
    // create() alone gives the writer no document, so store() fails and the provider notes which
    // kind of writer it was.
    EXPECT_EQ(kNoDocument, clipInfo.store());
    EXPECT_EQ(1, lastError().writerType);

    DiscInfoStreamWriter discInfo;
    ASSERT_EQ(0u, discInfo.create(*m_provider));
    EXPECT_EQ(kNoDocument, discInfo.store());
    EXPECT_EQ(kNoDocument, lastError().errorCode);
    EXPECT_EQ(9, lastError().writerType);
    discInfo.destroy();

    GeneralMetaStreamWriter general;
    ASSERT_EQ(0u, general.create(*m_provider));
    EXPECT_EQ(kNoDocument, general.store());
    EXPECT_EQ(10, lastError().writerType);
}

TEST_F(ClipFilesTest, PicturePointerPacksEachPictureInEightBytes)
{
    PicturePointerStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*m_provider));

    PicturePointer::PicturePointerData data;
    ASSERT_EQ(0u, writer.init(data));
    ASSERT_EQ(0u, writer.store());
    // No pictures still leave an eight-byte header. The length is given because the literal
    // contains zeros.
    EXPECT_EQ(std::string("\x01\0\0\0\0\0\0\0", 8), storedText(writer));

    PicturePointer::FrameParameter all;
    // Each field is set to its largest value, 38 bits of offset and 23 bits of size, so that an
    // overlap with a neighbouring field would show.
    all.offset = (1ull << 38) - 1;
    all.pictureType = 2;
    all.size = (1u << 23) - 1;
    all.flag = 1;
    PicturePointer::FrameParameter first;
    first.offset = 65536 + 20;
    first.pictureType = 0;
    first.size = 0x012345;
    first.flag = 1;
    data.pictures = {first, all};
    // A second init() on the same writer replaces the empty image; the header and two entries make
    // 24 bytes.
    ASSERT_EQ(0u, writer.init(data));
    ASSERT_EQ(0u, writer.store());
    const std::string bytes = storedText(writer);
    ASSERT_EQ(24u, bytes.size());
    // The offset 65556 is 0x10014, stored low byte first as 14 00 01 00, with its upper six bits
    // in the fifth byte. The size 0x012345 follows as 45 23 and its top bits 01, which share the
    // last byte with the flag in bit 7: 0x01 | 0x80 = 0x81.
    EXPECT_EQ(std::string("\x14\x00\x01\x00\x00\x45\x23\x81", 8), bytes.substr(8, 8));
    // The fifth byte combines the picture type in its top two bits with the upper six bits of the
    // offset: type 2 gives 0x80, and 0x80 | 0x3F = 0xBF.
    EXPECT_EQ(std::string("\xFF\xFF\xFF\xFF\xBF\xFF\xFF\xFF", 8), bytes.substr(16, 8));
}

TEST_F(ClipFilesTest, PicturePointerWithAnInvalidEntryKeepsNoImage)
{
    struct Case {
        unsigned char pictureType;
        std::uint64_t offset;
    };
    // Picture type 4 does not fit the two bits an entry has for it, and an offset of zero is not
    // accepted.
    for (const Case c : {Case{4, 100}, Case{0, 0}}) {
        PicturePointerStreamWriter writer;
        ASSERT_EQ(0u, writer.create(*m_provider));
        PicturePointer::PicturePointerData data;
        PicturePointer::FrameParameter good;
        good.offset = 100;
        PicturePointer::FrameParameter bad;
        bad.pictureType = c.pictureType;
        bad.offset = c.offset;
        // The bad entry stands between good ones: a single one rejects the whole list, and no
        // partial image is left to store.
        data.pictures = {good, bad, good};
        EXPECT_EQ(kNoDocument, writer.init(data));
        EXPECT_EQ(kNoDocument, writer.store());
        EXPECT_EQ(3, lastError().writerType);
    }
}

TEST_F(ClipFilesTest, GeneralMetadataStoresACopyOfItsBytes)
{
    unsigned char bytes[] = {0x06, 0x0E, 0x2B, 0x34, 0x01};
    MasterMetadata::DataArea area;
    area.data = bytes;
    area.size = sizeof bytes;
    GeneralMetaStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*m_provider));
    ASSERT_EQ(0u, writer.init(area));
    // Changes the caller's array after init(). The stored text still begins with 06, so the writer
    // works on its own copy.
    bytes[0] = 0;
    ASSERT_EQ(0u, writer.store());
    EXPECT_EQ(std::string("\x06\x0E\x2B\x34\x01", 5), storedText(writer));
    writer.destroy();
    EXPECT_EQ(kNoDocument, writer.store());
}

TEST_F(ClipFilesTest, GeneralMetadataRejectedByTheCheckKeepsEarlierBytes)
{
    unsigned char bytes[] = {0x06, 0x0E, 0x2B, 0x34};
    MasterMetadata::DataArea area;
    area.data = bytes;
    area.size = sizeof bytes;
    GeneralMetaStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*m_provider));
    ASSERT_EQ(0u, writer.init(area));

    Index::Clip clip{};
    clip.fps = FpsType::FPS_50I;
    clip.ch = 12;  // more than the entry holds
    const unsigned char garbage[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const unsigned char* bytes;
        unsigned long long size;
    };
    // An empty size, bytes that do not parse, a null pointer and a size of 2^32. The last is far
    // beyond the twelve bytes really there and would become 0 if cut to 32 bits, so it has to be
    // refused by its size before anything is read.
    for (const Case c : {Case{garbage, 0}, Case{garbage, sizeof garbage}, Case{nullptr, 16},
                         Case{garbage, 0x100000000ull}}) {
        EXPECT_EQ(0x84000012u, writer.parse(c.bytes, c.size, clip)) << c.size;
        EXPECT_EQ(10, lastError().writerType);
    }
    // The bytes from the earlier init() survive all four rejections and can still be stored.
    ASSERT_EQ(0u, writer.store());
    EXPECT_EQ(std::string("\x06\x0E\x2B\x34", 4), storedText(writer));
}

TEST_F(ClipFilesTest, IndexStepsOfARecordingTouchNothing)
{
    // An index in the working directory must not be read as the pathless volume's.
    char folder[] = "/tmp/nrtclipfiles_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    // The working directory belongs to the whole process, so it is kept here and restored before
    // the folder is removed.
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(folder));
    const std::string index = "<?xml version=\"1.0\"?>\n<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\">"
                              "<clipTable path=\"/KESTO/CLPR/\"><clip clipId=\"C0007\"/></clipTable></indexFile>\n";
    std::ofstream(std::string(folder) + "/INDEX.XML") << index;

    const auto mm = recordedClip();
    IndexStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*m_provider));
    // Without a path, loading, adding a clip and storing all report success for this target and
    // leave no error behind.
    EXPECT_EQ(0u, writer.load());
    EXPECT_EQ(0u, writer.addClip(*mm));
    EXPECT_EQ(0u, writer.store());
    EXPECT_EQ(0, lastError().errorCode);
    // A null or empty path names no volume: nothing is read, not even the working directory's.
    for (const wchar_t* path : {static_cast<const wchar_t*>(nullptr), L""}) {
        EXPECT_EQ(0x83000001u, writer.load(path));
        // Checked before getIndexData() is called, because that call replaces the recorded error
        // with the one for a missing document.
        EXPECT_EQ(0x83000001, lastError().errorCode);
        EXPECT_EQ(nullptr, static_cast<IndexStreamWriterImpl*>(writer.getImpl())->getDocument());
        EXPECT_EQ(nullptr, writer.getIndexData());
        EXPECT_EQ(0x84000002, lastError().errorCode);
    }
    writer.destroy();

    ASSERT_EQ(0, chdir(previous));
    std::remove((std::string(folder) + "/INDEX.XML").c_str());
    rmdir(folder);
}

TEST_F(ClipFilesTest, IndexOfAMissingVolumeIsUnreadable)
{
    IndexStreamWriter writer;
    ASSERT_EQ(0u, writer.create(*m_provider));
    // A path that does not exist gives the same code as an empty one, recorded under the index
    // writer's kind.
    EXPECT_EQ(0x83000001u, writer.load(L"/nonexistent/volume/KESTO/"));
    EXPECT_EQ(0x83000001, lastError().errorCode);
    EXPECT_EQ(4, lastError().writerType);
}

} // namespace
