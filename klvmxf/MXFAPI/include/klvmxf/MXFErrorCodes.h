// Error identifiers of the MXF layer: file structure (EC_MXF), generic container (EC_MXFGC) and
// SDTI-CP system items (EC_MXFSDTICP). A code is its category with byte 2 = major, byte 3 = minor.
#pragma once

#include <klvmxf/KLVErrorCodes.h>
#include <util/error_code.h>

// Each including module gets its own copy; identifiers are compared by value.
constexpr util::uuid EC_MXF       = createErrorCategory(0x4c4c, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
// Differs from EC_MXF in the first argument alone. That is enough to keep codes with equal major
// and minor numbers apart: E_MXF_KEY, E_MXFGC_KEY and E_MXFSDTICP_KEY all use 0x00, 0x01.
constexpr util::uuid EC_MXFGC     = createErrorCategory(0x4c4d, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);
// The arguments supply 14 of the 16 bytes of an identifier; the two others, bytes 2 and 3, take
// the major and minor number of a code. A new category therefore has to differ from these three
// somewhere in its arguments. Changing an argument changes every code of that category, and
// comparisons with identifiers stored earlier would no longer match.
constexpr util::uuid EC_MXFSDTICP = createErrorCategory(0x4c4e, 0x95d8, 0x11e1, 0xbb, 0xb2, 0x10, 0x9a, 0xdd, 0x4a, 0xc6, 0x8c);

// Rows: category, code, major, minor. The trailing comments name what the code is raised for.
#define KLVMXF_MXF_ERROR_CODES(X)                                                                        \
    X(EC_MXF,       E_MXF_KEY,                               0x00, 0x01) /* item not allowed there */   \
    X(EC_MXF,       E_MXF_RUN_IN,                            0x00, 0x02)                                \
    X(EC_MXF,       E_MXF_RIP,                               0x00, 0x03) /* random index presence */    \
    X(EC_MXF,       E_MXF_HEADER_BYTE_COUNT_KAG,             0x00, 0x04)                                \
    X(EC_MXF,       E_MXF_INDEX_BYTE_COUNT_KAG,              0x00, 0x05)                                \
    X(EC_MXF,       E_MXF_RIP_VALUE,                         0x00, 0x06)                                \
    X(EC_MXF,       E_MXF_LENGTH_FORM,                       0x00, 0x07) /* non-standard length */      \
    X(EC_MXF,       E_MXF_INDEX_CONSISTENT,                  0x00, 0x08)                                \
    X(EC_MXF,       E_MXF_PARTITION_PACK_NOT_FOUND_IN_CHUNK, 0x00, 0x09)                                \
    X(EC_MXF,       E_MXF_ADJACENT_FILL_ITEMS,               0x00, 0x0A)                                \
    X(EC_MXF,       E_MXF_PARTITION_STRUCTURE,               0x01, 0x01) /* header/index byte count */  \
    X(EC_MXF,       E_MXF_PARTITION_VALUE,                   0x01, 0x02) /* pack does not decode */     \
    X(EC_MXF,       E_MXF_PARTITION_KIND,                    0x01, 0x03)                                \
    X(EC_MXF,       E_MXF_PARTITION_THIS_OFFSET,             0x01, 0x04)                                \
    X(EC_MXF,       E_MXF_PARTITION_PREVIOUS_OFFSET,         0x01, 0x05)                                \
    X(EC_MXF,       E_MXF_PARTITION_FOOTER_OFFSET,           0x01, 0x06)                                \
    X(EC_MXF,       E_MXF_PARTITION_INDEX_SID,               0x01, 0x07)                                \
    X(EC_MXF,       E_MXF_PARTITION_BODY_SID,                0x01, 0x08)                                \
    X(EC_MXF,       E_MXF_PARTITION_BODY_OFFSET,             0x01, 0x09)                                \
    X(EC_MXF,       E_MXF_COMPATIBLE_VERSION,                0x02, 0x01) /* major version not 1 */      \
    X(EC_MXF,       E_MXF_MINOR_VERSION,                     0x02, 0x02) /* minor version not 2, 3 */   \
    X(EC_MXF,       E_MXF_PRIMER_VALUE,                      0x03, 0x01) /* primer does not decode */   \
    X(EC_MXF,       E_MXF_PRIMER_FORMAT_KEY,                 0x03, 0x02)                                \
    X(EC_MXF,       E_MXF_PRIMER_FORMAT_TAG,                 0x03, 0x03)                                \
    X(EC_MXF,       E_MXF_PRIMER_CONSISTENT_KEY,             0x03, 0x04)                                \
    X(EC_MXF,       E_MXF_PRIMER_CONSISTENT_TAG,             0x03, 0x05)                                \
    X(EC_MXF,       E_MXF_ITEM_UNIQUE,                       0x04, 0x01) /* property repeated in set */ \
    X(EC_MXF,       E_MXF_ITEM_TAG,                          0x04, 0x02) /* tag unknown to primer */    \
    X(EC_MXF,       E_MXF_ITEM_REQUIRED,                     0x04, 0x03)                                \
    X(EC_MXF,       E_MXF_ITEM_VALUE,                        0x04, 0x04)                                \
    X(EC_MXFGC,     E_MXFGC_KEY,                             0x00, 0x01)                                \
    X(EC_MXFGC,     E_MXFGC_LENGTH_FORM,                     0x00, 0x02) /* reserved, never raised */   \
    X(EC_MXFGC,     E_MXFGC_SINGLE_ESSENCE,                  0x00, 0x03)                                \
    X(EC_MXFGC,     E_MXFGC_LENGTH,                          0x00, 0x04)                                \
    X(EC_MXFSDTICP, E_MXFSDTICP_KEY,                         0x00, 0x01)                                \
    X(EC_MXFSDTICP, E_MXFSDTICP_SYSTEM_METADATA,             0x00, 0x02)                                \
    X(EC_MXFSDTICP, E_MXFSDTICP_ESSENCE_METADATA,            0x00, 0x03)                                \
    X(EC_MXFSDTICP, E_MXFSDTICP_CONTROL_DATA,                0x00, 0x04)                                \
    X(EC_MXFSDTICP, E_MXFSDTICP_BLOCK_COUNT,                 0x00, 0x05)

// Turns one row of the table into one constant. The row for E_MXF_RIP becomes constexpr util::uuid
// E_MXF_RIP = createErrorCode(EC_MXF, 0x00, 0x03); and the semicolon belongs to the macro because
// the rows have no separators. The category is passed as a name, so the three categories must be
// declared before the table is expanded.
#define KLVMXF_DEFINE_ERROR_CODE(category, name, major, minor) \
    constexpr util::uuid name = createErrorCode(category, major, minor);
// Defines all the codes in one go. The helper macro is removed afterwards, but the table stays
// defined, so an including file can expand it again with its own four-parameter macro, for example
// to list the names. A new row needs a major and minor pair not yet used in its category: a
// repeated name stops the build, but a repeated pair compiles and gives two names for one
// identifier. Each row except the last must end in a backslash, and notes inside the table must
// use the block form, since a line comment would swallow the rows after it.
KLVMXF_MXF_ERROR_CODES(KLVMXF_DEFINE_ERROR_CODE)
#undef KLVMXF_DEFINE_ERROR_CODE
