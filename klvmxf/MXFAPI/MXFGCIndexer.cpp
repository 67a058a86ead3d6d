// MXFGCIndexer: edit-unit and slice offsets from the structure events.
#include <klvmxf/MXFGCIndexer.h>

#include <klvmxf/Locator.h>

// Turns the nested structure events into index data: the position at the start of an edit unit is
// kept, the distances from there to the later slices are collected, and both go to indexEditUnit
// once the unit has ended. Every event is also passed on to next_.
unsigned long long MXFGCIndexer::currentOffset() const
{
    return static_cast<unsigned long long>(std::streamoff(position_.streampos()));
}

void MXFGCIndexer::startEssence(unsigned long long KAGSize) { next_.startEssence(KAGSize); }

void MXFGCIndexer::endEssence() { next_.endEssence(); }

void MXFGCIndexer::startEditUnit()
{
    editUnitOffset_ = currentOffset();
    sliceOffsets_.clear();
    firstSlice_ = true;
    next_.startEditUnit();
}

void MXFGCIndexer::endEditUnit()
{
    next_.endEditUnit();
    indexEditUnit(editUnitOffset_, sliceOffsets_);
}

void MXFGCIndexer::startSlice()
{
    // The first slice gets no entry: slices at 1000, 1400 and 1650 in a unit that starts at 1000
    // give {400, 650}.
    if (firstSlice_)
        firstSlice_ = false;
    else
        sliceOffsets_.push_back(static_cast<std::uint32_t>(currentOffset() - editUnitOffset_));
    next_.startSlice();
}

void MXFGCIndexer::endSlice() { next_.endSlice(); }

void MXFGCIndexer::startCBEDelta(unsigned long long size) { next_.startCBEDelta(size); }

void MXFGCIndexer::endCBEDelta() { next_.endCBEDelta(); }

void MXFGCIndexer::startVBEDelta(unsigned long long alignment) { next_.startVBEDelta(alignment); }

void MXFGCIndexer::endVBEDelta() { next_.endVBEDelta(); }
