// Version texts of the clip-volume core: its identifier, and the texts written into the generated
// profiles.
#pragma once

namespace OSKOCORE {
namespace VERSION {

// Maker, product and version of the library, as the reader API reports them.
constexpr const wchar_t* VersionIdentifier = L"Tamo OSKOSDK 2.20";

// Between the system kind and the version in a media profile.
constexpr const wchar_t* MediaProfileSystemKindPrefix = L" ver.";
// Before the software version in a system profile.
constexpr const wchar_t* SystemProfileSoftwareVersionPrefix = L"Version ";

} // namespace VERSION
} // namespace OSKOCORE
