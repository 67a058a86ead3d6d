// The writer's 16-byte error identifiers: two categories and the codes of each, listed once.
#pragma once

#include <util/error_code.h>
#include <util/uuid.h>

// Global names, as the writer's public layer spells them.
inline constexpr util::uuid EC_OSKO =
    createErrorCategory(0xb9e5, 0x83c8, 0x11e5, 0x88, 0xe9, 0x00, 0x23, 0x7d, 0x53, 0x5b, 0xd8);
// Second category, needed because the two number their codes independently and some pairs occur in
// both. 0x05, 0x02 is E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_BODY under EC_OSKO but
// E_OSKO_Dravik_BER_LENGTH_FTR here, and 0x01, 0x02 is shared in the same way, so a major and
// minor pair identifies an error only together with its category. The arguments, three 16-bit
// values and eight single bytes, supply 14 of the 16 bytes; the remaining two are the major and
// minor of each code. The last six bytes equal those of EC_OSKO, so telling the categories apart
// has to rest on the earlier ones. Changing a value here changes every identifier built on this
// category.
inline constexpr util::uuid EC_OSKO_Dravik =
    createErrorCategory(0x8e55, 0x929a, 0x11e5, 0x80, 0x1b, 0x00, 0x23, 0x7d, 0x53, 0x5b, 0xd8);

