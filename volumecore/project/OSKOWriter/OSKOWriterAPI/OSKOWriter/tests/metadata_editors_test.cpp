// The metadata-file editors on emulated volumes: set-up, the edit buffer's file operations and
// their bounds, and the alias list's creation.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <NALOKQE/IndexFile.h>
#include <OSKOWriter/MetadataEditors.h>
#include <OSKOWriter/UserMetaWriter.h>

#include "../../../NALOKQE/Common/tests/kesto_volume_fixture.h"
#include "raised_exception.h"

namespace {

using writertest::raisedBy;

// 32 bytes long; the range test below takes its limit from this size.
const char kEditorsDiscMeta[] = "<?xml version=\"1.0\"?><DiscMeta/>";

// An emulated volume whose index lists clip C0001, with DISCMETA.XML.
class MetadataEditorsTest : public kesto_volume::KestoVolumeTest {
protected:
    // IndexFile::clear() is called on no object, so what it clears can outlive a test. Clearing
    // here and in TearDown keeps one test's index from reaching the next, whose volume is a
    // different one.
    void SetUp() override
    {
        KestoVolumeTest::SetUp();
        metaSetPrsCmpVer();
        IndexFile::clear();
        writeIndex({1}, {});
        file("DISCMETA.XML", kEditorsDiscMeta);
        m_volume = kesto_volume::widen(m_root);
    }
    void TearDown() override
    {
        IndexFile::clear();
        KestoVolumeTest::TearDown();
    }
    // Reads the whole buffer back through the editor, not from the disk. It asks for 8 bytes more
    // than the file size, so Read has to report a short count: for the 8 bytes of "<alias/>" it
    // asks for 16 and keeps 8. The call moves the editor's position, so a test that depends on the
    // position must seek again afterwards.
    static std::string contents(OSKOWriter::XMLReaderWriter& editor)
    {
        std::int64_t position = 0;
        editor.Seek(0, &position, OSKOCORE::OSKO_WHENCE_BEGIN);
        std::string out(static_cast<std::size_t>(editor.GetFileSize()) + 8, '\0');
        std::uint32_t read = 0;
        editor.Read(&out[0], static_cast<std::uint32_t>(out.size()), &read);
        out.resize(read);
        return out;
    }

