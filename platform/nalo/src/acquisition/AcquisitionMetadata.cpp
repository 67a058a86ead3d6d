// The acquisition-metadata set classes: their items and the key of their dark items.
#include <nalo/AcquisitionMetadata.h>

// Supplies the key of dark acquisition items, the factories of the set classes and the accessors
// of their optional items. The key is a fixed 16-byte pattern with the tag in its eleventh and
// twelfth bytes, high byte first, so tag 0x8104 puts in 0x81 and 0x04 and different tags never
// share a key.
KLVKey AcquisitionMetadataObject::darkItemKey(std::uint16_t tag)
{
    return KLVKey(0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1, static_cast<unsigned char>(tag >> 8),
                  static_cast<unsigned char>(tag & 0xFF), 0x9C, 0xAD, 0x11, 0xE0);
}

std::shared_ptr<CameraUnitMetadata> CameraUnitMetadata::create() { return std::make_shared<CameraUnitMetadata>(); }

std::shared_ptr<LensUnitMetadata> LensUnitMetadata::create() { return std::make_shared<LensUnitMetadata>(); }

std::shared_ptr<UserDefinedAcquisitionMetadata> UserDefinedAcquisitionMetadata::create()
{
    return std::make_shared<UserDefinedAcquisitionMetadata>();
}

// An absent item reads as a value-initialized Type, for example 0 for a number, so only the has
// function tells it from a stored zero.
#define NALO_DEFINE_ACQUISITION_ITEM(Class, Type, Name)                           \
    bool Class::has##Name() const { return Name##_.has_value(); }                 \
    Type Class::get##Name() const { return Name##_.value_or(Type{}); }            \
    void Class::set##Name(Type const& value) { Name##_ = value; }                 \
    void Class::remove##Name() { Name##_.reset(); }

// Adapts the item list's three arguments to the definition macro; the tag is dropped because the
// accessors don't need it.
#define NALO_DEFINE_CAMERA_UNIT_ITEM(Type, Name, tag) NALO_DEFINE_ACQUISITION_ITEM(CameraUnitMetadata, Type, Name)
NALO_CAMERA_UNIT_ITEMS(NALO_DEFINE_CAMERA_UNIT_ITEM)

#define NALO_DEFINE_USER_DEFINED_ITEM(Type, Name, tag) \
    NALO_DEFINE_ACQUISITION_ITEM(UserDefinedAcquisitionMetadata, Type, Name)
NALO_USER_DEFINED_ACQUISITION_ITEMS(NALO_DEFINE_USER_DEFINED_ITEM)
