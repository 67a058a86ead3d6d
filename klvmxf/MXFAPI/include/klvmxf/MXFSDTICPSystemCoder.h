// MXFSDTICPSystemCoder: the SDTI-CP compatible system item from its decoded events.
#pragma once

#include <cstdint>
#include <vector>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>

// Turns each event into one system item for the next handler (normally an MXFGCSystemCoder),
// which is asked wantsSystem(key) first and gets the item only when it wants it: the System
// Metadata Pack as a fixed-length pack, each metadata set as a local set whose key carries the set
// kind in octet 14 and the item count modulo 256 (the block count) in octet 15, the control element
// as a control data set of one item.
class MXFSDTICPSystemCoder : public MXFSDTICPSystemHandler {
public:
    explicit MXFSDTICPSystemCoder(MXFGCSystemHandler& next) : next_(next) {}

    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    void packageMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void pictureMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void soundMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void dataMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override;

    // Replaces the contents of `out` with the pack's 57-octet value, integers big-endian.
    static void externalize(std::vector<std::uint8_t>& out, MXFSDTICPSystemMetadata const& metadata);

private:
    void metadataSet(unsigned char kind, std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items);

    MXFGCSystemHandler& next_;
};
