// Writing of picture element payloads to a dump file.
#include "mxf/PictureEssenceDumper.h"

#include <algorithm>
#include <ios>
#include <limits>

#include <klvmxf/MXFGCKeys.h>
#include <util/assertion.h>

#include <klvmxf/labels/TamoKeys.h>

namespace {

// A picture item of the content package (0x05) or the generic container (0x15).
bool isGCPictureElement(KLVKey const& key)
{
    // Clearing bit 0x10 maps 0x15 to 0x05 and leaves 0x05 as it is, so one comparison covers both
    // item types.
    return GC_ESSENCE_MASK == key && (key[GC_ITEM_TYPE_OCTET] & ~0x10) == GC_CP_PICTURE_ITEM;
}

bool isPictureElement(KLVKey const& key)
{
    return key == TAMO_RAW_PICTURE_ELEMENT || key == TAMO_VORN_PICTURE_ELEMENT || isGCPictureElement(key);
}

} // namespace

PictureEssenceDumper::PictureEssenceDumper(MXFGCEssenceHandler& next, std::string const& fileName)
    : ForwardingMXFGCEssenceHandler(next), dump_(fileName, std::ios::out | std::ios::binary)
{
    util::assertion_check(dump_.good(), "dump stream opened");
}

bool PictureEssenceDumper::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    // The next handler is asked first and may set the buffer. Its refusal is overruled for picture
    // elements, because the dump needs their data regardless.
    if (ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer))
        return true;
    return isPictureElement(key);
}

void PictureEssenceDumper::write(unsigned char const* data, unsigned long long length)
{
    unsigned long long left = length;
    unsigned char const* at = data;
    // The stream takes a signed count, so a length above its maximum is written in several chunks.
    // A zero length writes nothing.
    while (left > 0) {
        auto const chunk = static_cast<std::streamsize>(
            std::min<unsigned long long>(left, std::numeric_limits<std::streamsize>::max()));
        dump_.write(reinterpret_cast<char const*>(at), chunk);
        at += chunk;
        left -= static_cast<unsigned long long>(chunk);
    }
    // One check after the loop is enough: a stream that has failed stays failed and ignores later
    // writes.
    util::assertion_check(dump_.good(), "wrote essence to dump");
}

void PictureEssenceDumper::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    // An element too long to gather arrives with null data, after its pieces: nothing to write then.
    if (data != nullptr)
        write(data, length);
    util::assertion_check(dump_.good(), "wrote essence to dump");
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
}

PictureEssenceDumper::Want PictureEssenceDumper::wantsEssencePieces(KLVKey const& key, unsigned long long length,
                                                                    unsigned char*& buffer)
{
    Want const next = askForPieces(*next_, key, length, buffer);
    // Only a plain refusal is turned into a request for pieces; any other answer of the next
    // handler stands, so it receives the element in the form it chose.
    if (next == Want::NONE && isPictureElement(key))
        return Want::PIECES;
    return next;
}

void PictureEssenceDumper::essencePiece(Kind kind, KLVKey const& key, unsigned long long offset,
                                        unsigned char const* data, unsigned long long size)
{
    // Pieces are appended as they arrive and the offset is not used for placing them, so the dump
    // is in order only if the pieces come in order. Other kinds are just passed on.
    if (kind == Kind::PICTURE)
        write(data, size);
    passPiece(*next_, kind, key, offset, data, size);
}
