// MXFGCSystemCoder: codes generic-container system items as local sets and packs.
#pragma once

#include <klvmxf/MXFHandlers.h>

class KLVHandler;

// Wants every system item and writes each with four-octet BER lengths (form 0x83, announced to
// the output first). The key's octet 5 gives the coding of local tags and lengths.
class MXFGCSystemCoder : public MXFGCSystemHandler {
public:
    explicit MXFGCSystemCoder(KLVHandler& output) : output_(output) {}

    bool wantsSystem(KLVKey const& key) override;
    void systemLocalSet(KLVKey const& key,
                        std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override;
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& values) override;

private:
    KLVHandler& output_;
};
