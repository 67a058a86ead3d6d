// GenericKLVReader: one run over a stream, from the start position to the end position or end of file.
#include <klvmxf/GenericKLVReader.h>

#include <exception>
#include <memory>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVElement.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVFillItemKeyFilter.h>
#include <klvmxf/KLVMonitor.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/KLVTeller.h>
#include <util/assertion.h>

#include "KLVStreamIO.h"

// The handler is mandatory and is fetched at the start of each run, whereas parse() tests the
// error handler for null itself and works without one.
KLVHandler& GenericKLVReader::getKLVHandler()
{
    util::assertion_check(handler_ != nullptr, "handler is present");
    return *handler_;
}

ErrorHandler& GenericKLVReader::getErrorHandler()
{
    util::assertion_check(errorHandler_ != nullptr, "error handler is present");
    return *errorHandler_;
}

// An end position of -1 means no limit, so the run goes on to the end of the data.
void GenericKLVReader::parse(std::istream& in, std::streampos const& start)
{
    parse(in, start, std::streampos(-1));
}

// The local flag never changes and outlives the nested call, which holds a reference to it, so
// this run cannot be stopped early.
void GenericKLVReader::parse(std::istream& in, std::streampos const& start, std::streampos const& end)
{
    bool const stop = false;
    parse(in, start, end, stop);
}

// The flag is taken by reference and read again around each item, so a handler can end the run by
// changing the caller's variable. The current item is still completed.
void GenericKLVReader::parse(std::istream& in, std::streampos const& start, std::streampos const& end,
                             bool const& stop)
{
    KLVHandler& handler = getKLVHandler();
    klvutil::impl::parse_check(in.good(), E_IOS_FAILURE, "input stream is not good()", errorHandler_);

    // No parsed length has the form 0x80, so the first BER length always differs from it and
    // triggers changeBERLengthForm before its start event.
    unsigned char form = 0x80;
    KLVFillItemKeyFilter fillItemKeyFilter(handler, getKLVFillItemKeyMode(in));
    if (errorHandler_ != nullptr)
        fillItemKeyFilter.setErrorHandler(*errorHandler_);

    // Both heads give the same events; a stream that cannot seek is located by counting.
    bool const seekable = klvutil::impl::isSeekableStream(in);
    // These owners stay alive until the function returns, because head and locator point into
    // them. They are declared after the fill item filter, which they refer to, and so are
    // destroyed before it.
    std::unique_ptr<KLVTeller> teller;
    std::unique_ptr<KLVMonitor> monitor;
    KLVHandler* head = nullptr;
    Locator const* locator = nullptr;
    if (seekable) {
        teller = std::make_unique<KLVTeller>(in, fillItemKeyFilter);
        util::assertion_check(in.tellg() == start, "correct currentPosition");
        head = teller.get();
        locator = &teller->getLocator();
    } else {
        monitor = std::make_unique<KLVMonitor>(fillItemKeyFilter);
        monitor->setStartPosition(start);
        monitor->reset();
        head = monitor.get();
        locator = &monitor->getLocator();
    }

    // The locator is set first so that the error handler has a position from the start of the
    // stream.
    if (errorHandler_ != nullptr) {
        errorHandler_->setLocator(*locator);
        errorHandler_->startStream();
    }

    try {
        head->startStream(true);
        std::streamoff const endOffset = end;
        while (!stop) {
            unsigned char key[KLVKey::SIZE];
            klvutil::impl::readOctets(in, key, sizeof key);
            KLVElement::createKLVElement(KLVKey(key), in, *head, form, *locator, seekable)->parse();
            util::assertion_check(in.good(), "successful parse() implies input stream is good");
            if (stop)
                break;
            // The end is tested between items only. With an end of 100 and items ending at 90 and
            // 120, the run finishes at 120.
            if (endOffset != -1 && std::streamoff(locator->streampos()) >= endOffset)
                break;
            if (in.peek() == std::istream::traits_type::eof()) {
                in.setstate(std::ios_base::eofbit);
                break;
            }
        }
    } catch (...) {
        // The exception to pass on is saved first, so that failures in the closing calls below
        // cannot replace it.
        std::exception_ptr passing = std::current_exception();
        try {
            throw;
        } catch (klvutil::parse_error const& error) {
            // The error handler may end the run with an exception of its own, which then passes.
            if (errorHandler_ != nullptr) {
                try {
                    errorHandler_->fatalError(error.code(), error.what());
                } catch (...) {
                    passing = std::current_exception();
                }
            }
        } catch (...) {
        }
        try {
            // A failed run is closed as stopped, so handlers can still finish their work.
            head->endStream(true);
        } catch (...) {
        }
        if (errorHandler_ != nullptr) {
            try {
                errorHandler_->endStream();
            } catch (...) {
            }
        }
        std::rethrow_exception(passing);
    }

    head->endStream(stop);
    if (errorHandler_ != nullptr)
        errorHandler_->endStream();
}
