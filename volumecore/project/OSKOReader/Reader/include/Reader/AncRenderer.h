// S436MAncillaryDataPacketRenderer: the SMPTE 436M ANC element of a content package, always of the
// clip's fixed ANC element size.
#pragma once

#include <memory>

namespace OSKOCORE {
namespace NS_ClipReader {

// Re-wraps an edit unit's ANC data item as recorded: its KLV items are copied whole in order, fill
// items dropped, and one fill item with the synthesised file's fill key version pads the element
// again to S bytes (zero bytes when fewer than 20 are left). With S at least 40, a source that does
// not start with the ANC element key becomes an empty ANC element and a fill item. Malformed items
// end the copy early; the output is always S bytes.
class S436MAncillaryDataPacketRenderer {
public:
    // elementSize: S, 0 when the file carries no ANC element.
    static std::shared_ptr<S436MAncillaryDataPacketRenderer> create(long long elementSize,
                                                                    unsigned char fillKeyVersion);

    virtual ~S436MAncillaryDataPacketRenderer();

    // Writes S bytes at destination and returns S (0 and nothing written when S is 0). sourceSize
    // is how many bytes of the real-time block the item may take; below S it throws SDKException
    // OSKO_ERROR_DATA "ANC data item size = S/sourceSize" before writing.
    virtual long long renderEditUnit(const unsigned char* source, long long sourceSize,
                                     unsigned char* destination) const;

    long long getElementSize() const { return m_elementSize; }

protected:
    S436MAncillaryDataPacketRenderer(long long elementSize, unsigned char fillKeyVersion);

private:
    long long copyItems(const unsigned char* source, unsigned char* destination) const;

    long long m_elementSize;
    unsigned char m_fillKeyVersion;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
