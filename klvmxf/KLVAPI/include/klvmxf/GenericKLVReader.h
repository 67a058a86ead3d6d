// GenericKLVReader: reads KLV items from a stream and sends their events to a handler.
#pragma once

#include <klvmxf/KLVReader.h>

// Each run puts a KLVFillItemKeyFilter in front of the handler and, before it, a KLVTeller on a
// seekable stream or a KLVMonitor on any other, so both give the same events; the locator sent with
// setLocator is the teller's or monitor's. Bad input throws klvutil::parse_error (reported first as
// fatalError to the error handler, when set); contract violations throw util::assertion_failure and
// are not reported. Either way the handler still gets endStream(true) and the error handler
// endStream(). Values arrive in pieces of at most 65,536 octets unless the handler gives a buffer.
// Nothing read from the input sizes an allocation.
class GenericKLVReader : public KLVReader {
public:
    GenericKLVReader() = default;
    explicit GenericKLVReader(KLVHandler& handler) : handler_(&handler) {}

    void setKLVHandler(KLVHandler& handler) override { handler_ = &handler; }
    KLVHandler& getKLVHandler() override;
    void setErrorHandler(ErrorHandler& handler) override { errorHandler_ = &handler; }
    ErrorHandler& getErrorHandler() override;

    void parse(std::istream& in, std::streampos const& start) override;
    void parse(std::istream& in, std::streampos const& start, std::streampos const& end) override;
    void parse(std::istream& in, std::streampos const& start, std::streampos const& end,
               bool const& stop) override;

private:
    KLVHandler* handler_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
};
