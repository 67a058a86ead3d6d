// The check's reading chain in one stream buffer: the file read ahead by a threaded source, the
// simulated ingest and the progress reports, the bytes passed on in place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ios>
#include <memory>
#include <optional>
#include <utility>

#include <boost/iostreams/positioning.hpp>
#include <nalo/NALOLendingStreambuf.h>
#include <util/assertion.h>

#include "pipeline/basic_osko_stream_filter.h"
#include "pipeline/threaded_source.h"

namespace tamo {
namespace vantrel {

// What the links of basic_progress_stream_filter over basic_osko_stream_filter over a
// threaded_source do, without a buffer of any link: the get area is the threaded source's buffer,
// which the writer, the progress count and the reader (through NALOLendingStreambuf::lend) take in
// place. Each refill passes one buffer of the source: the writer gets the bytes it has not had
// (every byte once and in order; a forward seek feeds it the skipped bytes first, at most
// MAX_SEEK_SIZE of them), then progress is reported with the first bytes, after more than step
// further bytes and at every read at the end. Without a writer the ingest is left out. Writer,
// Handler and WriterException are those of basic_osko_stream_filter.
template <typename Device, typename Writer, typename Handler, typename WriterException>
class basic_check_chain_buffer : public NALOLendingStreambuf {
public:
    static constexpr std::int64_t MAX_SEEK_SIZE = 100000000;

    basic_check_chain_buffer(const Device& device, std::int64_t chunk, std::shared_ptr<Handler> handler,
                             std::int64_t step, std::shared_ptr<Writer> writer)
        : source_(device, chunk), handler_(std::move(handler)), writer_(std::move(writer)), step_(step)
    {
    }
    basic_check_chain_buffer(const basic_check_chain_buffer&) = delete;
    basic_check_chain_buffer& operator=(const basic_check_chain_buffer&) = delete;

    // The writer goes first: it may still flush into the handler's log.
    ~basic_check_chain_buffer() override { writer_.reset(); }

    [[nodiscard]] bool hasWriterException() const { return failure_.has_value(); }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        setg(nullptr, nullptr, nullptr);
        if (writer_ && position_ > written_)
            feedGap();
        source_.seek(position_, std::ios_base::beg);
        const std::pair<const char*, std::streamsize> bytes = source_.view();
        if (bytes.second <= 0) {
            report();
            return traits_type::eof();
        }
        const std::int64_t r = bytes.second;
        if (writer_ && position_ + r > written_) {
            const std::int64_t skip = written_ - position_;
            write(bytes.first + skip, r - skip);
            written_ = position_ + r;
        }
        position_ += r;
        if (reported_ == -1 || position_ - reported_ > step_) {
            if (total_ == -1 || total_ < position_)
                total_ = size();
            reported_ = position_;
            report();
        }
        // Only ever read: the get area is never written through.
        char* const data = const_cast<char*>(bytes.first);
        setg(data, data, data + r);
        return traits_type::to_int_type(*gptr());
    }

    // Only the logical position moves; the next refill brings the source there.
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override
    {
        const std::int64_t here = position_ - static_cast<std::int64_t>(egptr() - gptr());
        if (way == std::ios_base::cur && offset == 0)
            return pos_type(here);
        if (way == std::ios_base::beg)
            position_ = offset;
        else if (way == std::ios_base::cur)
            position_ = here + offset;
        else
            position_ = size() + offset;
        setg(nullptr, nullptr, nullptr);
        return pos_type(position_);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }

private:
    std::int64_t size() { return boost::iostreams::position_to_offset(source_.seek(0, std::ios_base::end)); }

    void report()
    {
        handler_->flushLog(false);
        handler_->callback->checkProgress(position_, total_);
    }

    // Hands the writer the bytes between written and position, read from the source.
    void feedGap()
    {
        util::assertion_check(position_ - written_ < MAX_SEEK_SIZE, "valid seek size");
        source_.seek(written_, std::ios_base::beg);
        while (written_ < position_) {
            const std::pair<const char*, std::streamsize> bytes = source_.view();
            if (bytes.second <= 0)
                break;
            const std::int64_t count = std::min<std::int64_t>(bytes.second, position_ - written_);
            write(bytes.first, count);
            written_ += count;
        }
        written_ = position_;
    }

    void write(const char* data, std::int64_t count) { writeToIngest(*writer_, *handler_, failure_, data, count); }

    threaded_source<Device> source_;
    std::shared_ptr<Handler> handler_;
    std::shared_ptr<Writer> writer_;
    std::int64_t step_;
    std::int64_t position_ = 0; // of the end of the get area
    std::int64_t written_ = 0;
    std::int64_t total_ = -1;
    std::int64_t reported_ = -1;
    std::optional<WriterException> failure_;
};

} // namespace vantrel
} // namespace tamo
