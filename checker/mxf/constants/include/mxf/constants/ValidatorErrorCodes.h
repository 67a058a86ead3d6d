// Error-code identifiers of the checker's validators, XML, disc-index, file-system, MP4 and QuickTime checks.
#pragma once

#include <mxf/constants/ErrorCodeRows.h>

// Categories first: each code is computed from its category's value.
constexpr util::uuid EC_MXFVALIDATOR = createErrorCategory(0x1aa0, 0x4acf, 0x11e2, 0xbb, 0x4c, 0x08, 0x00, 0x27, 0x45, 0x31, 0xc1);
// Prints as 9cba0000-9dd6-11e2-9e99-0800274531c1: the first argument fills the two leading bytes,
// and the next two stay zero because a code puts its major number in one and its minor number in
// the other. Row 0, 2 of this category, E_XML_SCHEMA, therefore starts with 9cba0002 and keeps the
// remaining groups. E_XML_INVALID_UTF8 shares the name prefix but is no member, so a membership
// check against EC_XML alone does not catch it.
constexpr util::uuid EC_XML = createErrorCategory(0x9cba, 0x9dd6, 0x11e2, 0x9e, 0x99, 0x08, 0x00, 0x27, 0x45, 0x31, 0xc1);
// The major number sorts the 31 codes by subject: 0 for loading and reading, 1 for XSD validation,
// 2 MEDIAPRO, 3 NRT, 4 DISCMETA, 5 CUEUPINFO and 6 EDL. Minor numbers restart at 1 in each group,
// so a minor number says nothing without its major. The zero byte inside 0xfd00 belongs to the
// category, not to the numbers: E_XMLVALIDATOR_NRT_DEPRECATED, row 3, 7, starts with fd000307,
// where fd00 is the category and 03 and 07 are the row's numbers.
constexpr util::uuid EC_XMLVALIDATOR = createErrorCategory(0xfd00, 0x9de5, 0x11e2, 0x95, 0x66, 0x08, 0x00, 0x27, 0x45, 0x31, 0xc1);
// Holds a single code, E_BIM_INVALID_VALUE, at 0, 1, which starts with c7630001. The numbering
// starts at 1 and not at 0 because a code with both numbers zero would equal its own category. The
// arguments from 0x11e2 onwards are the same as those of EC_BIMVALIDATOR, so only the first two
// keep the two categories apart; take care not to copy one over the other.
constexpr util::uuid EC_BIM = createErrorCategory(0xc763, 0xb276, 0x11e2, 0x9d, 0x83, 0x08, 0x00, 0x27, 0x45, 0x31, 0xc1);
// Separate from EC_BIM although the names are close: a membership check against one does not match
// codes of the other. Both have a row 0, 1, and the category bytes make the results differ:
// E_BIM_INVALID_VALUE starts with c7630001-b276 and E_BIMVALIDATOR_INCONSISTENT with
// baa60001-b27b. The same pair of numbers may therefore be used again in another category, but not
// twice within one.
constexpr util::uuid EC_BIMVALIDATOR = createErrorCategory(0xbaa6, 0xb27b, 0x11e2, 0x9d, 0x83, 0x08, 0x00, 0x27, 0x45, 0x31, 0xc1);
// Its five codes all use major 0, with minors 1 to 5 and no gap, so a further one would take 0, 6
// or open major 1. E_FILESYSTEMVALIDATOR_MISSING_FILE, row 0, 4, starts with 95ed0004. Changing
// any argument here changes the identifier of all five codes at once, since they keep the
// category's bytes; anything that has stored or compares the printed form would then stop
// matching.
constexpr util::uuid EC_FILESYSTEMVALIDATOR = createErrorCategory(0x95ed, 0x1099, 0x11e3, 0x8a, 0xef, 0x08, 0x00, 0x27, 0xc6, 0x18, 0xe1);
// The last eight arguments are single bytes and print as the fourth and fifth groups, here
// bf04-082e5f25d7a9; the three before them are sixteen-bit values and print with the high byte
// first. The two codes below it, for an unsupported realtime tag and for invalid realtime data,
// start with 53980001 and 53980002.
constexpr util::uuid EC_MP4 = createErrorCategory(0x5398, 0x3a4b, 0x11e3, 0xbf, 0x04, 0x08, 0x2e, 0x5f, 0x25, 0xd7, 0xa9);
// Covers the checks made on QuickTime content, while EC_MOV in MOVErrorCodes.h covers the atom
// reader itself, so code that wants every QuickTime problem has to test both categories. Major 0
// has seven codes about atoms, consistency and sample tables; major 1 has two about the ProRes
// bitstream. E_MOVVALIDATOR_INCONSISTENT_PRORES_BITSTREAM_METADATA, row 1, 2, starts with
// 462b0102.
constexpr util::uuid EC_MOVVALIDATOR = createErrorCategory(0x462b, 0xfc7f, 0x11e3, 0xb3, 0xdf, 0x08, 0x00, 0x27, 0x45, 0x31, 0xc1);