    std::wstring m_volume;
};

TEST_F(MetadataEditorsTest, AliasListIsCreatedOnlyWhenNeitherItNorItsBackupExists)
{
    for (const char* existing : {"ALIAS.XML", "ALIAS.BUP"}) {
        file(existing, "<alias/>");
        const OSKOWriterException e = raisedBy([this] { OSKOWriter::AliasWriter::create(m_volume); });
        EXPECT_EQ(e.resultCode(), 0x92000005u) << existing;
        EXPECT_STREQ(e.what(), "AliasWriter::create ALIAS.XML or ALIAS.BUP is already exist");
        if (std::string(existing) == "ALIAS.BUP") {
            // Opening falls back to the backup.
            auto editor = OSKOWriter::AliasWriter::open(m_volume);
            EXPECT_EQ(contents(*editor), "<alias/>");
        }
        // Leaves just one of the two files present in each round, and neither of them for the
        // successful create below.
        run("rm '" + m_kesto + existing + "'");
    }
    auto editor = OSKOWriter::AliasWriter::create(m_volume);
    EXPECT_EQ(editor->GetFileSize(), 0);
    // The created editor is still open and nothing has been written through it; opening finds
    // neither file, so create alone does not put an alias list on the volume.
    EXPECT_EQ(raisedBy([this] { OSKOWriter::AliasWriter::open(m_volume); }).resultCode(), 0x92000002u);
}

TEST_F(MetadataEditorsTest, SetUpLoadsTheFileOrRefusesTheTarget)
{
    EXPECT_EQ(contents(*OSKOWriter::DiscMetaWriter::open(m_volume, true)), kEditorsDiscMeta);
    // With false the editor starts empty even though DISCMETA.XML exists; the tests below use this
    // to get a blank buffer.
    EXPECT_EQ(OSKOWriter::DiscMetaWriter::open(m_volume, false)->GetFileSize(), 0);

    const std::vector<std::pair<std::function<void()>, std::uint32_t>> refused = {
        // No M01.XML in the clip's folder; an unknown clip; an invalid naming mode; a path as a name.
        {[this] { OSKOWriter::ClipNRTMetaWriter::open(m_volume, L"C0001", 1); }, 0x92000002u},
        {[this] { OSKOWriter::ClipNRTMetaWriter::open(m_volume, L"C0007", 1); }, 0x86000011u},
        {[this] { OSKOWriter::ClipNRTMetaWriter::open(m_volume, L"C0001", 7); }, 0x86000006u},
        {[this] { OSKOWriter::EditlistWriter::open(m_volume, L"../E0001", 1, 1); }, 0x86000003u},
        {[this] { OSKOWriter::UserMetaWriter::open(m_volume, L"C0001", 1); }, 0x86000016u},
    };
    // The index names the failing row, since the calls themselves have no printable form.
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(raisedBy(refused[i].first).resultCode(), refused[i].second) << i;

    // The first refused row fails for want of this file, so it must not be written before the
    // loop; the same call succeeds from here on.
    file("CLPR/C0001/C0001M01.XML", "<NonRealTimeMeta/>");
    auto clip = OSKOWriter::ClipNRTMetaWriter::open(m_volume, L"C0001", 1);
    EXPECT_EQ(contents(*clip), "<NonRealTimeMeta/>");
    EXPECT_EQ(clip->GetFileType(), 1u);
    // GetClipId raises the SDK's exception type with an error number, not the result code
    // exception used in the rows above, so it is caught by hand.
    try {
        clip->GetClipId();
        ADD_FAILURE() << "GetClipId returned";
    } catch (const OSKOWriter::SDKException& e) {
        EXPECT_EQ(e.error(), -6);
    }
}

TEST_F(MetadataEditorsTest, BufferBehavesLikeAFileWithBlankGaps)
{
    auto editor = OSKOWriter::DiscMetaWriter::open(m_volume, false);
    std::int64_t position = -1;
    // A position beyond the end is allowed. The write then fills the gap with blanks: 10 blanks
    // and 2 characters make a size of 12.
    editor->Seek(10, &position, OSKOCORE::OSKO_WHENCE_BEGIN);
    EXPECT_EQ(position, 10);
    std::uint32_t written = 0;
    editor->Write("ab", 2, &written);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(contents(*editor), std::string(10, ' ') + "ab");

    // Reading at the end gives nothing; one past it is refused.
    std::uint32_t read = 7;
    char byte = 0;
    editor->Seek(0, &position, OSKOCORE::OSKO_WHENCE_END);
    editor->Read(&byte, 1, &read);
    EXPECT_EQ(read, 0u);
    // From the end at 12 this moves to 13, which Seek accepts and Read does not.
    editor->Seek(1, &position, OSKOCORE::OSKO_WHENCE_CURRENT);
    EXPECT_EQ(position, 13);
    EXPECT_EQ(raisedBy([&] { editor->Read(&byte, 1, &read); }).resultCode(), 0x92000001u);

    // Resizing keeps the position; extending fills with blanks.
    editor->SetFileSize(4);
    // The size goes from 12 to 4, which drops "ab", and then to 6 with two new blanks.
    editor->SetFileSize(6);
    // A zero offset from the current position reports it without moving it: still 13, now well
    // beyond the size of 6.
    editor->Seek(0, &position, OSKOCORE::OSKO_WHENCE_CURRENT);
    EXPECT_EQ(position, 13);
    EXPECT_EQ(contents(*editor), std::string(6, ' '));
}

TEST_F(MetadataEditorsTest, PositionsAndSizesOutOfRangeAreRefusedWithoutAllocating)
{
    auto editor = OSKOWriter::DiscMetaWriter::open(m_volume, true);
    const std::int64_t size = editor->GetFileSize();
    std::int64_t position = 3;
    // Position 3 is the starting point for the first row below, and the value that must survive
    // all the refusals.
    editor->Seek(3, &position, OSKOCORE::OSKO_WHENCE_BEGIN);
    const std::int64_t max = OSKOWriter::XMLReaderWriter::kMaxFileSize;
    // The first row would land on 3 - 4 = -1. The row with max - size + 1 would land on max + 1, a
    // single byte over the bound. INT64_MAX counted from the end would overflow if simply added to
    // the size of 32. An unknown whence has a code of its own.
    const std::vector<std::pair<std::function<void()>, std::uint32_t>> refused = {
        {[&] { editor->Seek(-4, &position, OSKOCORE::OSKO_WHENCE_CURRENT); }, 0x92000004u},
        {[&] { editor->Seek(std::int64_t{1} << 62, &position, OSKOCORE::OSKO_WHENCE_BEGIN); }, 0x92000004u},
        {[&] { editor->Seek(INT64_MAX, &position, OSKOCORE::OSKO_WHENCE_END); }, 0x92000004u},
        {[&] { editor->Seek(INT64_MIN, &position, OSKOCORE::OSKO_WHENCE_END); }, 0x92000004u},
        {[&] { editor->Seek(max - size + 1, &position, OSKOCORE::OSKO_WHENCE_END); }, 0x92000004u},
        {[&] { editor->Seek(0, &position, static_cast<OSKOCORE::OSKO_Whence>(3)); }, 0x92000003u},
        {[&] { editor->SetFileSize(std::int64_t{1} << 62); }, 0x92000004u},
        {[&] { editor->SetFileSize(-1); }, 0x92000004u},
    };
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(raisedBy(refused[i].first).resultCode(), refused[i].second) << i;
    // A refused Seek leaves the caller's position variable as it was, and no refused call changes
    // the buffer.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(contents(*editor), kEditorsDiscMeta);

    // The last position is reachable; a write passing the bound is refused before it allocates.
    editor->Seek(max, &position, OSKOCORE::OSKO_WHENCE_BEGIN);
    EXPECT_EQ(position, max);
    std::uint32_t written = 0;
    // One byte written at max would need a size of max + 1. The unchanged size afterwards shows
    // that the gap was not filled either.
    EXPECT_EQ(raisedBy([&] { editor->Write("x", 1, &written); }).resultCode(), 0x92000004u);
    EXPECT_EQ(editor->GetFileSize(), size);
}

} // namespace
