// An emulated disc volume whose INDEX.XML the index library wrote, with clip and edit-list folders:
// the set-up of the tests that check, repair or change a clip volume.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "../../../../../../platform/rvudf/tests/sound_blocks.h"
#include "../../../../../metalib/index/tests/idx_fixture.h"
#include "NALOKQE/RvfsCtrlVolume.h"
#include "NALOKQE/VolumeChecker.h"

namespace kesto_volume {

inline std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// An emulated volume at the top of a temporary folder with KESTO/CLPR and KESTO/EDTR.
class KestoVolumeTest : public idxtest::IdxArenaTest {
protected:
    void SetUp() override
    {
        IdxArenaTest::SetUp();
        RvfsCtrlVolume::resetProcessState();
        // The volumes here are written by hand: a clip holds its info file alone, without the M01.XML
        // and essence the read-only view needs to serve it. The check's last step, the view's reading,
        // is judged on recorded volumes (damaged_volume_tests); here the check is its other steps.
        m_viewReads = VolumeChecker::setViewReads(nullptr);
        char name[] = "/tmp/volume_checker_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        m_kesto = m_root + "/KESTO/";
        run("mkdir -p '" + m_root + "/.rvudf' '" + m_kesto + "CLPR' '" + m_kesto + "EDTR'");
        std::ofstream(m_root + "/.rvudf/volume.conf") << "";
    }
    void TearDown() override
    {
        VolumeChecker::setViewReads(m_viewReads);
        RvfsCtrlVolume::resetProcessState();
        rvudf_testing::expectSoundBlocks(m_root);
        run("rm -rf '" + m_root + "'");
        IdxArenaTest::TearDown();
    }
    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    // INDEX.XML (and INDEX.BUP) listing the clips and edit lists, written by the index writer; the
    // clips' folders hold their info file.
    void writeIndex(const std::vector<int>& clips, const std::vector<int>& editlists, bool folders = true)
    {
        std::string clipText, editlistText;
        // Many clips are kept small to fit the parser's arena.
        for (int id : clips)
            clipText += clips.size() > 100 ? "<clip clipId=\"" + idxtest::idText('C', id) + "\" umid=\"" +
                                                 idxtest::umidText(id) + "\" file=\"C.MXF\" fps=\"25p\" dur=\"1\" "
                                                 "ch=\"0\">" + idxtest::videoXml() + "</clip>"
                                           : idxtest::clipXml(id);
        for (int id : editlists)
            editlistText += idxtest::editListXml(id);
        _IdxIndexFile* index = nullptr;
        ASSERT_EQ(parse(idxtest::indexXml(clipText, editlistText), &index), 0) << err_.err_no;
        std::vector<char> buffer(8u << 20);
        int32_t length = 0;
        ASSERT_EQ(idxSrlzIndexFile(buffer.data(), static_cast<int32_t>(buffer.size()), index, &length), 0);
        idxFreeIndex(index);
        const std::string text(buffer.data(), static_cast<std::size_t>(length));
        std::ofstream(m_kesto + "INDEX.XML", std::ios::binary) << text;
        std::ofstream(m_kesto + "INDEX.BUP", std::ios::binary) << text;
        if (!folders)
            return;
        for (int id : clips)
            file("CLPR/" + idxtest::idText('C', id) + "/" + idxtest::idText('C', id) + "C01.SMI");
        for (int id : editlists)
            file("EDTR/" + idxtest::idText('E', id) + "/" + idxtest::idText('E', id) + "E01.SMI");
    }
    // A file under KESTO holding its own name, its folders made.
    void file(const std::string& relative, const std::string& content = "")
    {
        const std::string path = m_kesto + relative;
        run("mkdir -p \"$(dirname '" + path + "')\"");
        std::ofstream(path, std::ios::binary) << (content.empty() ? relative : content);
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(m_kesto + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names of a folder under KESTO, sorted.
    std::set<std::string> names(const std::string& relative) const
    {
        std::set<std::string> out;
        if (DIR* dir = ::opendir((m_kesto + relative).c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    out.insert(name);
            }
            ::closedir(dir);
        }
        return out;
    }
    // The emulator's state of the volume at root (this test's volume by default).
    std::map<std::string, std::string> state(const std::string& root = std::string()) const
    {
        std::map<std::string, std::string> values;
        std::ifstream in((root.empty() ? m_root : root) + "/.rvudf/state");
        std::string line;
        while (std::getline(in, line))
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return values;
    }
    std::string m_root;
    std::string m_kesto;
    VolumeChecker::ViewReads m_viewReads = nullptr;
};

} // namespace kesto_volume
