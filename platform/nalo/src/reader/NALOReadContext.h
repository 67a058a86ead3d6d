// NALOReadContext: what the links of one sequential read share: the run locator, the item being read,
// and where an exception in flight came from.
#pragma once

#include <cstddef>
#include <exception>
#include <ios>
#include <utility>
#include <vector>

#include <klvmxf/Locator.h>

class NALOReadContext {
public:
    // The position of the read: pinned to the offset of the event being delivered, otherwise the KLV
    // reader's own position, and after the KLV reader is gone the last position it gave.
    class RunLocator : public Locator {
    public:
        std::streampos const& streampos() const override;

    private:
        friend class NALOReadContext;
        Locator const* following_ = nullptr;
        std::streampos last_{0};
        std::streampos pinned_{0};
        bool isPinned_ = false;
    };

    // Pins the run locator for the life of the object, then restores what was in force.
    class Pin {
    public:
        Pin(NALOReadContext& context, std::streamoff position);
        ~Pin();
        Pin(Pin const&) = delete;
        Pin& operator=(Pin const&) = delete;

    private:
        RunLocator& locator_;
        std::streampos previous_;
        bool wasPinned_;
    };

    NALOReadContext() = default;
    NALOReadContext(NALOReadContext const&) = delete;
    NALOReadContext& operator=(NALOReadContext const&) = delete;

    [[nodiscard]] Locator const& locator() const { return locator_; }
    // The KLV reader's locator while it parses; null when it stops (its last position is kept).
    void follow(Locator const* klvLocator);

    // A KLV item with a key starts: the KLV reader stands at the first byte of its value.
    void startItem(unsigned long long length);
    // The item started last: where its value begins and ends.
    [[nodiscard]] std::streamoff valueStart() const { return valueStart_; }
    [[nodiscard]] std::streamoff valueEnd() const;
    // A KLV item with a key ends: the KLV reader stands behind its value.
    void endItem();
    // The end of the last item read whole, fill items included.
    [[nodiscard]] std::streamoff itemsEnd() const { return itemsEnd_; }

    // Runs a call into code the read does not own (handlers, filter, factory, error handler): an
    // exception leaving it is remembered as theirs, so that read() passes it on unchanged.
    template <typename Call>
    decltype(auto) callOut(Call&& call)
    {
        try {
            return std::forward<Call>(call)();
        } catch (...) {
            remember(theirs_, std::current_exception());
            throw;
        }
    }
    // The KLV filter passes exceptions of two origins: those from the MXF layer below it, which pass
    // noteFromBelow first, and its own.
    void noteFromBelow(std::exception_ptr failure) { remember(below_, std::move(failure)); }
    void noteLeavingFilter(std::exception_ptr failure);
    [[nodiscard]] bool isTheirs(std::exception_ptr const& failure) const;

private:
    // Only the first few count: the exception that ends the read is among them, the rest are
    // thrown by handlers while the chain closes.
    static constexpr std::size_t MAX_REMEMBERED = 16;

    static void remember(std::vector<std::exception_ptr>& list, std::exception_ptr failure);
    static bool contains(std::vector<std::exception_ptr> const& list, std::exception_ptr const& failure);

    RunLocator locator_;
    std::streamoff valueStart_ = 0;
    unsigned long long length_ = 0;
    std::streamoff itemsEnd_ = 0;
    std::vector<std::exception_ptr> theirs_;
    std::vector<std::exception_ptr> below_;
};
