// Tests of MXFRunInSkipper: the key search, the limit, and the way back to the key on files and pipes.
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFRunInSkipper.h>
#include <klvmxf_testing/NonSeekableStreambuf.h>

#include "MXFReadWriteTestSupport.h"

namespace {

std::string const KEY(reinterpret_cast<char const*>(CLOSED_COMPLETE_HEADER_PARTITION.data()), KLVKey::SIZE);

// What a skip over `bytes` gives: the length and the next 16 bytes, or the failure and the reports.
struct Skip {
    std::string result;
    std::string next;
    rwtest::Lines reports;
};

Skip skip(std::istream& in, unsigned int maxLength)
{
    Skip outcome;
    rwtest::RecordingErrorHandler errors;
    MXFRunInSkipper skipper;
    skipper.setErrorHandler(errors);
    try {
        outcome.result = std::to_string(skipper.skipRunIn(in, maxLength));
        char next[16] = {};
        in.read(next, sizeof next);
        outcome.next.assign(next, static_cast<std::size_t>(in.gcount()));
    } catch (std::runtime_error const& failure) {
        outcome.result = failure.what();
    }
    outcome.reports = errors.reports;
    return outcome;
}

TEST(MXFRunInSkipperTest, FindsTheKeyAfterRunInsOfEveryShapeOnFilesAndPipes)
{
    struct Case {
        char const* name;
        std::string runIn;
        unsigned int maxLength;
        std::string expected;
    };
    std::string const partialKey = KEY.substr(0, 10) + '\x03'; // 06 0E .. 0D 01 03: broken at the last byte
    Case const cases[] = {
        {"none", "", 100, "0"},
        {"plain bytes", "run-in", 100, "6"},
        {"a partial key", partialKey, 100, "11"},
        {"06 breaking a partial match", KEY.substr(0, 5) + '\x06', 100, "6"},
        {"06 bytes only", std::string(40, '\x06'), 100, "40"},
        {"exactly the limit", std::string(100, 'r'), 100, "100"},
        {"the limit in 06 bytes", std::string(100, '\x06'), 100, "100"},
        {"one byte over the limit", std::string(101, 'r'), 100, "invalid run-in"},
        {"one 06 byte over the limit", std::string(101, '\x06'), 100, "invalid run-in"},
        {"limit 0 with no run-in", "", 0, "0"},
        {"limit 0 with one byte", "r", 0, "invalid run-in"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const bytes = c.runIn + KEY + "rest";
        std::istringstream file(bytes);
        Skip const fromFile = skip(file, c.maxLength);
        EXPECT_EQ(fromFile.result, c.expected);
        if (fromFile.result == c.expected && c.expected != "invalid run-in") {
            EXPECT_EQ(fromFile.next, KEY);
            EXPECT_EQ(fromFile.reports, rwtest::Lines{});
        } else {
            EXPECT_EQ(fromFile.reports, rwtest::Lines{"fatal E_MXF_RUN_IN invalid run-in"});
        }
        // Read in chunks of 1 and 5 the key crosses buffer refills; put back, it is read again.
        for (std::size_t chunk : {1u, 5u}) {
            SCOPED_TRACE(chunk);
            std::istringstream source(bytes);
            klvmxf_testing::NonSeekableStreambuf pipe(*source.rdbuf(), chunk);
            std::istream in(&pipe);
            Skip const fromPipe = skip(in, c.maxLength);
            EXPECT_EQ(fromPipe.result, fromFile.result);
            EXPECT_EQ(fromPipe.next, fromFile.next);
        }
    }
}

// A stream buffer without putback room and one whose reads fail.
class NoPutbackStreambuf : public std::streambuf {
public:
    explicit NoPutbackStreambuf(std::string bytes) : bytes_(std::move(bytes)) {}

protected:
    int_type underflow() override
    {
        if (at_ >= bytes_.size())
            return traits_type::eof();
        current_ = bytes_[at_++];
        setg(&current_, &current_, &current_ + 1);
        return traits_type::to_int_type(current_);
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
    char current_ = 0;
};

class FailingStreambuf : public std::streambuf {
protected:
    int_type underflow() override { throw std::runtime_error("device error"); }
};

TEST(MXFRunInSkipperTest, ReportsStreamFailuresAsFatalErrors)
{
    {
        SCOPED_TRACE("empty");
        std::istringstream in("");
        Skip const outcome = skip(in, 100);
        EXPECT_EQ(outcome.result, "invalid run-in");
        EXPECT_EQ(outcome.reports, rwtest::Lines{"fatal E_MXF_RUN_IN invalid run-in"});
    }
    {
        SCOPED_TRACE("not good");
        std::istringstream in(KEY);
        in.setstate(std::ios_base::eofbit);
        Skip const outcome = skip(in, 100);
        EXPECT_EQ(outcome.result, "input stream is not good()");
        EXPECT_EQ(outcome.reports, rwtest::Lines{"fatal E_IOS_FAILURE input stream is not good()"});
    }
    {
        SCOPED_TRACE("read fails");
        FailingStreambuf failing;
        std::istream in(&failing);
        Skip const outcome = skip(in, 100);
        EXPECT_EQ(outcome.result, "unsuccessful get()");
        EXPECT_EQ(outcome.reports, rwtest::Lines{"fatal E_IOS_FAILURE unsuccessful get()"});
    }
    {
        SCOPED_TRACE("no putback room");
        NoPutbackStreambuf buffer("run" + KEY);
        std::istream in(&buffer);
        Skip const outcome = skip(in, 100);
        EXPECT_EQ(outcome.result, "unsuccessful putback()");
        EXPECT_EQ(outcome.reports, rwtest::Lines{"fatal E_IOS_FAILURE unsuccessful putback()"});
    }
}

TEST(MXFRunInSkipperTest, ThrowsWithoutAnErrorHandler)
{
    std::istringstream in("no key here");
    MXFRunInSkipper skipper;
    EXPECT_THROW(skipper.skipRunIn(in, MXFRunInSkipper::MAX_RUN_IN_LENGTH), std::runtime_error);
}

} // namespace
