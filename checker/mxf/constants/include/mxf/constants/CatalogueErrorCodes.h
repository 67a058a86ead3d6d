// Error-code identifiers that only the MXF reader reports; the checker carries them to name its findings.
#pragma once

#include <mxf/constants/ErrorCodeRows.h>

// Categories first: each code is computed from its category's value.
constexpr util::uuid EC_MXFMETADATA = createErrorCategory(0x4c4f, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
// Differs from EC_MXFMETADATA only in the first argument, 0x4c51 against 0x4c4f. Changing any
// argument changes the value of every code in the category.
constexpr util::uuid EC_MXFRVPROXY = createErrorCategory(0x4c51, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
constexpr util::uuid EC_GROWINGMXFREAD = createErrorCategory(0x4c52, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
constexpr util::uuid EC_MXFIMPORT = createErrorCategory(0x4c53, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
// Shares no common prefix with the categories above. Minor numbers start again at 1 in each
// category, so E_XML_INVALID_UTF8 and E_MXFMETADATA_KEY both have 0, 1 and differ only through
// their category.
constexpr util::uuid EC_XML_UTF8 = createErrorCategory(0xeda1, 0x7c1b, 0x11e2, 0x93, 0xb3, 0x08, 0x00, 0x27, 0x31, 0x24, 0x6c);

// Rows: category, code, major number, minor number.
// E_XML_INVALID_UTF8 belongs to EC_XML_UTF8, not to EC_XML.
#define VNT_CATALOGUE_ERROR_CODES(X) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_KEY,                  0,  1) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_ITEM_REQUIRED,        0,  2) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_ITEM_VALUE,           0,  3) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_UNIQUE_INSTANCE,      0,  4) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_UNIQUE_REFERENCE,     0,  5) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_RESOLVED_REFERENCE,   0,  6) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_FORWARD_REFERENCE,    0,  7) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_OBJECTS_REFERENCED,   0,  8) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_RESOLVED_REFERENCES,  0,  9) \
    X(EC_MXFMETADATA,    E_MXFMETADATA_ROOT_OBJECT,          0, 10) \
    X(EC_MXFRVPROXY,     E_MXFRVPROXY_KEY,                   0,  1) \
    X(EC_MXFRVPROXY,     E_MXFRVPROXY_ITEM_UNIQUE,           0,  2) \
    X(EC_MXFRVPROXY,     E_MXFRVPROXY_ITEM_TAG,              0,  3) \
    X(EC_MXFRVPROXY,     E_MXFRVPROXY_ITEM_REQUIRED,         0,  4) \
    X(EC_MXFRVPROXY,     E_MXFRVPROXY_ITEM_VALUE,            0,  5) \
    X(EC_GROWINGMXFREAD, E_GROWINGMXFREAD_USER_METADATA,     0,  1) \
    X(EC_GROWINGMXFREAD, E_GROWINGMXFREAD_NOT_REFRESHABLE,   0,  2) \
    X(EC_MXFIMPORT,      E_MXFIMPORT_USER_STAMP,             0,  1) \
    X(EC_MXFIMPORT,      E_MXFIMPORT_USER_METADATA,          0,  2) \
    X(EC_MXFIMPORT,      E_MXFIMPORT_XML_METADATA,           0,  3) \
    X(EC_MXFIMPORT,      E_MXFIMPORT_INDEX_TABLE,            0,  4) \
    X(EC_MXFIMPORT,      E_MXFIMPORT_ACQUISITION_METADATA,   0,  5) \
    X(EC_XML_UTF8,       E_XML_INVALID_UTF8,                 0,  1)

// Turns each row into a constant: the first becomes E_MXFMETADATA_KEY =
// createErrorCode(EC_MXFMETADATA, 0, 1). The row macro supplies the semicolons, so none follows
// here. ErrorCodeList.h passes on the same rows, so a row added above reaches its tables too. A
// repeated name does not compile, but repeated numbers within a category do and give two names one
// value.
VNT_CATALOGUE_ERROR_CODES(VNT_DEFINE_ERROR_CODE)
