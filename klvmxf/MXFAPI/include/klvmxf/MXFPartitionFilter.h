// MXFPartitionFilter: passes the KLV items of one stretch of an MXF file and stops the parse at a
// position or at the next partition pack.
#pragma once

#include <ios>

#include <klvmxf/DullKLVFilter.h>

// Given, with the same stop flag, to a KLV reader that parses with that flag: the downstream sees a
// well-formed stream of the top-level items that start before the stop position (offset -1: none)
// and before the next partition pack. The stop is tested only when a top-level item starts, so an
// item being passed is passed whole, with everything nested in it; a stopped item is skipped and nothing of it passes. A flag that is
// already up at startStream lets nothing through. Needs a locator before startStream ("has
// locator") and exact lengths ("has accurate lengths"). The flag is the caller's and stays up.
class MXFPartitionFilter : public DullKLVFilter {
public:
    MXFPartitionFilter(std::streampos const& stopPosition, bool& stop);
    MXFPartitionFilter(KLVHandler& downstream, std::streampos const& stopPosition, bool& stop);

    void setLocator(Locator const& locator) override;
    void startStream(bool exact) override;
    void endStream(bool stopped) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const& key) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override;
    void endWrapper(KLVKey const& key) override;

    // Where the last item passed ended (the stream's start before any).
    std::streampos getEndPosition() const { return endPosition_; }
    // The filter stopped because a partition pack began.
    bool atEndPartition() const { return atEndPartition_; }

private:
    // Raises the stop flag when the stop position has been reached; returns the flag.
    bool testStop();
    // Passes a start on unless the stop test stops it.
    template <typename Forward>
    bool startItem(Forward&& forward);
    // Records the end position and passes an end on whose start passed.
    template <typename Forward>
    void endItem(Forward&& forward);

    Locator const* locator_ = nullptr;
    std::streampos stopPosition_;
    std::streampos endPosition_{0};
    bool& stop_;
    bool atEndPartition_ = false;
    bool streamPassed_ = false;
    // Items passed and not yet ended: nested items are not stop-tested.
    unsigned depth_ = 0;
};
