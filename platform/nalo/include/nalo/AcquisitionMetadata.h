// The acquisition-metadata sets of SMPTE RDD 18 (lens unit, camera unit, user defined) as objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <klvmxf/KLVKey.h>
#include <nalo/MetadataAccessors.h>
#include <nalo/MetadataRoot.h>

// Base of the sets; callers tell them apart by dynamic type. Every local item that a set's class
// does not model, and a modelled item of the wrong size, is kept as a dark property of the set
// under the key darkItemKey(tag).
class AcquisitionMetadataObject : public MetadataRoot {
public:
    // 9C EF 38 E7 D8 04 25 C1 C3 D1 T1 T2 9C AD 11 E0 with the local tag T1 T2 (most significant
    // byte first): the key under which the parser and the makers of sets in code both keep items.
    [[nodiscard]] static KLVKey darkItemKey(std::uint16_t tag);

protected:
    AcquisitionMetadataObject() = default;
};

// Modelled items: P(Type, Name, local tag). Labels are 16 bytes, integers big-endian in their width;
// a getter of an absent item returns zero. Tags 0x3219, 0x321A, 0x810B, 0x8115 and 0x8116 are those
// of the public RDD 18 register.
#define NALO_CAMERA_UNIT_ITEMS(P)                              \
    P(KLVKey, CaptureGammaEquation, 0x3210)                    \
    P(KLVKey, CaptureColourPrimaries, 0x3219)                  \
    P(KLVKey, CodingEquations, 0x321A)                         \
    P(std::uint16_t, ISOSensitivity, 0x810B)                   \
    P(std::uint8_t, AutoWhiteBalanceMode, 0x810D) /* 0-3 */    \
    P(std::uint16_t, WhiteBalance, 0x810E) /* kelvin */        \
    P(std::uint16_t, ExposureIndexOfPhotoMeter, 0x8115)        \
    P(std::uint8_t, GammaForCDL, 0x8116) /* 255 undefined */

#define NALO_USER_DEFINED_ACQUISITION_ITEMS(P) P(KLVKey, UDAMSetIdentifier, 0xE000)

#define NALO_ACQUISITION_ITEM_MEMBER(Type, Name, tag) std::optional<Type> Name##_;

// Camera Unit Acquisition Metadata set.
class CameraUnitMetadata : public AcquisitionMetadataObject {
public:
    static constexpr KLVKey SET_KEY{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                    0x0C, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x00};

    [[nodiscard]] static std::shared_ptr<CameraUnitMetadata> create();

    NALO_CAMERA_UNIT_ITEMS(NALO_DECLARE_PROPERTY)

private:
    NALO_CAMERA_UNIT_ITEMS(NALO_ACQUISITION_ITEM_MEMBER)
};

// Lens Unit Acquisition Metadata set: every item is a dark property.
class LensUnitMetadata : public AcquisitionMetadataObject {
public:
    static constexpr KLVKey SET_KEY{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                    0x0C, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00};

    [[nodiscard]] static std::shared_ptr<LensUnitMetadata> create();
};

// User Defined Acquisition Metadata set: the set identifier names the maker's item layout; the
// maker's items are dark properties.
class UserDefinedAcquisitionMetadata : public AcquisitionMetadataObject {
public:
    static constexpr KLVKey SET_KEY{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                    0x0C, 0x02, 0x01, 0x01, 0x7F, 0x01, 0x00, 0x00};

    [[nodiscard]] static std::shared_ptr<UserDefinedAcquisitionMetadata> create();

    NALO_USER_DEFINED_ACQUISITION_ITEMS(NALO_DECLARE_PROPERTY)

private:
    NALO_USER_DEFINED_ACQUISITION_ITEMS(NALO_ACQUISITION_ITEM_MEMBER)
};
