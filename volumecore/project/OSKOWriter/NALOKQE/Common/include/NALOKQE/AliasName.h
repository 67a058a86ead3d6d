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
