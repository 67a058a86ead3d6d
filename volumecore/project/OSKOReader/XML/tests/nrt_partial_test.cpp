// The KLV metadata table of the non-real-time metadata manager and the document of a frame range.
#include <RVXML/NonRealTimeMetaManager.h>

#include <regex>
#include <sstream>

#include <OSKOCOREAPI/OSKOError.h>

#include "rvxml_test_support.h"

namespace rvxml_nrt_partial_test {

using namespace OSKOCORE;
using namespace OSKOCORE::RVXML;
using namespace OSKOCORE::RVXML::NS_NRTMETA;
using rvxml_test::carries;
using rvxml_test::sdkFailure;

// --- KLV metadata table

struct Packet {
    unsigned int frame;
    // The status goes in as text; BuildRefusals uses the enumerator form of setStatus to reach
    // values that have no text.
    const wchar_t* status;
    unsigned char mark; // the key's first byte; 0: no key
};

// A manager over a root holding only the duration (0: none) and a KlvPacketTable of the packets.
std::unique_ptr<NonRealTimeMetaManager> klvManager(unsigned int duration, const std::vector<Packet>& packets)
{
    auto root = std::make_shared<NonRealTimeMetaElement>();
    // A duration of 0 leaves the Duration element out altogether, which is what makes the build
    // fail with "no Duration element".
    if (duration) {
        auto element = std::make_shared<DurationElement>();
        element->setValue(duration);
        root->setDuration(element);
    }
    auto table = std::make_shared<KlvPacketTableElement>();
    for (const Packet& p : packets) {
        auto packet = std::make_shared<KlvPacketElement>();
        packet->setFrameCount(p.frame);
        packet->setStatus(std::wstring(p.status));
        // With no mark the key stays unset. The build accepts that for "none" but refuses it for
        // "start", "spot" and "over".
        if (p.mark)
            packet->setKey(std::vector<unsigned char>{p.mark});
        // The mark is repeated as the second length-value byte, so the whole stored packet, and
        // not only its key, tells which entry it came from.
        packet->setLengthValue(std::vector<unsigned char>{0x01, p.mark});
        table->push_backKlvPacket(packet);
    }
    root->setKlvPacketTable(table);
    auto manager = std::make_unique<NonRealTimeMetaManager>();
    // Installing the root does not fill the lookup table; callers must run
    // generateKlvMetadataTable before getKlvPacket can find these packets.
    manager->setRoot(root);
    return manager;
}

// The key mark of the packet of each frame, 0 where none applies.
std::vector<int> marksAt(const NonRealTimeMetaManager& manager, const std::vector<unsigned int>& frames)
{
    std::vector<int> marks;
    for (unsigned int frame : frames) {
        const auto& bytes = manager.getKlvPacket(frame);
        // An empty result means no packet applies. Otherwise byte 0 is the first key byte, the
        // mark set by klvManager, so no packet may use 0 as a real mark.
        marks.push_back(bytes.empty() ? 0 : bytes[0]);
    }
    return marks;
}

// A "start" runs until the next packet or the duration, a "spot" covers one frame, and "over" or
// "none" ends the run without giving a packet. In the second case frame 5 yields mark 2, yet frame
// 6 yields 0: the run from frame 0 does not resume after the spot. Of two starts on frame 10 the
// later one wins. The last case puts a spot at the largest unsigned frame, where adding one would
// wrap to 0; it must be found there and not at frame 0.
TEST(NrtKlvMetadataTable, PacketOfEachFrame)
{
    // The marks pair up with the frames by position, so both lists need the same length in each
    // case.
    struct Case {
        unsigned int duration;
        std::vector<Packet> packets;
        std::vector<unsigned int> frames;
        std::vector<int> marks;
    };
    const Case cases[] = {
        {50, {{10, L"start", 1}, {20, L"start", 2}}, {9, 10, 19, 20, 49, 50}, {0, 1, 1, 2, 2, 0}},
        {50, {{0, L"start", 1}, {5, L"spot", 2}, {8, L"none", 0}}, {4, 5, 6, 7, 8}, {1, 2, 0, 0, 0}},
        {30, {{0, L"start", 1}, {12, L"over", 9}}, {11, 12, 29}, {1, 0, 0}},
        {50, {{10, L"start", 1}, {10, L"start", 2}}, {9, 10, 49}, {0, 2, 2}},
        {50, {{50, L"start", 1}}, {49, 50, 51}, {0, 0, 0}},
        // Frame counts that decrease or lie beyond the duration never reach outside their packet.
        {50, {{40, L"start", 1}, {20, L"spot", 2}}, {39, 40, 45, 60}, {0, 0, 0, 0}},
        {50, {{30, L"start", 1}, {10, L"start", 2}}, {5, 30, 35, 49, 50}, {0, 2, 2, 2, 0}},
        {50, {{70, L"start", 1}, {60, L"none", 0}}, {59, 60, 70, 4294967295u}, {0, 0, 0, 0}},
        {50, {{4294967295u, L"spot", 1}}, {0, 4294967294u, 4294967295u}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const auto manager = klvManager(c.duration, c.packets);
        manager->generateKlvMetadataTable();
        // The message names a case by its packet count and first frame, so each case here must
        // hold at least one packet; packets[0] on an empty list would be undefined.
        EXPECT_EQ(marksAt(*manager, c.frames), c.marks) << c.packets.size() << " packets from " << c.packets[0].frame;
    }
    const auto manager = klvManager(50, cases[0].packets);
    manager->generateKlvMetadataTable();
    // Two starts give two entries, the first ending at 20 where the second begins.
    EXPECT_EQ(manager->getSizeOfKlvMetadataTable(), 2u);
    // The one-byte key is padded with zeros to 16 bytes and the two length-value bytes follow, 18
    // bytes in all.
    EXPECT_EQ(manager->getKlvPacket(10), (std::vector<unsigned char>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
}

// A failed build is not rolled back: entries made before the refused packet stay. In the first
// case the spot at frame 0 is already stored when the start without a key at frame 3 throws, so
// one entry remains. A missing key and a missing duration also carry different error codes.
TEST(NrtKlvMetadataTable, BuildRefusals)
{
    struct Case {
        unsigned int duration;
        std::vector<Packet> packets;
        long code;
        std::string message;
        // Number of entries the table still holds after the exception.
        std::uint64_t kept;
    };
    const Case cases[] = {
        {50, {{0, L"spot", 1}, {3, L"start", 0}}, OSKO_ERROR_NRTMETADATA, "no key in KlvPacket (start)", 1},
        {50, {{3, L"spot", 0}}, OSKO_ERROR_NRTMETADATA, "no key in KlvPacket (spot)", 0},
        {50, {{3, L"over", 0}}, OSKO_ERROR_NRTMETADATA, "no key in KlvPacket (over)", 0},
        {0, {}, OSKO_ERROR_INTERNAL, "no Duration element", 0},
    };
    for (const Case& c : cases) {
        const auto manager = klvManager(c.duration, c.packets);
        const auto failure = sdkFailure([&] { manager->generateKlvMetadataTable(); });
        EXPECT_EQ(failure.code, c.code);
        EXPECT_TRUE(carries(failure, c.message)) << failure.text;
        EXPECT_EQ(manager->getSizeOfKlvMetadataTable(), c.kept);
    }
    const auto manager = klvManager(50, {{3, L"spot", 1}});
    // The cast yields a status outside the named ones, and the message must report it as a number.
    manager->getRoot()->getKlvPacketTable()->getKlvPacket(0)->setStatus(static_cast<NS_KLVPACKET::KlvPacketStatusTypeValue>(7));
    EXPECT_TRUE(carries(sdkFailure([&] { manager->generateKlvMetadataTable(); }), "status = 7"));
    // The status is still 7 here, so this also fixes the order of the checks: a missing frameCount
    // is reported before the bad status.
    manager->getRoot()->getKlvPacketTable()->getKlvPacket(0)->clearFrameCount();
    EXPECT_TRUE(carries(sdkFailure([&] { manager->generateKlvMetadataTable(); }), "no frameCount in KlvPacket"));
}

// An entry added with size 0 is open until the next setKlvMetadataPreviousSize. That call takes
// the frame at which the entry ends, not its length: 40 closes the entry from 30 so that 39 is its
// last frame.
TEST(NrtKlvMetadataTable, OpenEntryClosedOnce)
{
    NonRealTimeMetaManager manager;
    manager.addKlvMetadata(30, 0, {0x06}, {0x01, 0x00});
    manager.setKlvMetadataPreviousSize(40);
    // The entry is no longer open, so this must not stretch it to 45; frame 40 staying empty shows
    // that.
    manager.setKlvMetadataPreviousSize(45);
    EXPECT_EQ(marksAt(manager, {29, 30, 39, 40}), (std::vector<int>{0, 6, 6, 0}));
}

// Only a build, a crop or clearKlvPacketTable with a root change the table; installing or
// dropping roots leaves it answering from the last build.
TEST(NrtKlvMetadataTable, OutlivesRootChanges)
{
    const auto manager = klvManager(50, {{10, L"start", 1}});
    manager->generateKlvMetadataTable();
    // The new root has mark 2 from frame 0, but no build follows. Frame 0 therefore stays empty
    // and frame 10 still answers with mark 1.
    manager->setRoot(klvManager(50, {{0, L"start", 2}})->getRoot());
    EXPECT_EQ(marksAt(*manager, {0, 10}), (std::vector<int>{0, 1}));
    manager->clearRoot();
    // Without a root this call leaves the lookup table alone; the same call after createRoot
    // empties it.
    manager->clearKlvPacketTable();
    EXPECT_EQ(marksAt(*manager, {10}), (std::vector<int>{1}));
    manager->createRoot();
    EXPECT_EQ(marksAt(*manager, {10}), (std::vector<int>{1}));
    manager->clearKlvPacketTable();
    EXPECT_EQ(manager->getSizeOfKlvMetadataTable(), 0u);
    EXPECT_EQ(marksAt(*manager, {10}), (std::vector<int>{0}));
}

// --- partial view

const char kUmid64[] = "060A2B340101010501010D43130000000000000088130680000000FFFE000000";

// Tables go between Duration and CreationDate, the tail after CreationDate. Without a VideoFormat
// in the tail the document has no formatFps, so partial must then be given a frame rate.
std::string nrtDocument(unsigned int duration, const std::string& tables, const std::string& tail = "")
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.1.30\" "
                       "xmlns:lib=\"urn:schemas-merid:lib\" lastUpdate=\"2012-01-01T00:00:00Z\">"
                       "<TargetMaterial umidRef=\"") +
           kUmid64 + "\" status=\"OK\"/><Duration value=\"" + std::to_string(duration) + "\"/>" + tables +
           "<CreationDate value=\"2012-03-04T05:06:07Z\"/>" + tail + "</NonRealTimeMeta>\n";
}

std::unique_ptr<NonRealTimeMetaManager> parsed(const std::string& text)
{
    auto manager = std::make_unique<NonRealTimeMetaManager>();
    std::istringstream in(text);
    // Parsing also builds the KLV lookup table: EmptyRanges reads a packet straight after this
    // without calling generateKlvMetadataTable.
    manager->parse(in);
    return manager;
}

// The document written again, with the UMID and every date masked.
std::string maskedDocument(NonRealTimeMetaManager& manager)
{
    std::ostringstream out;
    manager.serialize(out, nullptr);
    // A cut assigns a new UMID and writes current dates, so neither can be compared literally. The
    // patterns still check the form: a UMID that is not 64 uppercase hex digits, or a date without
    // Z or an offset, stays unmasked and fails the comparison.
    std::string text = std::regex_replace(out.str(), std::regex("umidRef=\"[0-9A-F]{64}\""), "umidRef=\"UMID\"");
    return std::regex_replace(text, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)"),
                              "DATE");
}

const MXFRational kNtsc{30000, 1001};

// Timecode values are written frames, seconds, minutes, hours, so "00000010" is 10:00:00:00. At 30
// frames per second, frame 100 is 3 seconds and 10 frames on, giving "10030010". The last kept
// frame, 149, is 4 seconds and 29 frames on, giving "29040010" at new frame 49.
TEST(NrtPartial, LtcExampleDocument)
{
    const auto manager = parsed(nrtDocument(300, "<LtcChangeTable tcFps=\"30\">"
                                                 "<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>"
                                                 "<LtcChange frameCount=\"299\" value=\"29090010\" status=\"end\"/>"
                                                 "</LtcChangeTable>",
                                            "<VideoFormat><VideoFrame videoCodec=\"QDT50\" formatFps=\"59.94i\" "
                                            "clipBegin=\"3\"/><VideoLayout pixel=\"720\" numOfVerticalLine=\"486\" "
                                            "aspectRatio=\"4:3\"><PullDownSetting pullDownKind=\"2-3\" "
                                            "aFramePhase=\"00\"/></VideoLayout></VideoFormat>"));
    // No rate is passed, so it has to come from formatFps in the VideoFormat tail.
    manager->partial(100, 50);
    EXPECT_EQ(manager->getDuration(), 50u);
    // The cut material is a different piece of material and must not keep the source's UMID.
    EXPECT_NE(manager->getUmidRefAsString(), std::wstring(kUmid64, kUmid64 + 64));
    EXPECT_EQ(manager->getUmidRef().bytes[10], 0x0D);
    // Compared with the source, the target's status, clipBegin and PullDownSetting are gone, and a
    // LastUpdate element has appeared. VideoLayout keeps separate opening and closing tags
    // although its only child was dropped.
    EXPECT_EQ(maskedDocument(*manager),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.1.30\" "
              "xmlns:tamo=\"urn:schemas-tamo-com:pro:nrtExtention:2003\" "
              "xmlns:lib=\"urn:schemas-merid:lib\" lastUpdate=\"DATE\">\n"
              "\t<TargetMaterial umidRef=\"UMID\"/>\n"
              "\t<Duration value=\"50\"/>\n"
              "\t<LtcChangeTable tcFps=\"30\">\n"
              "\t\t<LtcChange frameCount=\"0\" value=\"10030010\" status=\"increment\"/>\n"
              "\t\t<LtcChange frameCount=\"49\" value=\"29040010\" status=\"end\"/>\n"
              "\t</LtcChangeTable>\n"
              "\t<CreationDate value=\"DATE\"/>\n"
              "\t<LastUpdate value=\"DATE\"/>\n"
              "\t<VideoFormat>\n"
              "\t\t<VideoFrame videoCodec=\"QDT50\" formatFps=\"59.94i\"/>\n"
              "\t\t<VideoLayout pixel=\"720\" numOfVerticalLine=\"486\" aspectRatio=\"4:3\">\n"
              "\t\t</VideoLayout>\n"
              "\t</VideoFormat>\n"
              "</NonRealTimeMeta>\n");
}

std::vector<std::string> ltcPoints(NonRealTimeMetaManager& manager)
{
    std::vector<std::string> points;
    const auto table = manager.getRoot()->getLtcChangeTable();
    // A cut may remove the whole table. The null check then yields an empty list, which is what
    // the last case of LtcCuts expects.
    for (std::size_t i = 0; table && i < table->getNumberOfLtcChange(); ++i) {
        const auto point = table->getLtcChange(i);
        points.push_back(std::to_string(point->getFrameCountAsInteger()) + " " +
                         xercesc_x::w2c(point->getValueAsString().c_str()) + " " +
                         xercesc_x::w2c(point->getStatusAsString().c_str()));
    }
    return points;
}

TEST(NrtPartial, LtcCuts)
{
    // Each run has its own hour, 10 to 14, so the last two digits of a result show which run it
    // was computed from. The run from 40 is "still": its timecode does not advance, so new frame
    // 29 of the first case, old frame 49, still reads "00000012".
    const std::string fourRuns = "<LtcChangeTable tcFps=\"30\">"
                                 "<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>"
                                 "<LtcChange frameCount=\"20\" value=\"00000011\" status=\"increment\"/>"
                                 "<LtcChange frameCount=\"40\" value=\"00000012\" status=\"still\"/>"
                                 "<LtcChange frameCount=\"60\" value=\"00000013\" status=\"increment\"/>"
                                 "<LtcChange frameCount=\"90\" value=\"00000014\" status=\"end\"/>"
                                 "</LtcChangeTable>";
    struct Case {
        unsigned int first;
        unsigned int count;
        std::vector<std::string> points;
    };
    // In the second case old frame 10 is ten frames into the first run, "10000010", and old frame
    // 69 is nine frames into the run from 60, "09000013". The changes at 40 and 60 are dropped. In
    // the third, old frame 85 is 25 frames into that run, "25000013".
    const Case cases[] = {
        // Begins on a change point: earlier points go, no timecode is recomputed.
        {20, 30, {"0 00000011 increment", "20 00000012 still", "29 00000012 end"}},
        // 60 frames hold two whole seconds: two points and the last, the second marked "over".
        {10, 60, {"0 10000010 increment", "10 00000011 over", "59 09000013 end"}},
        // The last frame is the end point.
        {85, 6, {"0 25000013 increment", "5 00000014 end"}},
        // Past the end point, no timecode: the table goes.
        {85, 10, {}},
    };
    for (const Case& c : cases) {
        const auto manager = parsed(nrtDocument(100, fourRuns));
        // The document has no VideoFormat, so the rate is passed explicitly.
        manager->partial(c.first, c.count, kNtsc);
        EXPECT_EQ(ltcPoints(*manager), c.points) << c.first << "+" << c.count;
    }
}

TEST(NrtPartial, EmptyRanges)
{
    const std::string tables = "<LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"00000010\" "
                               "status=\"increment\"/></LtcChangeTable>"
                               "<BodyUmidWhoChangeTable><BodyUmidWhoChange frameCount=\"0\" status=\"start\"/>"
                               "</BodyUmidWhoChangeTable>"
                               "<KlvPacketTable><KlvPacket key=\"060E\" frameCount=\"0\" status=\"start\"/>"
                               "</KlvPacketTable>";
    // The three ways to select nothing: a start far past the end, a start on the first frame after
    // the last one, and a count of 0. In the first, start plus count wraps in 32 bits to 94, which
    // would look like a valid end within the 120 frames.
    const std::pair<unsigned int, unsigned int> ranges[] = {{4294967290u, 100}, {120, 5}, {0, 0}};
    for (const auto& r : ranges) {
        const auto manager = parsed(nrtDocument(120, tables));
        // Shows that a packet was there before the cut, so the empty table afterwards is the cut's
        // doing. The two-byte key is padded to 16 bytes and has no length value after it.
        EXPECT_EQ(manager->getKlvPacket(5).size(), 16u);
        manager->partial(r.first, r.second, MXFRational{25, 1});
        EXPECT_EQ(manager->getDuration(), 0u);
        const auto root = manager->getRoot();
        EXPECT_FALSE(root->testLtcChangeTable());
        EXPECT_FALSE(root->testBodyUmidWhoChangeTable());
        EXPECT_FALSE(root->testKlvPacketTable());
        // The lookup table must follow the document; otherwise getKlvPacket would go on answering
        // for frames that were cut away.
        EXPECT_EQ(manager->getSizeOfKlvMetadataTable(), 0u);
        EXPECT_EQ(manager->getRoot()->getTargetMaterial()->emptyStatus(), true);
    }
    // A range that only runs past the end is shortened: 50 frames from 100 in a 120-frame document
    // leave 20, so 19 is the last frame with a packet.
    const auto clipped = parsed(nrtDocument(120, tables));
    clipped->partial(100, 50, MXFRational{25, 1});
    EXPECT_EQ(clipped->getDuration(), 20u);
    EXPECT_EQ(clipped->getKlvPacket(19).size(), 16u);
    EXPECT_TRUE(clipped->getKlvPacket(20).empty());
}

// Cuts ten frames from the given start and returns the value of the first When point, recomputed
// for that start.
std::vector<unsigned char> whenAfter(const std::string& value, unsigned int first, const MXFRational& rate)
{
    const auto manager = parsed(nrtDocument(200, "<LtcChangeTable tcFps=\"30\"><LtcChange frameCount=\"0\" "
                                                 "value=\"00000010\" status=\"increment\"/></LtcChangeTable>"
                                                 "<BodyUmidWhenChangeTable><BodyUmidWhenChange frameCount=\"0\" "
                                                 "value=\"" + value + "\" status=\"increment\"/>"
                                                 "</BodyUmidWhenChangeTable>"));
    manager->partial(first, 10, rate);
    const auto point = manager->getRoot()->getBodyUmidWhenChangeTable()->getBodyUmidWhenChange(0);
    EXPECT_EQ(point->getFrameCountAsInteger(), 0u);
    return point->getValueAsVector();
}

// The first word is little-endian, its low six bits being the flags. At 60000/1001 two frames make
// one unit, so 7 frames give 3; 3 shifted left by 6 is 0xC0, and with the flags 0x15 the first
// byte becomes 0xD5. In the day-change case 2,592,000 units, 30 for each of 86,400 seconds, make a
// day, and the day digits are stored lowest pair first: 99 99 09 becomes 00 00 10.
TEST(NrtPartial, WhenIncrement)
{
    // 3 unit frames in bits 6-31 of the first word, flags 0x15 kept.
    EXPECT_EQ(whenAfter("1500000001000077", 7, MXFRational{60000, 1001}),
              (std::vector<unsigned char>{0xD5, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x77}));
    // One frame at 50 per second is half a unit and rounds down to 0, so the value comes back
    // unchanged.
    EXPECT_EQ(whenAfter("1500000001000077", 1, MXFRational{50, 1}),
              (std::vector<unsigned char>{0x15, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x77}));
    // 2,591,999 unit frames on day 099999, one frame on at 30000/1001: day 100000, frame 0.
    EXPECT_EQ(whenAfter("C03FE30999990977", 1, kNtsc),
              (std::vector<unsigned char>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x77}));
    EXPECT_TRUE(carries(sdkFailure([] { whenAfter("0000000000000000", 1, MXFRational{48, 1}); }),
                        "unknown frame rate (48/1)"));
}

