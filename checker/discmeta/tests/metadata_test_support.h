// Shared helpers of the metadata reader tests: documents from text, failure texts, lines and a
// temporary folder per test.
#pragma once

#include <cstdlib>
#include <fstream>
#include <ios>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <messages/xml/XmlValidation.h>
#include <util/path.h>

namespace metadata_testing {

using Document = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;

inline Document parse(const std::string& text)
{
    return Document(parseXmlMemory(text, nullptr, nullptr), xmlFreeDoc);
}

// The what() of the exception that `call` ends in, "no exception" when it returns.
template <typename Call>
std::string failureOf(Call call)
{
    try {
        call();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "no exception";
}

inline long line(const std::streampos& position) { return long(std::streamoff(position)); }

// A fixture with a fresh folder, removed after the test.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/metadata_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { util::path::remove_all(folder_); }

    // Writes the file and returns its path.
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    std::string folder_;
};

} // namespace metadata_testing
