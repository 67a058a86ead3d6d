// Hostile management files: entity expansion, external DTDs and entities, huge values, many clips.
#include <RVXML/AliasListManager.h>
#include <RVXML/IndexFileManager.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>

#include <OSKOCOREAPI/OSKOError.h>

#include "rvxml_test_support.h"

namespace rvxml_hostile_test {

using namespace OSKOCORE::RVXML;
using rvxml_test::carries;
using rvxml_test::sdkFailure;
using rvxml_test::umid44;

// A wait that ends only a test that blocks: far above the slowest run of what it waits for.
constexpr std::chrono::seconds kHangGuard{300};

// The id is n modulo 9999 plus 1, so n = 1 gives C0002 and n = 9999 gives C0001 again; the lookups
// in the tests rely on this. The file text enters the attribute unescaped, so a caller can pass
// entity references through it.
std::string clipXml(int n, const std::string& file = "")
{
    char id[8];
    std::snprintf(id, sizeof id, "C%04d", n % 9999 + 1);
    const std::string umid = umid44(n);
    return std::string("<clip clipId=\"") + id + "\" umid=\"" + umid + "\" file=\"" + (file.empty() ? id : file) +
           "\" fps=\"50i\" dur=\"10\" ch=\"1\"><video umid=\"" + umid +
           "\" file=\"V.MXF\" type=\"QDT50\" header=\"0\"/><audio umid=\"" + umid +
           "\" file=\"A.MXF\" type=\"LPCM16\" header=\"0\" trackDst=\"CH1\"/><rtmeta file=\"R.BIM\" type=\"basic\" "
           "header=\"0\"/></clip>\n";
}

// Both tables are written whatever is passed, so a refusal comes from the text under test and not
// from a missing table. The doctype lands between the XML declaration and the root, the place XML
// gives it.
std::string indexXml(const std::string& doctype, const std::string& clips, const std::string& content = "")
{
    return "<?xml version=\"1.0\"?>\n" + doctype +
           "<indexFile xmlns=\"urn:schemas-merid:index:ver.1.40\" kestoId=\"00\">" + content +
           "<clipTable path=\"/C/\">" + clips + "</clipTable><editlistTable path=\"/E/\"/></indexFile>\n";
}

std::shared_ptr<IndexFileManager> parsedIndex(const std::string& text)
{
    auto manager = std::make_shared<IndexFileManager>();
    std::istringstream in(text);
    manager->parse(in);
    return manager;
}

// Gives each test a directory of its own. TearDown deletes files by name and rmdir removes only an
// empty directory, so a test that creates another file here must add its name there.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/rvxml_hostile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::remove((m_dir + "/fifo").c_str());
        std::remove((m_dir + "/secret.txt").c_str());
        rmdir(m_dir.c_str());
    }
    std::string m_dir;
};

// Each entity names the one below it ten times, so the text grows tenfold per level: lol0 has 3
// characters, lol1 has 30, and lol9 would have 3,000,000,000, from a DTD of less than 1 KB.
std::string laughs()
{
    std::string dtd = "<!DOCTYPE indexFile [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">\n";
    }
    return dtd + "]>\n";
}

TEST(RvxmlHostile, EntityExpansionIsBounded)
{
    // The entity is used once as element content and once inside an attribute value, so the bound
    // is checked for both.
    for (const std::string& doc : {indexXml(laughs(), "", "&lol9;"),
                                   indexXml(laughs(), clipXml(1, "&lol9;"))}) {
        const auto failure = sdkFailure([&] { parsedIndex(doc); });
        EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
        EXPECT_TRUE(carries(failure, "unknown error on parsing INDEX")) << failure.text;
    }
    // The same for the alias list, whose frame is the same.
    AliasListManager alias;
    // "<!DOCTYPE " takes ten characters and indexFile the next nine, so this renames just the
    // document type to match the aliasList root.
    std::istringstream in(laughs().replace(10, 9, "aliasList") + "<aliasList>&lol9;</aliasList>");
    EXPECT_EQ(sdkFailure([&] { alias.parse(in); }).code, OSKO_ERROR_DISC_CORRUPTED);
    // Character references and the predefined entities are not counted.
    std::string many;
    // Each round adds two references that stand for the two characters &A, so 5000 rounds make a
    // value of 10000 characters.
    for (int i = 0; i < 5000; ++i)
        many += "&amp;&#65;";
    auto m = parsedIndex(indexXml("", clipXml(1, many)));
    EXPECT_EQ(m->getRoot()->getClipTable()->getClip(L"C0002")->getFileAsString().size(), 10000u);
}

