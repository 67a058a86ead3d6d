// Bisection over a list of shared entries ordered by frame count, compared unsigned. An entry
// without frame count, or an empty slot, throws "integerType value is not set" when probed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <RVXML/XMLException.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

template <typename Entry>
std::uint32_t probedFrameCount(const std::shared_ptr<Entry>& entry)
{
    if (!entry)
        RVXML_THROW(std::string("integerType value is not set"));
    return entry->getFrameCountAsInteger();
}

// The first entry whose frame count is not below the frame.
template <typename Entry>
std::size_t frameLowerBound(const std::vector<std::shared_ptr<Entry>>& list, std::uint32_t frame)
{
    const auto at = std::lower_bound(list.begin(), list.end(), frame,
                                     [](const std::shared_ptr<Entry>& entry, std::uint32_t f) {
                                         return probedFrameCount(entry) < f;
                                     });
    return static_cast<std::size_t>(at - list.begin());
}

// The first entry whose frame count is above the frame.
template <typename Entry>
std::size_t frameUpperBound(const std::vector<std::shared_ptr<Entry>>& list, std::uint32_t frame)
{
    const auto at = std::upper_bound(list.begin(), list.end(), frame,
                                     [](std::uint32_t f, const std::shared_ptr<Entry>& entry) {
                                         return f < probedFrameCount(entry);
                                     });
    return static_cast<std::size_t>(at - list.begin());
}

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
