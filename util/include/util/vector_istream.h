// Input stream over the bytes of an existing std::vector<char>, read in place.
#pragma once

#include <istream>
#include <streambuf>
#include <vector>

namespace util {

class vector_streambuf : public std::streambuf {
public:
    explicit vector_streambuf(const std::vector<char>& data)
    {
        if (!data.empty()) {
            char* first = const_cast<char*>(data.data());
            setg(first, first, first + data.size());
        }
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        if (eback() == nullptr)
            return pos_type(off_type(-1));
        off_type base = 0;
        if (dir == std::ios_base::cur)
            base = gptr() - eback();
        else if (dir == std::ios_base::end)
            base = egptr() - eback();
        const off_type size = egptr() - eback();
        if (offset < -base || offset > size - base)
            return pos_type(off_type(-1));
        const off_type target = base + offset;
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }
};

// Holds the buffer so that it exists before the stream base is built.
class vector_istream_base {
protected:
    explicit vector_istream_base(const std::vector<char>& data) : buffer_(data) {}
    vector_streambuf buffer_;
};

// The vector must outlive the stream and keep its size while the stream reads it.
class vector_istream : private vector_istream_base, public std::istream {
public:
    explicit vector_istream(const std::vector<char>& data)
        : vector_istream_base(data), std::istream(&buffer_) {}
};

} // namespace util
