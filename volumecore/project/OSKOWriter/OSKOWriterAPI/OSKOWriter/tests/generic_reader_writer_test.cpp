// The writer file object base: defaults of every operation and the exception's text and code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <OSKOWriter/GenericReaderWriter.h>

namespace {

// Overrides nothing, so each call below reaches the base's own default.
struct Plain : OSKOWriter::GenericReaderWriter {};

TEST(WriterFileObjectBase, UnsupportedOperationsThrowTheirNameAndCode)
{
    Plain file;
    struct Row {
        const char* text;
        std::function<void()> call;
    };
    // Each text doubles as the expected message and the failure label. The null and zero arguments
    // are enough because the calls are expected to throw rather than use them.
    const std::vector<Row> rows = {
        {"GenericReaderWriter::GetClipId: unsupported operation (-6)", [&] { file.GetClipId(); }},
        {"GenericReaderWriter::GetFileSize: unsupported operation (-6)", [&] { file.GetFileSize(); }},
        {"GenericReaderWriter::Read: unsupported operation (-6)", [&] { file.Read(nullptr, 0, nullptr); }},
        {"GenericReaderWriter::Seek: unsupported operation (-6)",
            [&] { file.Seek(0, nullptr, OSKOCORE::OSKO_WHENCE_BEGIN); }},
        {"GenericReaderWriter::Write: unsupported operation (-6)", [&] { file.Write(nullptr, 0, nullptr); }},
    };
    for (const Row& row : rows) {
        try {
            row.call();
            // Reached only if the call returned; the failure is recorded and the loop goes on to
            // the next row.
            ADD_FAILURE() << row.text;
        } catch (const OSKOWriter::SDKException& e) {
            EXPECT_STREQ(row.text, e.what());
            EXPECT_EQ(-6, e.error());
        }
    }
    // Unlike the operations above, these two have defaults that succeed: a file type of 1 and a
    // Close that does not throw.
    EXPECT_EQ(1u, file.GetFileType());
    EXPECT_NO_THROW(file.Close());
    EXPECT_EQ("x (12345)", OSKOWriter::SDKException::format(12345, "x"));
}

} // namespace
