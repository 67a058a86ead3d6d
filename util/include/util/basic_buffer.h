// Growable buffer that owns its storage; reserve() allocates exactly what is asked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include <util/assertion.h>

namespace util {

// Kept for the clip-volume core's instantiation; no buffer operation consults it.
inline std::size_t basic_buffer_grow_policy(std::size_t capacity, std::size_t wanted)
{
    // Grows by half unless more is wanted: capacity 100 gives 150 for a wanted 120, and 400 for a
    // wanted 400.
    return std::max(wanted, capacity + capacity / 2);
}

template <typename T, typename Allocator = std::allocator<T>,
          std::size_t (*GrowPolicy)(std::size_t, std::size_t) = basic_buffer_grow_policy>
class basic_buffer {
    using traits = std::allocator_traits<Allocator>;

public:
    // n is the initial size as well as the capacity, so an append after basic_buffer(16) writes
    // from element 16 on. Use reserve() on an empty buffer to get room without size.
    explicit basic_buffer(std::size_t n = 0, const Allocator& alloc = Allocator())
        : alloc_(alloc), capacity_(n), size_(n)
    {
        if (n != 0)
            data_ = traits::allocate(alloc_, n);
        assertion_check(data_ != nullptr || n == 0, "successful allocation");
    }

    basic_buffer(const basic_buffer&) = delete;
    basic_buffer& operator=(const basic_buffer&) = delete;

    ~basic_buffer()
    {
        // The allocator must be given the count it allocated, so capacity_ has to match the
        // storage exactly.
        if (data_)
            traits::deallocate(alloc_, data_, capacity_);
    }

    T* get() { return data_; }
    const T* get() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

    void reserve(std::size_t n)
    {
        if (capacity_ >= n)
            return;
        T* fresh = traits::allocate(alloc_, n);
        assertion_check(fresh != nullptr, "successful allocation");
        assertion_check(size_ <= n, "valid range to append");
        if (size_ != 0)
            std::copy(data_, data_ + size_, fresh);
        if (data_)
            traits::deallocate(alloc_, data_, capacity_);
        // Members change only after allocation and copying, so an allocation that throws leaves
        // the old contents in place.
        data_ = fresh;
        capacity_ = n;
    }

    // Elements beyond the old size are not initialised.
    void resize(std::size_t n)
    {
        reserve(n);
        // Shrinking only lowers the size; the storage and capacity stay.
        size_ = n;
    }

    void append(const T* first, const T* last)
    {
        if (first == last)
            return;
        assertion_check(first < last, "valid range to append");
        const std::size_t n = static_cast<std::size_t>(last - first);
        // The subtraction cannot wrap because size_ never exceeds capacity_. With size 6, capacity
        // 8 and three new elements, 2 < 3 reserves exactly 9, so the next non-empty append
        // reallocates again.
        if (capacity_ - size_ < n)
            reserve(size_ + n);
        std::copy(first, last, data_ + size_);
        size_ += n;
    }

private:
    Allocator alloc_;
    T* data_ = nullptr;
    std::size_t capacity_;
    std::size_t size_;
};

} // namespace util