TEST_F(ScratchDir, ExternalDtdAndEntitiesAreNotRead)
{
    const std::string fifo = m_dir + "/fifo";
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so a parser that
    // tried to load it would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        std::ofstream secret(m_dir + "/secret.txt");
        secret << "SECRET";
    }
    // An external DTD (even a FIFO that would block a reader) is not loaded.
    auto parse = std::async(std::launch::async, [&] {
        return parsedIndex(indexXml("<!DOCTYPE indexFile SYSTEM \"" + fifo + "\">\n", clipXml(1)))->getNumberOfClips();
    });
    if (parse.wait_for(kHangGuard) != std::future_status::ready) {
        // A non-blocking open for writing succeeds only while a reader is at the FIFO. Opening and
        // closing it releases that reader, so the task can end; the destructor of a std::async
        // future waits for its task.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
        FAIL() << "the parser opened the FIFO";
    }
    EXPECT_EQ(parse.get(), 1u);

    // An external entity, general or parameter, is refused.
    const std::string secret = m_dir + "/secret.txt";
    // A general entity used in content, a parameter entity used inside the DTD itself, and a
    // general entity that names the FIFO.
    for (const std::string& doc :
         {indexXml("<!DOCTYPE indexFile [<!ENTITY x SYSTEM \"" + secret + "\">]>\n", "", "&x;"),
          indexXml("<!DOCTYPE indexFile [<!ENTITY % p SYSTEM \"" + secret + "\"> %p;]>\n", ""),
          indexXml("<!DOCTYPE indexFile [<!ENTITY x SYSTEM \"" + fifo + "\">]>\n", "", "&x;")}) {
        auto refused = std::async(std::launch::async, [&] { return sdkFailure([&] { parsedIndex(doc); }); });
        ASSERT_EQ(refused.wait_for(kHangGuard), std::future_status::ready);
        const auto failure = refused.get();
        EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
        EXPECT_TRUE(carries(failure, "unknown error on parsing INDEX")) << failure.text;
        EXPECT_EQ(failure.text.find("SECRET"), std::string::npos);
    }
}

TEST(RvxmlHostile, HugeAttributeValue)
{
    const std::string file(10u << 20, 'F');
    auto m = parsedIndex(indexXml("", clipXml(1, file)));
    EXPECT_EQ(m->getRoot()->getClipTable()->getClip(L"C0002")->getFileAsString().size(), file.size());
    // A huge unknown attribute name is refused by name.
    const auto failure = sdkFailure([&] { parsedIndex(indexXml("", "<clip " + std::string(1u << 20, 'a') + "=\"1\"/>")); });
    EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
}

TEST(RvxmlHostile, TwentyThousandClips)
{
    std::string clips;
    for (int n = 0; n < 20000; ++n)
        clips += clipXml(n);
    auto m = parsedIndex(indexXml("", clips));
    // Ids repeat after 9999 clips, and a later clip replaces the earlier one and moves to the end.
    // The last two, n = 19998 and n = 19999, are C0001 and C0002 again, so the order starts at
    // C0003 and ends with C0002.
    EXPECT_EQ(m->getNumberOfClips(), 9999u);
    EXPECT_EQ(m->getClipIds().front(), L"C0003");
    EXPECT_EQ(m->getClipIds().back(), L"C0002");
}

TEST(RvxmlHostile, DeepNestingIsRefused)
{
    const int depth = 100000;
    std::string open;
    std::string close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    const auto failure = sdkFailure([&] { parsedIndex(indexXml("", "", open + close)); });
    EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
    EXPECT_TRUE(carries(failure, "elements nested deeper than 64")) << failure.text;
    AliasListManager alias;
    std::istringstream in("<aliasList>" + open + close + "</aliasList>");
    EXPECT_EQ(sdkFailure([&] { alias.parse(in); }).code, OSKO_ERROR_DISC_CORRUPTED);
    // Wrappers within the limit are read through.
    std::string wrapped = clipXml(1);
    // Counted from the root, indexFile is level 1, clipTable 2, the wrappers 3 to 62, clip 63 and
    // its video 64, exactly the limit. One more wrapper would push the video beyond it.
    for (int i = 0; i < 60; ++i)
        wrapped = "<w>" + wrapped + "</w>";
    EXPECT_EQ(parsedIndex(indexXml("", wrapped))->getNumberOfClips(), 1u);
}

