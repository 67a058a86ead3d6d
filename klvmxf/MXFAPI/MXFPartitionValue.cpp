// Comparison of partition pack values.
#include <klvmxf/MXFPartitionValue.h>

// Compares two pack values field by field, from the version numbers to the essence containers, and
// stops at the first difference; packs that differ in nothing but thisPartition are therefore
// unequal.
bool operator==(MXFPartitionValue const& a, MXFPartitionValue const& b)
{
    return a.majorVersion == b.majorVersion && a.minorVersion == b.minorVersion && a.kagSize == b.kagSize &&
           a.thisPartition == b.thisPartition && a.previousPartition == b.previousPartition &&
           a.footerPartition == b.footerPartition && a.headerByteCount == b.headerByteCount &&
           a.indexByteCount == b.indexByteCount && a.indexSID == b.indexSID && a.bodyOffset == b.bodyOffset &&
           a.bodySID == b.bodySID && a.operationalPattern == b.operationalPattern &&
           a.essenceContainers == b.essenceContainers;
}
