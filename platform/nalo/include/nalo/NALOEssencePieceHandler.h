// NALOEssencePieceHandler: an essence element too long to be delivered whole, in pieces.
#pragma once

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>

// Implemented beside MXFGCEssenceHandler by a handler that can take an element in pieces. The
// reader delivers an element whole (gathered in its own buffer) up to LONGEST_GATHERED_ELEMENT
// bytes; for a longer one it asks the essence handler wantsEssencePieces in place of wantsEssence
// when that handler implements this interface. Unless the answer is NONE it then reads the value
// in consecutive pieces of at most PIECE bytes, passes each to essencePiece, and ends with the
// element operation of its kind (pictureElement and so on) with null data and the element's
// length. An element asked for WHOLE is still too long to hold: it is reported ("unsupported GC
// essence element length") and the handlers that take pieces get them all the same.
//
// A link of a handler chain that implements it asks the next handler with askForPieces and passes
// the pieces on with passPiece; a next handler that does not implement it is asked wantsEssence
// and counts as wanting the element WHOLE when it says true.
class NALOEssencePieceHandler {
public:
    enum class Want { NONE, PIECES, WHOLE };
    enum class Kind { PICTURE, SOUND, DATA, COMPOUND };

    // The longest element gathered whole: above the largest frame of the recording formats (a 4K
    // RAW frame is 20,381,672 bytes).
    static constexpr unsigned long long LONGEST_GATHERED_ELEMENT = 64ULL << 20;
    // The longest piece of a longer element.
    static constexpr unsigned long long PIECE = 1ULL << 20;

    virtual ~NALOEssencePieceHandler() = default;

    // As wantsEssence: WHOLE when this handler or one after it needs the element whole (a handler
    // may then set `buffer`, null on entry, to `length` bytes of its own, which the reader fills and
    // delivers as usual), PIECES when every handler that wants it takes pieces, NONE otherwise.
    virtual Want wantsEssencePieces(KLVKey const& key, unsigned long long length, unsigned char*& buffer) = 0;
    // `size` bytes of the value from `offset`; valid during the call only.
    virtual void essencePiece(Kind kind, KLVKey const& key, unsigned long long offset, unsigned char const* data,
                              unsigned long long size) = 0;
};

// What `next` wants of a long element: its wantsEssencePieces when it takes pieces, otherwise
// WHOLE or NONE from its wantsEssence.
[[nodiscard]] inline NALOEssencePieceHandler::Want askForPieces(MXFGCEssenceHandler& next, KLVKey const& key,
                                                                unsigned long long length, unsigned char*& buffer)
{
    if (auto* const pieces = dynamic_cast<NALOEssencePieceHandler*>(&next))
        return pieces->wantsEssencePieces(key, length, buffer);
    return next.wantsEssence(key, length, buffer) ? NALOEssencePieceHandler::Want::WHOLE
                                                  : NALOEssencePieceHandler::Want::NONE;
}

// Passes a piece on to `next` when it takes pieces.
inline void passPiece(MXFGCEssenceHandler& next, NALOEssencePieceHandler::Kind kind, KLVKey const& key,
                      unsigned long long offset, unsigned char const* data, unsigned long long size)
{
    if (auto* const pieces = dynamic_cast<NALOEssencePieceHandler*>(&next))
        pieces->essencePiece(kind, key, offset, data, size);
}