// X(name, category, major, minor): major is byte 2 (the class), minor byte 3.
#define VNT_OSKO_ERROR_IDS(X)                                                                          \
    X(E_OSKO_UNCATEGORISED_ERROR,                                          EC_OSKO, 0x02, 0x03) /* cache reset value */ \
    X(E_OSKO_CLIPWRITERIMPL_MXFIMPANAHDRHPP,                               EC_OSKO, 0x09, 0x05)        \
    X(E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_HDR,                          EC_OSKO, 0x04, 0x03)        \
    X(E_OSKO_CLIPWRITERIMPL_BER_LENGTH_ERROR_HDR,                          EC_OSKO, 0x04, 0x05)        \
    X(E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_BODY,                         EC_OSKO, 0x05, 0x02)        \
    X(E_OSKO_CLIPWRITERIMPL_INVALID_KAG_SIZE_FTR,                          EC_OSKO, 0x07, 0x02)        \
    X(E_OSKO_CLIPWRITERIMPL_BUFFER_WRITE_TIMEOUT,                          EC_OSKO, 0x02, 0x06)        \
    X(E_OSKO_NALO_READ,                                                    EC_OSKO, 0x02, 0x02)        \
    X(E_OSKO_DATASPLITTER_MXFHPHMANALYZE_HDR,                              EC_OSKO, 0x09, 0x02)        \
    X(E_OSKO_DATASPLITTER_EVENT_LOCK,                                      EC_OSKO, 0x02, 0x0c)        \
    X(E_OSKO_DATASPLITTER_NOT_ENOUGH_DATA_FOR_END,                         EC_OSKO, 0x14, 0x02)        \
    X(E_OSKO_DATASPLITTER_NO_FOOTER,                                       EC_OSKO, 0x08, 0x02)        \
    X(E_OSKO_DATASPLITTER_MXFHPHMANALYZE_FTR,                              EC_OSKO, 0x0b, 0x02)        \
    X(E_OSKO_DATASPLITTER_UNDERLYING_CLIP_NOT_GOOD,                        EC_OSKO, 0x01, 0x02)        \
    X(E_OSKO_D10VIDEOANNULUSSTREAMWRITERIMPL_PARAM,                        EC_OSKO, 0x14, 0x03)        \
    X(E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_PARAM,                         EC_OSKO, 0x14, 0x04)        \
    X(E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_DURATION_ASI,                  EC_OSKO, 0x18, 0x02)        \
    X(E_OSKO_HDVIDEOANNULUSSTREAMWRITERIMPL_PPT,                           EC_OSKO, 0x0a, 0x02)        \
    X(E_OSKO_ZorvVIDEOANNULUSSTREAMWRITERIMPL_PARAM_INVALID_PICTURE_SIZE,  EC_OSKO, 0x14, 0x05)        \
    X(E_OSKO_ZorvVIDEOANNULUSSTREAMWRITERIMPL_PARAM_INVALID_AUD,           EC_OSKO, 0x12, 0x01)        \
    X(E_OSKO_PARSEMPEG_ABNORMAL_STARTCODE,                                 EC_OSKO, 0x0a, 0x03)        \
    X(E_OSKO_PARSEMPEG_I_PICTURE_COUNT,                                    EC_OSKO, 0x0a, 0x04)        \
    X(E_OSKO_PARSEMPEG_PICTURE_CODING_TYPE,                                EC_OSKO, 0x0a, 0x05)        \
    X(E_OSKO_PARSEMPEG_I_PICTURE_GOP,                                      EC_OSKO, 0x0a, 0x06)        \
    X(E_OSKO_PARSEMPEG_P_PICTURE_COUNT,                                    EC_OSKO, 0x0a, 0x07)        \
    X(E_OSKO_PARSEMPEG_CONTIGUOUS_B_PICTURE,                               EC_OSKO, 0x0a, 0x08)        \
    X(E_OSKO_PARSEMPEG_D_PICTURE_NOT_SUPPORTED,                            EC_OSKO, 0x0a, 0x09)        \
    X(E_OSKO_PARSEMPEG_UNKNOWN_PICTURE_CODING_TYPE,                        EC_OSKO, 0x0a, 0x0a)        \
    X(E_OSKO_PARSEMPEG_FRAMES_IN_GOP,                                      EC_OSKO, 0x0a, 0x0b)        \
    X(E_OSKO_PARSEMPEG_FLUSH_I_PICTURE_COUNT,                              EC_OSKO, 0x0a, 0x0c)        \
    X(E_OSKO_PARSEMPEG_FLUSH_B_PICTURE_FIRST,                              EC_OSKO, 0x0a, 0x0d)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_IRR_VALUE_RTM,                  EC_OSKO, 0x06, 0x02)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_PARAM_RTM,                      EC_OSKO, 0x06, 0x03)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_RTM,               EC_OSKO, 0x18, 0x03)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_KLV,               EC_OSKO, 0x18, 0x04)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_IRR_VALUE_KLV,                  EC_OSKO, 0x06, 0x06)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_KLV_CHG,                        EC_OSKO, 0x06, 0x07)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_CREATE,            EC_OSKO, 0x18, 0x05)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_DURATION_ASI_LTC,               EC_OSKO, 0x15, 0x04)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_NOT_SUPPORTED_FPS,              EC_OSKO, 0x18, 0x06)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_UMID_BASIC_WHO_CHG,             EC_OSKO, 0x06, 0x0b)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_LTC_CHG,                        EC_OSKO, 0x06, 0x0c)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_UMID_WHERE_CHG,                 EC_OSKO, 0x06, 0x0d)        \
    X(E_OSKO_RTMETAANNULUSSTREAMWRITERIMPL_UMID_WHEN_CHG,                  EC_OSKO, 0x06, 0x0e)        \
    X(E_OSKO_CLIPTABLEINFO_FORMAT_NG,                                      EC_OSKO, 0x0c, 0x02)        \
    X(E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_HDR,                           EC_OSKO, 0x09, 0x04)        \
    X(E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHDRMTDIDX_HDR,                     EC_OSKO, 0x09, 0x08)        \
    X(E_OSKO_BAREDRIVE_MEHFASJUDGEPARSEHEADERNRT_HDR,                      EC_OSKO, 0x16, 0x02)        \
    X(E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_FTR,                           EC_OSKO, 0x0b, 0x05)        \
    X(E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHDRMTDIDX_FTR,                     EC_OSKO, 0x0b, 0x04)        \
    X(E_OSKO_BAREDRIVE_MEHFASJUDGEPARSEHEADERNRT_FTR,                      EC_OSKO, 0x17, 0x02)        \
    X(E_OSKO_NALODRIVER2IMPL_TIMECODECONVERTER_UNKNOWN_FPSTYPE,            EC_OSKO, 0x1d, 0x02)        \
    X(E_OSKO_NALODRIVER2IMPL_ODD_DURATION_50P_60P,                         EC_OSKO, 0x15, 0x05)        \
    X(E_OSKO_NALODRIVER2IMPL_DURATION_TOOSHORT,                            EC_OSKO, 0x15, 0x06)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_UNKNOWN_VIDEOTYPE,                  EC_OSKO, 0x18, 0x07)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_FORMATCHECK,                        EC_OSKO, 0x0c, 0x03)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_CRF_GETCALCULATEPARAMETER,          EC_OSKO, 0x15, 0x03)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_CRF_GETMAXRECORDABLEFRAME,          EC_OSKO, 0x01, 0x03)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_UNCATEGORISED,                      EC_OSKO, 0x01, 0x04)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_TRUNCATED,                          EC_OSKO, 0x15, 0x02)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_INVALID_AUDIO,                      EC_OSKO, 0x13, 0x02)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_ODD_DURATION_720P,                  EC_OSKO, 0x15, 0x07)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_NOTIFY_DUR_EOF,                     EC_OSKO, 0x12, 0x03)        \
    X(E_OSKO_NALODRIVER2IMPL_TIMECODECONVERTER_MEHFASUPDATEMDTKLVPH3,      EC_OSKO, 0x1d, 0x03)        \
    X(E_OSKO_TRUNCATE_ANNULUS,                                             EC_OSKO, 0x07, 0xfb) /* reported by the checker */ \
    X(E_OSKO_TRUNCATE_DURATION,                                            EC_OSKO, 0x07, 0xfc) /* reported by the checker */ \
    X(E_OSKO_TRUNCATE_AUDIO,                                               EC_OSKO, 0x13, 0x01) /* reported by the checker */ \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_SET_PICTURE,                        EC_OSKO, 0x12, 0x02)        \
    X(E_OSKO_NALODRIVER2IMPL_WRITEIMPL_NOTIFY_DUR_ADD,                     EC_OSKO, 0x0a, 0x01)        \
    X(E_OSKO_Dravik_BER_LENGTH_BODY,                                       EC_OSKO_Dravik, 0x03, 0x04) \
    X(E_OSKO_Dravik_BER_LENGTH_FTR,                                        EC_OSKO_Dravik, 0x05, 0x02) \
    X(E_OSKO_Dravik_INVALID_OVERRUN_50P_60P,                               EC_OSKO_Dravik, 0x01, 0x02) \
    X(E_OSKO_Dravik_INVALID_CONTENT_PACKAGE_RATE,                          EC_OSKO_Dravik, 0x04, 0x02) \
    X(E_OSKO_Dravik_INVALID_SYSTEM_ESSENCE_CONTAINER,                      EC_OSKO_Dravik, 0x03, 0x02)

// Turns one row of the list into one constant. The row for E_OSKO_NALO_READ becomes an inline
// constexpr util::uuid of that name, initialised with createErrorCode(EC_OSKO, 0x02, 0x02). Being
// constexpr, the identifiers are computed at compile time and can be used by other static
// initialisers without any order problem; being inline, they are one object across all sources
// that include the header. Both categories must be declared above the expansion, since the
// initialisers read them. The semicolon belongs in this macro because the rows follow one another
// with no separator.
#define VNT_OSKO_DECLARE_ID(name, category, major, minor) \
    inline constexpr util::uuid name = createErrorCode(category, major, minor);
// Declares every identifier of the list at global scope. A name entered twice stops the build as a
// redefinition, but a major and minor pair repeated within one category compiles and gives two
// names the same identifier, so check a new row against the others of its category. Keep notes
// inside the list as block comments: the backslashes join the rows into a single line, where a
// line comment would swallow all the rows after it. Only the helper is undefined afterwards; the
// list macro stays available, so a source can expand it again with its own four-parameter macro
// and stay in step with these constants.
VNT_OSKO_ERROR_IDS(VNT_OSKO_DECLARE_ID)
#undef VNT_OSKO_DECLARE_ID