// Rows: category, code, major number, minor number.
// E_TAMO_MXF_LENGTH_FORM belongs to EC_MXFVALIDATOR despite its family word. Major 14 has no minor 3.
#define VNT_VALIDATOR_ERROR_CODES(X) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_UNSUPPORTED_FORMAT,                      0,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCORRECT_GC_KEY,                        0,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCORRECT_SET_ORDER,                     0,  3) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INVALID_DURATION,                        0,  4) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_UNEXPECTED_HDR_WCG_SIGNALLING,           0,  5) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_NOT_RECOMMENDED_HDR_WCG_SIGNALLING,      0,  6) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCONSISTENT_REPEAT,                     0,  7) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_UNSUPPORTED_NRT_DM_SCHEMA_VERSION,       0,  8) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_DATA_ITEM_SIZE,                          0,  9) \
    X(EC_MXFVALIDATOR,        E_TAMO_MXF_LENGTH_FORM,                                 0, 10) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INVALID_ACQUISITION_ANC,                 1,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCONSISTENT_ACQUISITION_METADATA,       1,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_ACQUISITION_INCONSISTENT_WITH_METADATA,  1,  3) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE,                 2,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS,             2,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET,  2,  3) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET,   2,  4) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCORRECT_INDEX_SEGMENT_LENGTH,          2,  5) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_VBE_VIDEO_AT_END_OF_EDIT_UNIT,           2,  6) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INDEX_TAMO_ORIGIN,                       2,  7) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INVALID_GOP_STRUCTURE,                   2,  8) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA,     3,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS,     3,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PICTURE_SIZE,   3,  3) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AVC_BITSTREAM_ERROR,                     3,  4) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AVC_WRAPPING,                            3,  5) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AVC_BITSTREAM_END_OF_SEQ,                3,  6) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AVC_BITSTREAM_NAL_STRUCTURE,             3,  7) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCONSISTENT_BLEM_BITSTREAM_METADATA,    4,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_BLEM_BITSTREAM_ERROR,                    4,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA,   5,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_MPEG2_BITSTREAM_ERROR,                   5,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_UNEXPECTED_MPEG2_BITSTREAM_PARAMETERS,   5,  3) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_MPEG2_BITSTREAM_SEQUENCE_END_CODE,       5,  4) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_CHECKSUM_INVALID,                        6,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_CHECKSUM_INCORRECT,                      6,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_DV_STREAM_ERROR,                         7,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCONSISTENT_VC3_BITSTREAM_METADATA,     8,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_VC3_BITSTREAM_ERROR,                     8,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCONSISTENT_RAW_BITSTREAM_METADATA,     9,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_RAW_BITSTREAM_ERROR,                     9,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AS11_INVALID_VALUE,                     10,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AS11_INVALID_OPERATING_POINT,           10,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AS11_REQUIRED_VALUE,                    10,  3) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AS11_UKDPP_INVALID_VALUE,               10,  4) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_VORN_BITSTREAM_ERROR,                   11,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_INCONSISTENT_VORN_BITSTREAM_METADATA,   11,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AUDIO_SYNC,                             12,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AUDIO_EDIT_UNIT_SAMPLES,                12,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AUDIO_WHOLE_SAMPLES,                    12,  3) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_AUDIO_ELEMENT,                          12,  4) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_UNEXPECTED_UNCOMPRESSED_PICTURE_SIZE,   13,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_KAG_PREFACE,                            14,  1) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_KAG_INDEX,                              14,  2) \
    X(EC_MXFVALIDATOR,        E_MXFVALIDATOR_KAG_EDIT_UNIT,                          14,  4) \
    X(EC_XML,                 E_XML_PARSER,                                           0,  1) \
    X(EC_XML,                 E_XML_SCHEMA,                                           0,  2) \
    X(EC_XML,                 E_XML_OTHER,                                            0,  3) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_XML_NOT_LOADED,                          0,  1) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_UNSUPPORTED,                             0,  2) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_FILE_READ,                               0,  3) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_XSD_VALIDATION,                          1,  1) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_XSD_UNRECOGNISED,                        1,  2) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_XSD_UNSUPPORTED_VERSION,                 1,  3) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_MEDIAPRO_MISSING,                        2,  1) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_MEDIAPRO_INCONSISTENT,                   2,  2) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_MEDIAPRO_INVALID,                        2,  3) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_MEDIAPRO_REFERRAL_INTEGRITY,             2,  4) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_NRT_INVALID_LTC_CHANGE,                  3,  1) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_NRT_INVALID_BODYUMID_CHANGE,             3,  2) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_NRT_MISSING,                             3,  3) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_NRT_INCONSISTENT,                        3,  4) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_NRT_INVALID,                             3,  5) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,                  3,  6) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_NRT_DEPRECATED,                          3,  7) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_NRT_UNDOCUMENTED,                        3,  8) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_DISCMETA_MISSING,                        4,  1) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_DISCMETA_INCONSISTENT,                   4,  2) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_DISCMETA_INVALID,                        4,  3) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_DISCMETA_REFERRAL_INTEGRITY,             4,  4) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_CUEUPINFO_MISSING,                       5,  1) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_CUEUPINFO_INCONSISTENT,                  5,  2) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_EDL_MISSING,                             6,  1) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_EDL_INCONSISTENT,                        6,  2) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_EDL_INVALID,                             6,  3) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_EDL_REFERRAL_INTEGRITY,                  6,  4) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_EDL_RESERVED,                            6,  5) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_EDL_DUPLICATE,                           6,  6) \
    X(EC_XMLVALIDATOR,        E_XMLVALIDATOR_EDL_SUPPORT_FILE,                        6,  7) \
    X(EC_BIM,                 E_BIM_INVALID_VALUE,                                    0,  1) \
    X(EC_BIMVALIDATOR,        E_BIMVALIDATOR_INCONSISTENT,                            0,  1) \
    X(EC_BIMVALIDATOR,        E_BIMVALIDATOR_NO_MXF,                                  0,  2) \
    X(EC_BIMVALIDATOR,        E_BIMVALIDATOR_POS_CODE,                                0,  3) \
    X(EC_FILESYSTEMVALIDATOR, E_FILESYSTEMVALIDATOR_UNEXPECTED_FILE,                  0,  1) \
    X(EC_FILESYSTEMVALIDATOR, E_FILESYSTEMVALIDATOR_ROOT,                             0,  2) \
    X(EC_FILESYSTEMVALIDATOR, E_FILESYSTEMVALIDATOR_INVALID_8_3_FILENAME,             0,  3) \
    X(EC_FILESYSTEMVALIDATOR, E_FILESYSTEMVALIDATOR_MISSING_FILE,                     0,  4) \
    X(EC_FILESYSTEMVALIDATOR, E_FILESYSTEMVALIDATOR_UNEXPECTED_FILE_NAMING,           0,  5) \
    X(EC_MP4,                 E_MP4_UNSUPPORTED_REALTIME_TAG,                         0,  1) \
    X(EC_MP4,                 E_MP4_INVALID_REALTIME_DATA,                            0,  2) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_INCONSISTENT,                            0,  1) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_DUPLICATE_ATOM,                          0,  2) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_ATOM_ORDER,                              0,  3) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_ATOM_VALUE,                              0,  4) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_ATOM_MISSING,                            0,  5) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_UNEXPECTED_ATOM,                         0,  6) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_SAMPLE_TABLE,                            0,  7) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_PRORES_BITSTREAM_ERROR,                  1,  1) \
    X(EC_MOVVALIDATOR,        E_MOVVALIDATOR_INCONSISTENT_PRORES_BITSTREAM_METADATA,  1,  2)

// Turns the rows into the code constants, 109 in all, and has to stand below both the categories
// and the row list. The row macro stays defined afterwards, so other tables can expand the same
// rows with a macro of their own, as the tests do to count and check them. A new row needs a pair
// of numbers that is free in its category and a minor of at least 1; it also changes the totals
// that ErrorCodesTest.cpp expects for the category, the group and the whole catalogue. Published
// numbers should stay put: renumbering a row gives its code another identifier.
VNT_VALIDATOR_ERROR_CODES(VNT_DEFINE_ERROR_CODE)
