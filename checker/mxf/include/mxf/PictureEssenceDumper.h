// PictureEssenceDumper: a diagnostic link of the essence chain that writes every picture element's
// payload, back to back, into a file.
#pragma once

#include <fstream>
#include <string>

#include <klvmxf/MXFForwardingHandlers.h>

// The file is created or truncated at construction (util::assertion_failure "dump stream opened"
// when it cannot be). A write that fails throws "wrote essence to dump" before the event is passed
// on. Asks for the payload of picture elements of the generic container (item types 05 and 15)
// and of the private RAW and Vorn picture elements, besides what the next handler asks for.
class PictureEssenceDumper : public ForwardingMXFGCEssenceHandler {
public:
    PictureEssenceDumper(MXFGCEssenceHandler& next, std::string const& fileName);

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;

private:
    std::ofstream dump_;
};