TEST(NrtPartial, BodyUmidAndKlvCuts)
{
    const auto manager = parsed(nrtDocument(
        100, "<LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>"
             "</LtcChangeTable>"
             "<BodyUmidWhereChangeTable><BodyUmidWhereChange frameCount=\"0\" status=\"none\"/>"
             "<BodyUmidWhereChange frameCount=\"30\" status=\"start\"/></BodyUmidWhereChangeTable>"
             "<BodyUmidWhoChangeTable><BodyUmidWhoChange frameCount=\"0\" status=\"start\"/>"
             "<BodyUmidWhoChange frameCount=\"30\" status=\"none\"/></BodyUmidWhoChangeTable>"
             "<KlvPacketTable><KlvPacket key=\"01\" frameCount=\"0\" status=\"start\"/>"
             "<KlvPacket key=\"02\" frameCount=\"25\" status=\"spot\"/>"
             "<KlvPacket key=\"03\" frameCount=\"26\" status=\"start\"/></KlvPacketTable>"));
    // Keeps old frames 20 to 59. Forty frames at 25 per second contain one whole second, which
    // limits the Who table to one point.
    manager->partial(20, 40, MXFRational{25, 1});
    const auto root = manager->getRoot();
    const auto where = root->getBodyUmidWhereChangeTable();
    ASSERT_EQ(where->getNumberOfBodyUmidWhereChange(), 1u); // the "none" run in force at 20 is dropped
    // Old frame 30 less the start of 20.
    EXPECT_EQ(where->getBodyUmidWhereChange(0)->getFrameCountAsInteger(), 10u);
    const auto who = root->getBodyUmidWhoChangeTable();
    ASSERT_EQ(who->getNumberOfBodyUmidWhoChange(), 1u); // one whole second: one point, marked "over"
    EXPECT_EQ(who->getBodyUmidWhoChange(0)->getFrameCountAsInteger(), 0u);
    EXPECT_EQ(who->getBodyUmidWhoChange(0)->getStatusValue(), NS_BODYUMIDCHANGE::BODYUMIDCHANGE_OVER);
    // The packet in force at 20 moves to new frame 0, the spot from 25 to 5 and the start from 26
    // to 6. All three survive, so the one-point limit seen in the Who table does not apply to KLV
    // packets.
    EXPECT_EQ(marksAt(*manager, {0, 4, 5, 6, 39, 40}), (std::vector<int>{1, 1, 2, 3, 3, 0}));

    const auto empty = parsed(nrtDocument(100, "<LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" "
                                               "value=\"00000010\" status=\"increment\"/></LtcChangeTable>"
                                               "<KlvPacketTable></KlvPacketTable>"));
    // A KlvPacketTable element without packets is an error, whereas a document with no such
    // element, as in LtcCuts, is cut normally.
    EXPECT_TRUE(carries(sdkFailure([&] { empty->partial(0, 10, MXFRational{25, 1}); }), "no KlvPacket element"));
}

