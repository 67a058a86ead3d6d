// HeaderFooterCache: the finished bytes of the header or the footer region of a synthesised file,
// built once at creation.
#pragma once

#include <vector>

#include <Reader/OSKOExtent.h>

namespace OSKOCORE {
namespace NS_ClipReader {

// Holds exactly as many bytes as the valid extent is long (checked by finish()).
class HeaderFooterCache {
public:
    virtual ~HeaderFooterCache();

    // The region of the file the bytes stand for.
    virtual OSKOExtent::Extent<long long> getValidExtent() const;
    virtual long long getSize() const;
    // Copies the part of range inside the region to out; returns its length (0 outside).
    virtual long long getData(const OSKOExtent::Extent<long long>& range, unsigned char* out) const;

protected:
    explicit HeaderFooterCache(const OSKOExtent::Extent<long long>& validExtent);

    void append(const std::vector<unsigned char>& bytes);
    // The bytes must now fill the valid extent exactly: OSKO_ERROR_INTERNAL
    // "cache size = bytes/extent length" otherwise.
    void finish() const;

    std::vector<unsigned char> m_data;
    OSKOExtent::Extent<long long> m_validExtent;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
