// nalo::file_device and nalo::file_source: read-only, seekable Boost.Iostreams devices over a file.
#pragma once

#include <ios>
#include <memory>
#include <string>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>

namespace nalo {

// A handle to a file opened for reading. Copies share the open file and its position; the file is
// closed when the last copy goes. Errors are thrown as std::ios_base::failure.
class file_device {
public:
    using char_type = char;
    struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

    file_device() = default;
    // As open.
    file_device(std::string const& path, std::ios_base::openmode mode, int hint = 0);

    // Opens the file for reading, whatever else the mode asks. hint is accepted for the callers'
    // sake and has no effect. Throws when the file cannot be opened, when the path names anything but
    // a regular file ("cannot open '<path>': not a regular file"; refused without waiting, also for a
    // FIFO that nobody writes), or when this device is already open ("already open").
    void open(std::string const& path, std::ios_base::openmode mode, int hint = 0);
    bool is_open() const { return file_ != nullptr; }

    // Up to n bytes at the file position: the count read, -1 at the end of the file (never 0 then:
    // 0 means no bytes are available yet, which a regular file never gives for n > 0).
    std::streamsize read(char* s, std::streamsize n);
    // Moves the file position; returns the new position.
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way);

private:
    class file;
    std::shared_ptr<file> file_;
};

// The Boost.Iostreams source over a file_device: boost::iostreams::stream<nalo::file_source> opens
// the file from (path, mode[, hint]). Opening a missing or unreadable file throws
// std::ios_base::failure out of the stream's constructor; callers that need a stream state catch it.
class file_source : public file_device {
public:
    file_source() = default;
    // Shares the device's open file.
    explicit file_source(file_device const& device) : file_device(device) {}
    // The mode gets std::ios_base::in added.
    explicit file_source(std::string const& path, std::ios_base::openmode mode = std::ios_base::in,
                         int hint = 0);
};

} // namespace nalo
