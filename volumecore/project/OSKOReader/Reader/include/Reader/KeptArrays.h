// KeptArrays: arrays let go, kept for the next requests they fit, so that new data goes into memory
// the process has touched already.
#pragma once

#include <cstddef>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include <platform/forkguard.h>
#include <sanitizer/asan_interface.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// An array by its bytes and capacity; {nullptr, 0} for none.
using KeptArray = std::pair<unsigned char*, std::size_t>;

// At most a given number of arrays, the most recent last; thread-safe. An array waiting here is as
// freed to the address sanitizer. Its lock is one a fork takes: a store lasts until exit.
class KeptArrays {
public:
    explicit KeptArrays(std::size_t most)
        : m_mutex(platform::ForkRank::ProcessTables)
        , m_most(most)
    {
        m_arrays.reserve(most);
    }

    // The most recent array whose capacity fits(capacity) approves, taken out; or none.
    template <class Fits>
    KeptArray take(Fits fits)
    {
        const std::lock_guard<platform::ForkKeptMutex> lock(m_mutex);
        for (auto kept = m_arrays.rbegin(); kept != m_arrays.rend(); ++kept) {
            if (fits(kept->second)) {
                const KeptArray taken = *kept;
                m_arrays.erase(std::next(kept).base());
                ASAN_UNPOISON_MEMORY_REGION(taken.first, taken.second);
                return taken;
            }
        }
        return KeptArray{nullptr, 0};
    }

    // Keeps the array; returns the oldest when it had to go to make room (the caller frees it), else
    // none.
    KeptArray give(unsigned char* bytes, std::size_t capacity) noexcept
    {
        ASAN_POISON_MEMORY_REGION(bytes, capacity);
        KeptArray oldest{nullptr, 0};
        {
            const std::lock_guard<platform::ForkKeptMutex> lock(m_mutex);
            if (m_arrays.size() == m_most) {
                oldest = m_arrays.front();
                m_arrays.erase(m_arrays.begin());
            }
            m_arrays.emplace_back(bytes, capacity); // room reserved
        }
        if (oldest.first != nullptr)
            ASAN_UNPOISON_MEMORY_REGION(oldest.first, oldest.second);
        return oldest;
    }

private:
    platform::ForkKeptMutex m_mutex;
    std::size_t m_most;
    std::vector<KeptArray> m_arrays;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
