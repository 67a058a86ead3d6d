// The Zorv recording switches: only 1 and 2 are taken; anything else is logged and ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idx/idx_format.h"
#include "metalib/meta_platform.h"

namespace {

// Runs both switches through one table of setter and target, checking that a refused value leaves
// the last accepted one in place and logs one line each time. The log hook is a plain function
// pointer, so its messages gather in this shared vector.
std::vector<std::string> errorLines;

int collectError(const char* message, unsigned long, unsigned long, unsigned long, const char*, int)
{
    errorLines.emplace_back(message);
    return 0;
}

TEST(IdxFormatSwitchTest, OnlyOffAndOnAreTaken)
{
    metacSetErrLogWriteFunc(collectError);
    struct Case {
        void (*set)(uint32_t);
        int32_t* target;
    };
    const Case cases[] = {{idxEnableZorvRec, &idx_format_zorv_intra_enable},
                          {idxEnableZorv720Rec, &idx_format_zorv_intra_720_enable}};
    for (const Case& c : cases) {
        // Each switch must start at 1, and the round ends by setting 1 again.
        EXPECT_EQ(*c.target, 1);
        c.set(2);
        EXPECT_EQ(*c.target, 2);
        errorLines.clear();
        for (uint32_t bad : {0u, 3u, 0xFFFFFFFFu})
            c.set(bad);
        EXPECT_EQ(*c.target, 2);
        ASSERT_EQ(errorLines.size(), 3u);
        EXPECT_EQ(errorLines[0], "invld par.");
        c.set(1);
        EXPECT_EQ(*c.target, 1);
    }
    metacSetErrLogWriteFunc(nullptr);
}

} // namespace
