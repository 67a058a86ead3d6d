// GenericKLVWriter: turns KLV events into KLV bytes on an output stream, unbuffered.
#pragma once

#include <ostream>

#include <klvmxf/KLVHandler.h>
#include <klvmxf/KLVKey.h>

// Writes every event at once: keys, BER length fields in the form last reported, local tags and
// item lengths in the coding of the current set or pack, and values. Because nothing is held back,
// startStream requires exact lengths. Every start accepts its contents. All failures are contract
// violations (util::assertion_failure): writing while idle ("has started"), starting twice ("has not
// started"), inexact lengths ("unbuffered output is possible"), an invalid form ("valid form"), a
// local-set coding that is not the key's ("correct local item type and length"), a tag or length too
// large for its field ("enough octets"), or a failed stream ("successful write()"); octets written
// before the failure stay written. The form and item coding survive from one stream to the next.
class GenericKLVWriter : public KLVHandler {
public:
    explicit GenericKLVWriter(std::ostream& out);

    void setLocator(Locator const& locator) override;
    void startStream(bool exact) override;
    void endStream(bool stopped) override;
    // Accepts 0x01 and 0x81..0xFF; a form naming more than 8 octets fails at its first use.
    void changeBERLengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const& key) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int tag) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override;
    void endWrapper(KLVKey const& key) override;
    // Takes everything, in the producer's pieces.
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    unsigned char getBERLengthForm() const { return form_; }
    // A BER length field in the current form.
    void writeBERLength(unsigned long long length);
    void setItemTagType(klvutil::TagType type) { tagType_ = type; }
    klvutil::TagType getItemTagType() const { return tagType_; }
    void setItemLengthType(klvutil::LengthType type) { lengthType_ = type; }
    klvutil::LengthType getItemLengthType() const { return lengthType_; }
    void writeItemTag(unsigned int tag);
    void writeItemLength(unsigned long long length);
    // The fill item key with the stream's fill-item key mode as version octet, when the mode is not
    // 0; every other key unchanged.
    [[nodiscard]] KLVKey checkFillItemKey(KLVKey const& key);

private:
    // Checks "has started"; always true.
    bool writeKeyAndLength(KLVKey const& key, unsigned long long length);
    void writeKey(KLVKey const& key);
    void writeOctets(unsigned char const* octets, unsigned long long size);
    void writeBigEndian(unsigned long long value, unsigned octets);

    std::ostream& out_;
    unsigned char fillItemKeyMode_ = 0xFF; // 0xFF: not read from the stream yet
    bool started_ = false;
    unsigned char form_ = 0x80;
    klvutil::TagType tagType_ = klvutil::ONE_OCTET_TAG;
    klvutil::LengthType lengthType_ = klvutil::BER_LENGTH;
};
