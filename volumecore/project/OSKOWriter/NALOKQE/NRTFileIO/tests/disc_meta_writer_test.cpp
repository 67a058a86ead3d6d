// DISCMETA.XML through its stream writer: load from the volume, normalisation against the index,
// KestoIdRef, key frame and user disc id changes, versions, hostile files.
#include <NRTFileIO/DiscMetaStreamWriter.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <NALOKQE/IndexFile.h>

#include "volume_writer_fixture.h"

namespace {

using volumewritertest::VolumeWriterTest;

// 32 hexadecimal digits, so 16 bytes from 0x01 to 0xEF once getKestoIdRef has converted them.
const char kKesto[] = "0123456789ABCDEF0123456789ABCDEF";

// The body goes between InitializedDate and Description and has to bring its own line break.
// Namespace and id can be replaced to get an older version, a foreign document or a malformed id.
std::string discMetaDoc(const std::string& body, const std::string& ns = "urn:schemas-merid:discMeta:ver.2.00",
                        const std::string& kesto = kKesto)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta xmlns=\"" + ns +
           "\" xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">\n<KestoIdRef value=\"" + kesto +
           "\"/>\n<InitializedDate value=\"2024-01-02T03:04:05Z\"/>\n" + body + "<Description>d</Description>\n</DiscMeta>\n";
}

