// UMID: a SMPTE 330M unique material identifier, basic (32 bytes) or extended (64 bytes).
#pragma once

#include <cstdint>
#include <vector>

struct UMID {
    // Material type codes of byte 10 (SMPTE 330M); other codes are used by value.
    enum MaterialType : std::uint8_t {
        MATERIAL_NOT_IDENTIFIED = 0x0F,
    };

    // 1: extended UMID (64 bytes, length byte 0x33); any other value: basic UMID (32 bytes,
    // length byte 0x13).
    std::uint32_t kind = 0;
    // The UMID in its SMPTE 330M byte order.
    std::vector<unsigned char> bytes;

    // Starts a new UMID of its kind in the first 32 bytes (which must exist): the UMID label, the
    // material type, length and instance number, and a fresh material number. It needs the
    // platform's UUID service and is defined by the clip writer, not by this library.
    void init(MaterialType type);
};
