// MXFIndexCoder: codes index table segments as KLV local sets, spaced on a segment alignment grid.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFIndexTableSegment.h>
#include <klvmxf/MXFUtil.h>

class KLVFiller;
class KLVHandler;
class KLVMonitor;

// Per index area: startIndex, handle for each segment, endIndex; the order may repeat (one index
// area per partition). Each segment starts on a multiple of the segment alignment counted from the
// first segment's key: a fill item closes the gap before the next segment, none follows the last
// (padding the area to the partition's indexByteCount is the stream padder's job). Lengths are
// written in the BER form 0x83.
// Contract (util::assertion_failure): startIndex only when idle ("before start"), handle only after
// startIndex ("before index table segment"); endIndex is accepted in any state.
class MXFIndexCoder : public MXFIndexHandler {
public:
    // (local tag, value bytes) in coding order.
    using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    // The target is not owned and must outlive the coder.
    explicit MXFIndexCoder(KLVHandler& target);
    ~MXFIndexCoder() override;
    MXFIndexCoder(MXFIndexCoder const&) = delete;
    MXFIndexCoder& operator=(MXFIndexCoder const&) = delete;

    void startIndex() override;
    void endIndex() override;
    // An all-zero instanceUID is replaced in the output by a fresh random UID (the segment is not
    // changed, so coding it twice gives two UIDs); no random bytes: "CFUUIDCreate() succeeded".
    void handle(MXFIndexTableSegment const& segment) override;
    // 512 at construction; 0 places segments back to back. Takes effect at the next startIndex.
    virtual void setSegmentAlignment(unsigned int alignment);
    // true: editUnitByteCount, indexSID, sliceCount and indexEntryArray are written also when zero
    // or empty, as decoders expect. A subclass answering false writes them only when set.
    [[nodiscard]] virtual bool alwaysIncludeDecoderRequiredProperties() const;

    // Replaces `items` by the segment's items in coding order: 3C0A, 3F0B, 3F0C, 3F0D, 3F05, 3F06,
    // 3F07, 3F08, 3F0E, 3F09, 3F0A, 3F11, 3F12, 3F13. The index entry item length is that of the
    // first entry; every entry must code to exactly it, and a first entry with 256 or more slice
    // offsets or position-table entries cannot be described ("valid entry externalize()").
    static void externalize(Items& items, MXFIndexTableSegment const& segment, bool alwaysInclude);

    // Appends (tag, value bytes) when `write` holds.
    template <typename T>
    static void externalizeProperty(unsigned int tag, T const& value, bool write, Items& items)
    {
        if (!write)
            return;
        std::vector<unsigned char> bytes;
        if constexpr (std::is_integral_v<T>)
            mxfutil::impl::externalize_integral(bytes, value, true);
        else
            mxfutil::externalize(bytes, value, true);
        items.emplace_back(tag, std::move(bytes));
    }
    // One byte, 0 or 1, when the value is present.
    static void externalizeProperty(unsigned int tag, std::optional<bool> const& value, Items& items);

private:
    enum class State { IDLE, STARTED };

    unsigned int segmentAlignment_ = 512;
    // The filler sends into the monitor, so it is declared after it and destroyed before it.
    std::unique_ptr<KLVMonitor> monitor_;
    std::unique_ptr<KLVFiller> filler_;
    State state_ = State::IDLE;
};
