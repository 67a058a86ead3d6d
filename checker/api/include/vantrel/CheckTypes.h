// Value types and callback interface shared by the checker library and its callers.
// Plain C++ only: the program and the library both compile against this header.
#pragma once

#include <cstdint>

#include <util/uuid.h>

namespace tamo {
namespace vantrel {

// Level of one message and result of one check; lower is worse.
struct CheckResult {
    enum Enum : std::int32_t {
        Aborted = 0,
        Refused = 1,
        RefusedUser = 2,
        Warning = 3,
        OK = 4,
    };
};

// Frame-rate families, combined in a mask.
struct System {
    enum Enum : std::uint32_t {
        System50 = 1,
        System60 = 2,
        System24 = 4,
    };
};

// Resolution classes, combined in a mask.
struct Resolution {
    enum Enum : std::uint32_t {
        SDHD = 1,
        UHD4K = 2,
    };
};

struct CheckOptions {
    std::uint32_t systems = System::System50 | System::System60 | System::System24;
    std::uint32_t resolutions = Resolution::SDHD | Resolution::UHD4K;
    std::int32_t format4K = 0; // Q4KFormat::Format4K; every value other than KTB means KTA
};

// Implemented by the caller; called on the checking thread. Strings are UTF-8 and valid
// only during the call. Returning false asks the check to stop.
class CheckCallback {
public:
    virtual ~CheckCallback() = default;
    virtual bool checkMessage(const char* file, CheckResult::Enum level, const util::uuid& code,
                              const char* text) = 0;
    virtual bool detailedLogMessage(const char* file, const char* text) = 0;
    virtual bool checkProgress(const char* file, long long progress, long long total) = 0;
};

} // namespace vantrel
} // namespace tamo

// 4K target family, passed to the checker as CheckOptions::format4K.
struct Q4KFormat {
    enum Format4K : std::int32_t {
        KTA = 0, // server family
        KTB = 1, // deck family
    };
};
