// PictureEssenceDumper: a diagnostic link of the essence chain that writes every picture element's
// payload, back to back, into a file.
#pragma once

#include <fstream>
#include <string>

#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOEssencePieceHandler.h>

// The file is created or truncated at construction (util::assertion_failure "dump stream opened"
// when it cannot be). A write that fails throws "wrote essence to dump" before the event is passed
// on. Asks for the payload of picture elements of the generic container (item types 05 and 15)
// and of the private RAW and Vorn picture elements, besides what the next handler asks for; an
// element too long to be delivered whole is written from its pieces.
class PictureEssenceDumper : public ForwardingMXFGCEssenceHandler, public NALOEssencePieceHandler {
public:
    PictureEssenceDumper(MXFGCEssenceHandler& next, std::string const& fileName);

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;

    Want wantsEssencePieces(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void essencePiece(Kind kind, KLVKey const& key, unsigned long long offset, unsigned char const* data,
                      unsigned long long size) override;

private:
    void write(unsigned char const* data, unsigned long long length);

    std::ofstream dump_;
};
