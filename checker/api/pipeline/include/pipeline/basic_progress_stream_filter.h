// Input filter that counts the bytes passing through, reports progress and drains the writer log.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>
#include <utility>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/operations.hpp>
#include <boost/iostreams/positioning.hpp>

namespace tamo {
namespace vantrel {

// Handler needs flushLog(bool) and callback->checkProgress(position, total); the latter throws
// VantrelCallBack::CancelCheckException once the user has cancelled, out of read.
template <typename Handler>
class basic_progress_stream_filter {
public:
    using char_type = char;
    struct category : boost::iostreams::input_seekable, boost::iostreams::filter_tag, boost::iostreams::multichar_tag {};

    // total -1 and reported -1 mean "not measured" and "never reported".
    basic_progress_stream_filter(std::shared_ptr<Handler> handler, std::int64_t step, std::int64_t total = -1,
                                 std::int64_t position = 0, std::int64_t reported = -1)
        : handler_(std::move(handler)), step_(step), total_(total), position_(position), reported_(reported)
    {
    }

    // Reports with the first bytes, after more than step further bytes, at every empty read and at
    // the end. The total is -1 until bytes were read (an empty file reports 0 of -1).
    template <typename Source>
    std::streamsize read(Source& next, char* s, std::streamsize n)
    {
        std::streamsize r = boost::iostreams::read(next, s, n);
        if (r > 0) {
            position_ += r;
            if (reported_ != -1 && position_ - reported_ <= step_)
                return r;
            if (total_ == -1 || total_ < position_)
                total_ = measure(next);
            reported_ = position_;
        }
        handler_->flushLog(false);
        handler_->callback->checkProgress(position_, total_);
        return r;
    }

    // The current position is answered without touching next.
    template <typename Device>
    std::streampos seek(Device& next, boost::iostreams::stream_offset offset, std::ios_base::seekdir way)
    {
        if (offset == 0 && way == std::ios_base::cur)
            return std::streampos(position_);
        position_ = boost::iostreams::position_to_offset(boost::iostreams::seek(next, offset, way));
        return std::streampos(position_);
    }

    std::int64_t position() const { return position_; }
    std::int64_t total() const { return total_; }

private:
    template <typename Device>
    static std::int64_t measure(Device& next)
    {
        namespace io = boost::iostreams;
        const io::stream_offset here = io::position_to_offset(io::seek(next, 0, std::ios_base::cur));
        const io::stream_offset end = io::position_to_offset(io::seek(next, 0, std::ios_base::end));
        io::seek(next, here, std::ios_base::beg);
        return end;
    }

    std::shared_ptr<Handler> handler_;
    std::int64_t step_;
    std::int64_t total_;
    std::int64_t position_;
    std::int64_t reported_;
};

} // namespace vantrel
} // namespace tamo
