// Most-significant-bit-first bit reader over a byte range, with a pluggable byte filter.
#pragma once

#include <cstdint>
#include <cstring>
#include <ios>
#include <type_traits>

#include <util/assertion.h>

namespace util {

class byte_bit_stream_base {
public:
    // In-memory byte source with input-stream flags: eof when a read found fewer bytes
    // than it asked for, fail when a read was attempted after that.
    struct stream_impl {
        const std::uint8_t* begin = nullptr;
        const std::uint8_t* cursor = nullptr;
        const std::uint8_t* end = nullptr;
        bool eof = false;
        bool fail = false;
        std::int64_t count = 0;

        std::int64_t read(std::uint8_t* dst, std::int64_t n)
        {
            if (fail || eof) {
                fail = true;
                count = 0;
                return 0;
            }
            count = n;
            if (end - cursor < n) {
                eof = true;
                count = end - cursor;
            }
            assertion_check(count >= 0 && (count == 0 || dst != nullptr), "valid carray_copy() parameters");
            if (count > 0)
                std::memcpy(dst, cursor, static_cast<std::size_t>(count));
            cursor += count;
            return count;
        }
    };

protected:
    byte_bit_stream_base(const std::uint8_t* first, const std::uint8_t* last)
    {
        source_.begin = first;
        source_.cursor = first;
        source_.end = last;
    }

    stream_impl source_;
};

// Passes reads straight to the byte source.
struct default_bit_stream_filter {
    template <typename Source>
    std::int64_t read(Source& source, std::uint8_t* dst, std::int64_t n)
    {
        return source.read(dst, n);
    }
};

// Removes H.264 emulation prevention bytes: 00 00 03 xx reads as 00 00 xx.
struct emulation_bit_stream_filter {
    std::uint64_t zeros = 0;
    bool enabled = true;

    template <typename Source>
    std::int64_t read(Source& source, std::uint8_t* dst, std::int64_t n)
    {
        if (!enabled)
            return source.read(dst, n);
        std::int64_t delivered = 0;
        while (delivered < n) {
            std::uint8_t b = 0;
            if (source.read(&b, 1) != 1)
                break;
            if (zeros == 2 && b == 0x03) {
                if (source.read(&b, 1) != 1)
                    break;
                zeros = (b == 0) ? 1 : 0;
            } else if (b == 0 && zeros < 2) {
                ++zeros;
            } else {
                zeros = 0;
            }
            dst[delivered++] = b;
        }
        return delivered;
    }
};

template <typename Source, typename Filter>
class bit_stream {
public:
    bit_stream(Source* source, const Filter& filter = Filter()) : source_(source), filter_(filter) {}
    virtual ~bit_stream() = default;

    // Reads n bits (n up to the width of T) most significant first. At the end of the data
    // it returns with the bits gathered so far and the source's eof flag set.
    template <typename T>
    void read(T& out, unsigned n)
    {
        static_assert(std::is_unsigned<T>::value && sizeof(T) <= 4, "8, 16 or 32-bit unsigned");
        assertion_check(n <= sizeof(T) * 8, "valid bit count");
        std::uint32_t value = 0;
        out = 0;
        while (n > 0) {
            if (bits_left_ == 0) {
                std::uint8_t byte = 0;
                filter_.read(*source_, &byte, 1);
                if (source_->eof)
                    break;
                current_ = byte;
                bits_left_ = 8;
            }
            const unsigned c = bits_left_ < n ? bits_left_ : n;
            value = (value << c) | (std::uint32_t(current_) >> (8 - c));
            current_ = std::uint8_t(current_ << c);
            bits_left_ -= c;
            n -= c;
        }
        out = static_cast<T>(value);
    }

    // Searches the raw bytes (not through the filter) for a 32-bit window matching
    // pattern under mask; on success the cursor stands just after the matching byte.
    virtual bool find(std::uint32_t pattern, std::uint32_t mask)
    {
        bits_left_ = 0;
        if (source_->eof)
            return false;
        std::uint32_t window = 0xFFFFFFFFu;
        while (source_->cursor != source_->end) {
            window = (window << 8) | *source_->cursor++;
            if ((window & mask) == pattern)
                return true;
        }
        source_->eof = true;
        return false;
    }

    bool eof() const { return source_->eof; }
    bool fail() const { return source_->fail; }
    unsigned bits_left() const { return bits_left_; }
    std::int64_t byte_position() const { return source_->cursor - source_->begin; }
    std::int64_t bit_position() const { return 8 * byte_position() - bits_left_; }
    std::int64_t size() const { return source_->end - source_->begin; }

    // Moves to a byte offset inside the data; the current byte is dropped.
    void seek(std::int64_t offset)
    {
        assertion_check(offset >= 0 && offset <= size(), "valid seek");
        source_->cursor = source_->begin + offset;
        bits_left_ = 0;
    }

    Filter& filter() { return filter_; }

protected:
    Source* source_;
    Filter filter_;
    unsigned bits_left_ = 0;
    std::uint8_t current_ = 0;
};

template <typename Filter = default_bit_stream_filter>
class byte_bit_stream : private byte_bit_stream_base,
                        public bit_stream<byte_bit_stream_base::stream_impl, Filter> {
public:
    byte_bit_stream(const std::uint8_t* first, const std::uint8_t* last, const Filter& filter = Filter())
        : byte_bit_stream_base(first, last),
          bit_stream<byte_bit_stream_base::stream_impl, Filter>(&source_, filter) {}

    byte_bit_stream(const byte_bit_stream&) = delete;
    byte_bit_stream& operator=(const byte_bit_stream&) = delete;
};

} // namespace util
