// NALOMetadataHandler: receives the header metadata of a partition as an object model.
#pragma once

#include <memory>
#include <vector>

class MetadataRoot;

// The longest XML document item, and the longest header-metadata property value, that the readers
// hold: far above any real one (a clip's non-real-time metadata document is a few kilobytes). A
// longer XML item is delivered without its bytes; a longer property is left out of its set and
// reported.
constexpr unsigned long long NALO_LONGEST_METADATA_VALUE = 16ULL << 20;

// Per header-metadata instance: startMetadata, model once, xmlMetadata for each XML document item
// (also an empty one), endMetadata. Producers hold the handler by reference or shared pointer and
// call it on their own thread, in stream order; an exception thrown here ends the read and leaves
// the producer unchanged.
class NALOMetadataHandler {
public:
    virtual ~NALOMetadataHandler() = default;

    virtual void startMetadata() = 0;
    virtual void endMetadata() = 0;
    // The root objects of the instance: the Preface first in a well-formed file, then every set
    // that no strong reference reaches, in stream order. The objects stay valid while shared.
    virtual void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) = 0;
    // The value of an XML document item; valid during the call only. Null with the item's length
    // when it is longer than NALO_LONGEST_METADATA_VALUE.
    virtual void xmlMetadata(unsigned char const* bytes, unsigned long size) = 0;
};
