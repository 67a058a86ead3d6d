// Enumerations shared by the XML parser's strings, streams, scanners and handlers.
#pragma once

#include <cstdint>

// Code types of the parser's texts; only 2 (UTF-8) is read.
enum XMLCodeType : int32_t {
  XMLCODE_NONE = 0,
  XMLCODE_ASCII = 1,
  XMLCODE_UTF8 = 2,
};

// Kinds of input; only memory input (3) is ever opened.
enum XMLIOType : int32_t {
  XMLIO_NONE = 0,
  XMLIO_FILE = 1,
  XMLIO_URL = 2,
  XMLIO_MEMORY = 3,
};

// Results of the stream operations and the markup scanners.
enum XMLScanResult : int32_t {
  XMLSCAN_FAIL = 0,
  XMLSCAN_OK = 1,
  XMLSCAN_EOF = 16,
  XMLSCAN_ROOT_CLOSED = 17,
  XMLSCAN_STREAM_OPENED = 257,
  XMLSCAN_NOT_XML_CHAR = 4096,
};

// What the next input starts with (GetNextToken).
enum XMLToken : int32_t {
  XMLTOK_ATTLIST = 2,      // "<!ATTLIST"
  XMLTOK_CDATA = 3,        // "<![CDATA["
  XMLTOK_CHARDATA = 4,     // character data inside the root element (set by the document state)
  XMLTOK_DOCTYPE = 5,      // "<!DOCTYPE"
  XMLTOK_ELEMENT = 6,      // "<!ELEMENT"
  XMLTOK_GT = 8,           // ">"
  XMLTOK_CONDEND = 9,      // "]]>"
  XMLTOK_SUBSETEND = 10,   // "]" [white space] ">"
  XMLTOK_ENTITY = 11,      // "<!ENTITY"
  XMLTOK_ENTITYREF = 12,   // "&" and a name that is not predefined
  XMLTOK_ETAG = 14,        // "</"
  XMLTOK_CONDSECT = 19,    // "<![" not followed by "CDATA["
  XMLTOK_NOTATION = 24,    // "<!NOTATION"
  XMLTOK_PERCENT = 25,     // "%"
  XMLTOK_PI = 26,          // "<?"
  XMLTOK_STAG = 29,        // "<" and a name-start character
  XMLTOK_SPACE = 30,       // a white-space character
  XMLTOK_TEXT = 32,        // anything else
  XMLTOK_COMMENT = 41,     // "<!--"
  XMLTOK_EOF = 44,         // end of input
};

// Document states of a stream.
enum XMLScannerState : int32_t {
  XMLSTATE_ERROR = 0,
  XMLSTATE_PROLOG = 1,
  XMLSTATE_CONTENT = 4,
  XMLSTATE_EPILOG = 5,
};

// Single characters taken by the string and stream operations; 48 and 65 stand for none.
enum XMLChar : int32_t {
  XMLCHAR_NONE = 48,
  XMLCHAR_NONE2 = 65,
};

// Parse error codes are plain decimal numbers (33001 to 33228, 33901 for exhausted work memory).
using XMLParseErrorState = int32_t;

// Bits of an error code that select the handler operation.
constexpr int32_t XMLERR_FATAL_BIT = 32768;
constexpr int32_t XMLERR_WARNING_BIT = 8192;
