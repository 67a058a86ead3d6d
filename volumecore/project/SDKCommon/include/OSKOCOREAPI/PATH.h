// Names of both clip-volume layouts: the real layout under KESTO (RLA builders, "/" delimiter) and
// the virtual layout shown to callers (VLA builders, the caller's delimiter); tests that recognise
// names and material identifiers; general path helpers.
#pragma once

#include <cstdint>
#include <string>

namespace OSKOCORE {
namespace PATH {

// The system and the default delimiter are both "/": these return the path unchanged.
std::wstring forceSystemPathDelimiter(const std::wstring& path);
std::wstring forceDefaultPathDelimiter(const std::wstring& path);

// Without trailing "/" characters ("" for "" and for "/" only).
std::wstring removeTrailingPathDelimiter(const std::wstring& path);
// Of the path without trailing "/": from the last "." (anywhere in the path) to the end; "" without one.
std::wstring getExtension(const std::wstring& path);
// Of the path without trailing "/": the text before the last "."; all of it without one.
std::wstring removeExtension(const std::wstring& path);
// The last component of the path without trailing "/".
std::wstring removePath(const std::wstring& path);

bool isClipDirectory(const std::wstring& name);      // "Clip" exactly
bool isEditDirectory(const std::wstring& name);      // "Edit" exactly
bool isComponentDirectory(const std::wstring& name); // "Component" exactly
bool isSubDirectory(const std::wstring& name);       // "Sub" exactly
bool isGeneralDirectory(const std::wstring& name);   // "General" ignoring case
bool isUserdataDirectory(const std::wstring& name);  // "UserData" ignoring case
bool isAliasListFile(const std::wstring& name);      // "ALIAS.XML" exactly
bool isMediaProfileFile(const std::wstring& name);   // "MEDIAPRO.XML" exactly
bool isSystemProfileFile(const std::wstring& name);  // "SYSPRO.XML" exactly
bool isMXFExtension(const std::wstring& path);       // upper-cased extension ".MXF"
bool isXMLExtension(const std::wstring& path);
bool isSMILExtension(const std::wstring& path);
bool isKLVExtension(const std::wstring& path);
bool isClipId(const std::wstring& id);               // begins with "C"
bool isEditlistId(const std::wstring& id);           // begins with "E"
bool isComponentId(const std::wstring& id);          // begins with "P"
// "C", "E" or "P" and four digits, not all "0".
bool isCanonical(const std::wstring& name);
bool isArbitrary(const std::wstring& name);
// The canonical identifier that begins the last component, or "".
std::wstring getIDFromCanonicalPath(const std::wstring& path);

// Real layout (R a volume root, id a material identifier).
std::wstring RLAKestoPath(const std::wstring& root);
std::wstring RLAClprPath(const std::wstring& root);
std::wstring RLAEdtrPath(const std::wstring& root);
std::wstring RLACmptrPath(const std::wstring& root);
std::wstring RLAIndexPath(const std::wstring& root);
std::wstring RLAIndexBupPath(const std::wstring& root);
std::wstring RLAAliasListPath(const std::wstring& root);
std::wstring RLADiscinfoPath(const std::wstring& root);
std::wstring RLADiscMetaPath(const std::wstring& root);
std::wstring RLAUserRealPath(const std::wstring& root);
std::wstring RLAUserPath(const std::wstring& root);
std::wstring RLAGeneralPath(bool dummies, const std::wstring& root);
std::wstring RLAClipDirPath(const std::wstring& root, const std::wstring& id);
std::wstring RLAEditDirPath(const std::wstring& root, const std::wstring& id);
std::wstring RLAComponentDirPath(const std::wstring& root, const std::wstring& id);
std::wstring RLAVideoPath(const std::wstring& root, const std::wstring& id);
// n is 0-based: A01 for 0, A99 for 98, A00 for 99.
std::wstring RLAAudioPath(const std::wstring& root, const std::wstring& id, unsigned int n);
std::wstring RLASubStreamPath(const std::wstring& root, const std::wstring& id);
std::wstring RLAPictPtrPath(const std::wstring& root, const std::wstring& id);
std::wstring RLANRTMetaPath(const std::wstring& root, const std::wstring& id);
std::wstring RLAKlvMetaPath(const std::wstring& root, const std::wstring& id);
std::wstring RLARTMetaPath(const std::wstring& root, const std::wstring& id);
std::wstring RLAEditlistPath(const std::wstring& root, const std::wstring& id);
std::wstring RLAComponentPath(const std::wstring& root, const std::wstring& id);
// The real path of a virtual path "/General/..." (its first 9 characters are dropped unread) and
// of "/UserData/..." (10 characters). These and RLAFullPath throw SDKException
// OSKO_ERROR_INVALID_PARAMETER for a virtual path shorter than its prefix and for a tail holding
// a "." or ".." component or a NUL, so that no path outside the volume is built.
std::wstring RLAGeneralFilePath(bool dummies, const std::wstring& root, const std::wstring& virtualPath);
std::wstring RLAUserdataPath(const std::wstring& root, const std::wstring& virtualPath);
std::wstring RLAFullPath(const std::wstring& root, const std::wstring& relativePath);
bool RLAFileExists(const std::wstring& path);
bool RLAFileExists(const std::wstring& path, std::int64_t& size);

// Virtual layout (d the delimiter).
std::wstring VLAClipDirPath(wchar_t d);
std::wstring VLAEditDirPath(wchar_t d);
std::wstring VLAComponentDirPath(wchar_t d);
std::wstring VLASubDirPath(wchar_t d);
std::wstring VLAGeneralDirPath(wchar_t d);
std::wstring VLAClipPath(const std::wstring& id, wchar_t d);
std::wstring VLAClipNRTMetaPath(const std::wstring& id, wchar_t d);
std::wstring VLAClipKlvMetaPath(const std::wstring& id, wchar_t d);
std::wstring VLASubStreamPath(const std::wstring& id, wchar_t d);
std::wstring VLAEditlistPath(const std::wstring& id, wchar_t d);
std::wstring VLAEditlistNRTMetaPath(const std::wstring& id, wchar_t d);
std::wstring VLAEditlistRelatives(const std::wstring& id, wchar_t d);
std::wstring VLAComponentPath(const std::wstring& id, wchar_t d);

} // namespace PATH
} // namespace OSKOCORE
