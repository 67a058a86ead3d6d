// MXFSDTICPSystemMetadata: the value of the SDTI-CP System Metadata Pack (SMPTE ST 385) as a record.
#pragma once

#include <array>
#include <cstdint>

// Members in the order and widths other MXF software shares. In the pack's 57-octet value the two
// 16-bit fields come the other way round: Channel Handle at offset 3, Continuity Count at 5.
struct MXFSDTICPSystemMetadata {
    // Bit 0 of the bitmap: a control data set follows in this content package.
    static constexpr std::uint8_t CONTROL_DATA_PRESENT = 0x01;

    std::uint8_t systemMetadataBitmap = 0;
    std::uint8_t contentPackageRate = 0;
    std::uint8_t contentPackageType = 0;
    std::uint16_t continuityCount = 0;
    std::uint16_t channelHandle = 0;
    std::array<std::uint8_t, 16> smpteUniversalLabel{};
    std::array<std::uint8_t, 17> creationDateTimeStamp{};
    std::array<std::uint8_t, 17> userDateTimeStamp{};
};
