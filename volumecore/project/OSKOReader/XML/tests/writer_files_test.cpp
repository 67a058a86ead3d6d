// The INDEX.XML and ALIAS.XML that the metadata writers store, read through the view's managers and
// through vnt_rvxml.
#include <RVXML/AliasListManager.h>
#include <RVXML/IndexFileManager.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "disc/alst.h"
#include "idx_fixture.h"

namespace rvxml_writer_files_test {

using namespace idxtest;
using OSKOCORE::RVXML::AliasListManager;
using OSKOCORE::RVXML::IndexFileManager;

// Output and exit status of a command.
std::pair<std::string, int> run(const std::string& command)
{
    std::string output;
    // popen hands the text to the shell, so program, options and file names are joined with plain
    // spaces and must not need quoting. Only standard output comes through the pipe.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {output, -1};
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // fread gives 0 at the end of the output, and each round appends exactly the n bytes it read.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    // pclose waits for the child and returns its wait status. A command ended by a signal has no
    // exit status and gives -1, which no expected status equals.
    const int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Builds one index of three clips, serializes it as both documents and keeps each as a string and
// as a file, so that the managers and the tool read the same bytes.
class WriterFilesTest : public IdxArenaTest {
protected:
    void SetUp() override
    {
        IdxArenaTest::SetUp();
        std::string clips;
        for (int i = 1; i <= 3; ++i)
            clips += clipXml(i);
        _IdxIndexFile* index = nullptr;
        // A failed ASSERT leaves SetUp at once; GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(parse(indexXml(clips), &index), 0) << err_.err_no << " line " << err_.line;
        // The writers name each clip's file after its id, 12 characters.
        int n = 1;
        for (_SmiEditItem* item = index->ctable.head; item; item = item->next, ++n)
            std::strcpy(item->clip->file, (idText('C', n) + "C01.MXF").c_str());
        // The second clip, C0002, is the only one with an alias. C0001 stays without one to show
        // the fallback to the clip's own id.
        ASSERT_EQ(alstSetClipAlias(index, index->ctable.head->next, "Interview"), 0);
        std::vector<char> buffer(1 << 20);
        int32_t length = 0;
        ASSERT_EQ(idxSrlzIndexFile(buffer.data(), int32_t(buffer.size()), index, &length), 0);
        // The buffer serves both documents, so the index text is copied out, by its reported
        // length, before the alias list overwrites it.
        m_index.assign(buffer.data(), std::size_t(length));
        int aliasLength = 0;
        ASSERT_EQ(alstSrlzAliasList(buffer.data(), int(buffer.size()), index, &aliasLength), 0);
        m_alias.assign(buffer.data(), std::size_t(aliasLength));
        idxFreeIndex(index);

        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/rvxml_writer_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before a test starts the tool on it.
        std::ofstream(m_dir + "/INDEX.XML", std::ios::binary) << m_index;
        std::ofstream(m_dir + "/ALIAS.XML", std::ios::binary) << m_alias;
    }
    void TearDown() override
    {
        std::remove((m_dir + "/INDEX.XML").c_str());
        std::remove((m_dir + "/ALIAS.XML").c_str());
        // rmdir removes only an empty directory, so both files have to go first.
        rmdir(m_dir.c_str());
        IdxArenaTest::TearDown();
    }

    std::string m_index;
    std::string m_alias;
    std::string m_dir;
};

TEST_F(WriterFilesTest, ManagersReadWhatTheWritersStore)
{
    IndexFileManager index;
    std::istringstream indexIn(m_index);
    index.parse(indexIn);
    EXPECT_EQ(index.getClipIds(), (std::vector<std::wstring>{L"C0001", L"C0002", L"C0003"}));
    for (int i = 1; i <= 3; ++i) {
        const std::wstring id = xercesc_x::c2w(idText('C', i).c_str());
        EXPECT_EQ(index.getClipFps(id).getStringValue(), L"59.94i");
        EXPECT_EQ(index.getClipDur(id), 100u);
        EXPECT_EQ(index.getClipCh(id), 2u);
        EXPECT_EQ(index.getNumberOfAudio(id), 2u);
        // Audio and metadata files are counted from 0: index 1 is the second of the two audio
        // files.
        EXPECT_EQ(index.getAudioFile(id, 1), L"A2.MXF");
        EXPECT_EQ(index.getMetaFile(id, 0), id + L"M01.XML");
        EXPECT_EQ(xercesc_x::w2c(index.getRoot()->getClipTable()->getClip(id)->getUmid().getRestrictedStringValue().c_str()),
                  umidText(i));
    }
    EXPECT_TRUE(index.testConformity());

    AliasListManager alias;
    std::istringstream aliasIn(m_alias);
    alias.parse(aliasIn);
    EXPECT_EQ(alias.getNumberOfClipAliases(), 1u);
    EXPECT_EQ(alias.getValue(L"C0002"), L"Interview");
    EXPECT_EQ(alias.getArbitraryName(L"C0001"), L"C0001");
    EXPECT_EQ(alias.getCanonicalName(L"Interview.MXF", 12), L"C0002");
    // The alias list gives the UMID with its 20 leading digits, 060A2B34010101050101. They are cut
    // off here, while the restricted value compared above comes without them.
    EXPECT_EQ(xercesc_x::w2c(alias.getUmid(L"C0002").c_str()).substr(20), umidText(2));
    // The alias list names the index it belongs to by this id, so two documents written from one
    // index must agree on it.
    EXPECT_EQ(alias.getKestoIdRefAsString(), index.getKestoId());

    std::ostringstream plain;
    std::ostringstream prefixed;
    index.serialize(plain, nullptr);
    index.serialize(prefixed, L"if");
    EXPECT_NE(plain.str().find("<clip clipId=\"C0002\" umid=\"060A2B34010101050101" + umidText(2) +
                               "\" file=\"C0002C01.MXF\" fps=\"59.94i\" dur=\"100\" ch=\"2\" playable=\"true\">"),
              std::string::npos)
        << plain.str();
    EXPECT_NE(prefixed.str().find("<if:clip clipId=\"C0002\""), std::string::npos);
    std::ostringstream aliasOut;
    alias.serialize(aliasOut, L"al");
    EXPECT_NE(aliasOut.str().find("<al:alias clipId=\"C0002\" umid=\"060A2B34010101050101" + umidText(2) +
                                  "\" value=\"Interview\"/>"),
              std::string::npos)
        << aliasOut.str();
}

TEST_F(WriterFilesTest, TheToolReadsWhatTheWritersStore)
{
    const auto index = run(std::string(VNT_RVXML) + " index " + m_dir + "/INDEX.XML");
    EXPECT_EQ(index.second, 0);
    EXPECT_NE(index.first.find("<clip clipId=\"C0003\""), std::string::npos) << index.first;
    const auto alias = run(std::string(VNT_RVXML) + " alias " + m_dir + "/ALIAS.XML");
    EXPECT_EQ(alias.second, 0);
    EXPECT_NE(alias.first.find("value=\"Interview\"/>"), std::string::npos) << alias.first;
    const auto canonical =
        run(std::string(VNT_RVXML) + " alias " + m_dir + "/ALIAS.XML --canonical Interview.MXF 12");
    // With --canonical the tool prints the id and a newline and nothing else, so output and status
    // can be compared whole.
    EXPECT_EQ(canonical, std::make_pair(std::string("C0002\n"), 0));
    const auto other = run(std::string(VNT_RVXML) + " alias " + m_dir + "/ALIAS.XML --canonical Other.MXF 12");
    EXPECT_EQ(other.second, 1);
    // rfind with position 0 can match only at the start, which makes it a prefix test. The text
    // after the @ is left out of the comparison.
    EXPECT_EQ(other.first.rfind("SDKException -1  (no alias entry for non-canonical filename \"Other.MXF\") @", 0), 0u)
        << other.first;
    // A well-formed document of the other kind must be refused by the index parser, not read as an
    // empty index.
    const auto refused = run(std::string(VNT_RVXML) + " index " + m_dir + "/ALIAS.XML");
    EXPECT_EQ(refused.second, 1);
    EXPECT_EQ(refused.first.rfind("SDKException -3002  (", 0), 0u) << refused.first;
}

} // namespace rvxml_writer_files_test
