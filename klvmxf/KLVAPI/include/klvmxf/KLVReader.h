// KLVReader: the interface of producers that read KLV data from a stream into KLV events.
#pragma once

#include <istream>

class ErrorHandler;
class KLVHandler;

class KLVReader {
public:
    virtual ~KLVReader() = default;

    virtual void setKLVHandler(KLVHandler& handler) = 0;
    virtual KLVHandler& getKLVHandler() = 0;
    virtual void setErrorHandler(ErrorHandler& handler) = 0;
    virtual ErrorHandler& getErrorHandler() = 0;
    // Reads from start (where the stream already stands) to the end of the stream.
    virtual void parse(std::istream& in, std::streampos const& start) = 0;
    // Reads until the position reaches end; an end offset of -1 reads to the end of the stream.
    virtual void parse(std::istream& in, std::streampos const& start, std::streampos const& end) = 0;
    // As above, also ending after the element during which stop became true.
    virtual void parse(std::istream& in, std::streampos const& start, std::streampos const& end,
                       bool const& stop) = 0;
};
