// Input filter of the simulated ingest: hands every byte of the stream, once and in order, to a writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ios>
#include <memory>
#include <optional>
#include <utility>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/operations.hpp>
#include <boost/iostreams/positioning.hpp>
#include <util/assertion.h>
#include <util/basic_buffer.h>

namespace tamo {
namespace vantrel {

// Hands count bytes to the writer unless it has failed or the check is cancelled: its first failure
// is stored in failure and reported. The writer's log is drained after every piece.
template <typename Writer, typename Handler, typename WriterException>
void writeToIngest(Writer& writer, Handler& handler, std::optional<WriterException>& failure, const char* data,
                   std::int64_t count)
{
    if (count > 0 && !failure && !handler.callback->cancelled) {
        try {
            unsigned int done = 0;
            writer.Write(data, static_cast<std::uint32_t>(count), &done);
            util::assertion_check(done == count, "wrote whole buffer");
        } catch (const WriterException& e) {
            failure.emplace(e);
            handler.onWriterException(e, false);
        }
    }
    handler.flushLog(false);
}

// Writer needs Write(const void*, std::uint32_t, unsigned int*) throwing WriterException; Handler
// needs onWriterException(const WriterException&, bool), flushLog(bool) and callback->cancelled.
// Reading never stops for the writer: its first failure is stored and reported, later writes are
// skipped. A forward seek feeds the skipped bytes to the writer before the bytes read next; a
// backward seek never hands a byte twice.
template <typename Writer, typename Handler, typename WriterException>
class basic_osko_stream_filter {
public:
    using char_type = char;
    struct category : boost::iostreams::input_seekable, boost::iostreams::filter_tag, boost::iostreams::multichar_tag {};

    // Bound of one forward skip; the skipped bytes are read through, never sought past.
    static constexpr std::int64_t MAX_SEEK_SIZE = 100000000;
    // Skipped bytes travel to the writer in pieces of one chain buffer, so a skip of any allowed
    // size costs 64 KiB of memory.
    static constexpr std::int64_t GAP_PIECE = 65536;

    basic_osko_stream_filter(std::shared_ptr<Writer> writer, std::shared_ptr<Handler> handler)
        : writer_(std::move(writer)), handler_(std::move(handler))
    {
    }

    basic_osko_stream_filter(const basic_osko_stream_filter&) = default;
    basic_osko_stream_filter& operator=(const basic_osko_stream_filter&) = delete;

    // The writer goes first: it may still flush into the handler's log.
    ~basic_osko_stream_filter()
    {
        writer_.reset();
        gap_.reset();
        failure_.reset();
        handler_.reset();
    }

    template <typename Source>
    std::streamsize read(Source& next, char* s, std::streamsize n)
    {
        namespace io = boost::iostreams;
        std::int64_t skip = 0;
        if (position_ > written_) {
            feedGap(next);
        } else {
            if (source_ != position_) {
                io::seek(next, position_ - source_, std::ios_base::cur);
                source_ = position_;
            }
            skip = written_ - position_;
        }

        const std::streamsize r = io::read(next, s, n);
        if (r <= 0)
            return -1;
        position_ += r;
        source_ += r;
        if (position_ > written_) {
            write(s + skip, static_cast<std::int64_t>(r) - skip);
            written_ = position_;
        }
        return r;
    }

    // Moves only the logical position (except from the end); the next read brings next there.
    template <typename Device>
    std::streampos seek(Device& next, boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
    {
        if (way == std::ios_base::cur) {
            position_ += offset;
        } else if (way == std::ios_base::beg) {
            position_ = offset;
        } else {
            position_ = boost::iostreams::position_to_offset(boost::iostreams::seek(next, offset, way));
            source_ = position_;
        }
        return std::streampos(position_);
    }

    [[nodiscard]] bool hasWriterException() const { return failure_.has_value(); }
    const std::optional<WriterException>& writerException() const { return failure_; }
    std::int64_t written() const { return written_; }

private:
    // Reads the bytes between written and position from next and writes them.
    template <typename Source>
    void feedGap(Source& next)
    {
        const std::int64_t size = position_ - written_;
        util::assertion_check(size < MAX_SEEK_SIZE, "valid seek size");
        if (source_ != written_)
            boost::iostreams::seek(next, written_ - source_, std::ios_base::cur);
        const std::int64_t piece = std::min(size, GAP_PIECE);
        if (!gap_)
            gap_ = std::make_shared<util::basic_buffer<char>>(static_cast<std::size_t>(piece));
        else if (gap_->size() < static_cast<std::size_t>(piece))
            gap_->resize(static_cast<std::size_t>(piece));

        for (std::int64_t left = size; left > 0;) {
            const std::streamsize got =
                boost::iostreams::read(next, gap_->get(), static_cast<std::streamsize>(std::min(left, piece)));
            if (got <= 0)
                break;
            write(gap_->get(), got);
            left -= got;
        }
        written_ = position_;
        source_ = position_;
    }

    void write(const char* data, std::int64_t count) { writeToIngest(*writer_, *handler_, failure_, data, count); }

    std::shared_ptr<Writer> writer_;
    std::shared_ptr<Handler> handler_;
    std::int64_t written_ = 0;
    std::int64_t source_ = 0;
    std::int64_t position_ = 0;
    std::optional<WriterException> failure_;
    std::shared_ptr<util::basic_buffer<char>> gap_;
};

} // namespace vantrel
} // namespace tamo
