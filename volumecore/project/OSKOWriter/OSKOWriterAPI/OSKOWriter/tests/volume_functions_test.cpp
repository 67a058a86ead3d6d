// The writer API's volume functions on emulated volumes: results, repairs and exception texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/WriterUtil.h>
#include <OSKOWriter/OSKOCacheReader.h>
#include <OSKOWriter/VolumeFunctions.h>
#include <OSKOWriter/VolumeManagerWrapper.h>

#include "../../../NALOKQE/NRTFileIO/tests/volume_writer_fixture.h"
#include "raised_exception.h"

namespace {

using writertest::raisedBy;

// An emulated volume whose index lists clip C0001, with the clip's folder.
class VolumeFunctionsTest : public volumewritertest::VolumeWriterTest {
protected:
    void SetUp() override
    {
        VolumeWriterTest::SetUp();
        RvfsCtrlVolume::resetProcessState();
        for (const char* folder : {"/.rvudf", "/KESTO/CLPR", "/KESTO/CLPR/C0001", "/KESTO/EDTR"})
            ASSERT_EQ(mkdir((root_ + folder).c_str(), 0755), 0);
        std::ofstream(root_ + "/.rvudf/volume.conf") << "";
        save("CLPR/C0001/C0001C01.SMI", "smil");
        const std::string index = idxtest::indexXml(idxtest::clipXml(1));
        save("INDEX.XML", index);
        save("INDEX.BUP", index);
        m_root = xercesc_x::c2w(root_.c_str());
    }
    void TearDown() override
    {
        RvfsCtrlVolume::resetProcessState();
        Util::setOSKOCacheReader(nullptr);
        VolumeWriterTest::TearDown();
    }
    bool exists(const std::string& relative) const
    {
        struct stat info {};
        return ::stat((kesto_ + relative).c_str(), &info) == 0;
    }

    std::wstring m_root;
};

TEST_F(VolumeFunctionsTest, CheckVolumeLeavesRecoverableStatesToTheCaller)
{
    std::uint32_t result = 0xFFFFFFFF;
    OSKOWriter::CheckVolume(m_root, false, &result);
    EXPECT_EQ(result, 0u);

    // A clip deletion interrupted after its folder was set aside.
    ASSERT_EQ(mkdir((kesto_ + "CLPR/$C0003").c_str(), 0755), 0);
    save("CLPR/$C0003/C0003C01.SMI", "smil");
    OSKOWriter::CheckVolume(m_root, false, &result);
    EXPECT_EQ(result, 0x87000004u);
    EXPECT_TRUE(exists("CLPR/$C0003"));
    OSKOWriter::CheckVolume(m_root, false, nullptr);

    OSKOWriter::CheckVolume(m_root, true, &result);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(exists("CLPR/$C0003"));
    OSKOWriter::CheckVolume(m_root, false, &result);
    EXPECT_EQ(result, 0u);

    // A folder the index does not list.
    ASSERT_EQ(mkdir((kesto_ + "CLPR/C0002").c_str(), 0755), 0);
    OSKOWriter::CheckVolume(m_root, true, &result);
    EXPECT_EQ(result, 0x87000005u);
}

TEST_F(VolumeFunctionsTest, FailuresRaiseWithTheVolumeManagerFunctionsName)
{
    ASSERT_EQ(std::system(("rm -rf '" + kesto_ + "CLPR'").c_str()), 0);
    std::uint32_t result = 0;
    const OSKOWriterException check = raisedBy([&] { OSKOWriter::CheckVolume(m_root, true, &result); });
    EXPECT_STREQ(check.what(), "NALOKQE::CheckVolume : KQE_RESULT=0x87000006");
    EXPECT_EQ(check.resultCode(), 0x87000006u);
    EXPECT_EQ(check.repairStatus(), OSKOWriterException::OSKO_NOREPAIR);
    EXPECT_EQ(result, 0x87000006u);

    // No DISCMETA.XML to label: the status form, nothing repaired.
    const OSKOWriterException label = raisedBy([&] { OSKOWriter::SetVolumeLabel(m_root, L"Interview"); });
    EXPECT_EQ(std::string(label.what()).rfind("NALOKQE::SetVolumeLabel : KQE_RESULT=0x", 0), 0u) << label.what();
    EXPECT_NE(std::string(label.what()).find(" KQEREPAIR_STATUS=0x0"), std::string::npos) << label.what();
    EXPECT_NE(label.resultCode(), 0u);

    const OSKOWriterException name = raisedBy([&] { OSKOWriter::DeleteUserMetaFile(m_root, L"../C0001", 2); });
    EXPECT_STREQ(name.what(), "NALOKQE::DeleteUserMetaFile : KQE_RESULT=0x87000002 KQEREPAIR_STATUS=0x0");
}

TEST_F(VolumeFunctionsTest, FlushRaisesNothingAndCreationInstallsTheReader)
{
    EXPECT_NO_THROW(OSKOWriter::FlushVolume(m_root));

    struct Reader : OSKOWriter::OSKOCacheReader {
        OSKO_HANDLE oskoCreateFile(const wchar_t*) override { return -1; }
        OSKO_BOOL oskoCloseHandle(OSKO_HANDLE) override { return 0; }
        OSKO_BOOL oskoReadFile(OSKO_HANDLE, void*, std::uint32_t, std::uint32_t*) override { return 0; }
        OSKO_BOOL oskoGetFileSize(OSKO_HANDLE, std::int64_t*) override { return 0; }
    } reader;
    Volume_Param volume{};
    Media_Param_ media{};
    OSKOWriter::CreateVolume(m_root, volume, media, &reader);
    EXPECT_EQ(Util::getOSKOCacheReader(), &reader);
    OSKOWriter::CreateVolume(m_root, volume, media, nullptr);
    EXPECT_EQ(Util::getOSKOCacheReader(), nullptr);
    EXPECT_TRUE(RvfsCtrlVolume::m_createVolume);
    OSKOWriter::CreateVolumeEnd();
    EXPECT_FALSE(RvfsCtrlVolume::m_createVolume);
}

} // namespace
