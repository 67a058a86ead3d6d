// The DISCMETA.XML the disc-meta writer stores for a volume (kesto id of its index, a label and a
// description), read through the view's manager and through vnt_rvxml.
#include <RVXML/DiscMetaManager.h>
#include <RVXML/IndexFileManager.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "disc/dmt.h"
#include "idx_fixture.h"
#include "metalib/xml_memutils.h"

namespace rvxml_writer_files_test {
// Output and exit status of a command (writer_files_test.cpp).
std::pair<std::string, int> run(const std::string& command);
} // namespace rvxml_writer_files_test

namespace rvxml_discmeta_writer_test {

using OSKOCORE::RVXML::DiscMetaManager;
using OSKOCORE::RVXML::IndexFileManager;

// Produces a DISCMETA.XML with the C writer before each test and keeps its text, its directory and
// the kesto id, so that a test can compare what the readers return with what went in.
class DiscMetaWriterTest : public idxtest::IdxArenaTest {
protected:
    void SetUp() override
    {
        // The base class has to be set up before parse is used.
        IdxArenaTest::SetUp();
        _IdxIndexFile* index = nullptr;
        ASSERT_EQ(parse(idxtest::indexXml(idxtest::clipXml(1)), &index), 0);
        // Copied into a string of its own because the index is freed on the next line.
        m_kestoId = index->kesto_id;
        idxFreeIndex(index);

        struct tm when = {};
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
        when.tm_year = 124;
        when.tm_mon = 0;
        when.tm_mday = 2;
        when.tm_hour = 3;
        _DmtDiscMeta* meta = nullptr;
        // The offset is in minutes: 540 is written as +09:00. The clock time is not shifted, so
        // 03:00 stays 03:00:00+09:00.
        ASSERT_EQ(dmtCreateDiscMeta(&meta, m_kestoId.c_str(), &when, 540), 0);
        std::strcpy(meta->user_disc_id, "Volume <1>");
        const char description[] = "Tom & Jerry \xC3\xA9t\xC3\xA9";
        // sizeof counts the terminating zero, so the copy below is a complete C string.
        meta->description = static_cast<char*>(xmlMemAlloc(sizeof description));
        ASSERT_NE(meta->description, nullptr);
        std::memcpy(meta->description, description, sizeof description);
        std::vector<char> buffer(1 << 16);
        int length = 0;
        ASSERT_EQ(dmtSrlzDiscmeta(buffer.data(), int(buffer.size()), meta, &length), 0);
        // Only the reported length is taken from the 65,536-byte buffer; the rest is padding.
        m_text.assign(buffer.data(), std::size_t(length));
        dmtFreeDiscMeta(meta);

        char pattern[] = "/tmp/rvxml_discmeta_writer_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::ofstream(m_dir + "/DISCMETA.XML", std::ios::binary) << m_text;
    }
    // The file must go before its directory, and the base class is torn down last.
    void TearDown() override
    {
        std::remove((m_dir + "/DISCMETA.XML").c_str());
        rmdir(m_dir.c_str());
        IdxArenaTest::TearDown();
    }

    std::string m_kestoId;
    std::string m_text;
    std::string m_dir;
};

// Takes the stored text through three steps: parse it, write it with a prefix and parse that, then
// let the command line tool print the file.
TEST_F(DiscMetaWriterTest, ManagerAndToolReadTheStoredDiscMeta)
{
    SCOPED_TRACE(m_text);
    DiscMetaManager m;
    std::istringstream in(m_text);
    m.parse(in);
    EXPECT_TRUE(m.testUserDiscId());
    EXPECT_EQ(m.getUserDiscId(), L"Volume <1>");
    EXPECT_EQ(xercesc_x::w2c(m.getKestoIdRef().c_str()), m_kestoId);
    EXPECT_EQ(m.getInitializedDate(), L"2024-01-02T03:00:00+09:00");
    EXPECT_EQ(m.getDescription(), L"Tom & Jerry \u00E9t\u00E9");
    EXPECT_TRUE(m.testConformity());

    // Written with the prefix the media profile uses and read again.
    std::ostringstream prefixed;
    // The abbreviation comes from the manager itself and is "dm" for this namespace, as the next
    // check shows.
    m.serialize(prefixed, m.getAbbreviatedXmlns().c_str());
    // Inside an attribute only the less-than sign is escaped; the greater-than sign stays as it
    // is.
    EXPECT_NE(prefixed.str().find("<dm:UserDiscId value=\"Volume &lt;1>\"/>"), std::string::npos) << prefixed.str();
    DiscMetaManager back;
    std::istringstream again(prefixed.str());
    back.parse(again);
    EXPECT_EQ(back.getUserDiscId(), m.getUserDiscId());
    EXPECT_EQ(back.getKestoIdRef(), m.getKestoIdRef());
    EXPECT_EQ(back.getInitializedDate(), m.getInitializedDate());
    EXPECT_EQ(back.getDescription(), m.getDescription());
    EXPECT_EQ(back.getXmlns(), m.getXmlns());

    // run returns the output first and the exit status second.
    const auto tool = rvxml_writer_files_test::run(std::string(VNT_RVXML) + " discmeta " + m_dir + "/DISCMETA.XML");
    EXPECT_EQ(tool.second, 0);
    EXPECT_NE(tool.first.find("\t<KestoIdRef value=\"" + m_kestoId + "\"/>\n"), std::string::npos) << tool.first;
    EXPECT_NE(tool.first.find("\t<InitializedDate value=\"2024-01-02T03:00:00+09:00\"/>\n"), std::string::npos);
    EXPECT_NE(tool.first.find("\t<UserDiscId value=\"Volume &lt;1>\"/>\n"), std::string::npos);
    // The accented letters come out as UTF-8 bytes, not as character references.
    EXPECT_NE(tool.first.find("\t<Description>Tom &amp; Jerry \xC3\xA9t\xC3\xA9</Description>\n"), std::string::npos);
    // The tool refuses a media profile that holds metadata.
    const auto refused = rvxml_writer_files_test::run(std::string(VNT_RVXML) + " mediapro " + m_dir + "/DISCMETA.XML");
    EXPECT_EQ(refused.second, 1);
    // rfind with position 0 matches only at the start, so the output must begin with this error.
    EXPECT_EQ(refused.first.rfind("SDKException -2014  (", 0), 0u) << refused.first;
}

} // namespace rvxml_discmeta_writer_test