TEST(RvxmlHostile, NamespaceDeclarationsAreBounded)
{
    std::string declarations;
    std::string prefixed;
    for (int i = 0; i < 2000; ++i) {
        declarations += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
        prefixed += " p" + std::to_string(i) + ":a=\"1\"";
    }
    const std::string doc = "<indexFile kestoId=\"00\"" + declarations + prefixed +
                            "><clipTable path=\"/C/\"/><editlistTable path=\"/E/\"/></indexFile>";
    // FF FE is the byte order mark of little-endian UTF-16. In that encoding an ASCII character is
    // its own byte followed by a zero byte, which is enough here because the document is pure
    // ASCII.
    std::string utf16 = "\xFF\xFE";
    for (char c : doc)
        utf16 += std::string{c, '\0'};
    for (const std::string& text : {doc, utf16}) {
        const auto failure = sdkFailure([&] { parsedIndex(text); });
        EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
        EXPECT_TRUE(carries(failure, "more than 1000 namespace declarations")) << failure.text;
    }
    // The declarations of ordinary files pass, in UTF-16 as well.
    const std::string plain = indexXml("", clipXml(1));
    std::string plain16 = "\xFF\xFE";
    for (char c : plain)
        plain16 += std::string{c, '\0'};
    EXPECT_EQ(parsedIndex(plain16)->getNumberOfClips(), 1u);
}

TEST(RvxmlHostile, LargeChannelCountIsRefused)
{
    std::string clip = clipXml(1);
    // The value is the largest a 32-bit unsigned integer holds, so it passes as a number and it is
    // the channel check that has to refuse it. The 6 is the length of ch="1".
    clip.replace(clip.find("ch=\"1\""), 6, "ch=\"4294967295\"");
    const auto failure = sdkFailure([&] { parsedIndex(indexXml("", clip)); });
    EXPECT_EQ(failure.code, OSKO_ERROR_DISC_CORRUPTED);
    EXPECT_TRUE(carries(failure, "ch = 4294967295")) << failure.text;
    auto m = parsedIndex(indexXml("", clipXml(1)));
    EXPECT_TRUE(carries(sdkFailure([&] { m->getAudioFile(L"C0002", 4000000000u); }), "no audio element"));
}

// The tool reads a file as the view does: a FIFO, a device, a folder or a file of 2 GiB is refused at
// once, without blocking or reading it (a timeout ends a tool that blocks).
TEST(RvxmlToolInput, WhatIsNoRegularFileBelowTheLimitIsRefusedAtOnce)
{
    std::string pattern = ::testing::TempDir() + "rvxml_tool_input_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string fifo = folder + "/fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = folder + "/zero.xml";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string large = folder + "/large.xml";
    {
        std::ofstream(large) << "<";
    }
    // truncate extends the file to 2,147,483,648 bytes without writing them, so the test needs no
    // such amount of data.
    ASSERT_EQ(::truncate(large.c_str(), off_t{2} << 30), 0);
    for (const std::string kind : {"index", "alias", "nrt"}) {
        for (const std::string& path : {fifo, zero, large, folder}) {
            SCOPED_TRACE(kind + " " + path);
            std::string out;
            // The shell merges stderr into the pipe and then prints the exit status, so one string
            // holds both the message and the result. A tool that blocks is ended by timeout, which
            // then exits with 124 and fails the comparison.
            const std::string command = "timeout " + std::to_string(kHangGuard.count()) + " " + std::string(VNT_RVXML) + " " + kind + " '" + path +
                                        "' 2>&1; echo exit=$?";
            if (FILE* pipe = ::popen(command.c_str(), "r")) {
                char chunk[512];
                while (std::fgets(chunk, sizeof chunk, pipe))
                    out += chunk;
                ::pclose(pipe);
            }
            // The whole output is compared, so an extra line fails too, and so does a popen that
            // returned null, since out is then empty.
            EXPECT_EQ(out, "vnt_rvxml: cannot read " + path + "\nexit=1\n");
        }
    }
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace rvxml_hostile_test
