// Opening the metadata, edit-list, KLV, component and real-layout files of a volume with every kind
// of material, in both naming modes.
#include <Volume/FileStructureManager.h>

#include <cstring>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/xstring.h>
#include <Volume/VolumeManager.h>

#include "view_volume_fixture.h"

namespace volume_files_test {

using view_volume_fixture::nrtXml;
using view_volume_fixture::readToEnd;

// Each test opens its volumes through open() and hands them back with CloseVolume, since the one
// m_manager serves the whole test and keeps track of what it has opened.
class VolumeFilesTest : public view_volume_fixture::ViewVolumeTest {
protected:
    std::shared_ptr<OSKOCORE::FileStructureManager> open(std::int32_t namingMode)
    {
        xercesc_x::keepXercesInitialised();
        // Value-initialised, so every setting but the naming mode and the version stays zero.
        _SystemProf_Param params{};
        params.namingMode = namingMode;
        std::strcpy(params.oskoVersion, "1.00");
        return m_manager->CreateVolume(root(), &params);
    }
    std::shared_ptr<OSKOCORE::VolumeManager> m_manager = std::make_shared<OSKOCORE::VolumeManager>();
};

// Mode 1 names material by id and mode 2 by alias, so C0001M01.XML and MyClipM01.XML must give the
// same bytes. Below /KESTO the id name holds in mode 2 as well.
TEST_F(VolumeFilesTest, EachMaterialFileReadsAsOnDisc)
{
    writeMixedVolume();
    struct Case {
        std::int32_t mode;
        std::wstring path;
        std::string content;
    } cases[] = {
        {1, L"/Clip/C0001M01.XML", nrtXml("First")},
        {2, L"/Clip/MyClipM01.XML", nrtXml("First")},
        {1, L"/Clip/C0001M02.KLV", "klv-bytes"},
        {2, L"/Clip/MyClipM02.KLV", "klv-bytes"},
        {1, L"/Edit/E0001E01.SMI", "<smil/>"},
        {2, L"/Edit/Cut.SMI", "<smil/>"},
        {1, L"/Edit/E0001M01.XML", nrtXml("Cut title")},
        {1, L"/Component/P0001.MXF", "component"},
        {1, L"/KESTO/CLPR/C0001/C0001I01.PPN", "ppn"},
        {2, L"/KESTO/CLPR/C0001/C0001M01.XML", nrtXml("First")},
        {2, L"/ALIAS.XML", view_volume_fixture::aliasListXml({{"clipId", "C0001", "MyClip"},
                                                               {"editlistId", "E0001", "Cut"}})},
    };
    // The naming mode is fixed when a volume is opened, hence a fresh volume for each case.
    for (const Case& c : cases) {
        auto volume = open(c.mode);
        auto reader = volume->CreateFile(c.path, 0x80000000u, 0, nullptr, 3, 0, nullptr);
        EXPECT_EQ(readToEnd(*reader), c.content);
        std::wstring real;
        volume->GetRLAPath(c.path, real);
        // "/KESTO/" has 7 characters, so exactly the root and that folder are compared and the
        // rest of the real path is left open.
        EXPECT_EQ(real.compare(0, root().size() + 7, root() + L"/KESTO/"), 0);
        // The reader is still held here. Close() closes it along with the volume, and CloseVolume
        // then takes the volume from the manager.
        volume->Close();
        m_manager->CloseVolume(volume);
    }
}

TEST_F(VolumeFilesTest, ClipFilesAreNamedInTheirModeAndOpenTheirClip)
{
    writeMixedVolume();
    for (std::int32_t mode : {1, 2}) {
        auto volume = open(mode);
        const std::wstring path = mode == 1 ? L"/Clip/C0001.MXF" : L"/Clip/MyClip.MXF";
        // CreateFile itself must throw. The failure comes while the reader is being set up, before
        // any read.
        const auto failure = rvxml_test::sdkFailure(
            [&] { volume->CreateFile(path, 0x80000000u, 0, nullptr, 3, 0, nullptr); });
        // Both names reach the clip reader of C0001, which refuses the fixture's 3-byte picture pointers.
        EXPECT_EQ(failure.code, OSKO_ERROR_PICTUREPOINTER);
        EXPECT_NE(failure.text.find("picture pointer size = 3"), std::string::npos) << failure.text;
        std::wstring real;
        // The real path is worked out without opening the clip, so it is available after the
        // failure, and it names the clip's folder rather than a file.
        volume->GetRLAPath(path, real);
        EXPECT_EQ(real, root() + L"/KESTO/CLPR/C0001");
        m_manager->CloseVolume(volume);
    }
}

} // namespace volume_files_test
