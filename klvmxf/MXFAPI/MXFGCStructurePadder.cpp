// MXFGCStructurePadder: fill items for CBE and VBE delta regions.
#include <klvmxf/MXFGCStructurePadder.h>

#include <util/assertion.h>

namespace {

// Wraps each delta region in a filled item of filler_, which supplies the fill. A CBE region is
// padded to a given size, a VBE region is aligned, and the mode is set before the item starts.
// startEssence must come first, as it opens the filler's stream and sets the KAG size.
constexpr unsigned char FILL_FORM = 0x83;

} // namespace

void MXFGCStructurePadder::startEssence(unsigned long long KAGSize)
{
    KAGSize_ = KAGSize;
    filler_.setLocator(position_);
    filler_.startStream(true);
    filler_.changeBERLengthForm(FILL_FORM);
}

void MXFGCStructurePadder::endEssence() { filler_.endStream(false); }

void MXFGCStructurePadder::startCBEDelta(unsigned long long size)
{
    filler_.setFill(KLVFiller::PAD, KAGSize_, size);
    filler_.startFilledItem();
}

void MXFGCStructurePadder::endCBEDelta() { filler_.endFilledItem(); }

void MXFGCStructurePadder::startVBEDelta(unsigned long long alignment)
{
    util::assertion_check(KAGSize_ == 0 || alignment % KAGSize_ == 0, "alignment is multiple of KAG size");
    // An alignment of 0 falls back to the KAG size. With a KAG size of 512, 1024 passes the check
    // above and 700 fails.
    filler_.setFill(KLVFiller::ALIGN, alignment == 0 ? KAGSize_ : alignment, 0);
    filler_.startFilledItem();
}

void MXFGCStructurePadder::endVBEDelta() { filler_.endFilledItem(); }
