// The alias-name rules.
#include "NALOKQE/AliasName.h"

#include <cstring>

#include "NALOKQE/WriterUtil.h"

namespace {

// Decides whether a text may serve as an alias and, for a refused one, words the reason. A wide
// name is turned into UTF-8, walked character by character against the forbidden set and the byte
// limit, and then tested for what XML can hold. The refusal text starts from that same check and
// repeats its parts to find the one that failed. Limits count UTF-8 bytes, not characters.
const char systemillegalchar[] = {'\\', '/', ':', '*', '?', '"', '<', '>', '|', 0x7F};

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// UTF-8 of a wide name; false for a NUL, a surrogate or a value above U+10FFFF.
bool aliasToUtf8(const std::wstring& name, std::string& out)
{
    // The buffer may be reused, as alstStoredAlias does, so old text must go first. After a false
    // return it holds the characters before the refused one.
    out.clear();
    for (const wchar_t wc : name) {
        const unsigned long c = static_cast<unsigned long>(wc);
        // NUL is refused because the later byte check reads a C string and would stop there,
        // passing the rest unread. Each wchar_t is taken as a whole code point and surrogates are
        // not paired.
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC splits into 2, 0x02 and 0x2C, giving E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

} // namespace

// Returns the byte length of the character at p, 1 to 4, or -1 if it is malformed. A NUL counts as
// a valid single byte, so the caller has to test for the end of the string itself.
int alstIsValidUtf8Char(const char* p)
{
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms of values below 0x80, so they fall through to the
    // -1 branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 A0 80 is U+0800, the first value that needs three bytes; ED 9F BF is U+D7FF, the last
        // before the surrogates.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    if (s[1] < low || s[1] > high)
        return -1;
    // Each check stops at the first byte that is not a continuation, so a NUL ends the walk.
    for (int i = 2; i < length; ++i)
        if (!isContinuation(s[i]))
            return -1;
    return length;
}

// Returns 0 for a permitted character and -1 for a refused one. Bytes from 0x80 up are refused
// too, so ask only about characters that are a single byte long.
int alstFnameIsSystemIllegal(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80)
        return -1;
    // The table has no terminating NUL, so the search is bounded by sizeof.
    return std::memchr(systemillegalchar, c, sizeof systemillegalchar) != nullptr ? -1 : 0;
}

bool alstCheckAliasName(const char* name, unsigned maxBytes)
{
    if (name == nullptr || maxBytes == 0 || name[0] == '\0')
        return false;
    unsigned count = 0;
    for (const char* p = name; *p != '\0';) {
        const int length = alstIsValidUtf8Char(p);
        if (length < 0)
            return false;
        // Bytes of longer characters must not reach this test, which would refuse them all.
        if (length == 1 && alstFnameIsSystemIllegal(*p) != 0)
            return false;
        // The limit is inclusive: with maxBytes 3, one ASCII letter plus one two-byte character
        // passes, and two two-byte characters do not.
        count += static_cast<unsigned>(length);
        if (count > maxBytes)
            return false;
        p += length;
    }
    return true;
}

bool alstCheckWideAliasName(const std::wstring& name, unsigned maxBytes)
{
    std::string utf8;
    return aliasToUtf8(name, utf8) && alstCheckAliasName(utf8.c_str(), maxBytes) && Util::xmlCanHold(name);
}

// Builds the text whose size alstStoredTooLong reports. Tab, line feed and carriage return each
// grow to a five-byte reference, so a name of one letter, a tab and one letter takes 7 bytes.
std::string alstStoredAlias(const std::wstring& name)
{
    std::string out;
    std::string piece;
    for (const wchar_t c : name) {
        if (c == L'\t' || c == L'\n' || c == L'\r') {
            static const char* const references[] = {"&#x9;", "&#xA;", "&#xD;"};
            out += references[c == L'\t' ? 0 : c == L'\n' ? 1 : 2];
        } else if (aliasToUtf8(std::wstring(1, c), piece)) {
            out += piece;
        } else {
            out += '?';  // no character: never stored, counted as one byte
        }
    }
    return out;
}

std::string alstStoredTooLong(const std::wstring& name, unsigned maxBytes)
{
    return "takes " + std::to_string(alstStoredAlias(name).size()) + " bytes where the alias list stores it, " +
           std::to_string(maxBytes) + " fit";
}

// An empty result means the alias is accepted. The tests below run from the specific to the
// general, and length is blamed only when no earlier reason applied.
std::string alstAliasRefusal(const std::wstring& name, unsigned maxBytes)
{
    if (alstCheckWideAliasName(name, maxBytes))
        return std::string();
    if (name.empty())
        return "the alias is empty";
    if (!Util::xmlCanHold(name) || name.find(L'\0') != std::wstring::npos)
        return "the alias holds a character that XML 1.0 cannot hold";
    std::string utf8;
    // The limit ~0u takes length out of the question, so a failure here is due to a character.
    if (aliasToUtf8(name, utf8) && !alstCheckAliasName(utf8.c_str(), ~0u))
        return "the alias holds a character no alias may hold (a control character, or one of \\ / : * ? \" < > |)";
    return "the alias " + alstStoredTooLong(name, maxBytes);
}
