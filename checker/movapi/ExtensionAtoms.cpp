// The extension atoms after the fixed fields of a video or sound sample description.
#include "ExtensionAtoms.h"

namespace movapi {

// Collects the atoms that trail a sample description one after another, counting down the payload
// by the size each atom states, and leaves the stream just past the payload.
std::vector<std::shared_ptr<QTAtom>> readExtensionAtoms(QTAtomFactory& factory, const std::shared_ptr<std::istream>& stream,
                                                        InputLocator* locator, std::int64_t remaining,
                                                        const std::string& sizeCheck)
{
    std::vector<std::shared_ptr<QTAtom>> extensions;
    while (remaining >= 8) {
        const std::shared_ptr<QTAtom> extension = factory.readAtom(stream, locator);
        extensions.push_back(extension);
        // An atom larger than the space left drives this negative: 20 left and a 24-byte atom give
        // -4, which the check after the loop refuses.
        remaining -= static_cast<std::int64_t>(extension->getAtomSize());
    }
    if (remaining != 0 && remaining != 4)
        throw util::assertion_failure(sizeCheck);
    stream->seekg(remaining, std::ios::cur);
    return extensions;
}

} // namespace movapi
