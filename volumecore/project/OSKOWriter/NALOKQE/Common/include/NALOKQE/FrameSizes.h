// FrameSizes: a recording's per-frame byte counts of one file, in order, kept as the difference
// from the frame before in a variable-length code. Sizes of one file differ little from frame to
// frame (sound: a sample more or less), so a frame costs one to three bytes instead of eight.
// FrameWords: per-frame records of N 64-bit words, each word kept as its miss against the step of
// the frame before (counters and time codes that step evenly cost nothing but a zero byte a frame).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace FrameCode {

// Appends a signed difference in the zigzag variable-length code.
inline void append(std::vector<std::uint8_t>& bytes, std::uint64_t delta)
{
    std::uint64_t zigzag = (delta << 1) ^ (0 - (delta >> 63));
    while (zigzag >= 0x80) {
        bytes.push_back(static_cast<std::uint8_t>(zigzag | 0x80));
        zigzag >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(zigzag));
}

// Reads one difference at `at` and moves `at` past it.
inline std::uint64_t read(const std::vector<std::uint8_t>& bytes, std::size_t& at)
{
    std::uint64_t zigzag = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = bytes[at++];
        zigzag |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0)
            break;
    }
    return (zigzag >> 1) ^ (0 - (zigzag & 1));
}

} // namespace FrameCode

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
            const std::uint64_t delta = FrameCode::read(m_owner->m_bytes, m_at);
            m_value = static_cast<long long>(static_cast<std::uint64_t>(m_value) + delta);
        }

        const FrameSizes* m_owner;
        std::size_t m_index;
        std::size_t m_at = 0;
        long long m_value = 0;
    };

    void push_back(long long size)
    {
        FrameCode::append(m_bytes, static_cast<std::uint64_t>(size) - static_cast<std::uint64_t>(m_last));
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

template <std::size_t N>
class FrameWords {
    static_assert(N > 0 && N <= 32, "a record's changed words fit one mask");

public:
    using Record = std::array<std::uint64_t, N>;

    // Reads the records forward; a record behind the last one read starts the reading over.
    class Reader {
    public:
        explicit Reader(const FrameWords& owner)
            : m_owner(&owner)
        {
        }
        // The record at `index`; std::out_of_range when there are not that many.
        const Record& at(std::size_t index)
        {
            if (index >= m_owner->m_count)
                throw std::out_of_range("FrameWords: no record at this index");
            if (index < m_next)
                *this = Reader(*m_owner);
            while (m_next <= index)
                decode();
            return m_value;
        }

    private:
        void decode()
        {
            const std::uint64_t mask = FrameCode::read(m_owner->m_bytes, m_at);
            for (std::size_t w = 0; w < N; ++w) {
                std::uint64_t step = m_step[w];
                if (mask >> w & 1)
                    step += FrameCode::read(m_owner->m_bytes, m_at);
                m_value[w] += step;
                m_step[w] = step;
            }
            ++m_next;
        }

        const FrameWords* m_owner;
        std::size_t m_at = 0;
        std::size_t m_next = 0;
        Record m_value{};
        Record m_step{};
    };

    void push_back(const Record& record)
    {
        std::uint64_t mask = 0;
        Record miss{};
        for (std::size_t w = 0; w < N; ++w) {
            const std::uint64_t step = record[w] - m_last[w];
            miss[w] = step - m_step[w];
            if (miss[w] != 0)
                mask |= std::uint64_t{1} << w;
            m_step[w] = step;
        }
        FrameCode::append(m_bytes, mask);
        for (std::size_t w = 0; w < N; ++w)
            if (mask >> w & 1)
                FrameCode::append(m_bytes, miss[w]);
        m_last = record;
        ++m_count;
    }
    void clear()
    {
        std::vector<std::uint8_t>().swap(m_bytes);
        m_last = Record{};
        m_step = Record{};
        m_count = 0;
    }
    bool empty() const { return m_count == 0; }
    std::size_t size() const { return m_count; }

private:
    std::vector<std::uint8_t> m_bytes;
    Record m_last{};
    Record m_step{};
    std::size_t m_count = 0;
};