class DiscMetaWriterTest : public VolumeWriterTest {
protected:
    void SetUp() override
    {
        VolumeWriterTest::SetUp();
        // parse checks against this index, so it must exist before any test calls parse.
        // DISCMETA.XML is left out on purpose: tests that need it save it themselves.
        save("INDEX.XML", idxtest::indexXml(idxtest::clipXml(1) + idxtest::clipXml(3)));
        provider_ = provider(1);
        ASSERT_TRUE(provider_);
        ASSERT_EQ(writer_.create(*provider_), 0u);
    }
    void TearDown() override
    {
        // The writer is destroyed before the base class takes down its part, the reverse of the
        // order in SetUp.
        writer_.destroy();
        VolumeWriterTest::TearDown();
    }
    // load takes the document as it stands: an older version keeps its namespace and even a
    // foreign root element loads. parseText goes through the library and is stricter.
    KQE_RESULT loadText(const std::string& text)
    {
        save("DISCMETA.XML", text);
        return writer_.load();
    }
    std::string storedText()
    {
        EXPECT_EQ(writer_.store(), 0u);
        return stored(writer_);
    }
    KQE_RESULT parseText(const std::string& text)
    {
        return writer_.parse(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }

    NRTMetaFileProvider* provider_ = nullptr;
    DiscMetaStreamWriter writer_;
};

TEST_F(DiscMetaWriterTest, UserDiscIdLimitPlaceAndRemoval)
{
    ASSERT_EQ(loadText(discMetaDoc("")), 0u);
    EXPECT_EQ(writer_.setUserDiscId(std::wstring(128, L'a')), 0x8400000bu);
    // The limit is 127 bytes, not characters: each of these 64 letters takes two bytes, so the
    // text is refused although it is shorter than the 127 letters accepted below.
    EXPECT_EQ(writer_.setUserDiscId(std::wstring(64, L'\u00e9')), 0x8400000bu);   // 128 bytes of UTF-8
    EXPECT_EQ(lastError(*provider_), 0x8400000bu);
    ASSERT_EQ(writer_.setUserDiscId(std::wstring(127, L'a')), 0u);
    ASSERT_EQ(writer_.setUserDiscId(L"label"), 0u);
    // In the document tree the new element is the last one, in front of the closing line break.
    // The stored text has it before Description, so store follows its own element order and not
    // that of the tree.
    const xercesc::DOMNode* last =
        static_cast<DiscMetaStreamWriterImpl*>(writer_.getImpl())->getDocument()->getDocumentElement()->getLastChild();
    ASSERT_TRUE(last);
    EXPECT_EQ(xercesc_x::x2c(last->getNodeValue()), "\n");
    EXPECT_EQ(xercesc_x::x2c(last->getPreviousSibling()->getNodeName()), "UserDiscId");

    std::string text = storedText();
    EXPECT_NE(text.find("<UserDiscId value=\"label\"/>\n\t<Description>"), std::string::npos) << text;
    // The label was set twice, so a second match would mean that setting adds an element instead
    // of replacing the value.
    EXPECT_EQ(text.find("UserDiscId", text.find("UserDiscId") + 1), std::string::npos) << text;

    EXPECT_EQ(writer_.deleteUserDiscId(), 0u);
    // Removing an id that is no longer there counts as success, so callers need not check first.
    EXPECT_EQ(writer_.deleteUserDiscId(), 0u);
    text = storedText();
    EXPECT_EQ(text.find("UserDiscId"), std::string::npos) << text;
}

TEST_F(DiscMetaWriterTest, KestoIdRef)
{
    unsigned char id[16];
    EXPECT_EQ(writer_.getKestoIdRef(id), 0x84000002u);

    ASSERT_EQ(loadText(discMetaDoc("")), 0u);
    ASSERT_EQ(writer_.getKestoIdRef(id), 0u);
    EXPECT_EQ(id[0], 0x01);
    EXPECT_EQ(id[15], 0xEF);

    // The filler shows that the zeros below are written by the getter. A KestoIdRef without value
    // is reported as success with sixteen zero bytes, while the four digits further down are an
    // error.
    std::memset(id, 0xAA, sizeof id);
    ASSERT_EQ(loadText("<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\"><KestoIdRef/></DiscMeta>"), 0u);
    ASSERT_EQ(writer_.getKestoIdRef(id), 0u);
    const unsigned char zeros[16] = {};
    EXPECT_EQ(std::memcmp(id, zeros, sizeof id), 0);

    ASSERT_EQ(loadText(discMetaDoc("", "urn:schemas-merid:discMeta:ver.2.00", "0123")), 0u);
    EXPECT_EQ(writer_.getKestoIdRef(id), 0x84000009u);
}

TEST_F(DiscMetaWriterTest, DeleteDiscKeyFrame)
{
    const std::string doc = discMetaDoc("<DiscKeyFrame clipId=\"C0001\" frameCount=\"10\"/>\n");
    ASSERT_EQ(loadText(doc), 0u);
    const std::string before = storedText();
    // None of these names the clip of the key frame, the empty id included. The stored text is
    // compared as a whole, so a refused call must not change anything else either.
    for (const wchar_t* other : {L"C0003", L"C0009", L"", L"X"}) {
        EXPECT_EQ(writer_.deleteDiscKeyFrame(other), 0x8400000au) << other;
        EXPECT_EQ(storedText(), before);
    }
    unsigned char type = 0;
    EXPECT_EQ(lastError(*provider_, &type), 0x8400000au);
    EXPECT_EQ(type, 8);

    ASSERT_EQ(writer_.deleteDiscKeyFrame(L"C0001"), 0u);
    const std::string after = storedText();
    EXPECT_EQ(after.find("DiscKeyFrame"), std::string::npos) << after;
    EXPECT_NE(after.find("<KestoIdRef value=\"0123456789ABCDEF0123456789ABCDEF\"/>"), std::string::npos) << after;
    EXPECT_NE(after.find("<Description>d</Description>"), std::string::npos) << after;
}

TEST_F(DiscMetaWriterTest, RenameDiscKeyFrame)
{
    const std::string umid = "060A2B340101010501010D4313000000" + std::string(32, 'A');
    // Named by UMID, whichever attribute comes first in the file.
    const std::string umidFirst = "umid=\"" + umid + "\" clipId=\"C0001\"";
    const std::string clipIdFirst = "clipId=\"C0001\" umid=\"" + umid + "\"";
    for (const std::string& attributes : {umidFirst, clipIdFirst}) {
        ASSERT_EQ(loadText(discMetaDoc("<DiscKeyFrame " + attributes + " frameCount=\"1\"/>\n")), 0u);
        // Once the key frame carries a umid, its clipId no longer serves as the name, so the
        // rename is refused although C0001 matches.
        EXPECT_EQ(writer_.renameDiscKeyFrame(L"C0001", L"C0002"), 0x8400000au) << attributes;
    }

    ASSERT_EQ(loadText(discMetaDoc("<DiscKeyFrame clipId=\"C0001\" frameCount=\"1\"/>\n")), 0u);
    EXPECT_EQ(writer_.renameDiscKeyFrame(L"C0005", L"C0002"), 0x8400000au);
    ASSERT_EQ(writer_.renameDiscKeyFrame(L"C0001", L"C0002"), 0u);
    EXPECT_NE(storedText().find("<DiscKeyFrame clipId=\"C0002\" frameCount=\"1\"/>"), std::string::npos);

    // A foreign root loads without error, so the edits have to check the root themselves and
    // refuse it.
    ASSERT_EQ(loadText("<Other/>"), 0u);
    EXPECT_EQ(writer_.renameDiscKeyFrame(L"C0001", L"C0002"), 0x8400000au);
    EXPECT_EQ(writer_.setUserDiscId(L"x"), 0x8400000au);
}

TEST_F(DiscMetaWriterTest, CheckVersion)
{
    bool newer = false;
    EXPECT_EQ(writer_.checkVersion("2.00", newer), 0x84000002u);
    ASSERT_EQ(loadText(discMetaDoc("", "urn:schemas-merid:discMeta:ver.1.00")), 0u);
    ASSERT_EQ(writer_.checkVersion("2.00", newer), 0u);
    // The flag tells whether the given version is newer than that of the document: 2.00 and 1.10
    // are newer than 1.00, while the equal version is not.
    EXPECT_TRUE(newer);
    ASSERT_EQ(writer_.checkVersion("1.10", newer), 0u);
    EXPECT_TRUE(newer);
    ASSERT_EQ(writer_.checkVersion("1.00", newer), 0u);
    EXPECT_FALSE(newer);
    // The version is taken only from a discMeta namespace; the same number under another name is
    // an error.
    ASSERT_EQ(loadText(discMetaDoc("", "urn:schemas-merid:other:ver.1.00")), 0u);
    EXPECT_EQ(writer_.checkVersion("2.00", newer), 0x8400000au);
}

// parse normalises through the library at the versions in force and checks the key frame.
TEST_F(DiscMetaWriterTest, ParseNormalises)
{
    ASSERT_EQ(parseText(discMetaDoc("<DiscKeyFrame clipId=\"C0001\" frameCount=\"10\"/>\n",
                                    "urn:schemas-merid:discMeta:ver.1.00")),
              0u);
    std::string text = storedText();
    EXPECT_NE(text.find("xmlns=\"urn:schemas-merid:discMeta:ver.2.00\""), std::string::npos) << text;
    EXPECT_NE(text.find("<DiscKeyFrame clipId=\"C0001\" frameCount=\"10\"/>"), std::string::npos) << text;

    DiscMetaStreamWriterImpl& document = *static_cast<DiscMetaStreamWriterImpl*>(writer_.getImpl());
    // In this mode the direction is reversed: a document of version 2.00 comes out as 1.00. The
    // mode stays set on the writer, so it is switched off again before the next checks.
    document.setOsko23Mode(true);
    ASSERT_EQ(parseText(discMetaDoc("")), 0u);
    text = storedText();
    EXPECT_NE(text.find("xmlns=\"urn:schemas-merid:discMeta:ver.1.00\""), std::string::npos) << text;
    document.setOsko23Mode(false);

    EXPECT_EQ(parseText(discMetaDoc("<DiscKeyFrame clipId=\"C0001\" frameCount=\"200\"/>\n")), 0x8400000du);
    EXPECT_EQ(parseText("<DiscMeta"), 0x8400000cu);
    // After a refused parse there is no document left, so store cannot write out the one accepted
    // before.
    EXPECT_EQ(writer_.store(), 0x84000002u);

    ASSERT_EQ(unlink((kesto_ + "INDEX.XML").c_str()), 0);
    // Removing the file is not enough to test a missing index, as the parses above have already
    // used it; the index state is cleared as well.
    IndexFile::clear();
    EXPECT_EQ(parseText(discMetaDoc("")), 0x8400000eu);
}

TEST_F(DiscMetaWriterTest, ParseDiscmetaAgainstAnIndexId)
{
    bool osko23 = false;
    std::string doc = "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.1.00\">"
                      "<KestoIdRef value=\"" + std::string(kKesto) +
                      "\"/><InitializedDate value=\"2024-01-02T03:04:05Z\"/></DiscMeta>";
    // The result tells whether the document belongs to the given id, and the flag separately
    // reports version 1.00. Below, an id that differs only in its last digit gives false, yet the
    // flag is still set from the document.
    EXPECT_TRUE(DiscMetaStreamWriter::parseDiscmeta(doc.data(), static_cast<int>(doc.size()), kKesto, osko23));
    EXPECT_TRUE(osko23);
    doc = discMetaDoc("");
    EXPECT_FALSE(DiscMetaStreamWriter::parseDiscmeta(doc.data(), static_cast<int>(doc.size()),
                                                     "0123456789ABCDEF0123456789ABCDE0", osko23));
    EXPECT_FALSE(osko23);
    osko23 = true;
    // For a text that cannot be parsed the flag keeps its earlier value, so callers must not read
    // it as an answer in that case.
    EXPECT_FALSE(DiscMetaStreamWriter::parseDiscmeta("<x", 2, kKesto, osko23));
    EXPECT_TRUE(osko23);
    // A document the parser's memory cannot hold is not judged broken.
    doc = discMetaDoc("");
    // The 1048576 spaces stand before the end tag, so the document is still well formed and only
    // its size is the problem. That ends in an exception, because false would read as a broken or
    // foreign document.
    doc.insert(doc.rfind("</DiscMeta>"), std::string(std::size_t{1} << 20, ' '));
    EXPECT_THROW(DiscMetaStreamWriter::parseDiscmeta(doc.data(), static_cast<int>(doc.size()), kKesto, osko23),
                 std::length_error);
}

// Missing, FIFO and oversized files are refused at once; every truncation ends in a code.
TEST_F(DiscMetaWriterTest, HostileFiles)
{
    // A writer that was never created reports an unreadable file for load and a missing document
    // for edits.
    DiscMetaStreamWriter unbound;
    EXPECT_EQ(unbound.load(), 0x83000001u);
    EXPECT_EQ(unbound.deleteDiscKeyFrame(L"C0001"), 0x84000002u);
    EXPECT_EQ(writer_.load(), 0x83000001u);
    ASSERT_EQ(mkfifo((kesto_ + "DISCMETA.XML").c_str(), 0644), 0);
    EXPECT_EQ(writer_.load(), 0x83000001u);
    ASSERT_EQ(unlink((kesto_ + "DISCMETA.XML").c_str()), 0);
    save("DISCMETA.XML", "");
    // 64 << 20 is 67108864 bytes, again sparse. The file has to be created first because truncate
    // does not create one.
    ASSERT_EQ(truncate((kesto_ + "DISCMETA.XML").c_str(), 64 << 20), 0);
    EXPECT_EQ(writer_.load(), 0x83000001u);

    const std::string doc = discMetaDoc("<DiscKeyFrame clipId=\"C0001\" frameCount=\"10\"/>\n<UserDiscId value=\"u\"/>\n");
    for (std::size_t n = 0; n < doc.rfind('>'); ++n) {
        const std::string cut = doc.substr(0, n);
        const KQE_RESULT parsed = parseText(cut);
        EXPECT_NE(parsed, 0u) << n;
        const KQE_RESULT loaded = loadText(cut);
        // parse must refuse every cut, but load is allowed to accept one. In that case the calls
        // only have to return on the partial document; their codes are ignored.
        if (loaded == 0) {
            unsigned char id[16];
            (void)writer_.getKestoIdRef(id);
            (void)writer_.deleteDiscKeyFrame(L"C0001");
        }
    }
}

} // namespace
