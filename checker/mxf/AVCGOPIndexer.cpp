// AVCGOPIndexer: index entries of AVC pictures, one GOP at a time.
#include "mxf/AVCGOPIndexer.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace tamo::vantrel {

namespace {

constexpr std::uint8_t I_PICTURE = 1;

} // namespace

void AVCGOPIndexer::addPicture(Picture picture)
{
    bool const opensGOP = picture.info.pictureType == I_PICTURE && picture.info.picOrderCnt == 0;
    pictures_.push_back(std::move(picture));
    if (opensGOP)
        flushPictures(false);
    else if (pictures_.size() >= MAX_PENDING_PICTURES)
        flushPictures(true);
}

void AVCGOPIndexer::flushPictures(bool all)
{
    std::size_t count = pictures_.size();
    // The opening picture of the next GOP stays in the list; if it is the only one, count drops to
    // 0 and nothing is done.
    if (!all && count > 0 && pictures_.back().info.picOrderCnt == 0)
        --count;
    if (count == 0)
        return;

    std::vector<std::size_t> displayOrder(count);
    std::iota(displayOrder.begin(), displayOrder.end(), std::size_t(0));
    // Ranks follow the picture order count, and equal counts keep their decoding order. Counts 0,
    // 4, 2 get ranks 0, 2, 1.
    std::stable_sort(displayOrder.begin(), displayOrder.end(), [this](std::size_t a, std::size_t b) {
        return pictures_[a].info.picOrderCnt < pictures_[b].info.picOrderCnt;
    });
    for (std::size_t rank = 0; rank < count; ++rank)
        pictures_[displayOrder[rank]].displayRank = rank;

    std::size_t latestI = 0;
    try {
        for (std::size_t j = 0; j < count; ++j) {
            Picture const& picture = pictures_[j];
            AVCAccessUnitInfo const& info = picture.info;
            if (info.pictureType == I_PICTURE)
                latestI = j;
            MPEGPictureInfo mpeg;
            mpeg.sequenceHeader = info.hasSequenceParameterSet ? 1 : 0;
            mpeg.closedGOP = info.idr ? 1 : 0;
            mpeg.brokenLink = 0;
            mpeg.reference = (info.pictureType == I_PICTURE ? info.idr : info.reference) ? 1 : 0;
            mpeg.pictureCodingType = info.pictureType;
            mpeg.temporalReference = static_cast<std::uint16_t>(picture.displayRank - latestI);
            indexer_.addPicture(mpeg);

            MXFIndexEntry entry = indexer_.indexEntry();
            entry.streamOffset = picture.streamOffset;
            entry.sliceOffsets = picture.sliceOffsets;
            // Entries go to one of two places. Without entries_, segment_ has to be set, and its
            // duration grows along with its array.
            if (entries_ != nullptr) {
                entries_->push_back(entry);
            } else {
                segment_->indexEntryArray.push_back(std::move(entry));
                ++segment_->indexDuration;
            }
        }
    } catch (...) {
        // The taken pictures leave the list all the same: the failed one and those after it get no
        // entry, and the next GOP is not held up by them.
        pictures_.erase(pictures_.begin(), pictures_.begin() + static_cast<std::ptrdiff_t>(count));
        throw;
    }
    pictures_.erase(pictures_.begin(), pictures_.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace tamo::vantrel
