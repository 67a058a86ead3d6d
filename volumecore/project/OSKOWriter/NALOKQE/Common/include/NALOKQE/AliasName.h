// The rules of alias names: strict UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF),
// no control character and none of \ / : * ? " < > | DEL, at most a given number of bytes.
#pragma once

#include <string>

// The length (1 to 4) of the valid UTF-8 sequence at p; -1 for a stray continuation byte, a bad
// lead byte, a short sequence, an overlong form, a surrogate or a code point above U+10FFFF.
int alstIsValidUtf8Char(const char* p);
// -1 for a byte below 0x20, a byte of 0x80 or above and the ten characters of the system's table.
int alstFnameIsSystemIllegal(char c);
// False for null, maxBytes 0, an empty name, an invalid sequence, an illegal one-byte character or
// more than maxBytes bytes.
bool alstCheckAliasName(const char* name, unsigned maxBytes);
// The wide name in UTF-8 through alstCheckAliasName; a NUL inside the name, a surrogate or a value
// above U+10FFFF refuses it.
bool alstCheckWideAliasName(const std::wstring& name, unsigned maxBytes);

// The alias as the alias list stores it in its field: UTF-8 in which a tab, line feed or carriage
// return is a character reference ("&#x9;", "&#xA;", "&#xD;"; a reader would turn the raw
// character into a blank). Other characters are stored as they are and escaped only in the file.
std::string alstStoredAlias(const std::wstring& name);
// Why a name given for an alias is refused, empty when alstCheckWideAliasName takes it: a
// character XML 1.0 cannot hold, a stored form longer than maxBytes, a character no alias holds.
std::string alstAliasRefusal(const std::wstring& name, unsigned maxBytes);
// What is said of an alias whose stored form passes maxBytes: "takes N bytes where the alias list
// stores it, M fit".
std::string alstStoredTooLong(const std::wstring& name, unsigned maxBytes);
