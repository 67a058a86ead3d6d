// KLVFiller: fill items that pad or align a filled item, counted from where it started.
#include <klvmxf/KLVFiller.h>

#include <algorithm>

#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/Locator.h>
#include <util/assertion.h>

namespace {

// Writes zero-valued fill items after a filled item so that it reaches a fixed length (PAD) or
// ends on a grid step. startFilledItem notes the locator's position, and endFilledItem compares
// the current position with it to size the fill. The locator and the BER length form must
// therefore have arrived before a fill is computed. Fills go straight to the next handler.
constexpr unsigned long long ZERO_BLOCK_SIZE = 4096;

// Key and length field of a fill item in the form.
unsigned long long fillOverhead(unsigned char form)
{
    return KLVKey::SIZE + klvutil::getBERLengthFieldOctets(form);
}

void emitFill(KLVHandler& handler, unsigned long long valueLength, unsigned char form)
{
    static unsigned char const zeros[ZERO_BLOCK_SIZE] = {};
    // The form goes first, so the length field is written with the size that fillOverhead counted.
    handler.changeBERLengthForm(form);
    if (handler.startIndividualItem(FILL_ITEM, valueLength)) {
        // A value of 10000 octets goes out as 4096, 4096 and 1808; a handler that declines the
        // item gets no value but still its end event.
        for (unsigned long long left = valueLength; left > 0;) {
            unsigned long long const piece = std::min(left, ZERO_BLOCK_SIZE);
            handler.value(zeros, piece);
            left -= piece;
        }
    }
    handler.endIndividualItem(FILL_ITEM);
}

} // namespace

void KLVFiller::setLocator(Locator const& locator) { locator_ = &locator; }

void KLVFiller::endStream(bool stopped)
{
    // Positions cannot be read after this, so a filled item has to be ended before the stream is.
    locator_ = nullptr;
    DullKLVFilter::endStream(stopped);
}

void KLVFiller::changeBERLengthForm(unsigned char form)
{
    DullKLVFilter::changeBERLengthForm(form);
    form_ = form;
}

Locator const& KLVFiller::getLocator() const
{
    util::assertion_check(locator_ != nullptr, "locator is present");
    return *locator_;
}

void KLVFiller::setFill(FillType type, unsigned long long alignment, unsigned long long paddedLength)
{
    if (type == PAD && alignment != 0)
        util::assertion_check(paddedLength % alignment == 0, "padded length is multiple of alignment");
    type_ = type;
    alignment_ = alignment;
    paddedLength_ = paddedLength;
}

void KLVFiller::startFilledItem()
{
    util::assertion_check(!inFilledItem_, "not in filled item");
    start();
    inFilledItem_ = true;
}

void KLVFiller::endFilledItem()
{
    util::assertion_check(inFilledItem_, "in filled item");
    if (type_ == PAD)
        pad();
    else
        align();
    inFilledItem_ = false;
}

void KLVFiller::start() { itemStart_ = getLocator().streampos(); }

unsigned long long KLVFiller::writtenSinceStart() const
{
    return static_cast<unsigned long long>(std::streamoff(getLocator().streampos()) - std::streamoff(itemStart_));
}

void KLVFiller::pad()
{
    unsigned long long const written = writtenSinceStart();
    if (written == paddedLength_)
        return;
    unsigned long long const overhead = fillOverhead(form_);
    util::assertion_check(paddedLength_ >= written && paddedLength_ - written >= overhead, "achievable padded length");
    // Padding to 1000 with 900 written and an overhead of 20 leaves a value of 80. With 990
    // written, no fill item fits and the check above fails.
    emitFill(getKLVHandler(), paddedLength_ - written - overhead, form_);
}

void KLVFiller::align()
{
    if (alignment_ == 0)
        return;
    unsigned long long const gap = writtenSinceStart() % alignment_;
    if (gap == 0)
        return;
    // When the gap leaves less room than the fill item's own key and length, the fill reaches into
    // the next grid step.
    unsigned long long const overhead = fillOverhead(form_);
    // On a grid of 512 with overhead 20, gap 488 gives end 508 and a value of 4; gap 500 gives end
    // 8 and a value of 504. Gap 492 gives end 0, which needs an empty value, not a whole extra
    // step.
    unsigned long long const end = (gap + overhead) % alignment_;
    emitFill(getKLVHandler(), end == 0 ? 0 : alignment_ - end, form_);
}

void KLVFiller::codeFill(KLVHandler& handler, unsigned long long valueLength, unsigned char form)
{
    emitFill(handler, valueLength, form);
}
