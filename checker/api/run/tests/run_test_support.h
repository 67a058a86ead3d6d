// Test doubles of the checker-object tests: a recording caller, an English-language guard and a checker fixture.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nalo/NALODefaultMetadata.h>
#include <vantrel/CheckTypes.h>

#include "messages/VantrelCallBack.h"
#include "rules/MXFStatistics.h"
#include "run/VantrelImpl.h"
#include "testing/RecordingCallback.h"

namespace run_testing {

using vantrel_testing::EnglishLanguage;
using vantrel_testing::Message;
using vantrel_testing::RecordingCallback;

// A caller that asks to stop at its progress report numbered stopAtProgress (1-based).
class StoppingCallback : public RecordingCallback {
public:
    explicit StoppingCallback(std::size_t stopAtProgress) : stopAtProgress_(stopAtProgress) {}
    bool checkProgress(const char* file, long long progress, long long total) override
    {
        RecordingCallback::checkProgress(file, progress, total);
        return progressCalls.size() != stopAtProgress_;
    }

private:
    std::size_t stopAtProgress_;
};

// The caller received exactly one finding: its summary (level, code, text), then its detail line.
inline void expectOneFinding(const RecordingCallback& caller, int level, const util::uuid& code,
                             const std::string& summary, const std::string& line)
{
    EXPECT_EQ(caller.lines, std::vector<std::string>{line});
    ASSERT_EQ(caller.messages.size(), 1u);
    EXPECT_EQ(caller.messages[0].level, level);
    EXPECT_EQ(caller.messages[0].code, code);
    EXPECT_EQ(caller.messages[0].text, summary);
}

// A checker as a validation read finds it: reporting to a recording caller in English, with the
// header's summary in `metadata` and the resolution class known.
struct CheckerFixture {
    explicit CheckerFixture(tamo::vantrel::Resolution::Enum resolution, MXFRational editRate = {25, 1})
    {
        checker.callBack->callback = &caller;
        checker.callBack->setFileName("/media/C0001.MXF");
        metadata->setEditRate(editRate);
        checker.statistics->masterMetadata = metadata;
        checker.statistics->resolution = resolution;
    }

    void setFormat4K(Q4KFormat::Format4K format) { checker.optionCheck.options.format4K = format; }

    EnglishLanguage english;
    RecordingCallback caller;
    tamo::vantrel::VantrelImpl checker{""};
    std::shared_ptr<NALODefaultMetadata> metadata = std::make_shared<NALODefaultMetadata>();
};

} // namespace run_testing
