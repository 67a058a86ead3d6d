// A temporary volume root with a KESTO folder, for the tests of the metadata cache and of the
// readers and services over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cache_fixture {

inline std::wstring widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class TempVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vnt_cache_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        ASSERT_EQ(::mkdir((m_root + "/KESTO").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((m_root + "/KESTO/CLPR").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((m_root + "/KESTO/EDTR").c_str(), 0755), 0);
    }
    void TearDown() override { run("rm -rf '" + m_root + "'"); }

    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    // Writes bytes to the volume-relative path (beginning with "/"), making its folders.
    void write(const std::string& key, const std::string& bytes) const
    {
        const std::string path = m_root + key;
        run("mkdir -p '" + path.substr(0, path.rfind('/')) + "'");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    void remove(const std::string& key) const { ::unlink((m_root + key).c_str()); }
    std::wstring root() const { return widen(m_root); }

    std::string m_root;
};

} // namespace cache_fixture
