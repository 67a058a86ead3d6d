// KLVFiller: closes a stretch of events (a filled item) with a fill item that pads or aligns it.
#pragma once

#include <ios>

#include <klvmxf/DullKLVFilter.h>

// Positions come from the locator given by setLocator (normally a KLVMonitor's further down the
// chain), which is not passed on and is forgotten at endStream. Alignment and padding count from
// where the filled item started, never from absolute offsets. A fill item is an individual item
// under FILL_ITEM with zero octets, written in the form last announced: 17 octets of overhead in
// form 0x01, 17 + (form & 0x7F) in a long form (20 in form 0x83).
// Contract violations (util::assertion_failure): no locator ("locator is present"), a padded length
// that is not a multiple of the alignment ("padded length is multiple of alignment"), unbalanced
// startFilledItem/endFilledItem ("not in filled item", "in filled item"), a fill item needed before
// a form was announced ("valid BER length form", "long form"), and a PAD target below the data or
// above it by less than one fill item overhead ("achievable padded length").
class KLVFiller : public DullKLVFilter {
public:
    enum FillType {
        ALIGN = 0, // the end of the filled item on a multiple of the alignment
        PAD = 1,   // the filled item exactly the padded length
    };

    KLVFiller() = default;
    explicit KLVFiller(KLVHandler& handler) : DullKLVFilter(handler) {}

    void setLocator(Locator const& locator) override;
    void endStream(bool stopped) override;
    void changeBERLengthForm(unsigned char form) override;

    virtual Locator const& getLocator() const;
    // Any type other than PAD aligns. Takes effect at the next endFilledItem.
    virtual void setFill(FillType type, unsigned long long alignment, unsigned long long paddedLength);
    virtual FillType getFillType() const { return type_; }
    virtual unsigned long long getAlignment() const { return alignment_; }
    virtual unsigned long long getPaddedLength() const { return paddedLength_; }
    virtual void startFilledItem();
    virtual void endFilledItem();

    // Records the item start without opening a filled item.
    void start();
    void pad();
    void align();

    // Sends changeBERLengthForm(form), then a fill item with a value of the given length, to the handler.
    static void codeFill(KLVHandler& handler, unsigned long long valueLength, unsigned char form);

private:
    unsigned long long writtenSinceStart() const;

    Locator const* locator_ = nullptr;
    unsigned char form_ = 0x80;
    FillType type_ = ALIGN;
    unsigned long long alignment_ = 0;
    unsigned long long paddedLength_ = 0;
    std::streampos itemStart_{0};
    bool inFilledItem_ = false;
};
