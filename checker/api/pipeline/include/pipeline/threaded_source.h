// Seekable input device whose own thread reads the file ahead of the consumer into a ring of buffers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <ios>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <nalo/NALOCopyCount.h>
#include <util/assertion.h>
#include <util/basic_buffer.h>
#include <util/concurrent_queue.h>

namespace tamo {
namespace vantrel {

// Device needs read(char*, std::streamsize) (count, 0 for "nothing yet", -1 at the end) and
// seek(offset, way), both throwing std::ios_base::failure. The reader thread and the consumer
// exchange only buffer indices through two queues: a buffer belongs to the reader from its pop of
// free to its push onto filled, and to the consumer from its pop of filled to its push onto free.
template <typename Device>
class threaded_source {
public:
    using char_type = char;
    struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

    // With a chunk of 64 KiB the reader runs at most 4 MiB ahead of the consumer.
    static constexpr std::size_t BUFFER_COUNT = 64;

    threaded_source(const Device& source, std::int64_t chunk) : source_(source), buffers_(BUFFER_COUNT), chunk_(chunk) {}

    // The chain keeps a copy of what is pushed; only ever copied before the first read. The copy
    // shares the open file and starts from scratch.
    threaded_source(const threaded_source& other)
        : source_(other.source_), buffers_(other.buffers_.size()), knownSize_(other.knownSize_.load()), chunk_(other.chunk_)
    {
    }
    threaded_source& operator=(const threaded_source&) = delete;

    // Ends a reader waiting for a free buffer or to hand one over; buffered data is dropped.
    ~threaded_source()
    {
        filled_.close();
        filled_.clear();
        free_.close();
        free_.clear();
        if (reader_.joinable())
            reader_.join();
    }

    // Returns the rest of exactly one buffer from the requested position, or -1 at the end. A
    // position before the last buffer returned fails with "unexpected read position", a request
    // smaller than a buffer with "unexpected read size", and a failed file read with "error
    // reading from source" (all std::ios_base::failure).
    std::streamsize read(char* s, std::streamsize n)
    {
        const std::pair<std::size_t, std::streamoff> at = locate();
        if (at.first == NONE)
            return -1;
        return copyOut(at.first, at.second, s, n);
    }

    // The same bytes as read, in place: they stay valid until the next read, view or the source's
    // end. {nullptr, -1} at the end.
    std::pair<const char*, std::streamsize> view()
    {
        const std::pair<std::size_t, std::streamoff> at = locate();
        if (at.first == NONE)
            return {nullptr, -1};
        const util::basic_buffer<char>& buffer = buffers_[at.first];
        const std::streamoff size = static_cast<std::streamoff>(buffer.size());
        requested_ = base_ + size;
        return {buffer.get() + at.second, static_cast<std::streamsize>(size - at.second)};
    }

    // Moves the requested position only; forward skips discard buffers, the file is never sought.
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
    {
        if (way == std::ios_base::beg)
            requested_ = offset;
        else if (way == std::ios_base::cur)
            requested_ += offset;
        else
            requested_ = knownSize_.load() + offset;
        return std::streampos(requested_);
    }

private:
    static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

    // The buffer that holds the requested position (kept as the last one returned) and the
    // position's offset in it; NONE at the end.
    std::pair<std::size_t, std::streamoff> locate()
    {
        std::streamoff skip = requested_ - base_;
        if (skip < 0)
            throw std::ios_base::failure("unexpected read position", std::make_error_code(std::io_errc::stream));
        if (!reader_.joinable()) {
            for (std::size_t i = 0; i < buffers_.size(); ++i)
                free_.push(i);
            reader_ = std::thread([this] { run(); });
        }

        // The last buffer returned stays out of the ring until a read moves past it: the chain
        // drops its own buffered bytes when asked for the size (a seek from the end), and comes
        // back for them with a seek into this buffer.
        if (held_ != NONE) {
            const std::streamoff size = static_cast<std::streamoff>(buffers_[held_].size());
            if (skip < size)
                return {held_, skip};
            release(held_);
            skip -= size;
        }

        try {
            std::size_t index = 0;
            filled_.pop(index);
            while (skip >= static_cast<std::streamoff>(buffers_[index].size())) {
                skip -= static_cast<std::streamoff>(buffers_[index].size());
                release(index);
                filled_.pop(index);
            }
            held_ = index;
            return {index, skip};
        } catch (const util::concurrent_queue_closed_exception&) {
            if (failed_.load())
                throw std::ios_base::failure("error reading from source", std::make_error_code(std::io_errc::stream));
            return {NONE, 0};
        }
    }

    std::streamsize copyOut(std::size_t index, std::streamoff skip, char* s, std::streamsize n)
    {
        const util::basic_buffer<char>& buffer = buffers_[index];
        const std::streamoff size = static_cast<std::streamoff>(buffer.size());
        if (size > n)
            throw std::ios_base::failure("unexpected read size", std::make_error_code(std::io_errc::stream));
        util::assertion_check(skip >= 0 && skip < size, "valid carray_copy() parameters");
        std::copy(buffer.get() + skip, buffer.get() + size, s);
        NALO_COUNT_COPIED(size - skip);
        requested_ = base_ + size;
        return static_cast<std::streamsize>(size - skip);
    }

    // Gives the buffer at base back to the reader.
    void release(std::size_t index)
    {
        base_ += static_cast<std::streamoff>(buffers_[index].size());
        if (held_ == index)
            held_ = NONE;
        free_.push(index);
    }

    void measure()
    {
        const std::streampos here = source_.seek(0, std::ios_base::cur);
        knownSize_.store(boost::iostreams::position_to_offset(source_.seek(0, std::ios_base::end)));
        source_.seek(boost::iostreams::position_to_offset(here), std::ios_base::beg);
    }

    void run()
    {
        try {
            std::int64_t total = 0;
            for (;;) {
                // Measured again whenever more was read than the last size showed: a growing
                // file is followed until a read reports its end.
                if (total == 0 || total > knownSize_.load())
                    measure();
                std::size_t index = 0;
                free_.pop(index);
                util::basic_buffer<char>& buffer = buffers_[index];
                buffer.reserve(static_cast<std::size_t>(chunk_));
                const std::streamsize count = source_.read(buffer.get(), static_cast<std::streamsize>(chunk_));
                if (count > 0) {
                    buffer.resize(static_cast<std::size_t>(count));
                    filled_.push(index);
                    total += count;
                    continue;
                }
                free_.push(index);
                if (count == -1)
                    break;
            }
            filled_.close();
        } catch (const std::ios_base::failure&) {
            failed_.store(true);
            filled_.close();
        } catch (const util::concurrent_queue_closed_exception&) {
            // The source is being destroyed.
        } catch (const std::exception&) {
            // A failed allocation ends the reader as an input error would.
            failed_.store(true);
            filled_.close();
        }
    }

    Device source_;
    std::thread reader_;
    util::concurrent_queue<std::size_t> filled_;
    util::concurrent_queue<std::size_t> free_;
    std::vector<util::basic_buffer<char>> buffers_;
    std::streamoff base_ = 0;      // stream offset of the first byte of the oldest buffer still held
    std::streamoff requested_ = 0; // where the next read starts
    std::atomic<std::streamoff> knownSize_{0};
    std::int64_t chunk_;
    std::atomic<bool> failed_{false};
    std::size_t held_ = NONE; // the last buffer returned, kept for a re-read
};

} // namespace vantrel
} // namespace tamo