TEST(NrtPartial, Refusals)
{
    const auto noFormat = parsed(nrtDocument(100, "<LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" "
                                                  "value=\"00000010\" status=\"increment\"/></LtcChangeTable>"));
    // Neither the call nor the document supplies a frame rate, and partial refuses instead of
    // assuming one.
    const auto failure = sdkFailure([&] { noFormat->partial(0, 10); });
    EXPECT_EQ(failure.code, OSKO_ERROR_INTERNAL);
    EXPECT_TRUE(carries(failure, "no formatFps in nrt metadata")) << failure.text;

    const auto wrongRate = parsed(nrtDocument(100, "<LtcChangeTable tcFps=\"29\"><LtcChange frameCount=\"0\" "
                                                   "value=\"00000010\" status=\"increment\"/></LtcChangeTable>"));
    // A valid rate argument does not excuse a bad tcFps; the table's own value is checked as well.
    EXPECT_TRUE(carries(sdkFailure([&] { wrongRate->partial(0, 10, kNtsc); }), "unknown tcFps value: 29"));

    // A manager that has neither parsed nor been given a root has nothing to cut, and partial must
    // report this instead of using a null root.
    NonRealTimeMetaManager noRoot;
    EXPECT_TRUE(carries(sdkFailure([&] { noRoot.partial(0, 10, kNtsc); }), "no root element"));
}

} // namespace rvxml_nrt_partial_test
