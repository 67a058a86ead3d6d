// Hostile non-real-time metadata: a million change points, a huge packet, the largest duration
// with a KLV packet table, entity expansion. Each parses in memory proportional to the file or
// fails with OSKO_ERROR_NRTMETADATA.
#include <RVXML/NonRealTimeMetaManager.h>

#include <sstream>

#include <OSKOCOREAPI/OSKOError.h>

#include "rvxml_test_support.h"

namespace rvxml_nrt_hostile_test {

using namespace OSKOCORE::RVXML;
using rvxml_test::carries;
using rvxml_test::sdkFailure;

// Kept apart from the root so that a DOCTYPE can be placed between the declaration and the root
// element.
const std::string kHead = "<?xml version=\"1.0\"?>\n";
// Leaves the root open; a test adds its Duration and tables and closes with kRootEnd, which also
// brings the CreationDate.
const std::string kRootStart = "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.1.30\" "
                               "lastUpdate=\"2012-01-01T00:00:00Z\"><TargetMaterial umidRef=\"" +
                               rvxml_test::umid44(3) + "\"/>";
const std::string kRootEnd = "<CreationDate value=\"2012-01-01T00:00:00Z\"/></NonRealTimeMeta>\n";

std::shared_ptr<NonRealTimeMetaManager> parsedHostile(const std::string& text)
{
    auto manager = std::make_shared<NonRealTimeMetaManager>();
    std::istringstream in(text);
    manager->parse(in);
    return manager;
}

TEST(NrtHostile, MillionLtcChanges)
{
    std::string doc = kHead + kRootStart + "<Duration value=\"4294967295\"/><LtcChangeTable tcFps=\"25\">";
    const unsigned count = 1000000;
    // An entry with a six-digit frame takes 64 characters, so this saves most of the regrowing
    // while a million entries are appended.
    doc.reserve(doc.size() + count * 64 + 200);
    // Entries sit on the even frames 0 to 1999998. The odd frame 1999999 asked for below therefore
    // has no entry of its own and takes the value of the last one before it.
    for (unsigned i = 0; i < count; ++i)
        doc += "<LtcChange frameCount=\"" + std::to_string(i * 2) + "\" value=\"00000000\" status=\"still\"/>";
    doc += "</LtcChangeTable>" + kRootEnd;
    auto m = parsedHostile(doc);
    EXPECT_EQ(m->getRoot()->getLtcChangeTable()->getNumberOfLtcChange(), count);
    EXPECT_EQ(m->getTimecode(1999999), 0u);
    // The last "still" entry also governs the largest 32-bit frame number, far beyond the table.
    EXPECT_EQ(m->getTimecode(4294967295u), 0u);
}

TEST(NrtHostile, HugePacketAndLargestDuration)
{
    // 20 MB of length and value in one packet, a duration of 2^32 - 1 frames: the KLV metadata
    // table holds one entry whatever the duration.
    const std::string lengthValue(20u << 20, 'A');
    const std::string doc = kHead + kRootStart +
                            "<Duration value=\"4294967295\"/><LtcChangeTable tcFps=\"25\"/><KlvPacketTable>"
                            "<KlvPacket key=\"060E2B34010101050301020A02000000\" frameCount=\"4294967290\" "
                            "lengthValue=\"" + lengthValue + "\" status=\"start\"/></KlvPacketTable>" + kRootEnd;
    auto m = parsedHostile(doc);
    EXPECT_EQ(m->getSizeOfKlvMetadataTable(), 1u);
    // Two hex digits make one byte: the 32-digit key gives 16 bytes and the 20 << 20 digits give
    // 10 << 20. The frame asked for lies after the packet's start at 4294967290, so the packet
    // applies.
    EXPECT_EQ(m->getKlvPacket(4294967294u).size(), 16u + (10u << 20));
    // Frame 100 lies before the start, and the answer is an empty packet, not an exception.
    EXPECT_TRUE(m->getKlvPacket(100).empty());
}

TEST(NrtHostile, EntityExpansionIsRefused)
{
    std::string dtd = "<!DOCTYPE NonRealTimeMeta [\n<!ENTITY lol0 \"lol\">\n";
    // Each level names the one below ten times, so lol9 would grow to 10^9 copies of "lol", about
    // 3 GB of text from a few hundred bytes.
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">\n";
    }
    dtd += "]>\n";
    const std::string doc = kHead + dtd + kRootStart + "<Duration value=\"1\"/><LtcChangeTable tcFps=\"25\"/>"
                            "<Description>&lol9;</Description>" + kRootEnd;
    // The expansion has to be stopped while parsing. It surfaces as the general parse failure with
    // the metadata code, like XML that is not well-formed.
    const auto failure = sdkFailure([&] { parsedHostile(doc); });
    EXPECT_EQ(failure.code, OSKO_ERROR_NRTMETADATA);
    EXPECT_TRUE(carries(failure, "unknown error on parsing NRTMETA")) << failure.text;
}

} // namespace rvxml_nrt_hostile_test
