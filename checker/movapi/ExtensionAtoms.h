// The extension atoms after the fixed fields of a video or sound sample description.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <movapi/QTAtomFactory.h>

namespace movapi {

// Reads atoms with `factory` while at least 8 of the `remaining` payload bytes are left, then
// requires 0 or 4 bytes over (else fails `sizeCheck`) and skips them.
std::vector<std::shared_ptr<QTAtom>> readExtensionAtoms(QTAtomFactory& factory, const std::shared_ptr<std::istream>& stream,
                                                        InputLocator* locator, std::int64_t remaining,
                                                        const std::string& sizeCheck);

} // namespace movapi
