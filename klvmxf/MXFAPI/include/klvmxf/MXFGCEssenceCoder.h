// MXFGCEssenceCoder: codes generic-container essence elements as KLV individual items, whole or in chunks.
#pragma once

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>

class KLVHandler;

// Writes to an output KLVHandler (normally a KLVMonitor in front of a GenericKLVWriter) whose
// stream is open and exact. Every element is announced with changeBERLengthForm before its item:
// the form set by changeBERLengthForm, or with 0x80 (the initial form) 0x83 for values up to
// LARGEST_FOUR_OCTET_LENGTH octets and 0x87 above.
// Chunked coding: wantsChunkedEssence at offset 0 opens the item with its full length; the element
// calls that follow write value octets only, and the item is closed after its last octet.
// Contract violations (util::assertion_failure): "not in chunked essence" (a new chunked element
// while one is open), "known chunked essence length" (an unknown length, all ones, cannot be coded:
// the length field is written before the value), "wants essence" (the output declined the item),
// "in chunked essence", "correct chunk offset", "correct chunked length" (a continuation or an
// element that does not fit the open one), "correct chunked essence key", and "has essence data"
// (an element of non-zero length without data, as a splitter delivers one it could not read).
class MXFGCEssenceCoder : public MXFGCEssenceHandler, public MXFGCChunkedEssenceHandler {
public:
    // The largest value a four-octet BER length field (form 0x83) holds.
    static constexpr unsigned long long LARGEST_FOUR_OCTET_LENGTH = 0xFFFFFF;

    explicit MXFGCEssenceCoder(KLVHandler& output) : output_(output) {}

    // Always true, without a buffer: the producer delivers the value whole or in chunks.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    // Fixes the form of the following elements; 0x80 returns to choosing it by length.
    void changeBERLengthForm(unsigned char form) override;
    // Opens (offset 0) or continues an element coded chunk by chunk; true, with the arguments left
    // unchanged, so that the rest of the value follows through element calls.
    bool wantsChunkedEssence(KLVKey const& key, unsigned long long length, unsigned long long& chunkOffset,
                             unsigned long long& chunkLength, unsigned char*& buffer) override;

private:
    void element(KLVKey const& key, unsigned char const* data, unsigned long long length);
    // Announces the form of an element of this length to the output and returns it.
    unsigned char announceForm(unsigned long long length);
    bool inChunkedElement() const { return chunkKey_ != KLVKey(); }

    KLVHandler& output_;
    unsigned char form_ = 0x80;
    KLVKey chunkKey_;
    unsigned long long chunkTotal_ = ~0ULL;
    unsigned long long chunkCoded_ = 0;
};
