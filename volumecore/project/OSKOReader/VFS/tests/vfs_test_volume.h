// A temporary folder laid out as a small clip volume for the virtual-tree tests; removed with the
// object.
#pragma once

#include <OSKOCOREAPI/xstring.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vfs_test {

// The object owns the folder on disc. Copying is deleted because a second owner would remove the
// folder while the first still uses it.
class TempVolume {
public:
    TempVolume()
    {
        xercesc_x::keepXercesInitialised();
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
        // string then holds the real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "vfs_test_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
    }
    ~TempVolume()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    TempVolume(const TempVolume&) = delete;
    TempVolume& operator=(const TempVolume&) = delete;

    void folder(const std::string& relative) const { std::filesystem::create_directories(m_root / relative); }
    void file(const std::string& relative, const std::string& bytes = "x") const
    {
        // Makes missing parents first; a bare file name has an empty parent, which gives the root
        // itself.
        folder(std::filesystem::path(relative).parent_path().string());
        std::ofstream(m_root / relative, std::ios::binary) << bytes;
    }
    // The target is stored as given and need not exist, but the folder of the link must.
    void link(const std::string& target, const std::string& relative) const
    {
        std::filesystem::create_symlink(target, m_root / relative);
    }
    std::wstring root() const { return m_root.wstring(); }
    const std::filesystem::path& path() const { return m_root; }

private:
    std::filesystem::path m_root;
};

} // namespace vfs_test
