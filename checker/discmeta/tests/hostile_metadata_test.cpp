// Hostile metadata files: each ends in the reader's exceptions, never in a crash, a hang or an
// unbounded tree.
#include <discmeta/TypedMetadataReaders.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <discmeta/MetadataXmlReader.h>
#include <messages/xml/XmlValidation.h>
#include <util/path.h>

#include "metadata_test_support.h"

using namespace metadata_testing;

namespace {

// Turns the outcome of a reading into a text, so that a test can compare it in one line. "read"
// stands for success, and an exception of another type is not caught and fails the test.
class HostileMetadata : public FolderTest {
protected:
    // The text of the merid::FileReaderException that reading the file ends in.
    std::string readerFailure(const std::string& text)
    {
        const std::string path = write("C0001M01.XML", text);
        try {
            (void)readNonRealTimeMetaFile(path, nullptr);
        } catch (const merid::FileReaderException& failure) {
            return failure.what();
        }
        return "read";
    }
};

// Ends inside the open LtcChangeTable, so that each test can put its own content between head and
// tail.
const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<NonRealTimeMeta xmlns=\"urn:schemas-merid:nonRealTimeMeta:ver.2.20\" "
                         "lastUpdate=\"2024-01-01T00:00:00Z\">\n"
                         "<TargetMaterial umidRef=\"060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899\"/>\n"
                         "<Duration value=\"100\"/>\n<LtcChangeTable tcFps=\"25\">\n";
const std::string tail = "</LtcChangeTable>\n<CreationDate value=\"2024-01-01T00:00:00Z\"/>\n</NonRealTimeMeta>\n";

// An entry has 64 bytes, so a million of them make about 64 MB. Reserving the size first avoids
// repeated copying while the text grows. All entries sit at frame 0, which the reading accepts.
std::string withEntries(std::size_t count)
{
    std::string text = head;
    const std::string entry = "<LtcChange frameCount=\"0\" value=\"00000000\" status=\"increment\"/>\n";
    text.reserve(head.size() + count * entry.size() + tail.size());
    for (std::size_t i = 0; i < count; ++i)
        text += entry;
    return text + tail;
}

TEST_F(HostileMetadata, NestingBeyondTheParsersDepthLimit)
{
    // The tags are balanced, so the text is well-formed and its depth alone makes the parser give
    // up.
    const std::size_t depth = 100000;
    std::string text = head;
    for (std::size_t i = 0; i < depth; ++i)
        text += "<LtcChange>";
    for (std::size_t i = 0; i < depth; ++i)
        text += "</LtcChange>";
    EXPECT_EQ(readerFailure(text + tail), "cannot parse XML file: 'C0001M01.XML'");
}

TEST_F(HostileMetadata, TruncatedEvery512Bytes)
{
    const std::string whole = withEntries(40);
    // The uncut text must be readable, or the failures below would prove nothing about the cut.
    ASSERT_EQ(readerFailure(whole), "read");
    // The whole text is just under 3 kB, so the cuts run from 512 to 2560 bytes, and each loses at
    // least the end tag of the root.
    for (std::size_t size = 512; size < whole.size(); size += 512) {
        SCOPED_TRACE(size);
        EXPECT_EQ(readerFailure(whole.substr(0, size)), "cannot parse XML file: 'C0001M01.XML'");
    }
}

TEST_F(HostileMetadata, HugeDocumentsAreRefusedBeforeATreeIsBuilt)
{
    // The two messages tell which limit acted: "too large" comes from the bound on the file,
    // "cannot parse" from the parser. A single attribute of 20 MB exceeds the first, one of 12 MB
    // gets past it.
    EXPECT_EQ(readerFailure(withEntries(1000000)), "XML file too large: 'C0001M01.XML'");
    const std::string hugeAttribute = head + "<LtcChange frameCount=\"0\" value=\"" + std::string(20000000, 'A') +
                                      "\" status=\"increment\"/>\n" + tail;
    EXPECT_EQ(readerFailure(hugeAttribute), "XML file too large: 'C0001M01.XML'");
    // Below the file bound, libxml2's own limit of a text refuses an attribute of 12 MB.
    const std::string largeAttribute = head + "<LtcChange frameCount=\"0\" value=\"" + std::string(12000000, 'A') +
                                       "\" status=\"increment\"/>\n" + tail;
    EXPECT_EQ(readerFailure(largeAttribute), "cannot parse XML file: 'C0001M01.XML'");
}

} // namespace
