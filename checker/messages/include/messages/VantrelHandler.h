// What the check's two message handlers share: callback wrapper, resolution class, selection, 4K family.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <vantrel/CheckTypes.h>

#include "VantrelCallBack.h"

namespace tamo {
namespace vantrel {

// The first two members of CheckOptions: the selected systems and resolutions.
struct CheckSelection {
    std::uint32_t systems = 0;
    std::uint32_t resolutions = 0;
};

// Base of the validator handler and the ingest handler of one check.
class VantrelHandler {
public:
    // resolution is the statistics' resolution class, empty until format recognition has set
    // it; the check run passes an aliasing pointer into its statistics object, so the handler
    // keeps the statistics alive and always reads the current value.
    VantrelHandler(std::shared_ptr<VantrelCallBack> callback,
                   std::shared_ptr<const std::optional<Resolution::Enum>> resolution,
                   CheckSelection selection, int format4K)
        : callback(std::move(callback)), resolution(std::move(resolution)), selection(selection), format4K(format4K)
    {
    }

    std::shared_ptr<VantrelCallBack> callback;
    std::shared_ptr<const std::optional<Resolution::Enum>> resolution;
    CheckSelection selection;
    int format4K; // Q4KFormat::Format4K: 0 server family (KTA), 1 deck family (KTB)
};

} // namespace vantrel
} // namespace tamo
