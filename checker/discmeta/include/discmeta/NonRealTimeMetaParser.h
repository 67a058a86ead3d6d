// Parser of a recognised and validated non-real-time metadata document.
#pragma once

#include <libxml/tree.h>

#include <discmeta/NonRealTimeMeta.h>

namespace merid {

class NonRealTimeMetaParser {
public:
    NonRealTimeMetaParser() = default;
    virtual ~NonRealTimeMetaParser() = default;

    // The record of the document, whose root must be "NonRealTimeMeta" in the 2.20 namespace
    // (util::assertion_failure "has root node" or "is NonRealTimeMeta" otherwise). Conversion
    // failures pass unchanged; a complete record or none. The tree is only read.
    NonRealTimeMeta parse(xmlDoc* document) const;
};

} // namespace merid
