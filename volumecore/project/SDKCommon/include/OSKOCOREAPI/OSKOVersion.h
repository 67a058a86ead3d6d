// Version texts of the clip-volume core written into the generated profiles.
#pragma once

namespace OSKOCORE {
namespace VERSION {

// Between the system kind and the version in a media profile.
constexpr const wchar_t* MediaProfileSystemKindPrefix = L" ver.";
// Before the software version in a system profile.
constexpr const wchar_t* SystemProfileSoftwareVersionPrefix = L"Version ";

} // namespace VERSION
} // namespace OSKOCORE
