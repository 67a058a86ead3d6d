// Tests of nalo::file_device and nalo::file_source.
#include <nalo/file_device.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/iostreams/stream.hpp>
#include <gtest/gtest.h>

#include <klvmxf_testing/Ffmpeg.h>

namespace {

// Gives each test its own folder with one file of 1000 known bytes, and keeps the same bytes in
// memory for comparison.
class FileDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The low byte of i * 7 repeats only after 256 bytes, so a read from a wrong nearby
        // position gives different bytes.
        for (int i = 0; i < 1000; ++i)
            content.push_back(static_cast<char>(i * 7));
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(path, std::ios_base::binary) << content;
    }

    // Must stay declared before path, which is built from it, as members are initialised in the
    // order of declaration.
    klvmxf_testing::TemporaryFolder folder;
    std::string const path = (folder.path() / "file.bin").string();
    std::string content;
};

TEST_F(FileDeviceTest, StreamReadsTheWholeFileAndSeeks)
{
    boost::iostreams::stream<nalo::file_source> in(path, std::ios_base::binary);
    ASSERT_TRUE(in.good());
    std::string const read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, content);

    in.clear();
    in.seekg(-10, std::ios_base::end);
    // Ten bytes before the end of 1000 is position 990.
    EXPECT_EQ(in.tellg(), std::streampos(990));
    char last[10];
    in.read(last, sizeof last);
    EXPECT_EQ(std::string(last, sizeof last), content.substr(990));
}

TEST_F(FileDeviceTest, ReadGivesTheCountThenMinusOneAtTheEnd)
{
    nalo::file_source source(path);
    char buffer[600];
    // A request for no bytes gives 0, which must stay distinct from the -1 that marks the end.
    EXPECT_EQ(source.read(buffer, 0), 0);
    EXPECT_EQ(source.read(buffer, 600), 600);
    EXPECT_EQ(std::string(buffer, 600), content.substr(0, 600));
    // Only 400 of the 1000 bytes are left, so the read is short. The end shows up in the next
    // read, and again in the one after it.
    EXPECT_EQ(source.read(buffer, 600), 400);
    EXPECT_EQ(source.read(buffer, 600), -1);
    EXPECT_EQ(source.read(buffer, 600), -1);

    // Seeking works after the end was reached. The steps are absolute 10, then 10 + 5 = 15, then
    // 1000 - 1 = 999, which leaves one byte to read.
    EXPECT_EQ(source.seek(10, std::ios_base::beg), std::streampos(10));
    EXPECT_EQ(source.seek(5, std::ios_base::cur), std::streampos(15));
    EXPECT_EQ(source.seek(-1, std::ios_base::end), std::streampos(999));
    EXPECT_EQ(source.read(buffer, 600), 1);
    EXPECT_EQ(buffer[0], content.back());
    EXPECT_THROW(source.seek(-1, std::ios_base::beg), std::ios_base::failure);
}

TEST_F(FileDeviceTest, CopiesShareTheOpenFileAndItsPosition)
{
    nalo::file_device device;
    device.open(path, std::ios_base::in | std::ios_base::binary, 180);
    nalo::file_source copy(device);
    {
        // This copy goes out of scope after its read. Its end must not close the file for the
        // others, but the position it moved to, 100, stays.
        nalo::file_source second = copy;
        char buffer[100];
        EXPECT_EQ(second.read(buffer, 100), 100);
    }
    // The file stays open through the copies after it is removed from its folder.
    std::filesystem::remove(path);
    // Drops the first handle too, so from here the source named copy is the one that keeps the
    // file open.
    device = nalo::file_device();
    char buffer[100];
    EXPECT_EQ(copy.read(buffer, 100), 100);
    // Bytes 100 to 199, because the first hundred were consumed through the other copy.
    EXPECT_EQ(std::string(buffer, 100), content.substr(100, 100));
}

TEST_F(FileDeviceTest, FailuresAreIosBaseFailures)
{
    std::string const missing = (folder.path() / "missing.mxf").string();
    EXPECT_THROW(nalo::file_source{missing}, std::ios_base::failure);
    // The exception must leave the constructor of the stream, rather than turn into a stream in a
    // failed state.
    EXPECT_THROW((boost::iostreams::stream<nalo::file_source>(missing, std::ios_base::binary)),
                 std::ios_base::failure);
    try {
        nalo::file_device().open(folder.path().string() + "/no/such/dir", std::ios_base::in);
        ADD_FAILURE() << "a missing file was opened";
    } catch (std::ios_base::failure const& failure) {
        // The full text is fixed here: the path in quotes, then the system's reason.
        EXPECT_EQ(std::string(failure.what()),
                  "cannot open '" + folder.path().string() + "/no/such/dir': No such file or directory");
    }

    nalo::file_device device(path, std::ios_base::in);
    try {
        device.open(path, std::ios_base::in);
        ADD_FAILURE() << "a second open was accepted";
    } catch (std::ios_base::failure const& failure) {
        EXPECT_NE(std::string(failure.what()).find("already open"), std::string::npos) << failure.what();
    }

    nalo::file_device closed;
    char byte;
    // A device that was never opened throws, where an open one at its end returns -1.
    EXPECT_THROW(closed.read(&byte, 1), std::ios_base::failure);
    EXPECT_THROW(closed.seek(0, std::ios_base::beg), std::ios_base::failure);
}

// What is not a regular file is refused at once: a folder, a device, and a FIFO that nobody writes
// (which a plain open would wait on for good).
TEST_F(FileDeviceTest, OnlyARegularFileOpens)
{
    std::string const fifo = (folder.path() / "fifo.mxf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The loop variable hides the fixture's path; after the loop the name means the regular file
    // again.
    for (std::string const& path : {folder.path().string(), std::string("/dev/null"), fifo}) {
        SCOPED_TRACE(path);
        // The open runs on another thread, so that an open that blocks can be noticed. Both
        // outcomes come back as text, which lets one comparison below cover them.
        auto opening = std::async(std::launch::async, [&] {
            try {
                nalo::file_device device(path, std::ios_base::in | std::ios_base::binary, 180);
                return std::string("opened");
            } catch (std::ios_base::failure const& failure) {
                return std::string(failure.what());
            }
        });
        // The wait ends only an open that blocks: far above any run of the open.
        if (opening.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
            // A writer lets a waiting open return, so that the test ends.
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the open waits";
        }
        // Waits for the thread if it is still running, which is why a blocked open has to be
        // released first.
        EXPECT_EQ(opening.get(), "cannot open '" + path + "': not a regular file");
    }
    // The stream over a source reports it the same way.
    try {
        boost::iostreams::stream<nalo::file_source> in(fifo, std::ios_base::binary);
        ADD_FAILURE() << "a FIFO was opened";
    } catch (std::ios_base::failure const& failure) {
        EXPECT_EQ(std::string(failure.what()), "cannot open '" + fifo + "': not a regular file");
    }
    // A regular file still reads after the open that did not wait.
    nalo::file_source source(path);
    char buffer[10];
    EXPECT_EQ(source.read(buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), content.substr(0, 10));
}

} // namespace
