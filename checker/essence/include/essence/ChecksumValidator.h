// ChecksumValidator: compares the essence of an MXF file with the checksum file beside it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOEssencePieceHandler.h>

#include "essence/PassedOnOperations.h"

class ErrorHandler;

// A pass-through link of the validator chain: every event goes on first, unchanged. Over each
// kind of essence (video, audio, data) it sums the elements' payloads as little-endian 128-bit
// words per edit unit, adds each edit unit's sum rotated left by one byte more than the one before
// (sixteen steps round), and at the end of the stream compares each total with the checksum file.
// Without a checksum file it says nothing. An element too long to be delivered whole is summed
// from its pieces (NALOEssencePieceHandler), so that a clip-wrapped file is compared too.
class ChecksumValidator : public ForwardingMXFStructureHandler,
                          public ForwardingMXFGCStructureHandler,
                          public ForwardingMXFGCEssenceHandler,
                          public NALOEssencePieceHandler {
public:
    // An unsigned 128-bit number, modulo 2^128.
    struct Sum {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
    };
    // A checksum as written in the file: most significant byte first.
    using Digest = std::array<unsigned char, 16>;

    // sumPath: the checksum file; empty reads none.
    ChecksumValidator(std::string sumPath, MXFStructureHandler& nextStructure,
                      MXFGCStructureHandler& nextGCStructure, MXFGCEssenceHandler& nextEssence);

    ChecksumValidator(const ChecksumValidator&) = delete;
    ChecksumValidator& operator=(const ChecksumValidator&) = delete;

    // MXFStructureHandler, in its order: startStream reads the checksum file, endStream compares.
    void runIn(unsigned long long length) override { ForwardingMXFStructureHandler::runIn(length); }
    void startStream() override;
    void endStream(bool stopped) override;
    VNT_PASS_ON_PARTITIONS_RANDOM_INDEX

    // Findings go here; null drops them. Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // MXFGCStructureHandler and MXFGCEssenceHandler, in this order in the primary table; the events
    // not named here are only passed on.
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    void endEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_START_SLICE
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    VNT_PASS_ON_ELEMENT(compoundElement)
    VNT_PASS_ON_CHANGE_BER_LENGTH_FORM

    // NALOEssencePieceHandler: asks the next handler first, like wantsEssence; then PIECES for the
    // elements it sums itself.
    Want wantsEssencePieces(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void essencePiece(NALOEssencePieceHandler::Kind kind, KLVKey const& key, unsigned long long offset,
                      unsigned char const* data, unsigned long long size) override;

private:
    enum Kind { VIDEO, AUDIO, DATA, KIND_COUNT };

    void readChecksumFile();
    bool sums(KLVKey const& key) const;
    void element(Kind kind, unsigned char const* data, unsigned long long length);

    ErrorHandler* errorHandler_ = nullptr;
    std::uint32_t editUnitCount_ = 0; // wraps harmlessly: only its residue modulo 16 is used
    Sum running_[KIND_COUNT];
    Sum editUnit_[KIND_COUNT];
    Digest expected_[KIND_COUNT] = {};
    bool enabled_ = false;
    // An element arrived without its data (too long to hold): the sums cannot be compared.
    bool incomplete_ = false;
    std::string sumPath_;
    // The element arriving in pieces: bytes summed so far, and the bytes of its last partial word.
    unsigned long long piecedLength_ = 0;
    unsigned char carry_[16] = {};
    unsigned carryLength_ = 0;
};
