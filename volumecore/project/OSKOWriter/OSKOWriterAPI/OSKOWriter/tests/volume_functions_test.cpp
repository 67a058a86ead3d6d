// The writer API's volume functions on emulated volumes: results, repairs and exception texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <NALOKQE/IndexFile.h>
#include <NALOKQE/VolumeSettings.h>
#include <NALOKQE/WriterUtil.h>
#include <OSKOWriter/OSKOCacheReader.h>
#include <OSKOWriter/VolumeFunctions.h>
#include <OSKOWriter/VolumeManagerWrapper.h>

#include "../../../NALOKQE/Common/tests/kesto_volume_fixture.h"
#include "raised_exception.h"

namespace {

using writertest::raisedBy;

// An emulated volume whose index lists clip C0001, with the clip's folder.
class VolumeFunctionsTest : public kesto_volume::KestoVolumeTest {
protected:
    // The base set-up comes first because the index and the path below use the volume it makes.
    void SetUp() override
    {
        KestoVolumeTest::SetUp();
        metaSetPrsCmpVer();
        // Cleared here and again in tear-down, so an index kept from one test's volume is not
        // taken for that of the next.
        IndexFile::clear();
        writeIndex({1}, {});
        m_volume = kesto_volume::widen(m_root);
    }
    void TearDown() override
    {
        // A test may have installed a reader that lives on its own stack. Taking it out here
        // covers a test that ends early, when the pointer would otherwise outlive the object.
        Util::setOSKOCacheReader(nullptr);
        IndexFile::clear();
        KestoVolumeTest::TearDown();
    }
    // The relative name is appended directly, so m_kesto has to end with a slash. Files and
    // folders both count as existing.
    bool exists(const std::string& relative) const
    {
        struct stat info {};
        return ::stat((m_kesto + relative).c_str(), &info) == 0;
    }

    std::wstring m_volume;
};

TEST_F(VolumeFunctionsTest, CheckVolumeLeavesRecoverableStatesToTheCaller)
{
    // The non-zero start shows that the call itself writes the 0 of a good volume.
    std::uint32_t result = 0xFFFFFFFF;
    OSKOWriter::CheckVolume(m_volume, false, &result);
    EXPECT_EQ(result, 0u);

    // An update of clip C0003 interrupted after its folder was set aside.
    writeIndex({1, 3}, {});
    // The single quotes keep the shell from expanding $C0003 as a variable.
    run("mv '" + m_kesto + "CLPR/C0003' '" + m_kesto + "CLPR/$C0003'");
    OSKOWriter::CheckVolume(m_volume, false, &result);
    // With the second argument false the state is reported through the result without an
    // exception, and the set-aside folder stays where it is.
    EXPECT_EQ(result, 0x87000004u);
    EXPECT_TRUE(exists("CLPR/$C0003"));
    // The result pointer may be null: the state is still unrepaired here, and the call must return
    // without raising.
    OSKOWriter::CheckVolume(m_volume, false, nullptr);

    // With true the folder gets its old name back and the result is 0. The check after it, again
    // with false, shows that the repair is on disk.
    OSKOWriter::CheckVolume(m_volume, true, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(exists("CLPR/$C0003"));
    EXPECT_TRUE(exists("CLPR/C0003"));
    OSKOWriter::CheckVolume(m_volume, false, &result);
    EXPECT_EQ(result, 0u);

    // A folder the index does not list.
    ASSERT_EQ(mkdir((m_kesto + "CLPR/C0002").c_str(), 0755), 0);
    // This state comes back as a code even with repair asked for, whereas 0x87000006 in the next
    // test raises.
    OSKOWriter::CheckVolume(m_volume, true, &result);
    EXPECT_EQ(result, 0x87000005u);
}

TEST_F(VolumeFunctionsTest, FailuresRaiseWithTheVolumeManagerFunctionsName)
{
    const OSKOWriterException name = raisedBy([&] { OSKOWriter::DeleteUserMetaFile(m_volume, L"../C0001", 2); });
    EXPECT_STREQ(name.what(), "NALOKQE::DeleteUserMetaFile : KQE_RESULT=0x87000002 KQEREPAIR_STATUS=0x0");

    // A volume the check refuses (a file in place of the clip folder).
    ASSERT_EQ(std::system(("rm -rf '" + m_kesto + "CLPR' && touch '" + m_kesto + "CLPR'").c_str()), 0);
    // Starts at 0 so that the last expectation of this block proves the code was stored before the
    // exception left the call.
    std::uint32_t result = 0;
    const OSKOWriterException check = raisedBy([&] { OSKOWriter::CheckVolume(m_volume, true, &result); });
    // This text ends after the code, while DeleteUserMetaFile above also gives the repair status.
    EXPECT_STREQ(check.what(), "NALOKQE::CheckVolume : KQE_RESULT=0x87000006");
    EXPECT_EQ(check.resultCode(), 0x87000006u);
    EXPECT_EQ(check.repairStatus(), OSKOWriterException::OSKO_NOREPAIR);
    EXPECT_EQ(result, 0x87000006u);

    // No label is set there: the status form, nothing repaired.
    const OSKOWriterException label = raisedBy([&] { OSKOWriter::SetVolumeLabel(m_volume, L"Interview"); });
    // Finding the prefix at position 0 means the text starts with it. The code's digits are left
    // open and only have to be non-zero.
    EXPECT_EQ(std::string(label.what()).rfind("NALOKQE::SetVolumeLabel : KQE_RESULT=0x", 0), 0u) << label.what();
    EXPECT_NE(std::string(label.what()).find(" KQEREPAIR_STATUS=0x0"), std::string::npos) << label.what();
    EXPECT_NE(label.resultCode(), 0u);
}

TEST_F(VolumeFunctionsTest, FlushRaisesNothingAndCreationInstallsTheReader)
{
    EXPECT_NO_THROW(OSKOWriter::FlushVolume(m_volume));

    // A stub that fails or does nothing. The test compares its address and expects nothing from
    // its methods.
    struct Reader : OSKOWriter::OSKOCacheReader {
        OSKO_HANDLE oskoCreateFile(const wchar_t*) override { return -1; }
        OSKO_BOOL oskoCloseHandle(OSKO_HANDLE) override { return 0; }
        OSKO_BOOL oskoReadFile(OSKO_HANDLE, void*, std::uint32_t, std::uint32_t*) override { return 0; }
        OSKO_BOOL oskoGetFileSize(OSKO_HANDLE, std::int64_t*) override { return 0; }
    } reader;
    Volume_Param volume{};
    Media_Param_ media{};
    OSKOWriter::CreateVolume(m_volume, volume, media, &reader);
    EXPECT_EQ(Util::getOSKOCacheReader(), &reader);
    OSKOWriter::CreateVolume(m_volume, volume, media, nullptr);
    EXPECT_EQ(Util::getOSKOCacheReader(), nullptr);
    // The creating flag stays set after CreateVolume returns, until CreateVolumeEnd clears it for
    // the same path.
    EXPECT_TRUE(VolumeSettings::of(m_volume).creating);
    OSKOWriter::CreateVolumeEnd(m_volume);
    EXPECT_FALSE(VolumeSettings::of(m_volume).creating);
}

} // namespace
