// Ranges of the synthesised file: bytes (signed 64-bit) and edit units (unsigned 32-bit).
#pragma once

#include <RVXML/NonRealTimeMetaManager.h>

namespace OSKOCORE {
namespace OSKOExtent {

// The part of range inside limit: range's start with length 0 when either is empty or they do not
// meet; otherwise from the later start to the earlier end.
template <typename T>
Extent<T> trim(const Extent<T>& range, const Extent<T>& limit)
{
    Extent<T> result = range;
    const T rangeEnd = range.start + range.length;
    const T limitEnd = limit.start + limit.length;
    if (range.length == 0 || limit.length == 0 || rangeEnd <= limit.start || limitEnd <= range.start) {
        result.length = 0;
        return result;
    }
    result.start = range.start > limit.start ? range.start : limit.start;
    result.length = (rangeEnd < limitEnd ? rangeEnd : limitEnd) - result.start;
    return result;
}

} // namespace OSKOExtent
} // namespace OSKOCORE
