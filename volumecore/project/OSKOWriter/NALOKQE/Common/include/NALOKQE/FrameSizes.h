// FrameSizes: a recording's per-frame byte counts of one file, in order, kept as the difference
// from the frame before in a variable-length code. Sizes of one file differ little from frame to
// frame (sound: a sample more or less), so a frame costs one to three bytes instead of eight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

class FrameSizes {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = long long;
        using difference_type = std::ptrdiff_t;
        using pointer = const long long*;
        using reference = long long;

        long long operator*() const { return m_value; }
        const_iterator& operator++()
        {
            if (++m_index < m_owner->m_count)
                decode();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }

    private:
        friend class FrameSizes;
        const_iterator(const FrameSizes* owner, std::size_t index)
            : m_owner(owner)
            , m_index(index)
        {
            if (m_index < m_owner->m_count)
                decode();
        }
        void decode()
        {
            std::uint64_t zigzag = 0;
            for (int shift = 0;; shift += 7) {
                const std::uint8_t byte = m_owner->m_bytes[m_at++];
                zigzag |= std::uint64_t{byte & 0x7Fu} << shift;
                if ((byte & 0x80) == 0)
                    break;
            }
            const std::uint64_t delta = (zigzag >> 1) ^ (0 - (zigzag & 1));
            m_value = static_cast<long long>(static_cast<std::uint64_t>(m_value) + delta);
        }

        const FrameSizes* m_owner;
        std::size_t m_index;
        std::size_t m_at = 0;
        long long m_value = 0;
    };

    void push_back(long long size)
    {
        const std::uint64_t delta = static_cast<std::uint64_t>(size) - static_cast<std::uint64_t>(m_last);
        std::uint64_t zigzag = (delta << 1) ^ (0 - (delta >> 63));
        while (zigzag >= 0x80) {
            m_bytes.push_back(static_cast<std::uint8_t>(zigzag | 0x80));
            zigzag >>= 7;
        }
        m_bytes.push_back(static_cast<std::uint8_t>(zigzag));
        m_last = size;
        ++m_count;
    }
    void clear()
    {
        std::vector<std::uint8_t>().swap(m_bytes);
        m_last = 0;
        m_count = 0;
    }
    bool empty() const { return m_count == 0; }
    std::size_t size() const { return m_count; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_count); }

private:
    std::vector<std::uint8_t> m_bytes;
    long long m_last = 0;
    std::size_t m_count = 0;
};
