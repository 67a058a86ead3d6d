// MXFGCIndexer: the stream offset of each generic-container edit unit and of its slices, for indexing.
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/MXFHandlers.h>

class Locator;

// Passes every structure event to the next handler unchanged. At each startEditUnit it takes the
// position from `position` (the output's current offset, normally a KLVMonitor's); after passing
// endEditUnit on it calls indexEditUnit with that offset and the offsets of slices 2..n relative
// to it, kept in 32 bits as an index entry holds them. The first slice starts with the edit unit
// and has no offset.
class MXFGCIndexer : public MXFGCStructureHandler {
public:
    MXFGCIndexer(MXFGCStructureHandler& next, Locator const& position) : next_(next), position_(position) {}

    void startEssence(unsigned long long KAGSize) override;
    void endEssence() override;
    void startEditUnit() override;
    void endEditUnit() override;
    void startSlice() override;
    void endSlice() override;
    void startCBEDelta(unsigned long long size) override;
    void endCBEDelta() override;
    void startVBEDelta(unsigned long long alignment) override;
    void endVBEDelta() override;

    // Index entries held back by a derived class are delivered now; here it does nothing.
    virtual void flush() {}
    // One edit unit: its stream offset and its slice offsets.
    virtual void indexEditUnit(unsigned long long editUnitOffset, std::vector<std::uint32_t> const& sliceOffsets) = 0;

private:
    unsigned long long currentOffset() const;

    MXFGCStructureHandler& next_;
    Locator const& position_;
    unsigned long long editUnitOffset_ = 0;
    std::vector<std::uint32_t> sliceOffsets_;
    bool firstSlice_ = true;
};
