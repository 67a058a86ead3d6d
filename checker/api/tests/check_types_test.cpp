// The shared interface types: values and layout both deliverables rely on.
#include <vantrel/Vantrel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>

using namespace tamo::vantrel;

// Offsets 0, 4 and 8 in 12 bytes are a binary contract: a field that is added, moved or resized
// stops the build here instead of shifting what the other side reads.
static_assert(offsetof(CheckOptions, systems) == 0 && offsetof(CheckOptions, resolutions) == 4 &&
                  offsetof(CheckOptions, format4K) == 8 && sizeof(CheckOptions) == 12,
              "CheckOptions layout is shared by program and library");
static_assert(std::is_abstract<Vantrel>::value && std::is_abstract<CheckCallback>::value, "interfaces");

TEST(CheckTypes, DefaultsAndValues)
{
    // The default of 7 includes the System24 bit (4), and the default of 3 includes the UHD4K bit
    // (2).
    const CheckOptions options;
    EXPECT_EQ(7u, options.systems);
    EXPECT_EQ(3u, options.resolutions);
    EXPECT_EQ(Q4KFormat::KTA, options.format4K);
    EXPECT_EQ(1, Q4KFormat::KTB);
    EXPECT_EQ(0, CheckResult::Aborted);
    EXPECT_EQ(4, CheckResult::OK);
    EXPECT_EQ(4u, System::System24);
    EXPECT_EQ(2u, Resolution::UHD4K);
}

TEST(CheckTypes, ResultIsTheLowestLevel)
{
    // Lower values are worse, so the minimum of several results is their combined result: one
    // RefusedUser outweighs two Warnings and an OK.
    const CheckResult::Enum levels[] = {CheckResult::OK, CheckResult::Warning, CheckResult::RefusedUser,
                                        CheckResult::Warning};
    EXPECT_EQ(CheckResult::RefusedUser, *std::min_element(std::begin(levels), std::end(levels)));
}
