// Text conversions of the clip-volume core between UTF-8 (char), UCS-4 (wchar_t) and Xerces-C's
// UTF-16 (XMLCh), and the scope that keeps Xerces-C initialised.
#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

namespace xercesc_x {

// A string of XMLCh, compared code unit by code unit.
using XString = std::basic_string<XMLCh>;

// Makes sure Xerces-C is started (keepXercesInitialised) for the scope's life; it nests, and its end
// ends nothing: the parser's end under another thread's running call would break that call.
class XercesScope {
public:
    XercesScope();
    ~XercesScope();
    XercesScope(const XercesScope&) = delete;
    XercesScope& operator=(const XercesScope&) = delete;
};

// Starts Xerces-C once for the process (from any thread) and keeps it started until process exit;
// the library calls it when loaded. Throws Xerces-C's XMLException when it cannot start.
void keepXercesInitialised();

// The transcoders throw Xerces-C's TranscodingException on malformed UTF-8 (c2x, c2w) and on a
// character the target cannot hold (x2w, x2c). x2w and x2c accept null (empty result); the others
// need a text.
XString w2x(const wchar_t* text);
std::wstring x2w(const XMLCh* text);
XString c2x(const char* text);
std::string x2c(const XMLCh* text);
std::wstring c2w(const char* text);
std::string w2c(const wchar_t* text);

} // namespace xercesc_x

namespace OSKOCORE {

// Whether the bytes are well-formed UTF-8 text.
bool isText(const std::string& bytes);
// Whether the bytes are such text holding no control character (C0, DEL, C1): a name that shows
// as it stands.
bool isPlainText(const std::string& bytes);
// A name on the volume as the tools show it: its text, each byte that is no part of UTF-8 or of a
// control character (a line feed, CR, TAB, ...) as \xHH and a backslash as \\, so that a name that
// is no text is still shown whole and no name breaks the line it is shown in.
std::wstring shownName(const std::string& name);
// The bytes of a name so shown; false for a text that is no such form (a lone backslash).
bool bytesOfShownName(const std::wstring& shown, std::string& bytes);

} // namespace OSKOCORE
