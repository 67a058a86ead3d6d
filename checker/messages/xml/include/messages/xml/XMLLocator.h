// XMLLocator: the position of a report about an XML document, as the line of the latest XML error.
#pragma once

#include <ios>

#include <klvmxf/Locator.h>

// Its offset is a line number of the document (not a byte offset), -1 when no line is known.
// The XML functions set it before each report they route and back to -1 when a schema
// validation ends.
class XMLLocator : public Locator {
public:
    const std::streampos& streampos() const override { return position_; }
    void setStreampos(const std::streampos& position) { position_ = position; }

private:
    std::streampos position_{std::streamoff(-1)};
};
