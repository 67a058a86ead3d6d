// The three summary tables of the validator handler.
#include "messages/SummaryRules.h"

#include <mxf/constants/ErrorCodeList.h>

namespace tamo {
namespace vantrel {

namespace {

// Turns three constant arrays of rows into maps from error code to summary rule, one map for each
// kind of file, and hands them out by reference. Each accessor owns its map as a function-local
// static that buildRules fills on the first call and that never changes afterwards. rulesBuilt
// calls the accessors during static initialisation; the rows are constexpr, so they hold their
// values before that runs. ValidatorHandler::report picks the map, and ValidatorHandler::summarise
// looks the code up and decides by level. A code without a row earns no summary, which does not
// hold back its detailed line.
struct SummaryRow {
    // Becomes the map key, so it should stand once in a table; another table may list it with
    // another outcome. E_MXFVALIDATOR_INCORRECT_GC_KEY gives id 11 even for a warning in
    // DEFAULT_ROWS, but id 4 and only for errors in ROWS_4K.
    util::uuid code;
    // False limits the row to levels 2 and 3. True drops the level test altogether, so a warning
    // at level 1 is sent as well, and it too goes out as refused.
    bool alwaysSummarise;
    // Index into SUMMARY_MESSAGES, so 0 to 43. summaryMessageText replaces a value outside that
    // range by 7 instead of failing, so a mistyped id shows up only as a wrong headline.
    int summaryId;
};

// Also serves while the resolution is still unset, so findings made before it is known are judged
// here. The three bitstream rows stay silent for warnings: E_MXFVALIDATOR_AVC_BITSTREAM_END_OF_SEQ
// sends no summary at level 1 and sends 19 at level 2.
constexpr SummaryRow DEFAULT_ROWS[] = {
    {E_MXFVALIDATOR_MPEG2_BITSTREAM_SEQUENCE_END_CODE,  false, 19},
    {E_MXFVALIDATOR_AVC_BITSTREAM_END_OF_SEQ,           false, 19},
    {E_MXFVALIDATOR_AVC_BITSTREAM_NAL_STRUCTURE,        false, 19},
    {E_MXFVALIDATOR_INCORRECT_GC_KEY,                   true,  11},
    {E_TAMO_MXF_LENGTH_FORM,                            true,   2},
};

// Used only when format4K is Q4KFormat::KTB. A finding that sends nothing here falls through to
// ROWS_4K, which has no row for these codes: E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS as a
// warning therefore ends without a summary, and as an error it gives 25. For 4K files of another
// format these codes earn no summary at all.
constexpr SummaryRow DECK_4K_ROWS[] = {
    {E_MXFVALIDATOR_INVALID_INDEX_STRUCTURE,                true,  25},
    {E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_FLAGS,            false, 25},
    {E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_KEY_FRAME_OFFSET, true,  25},
    {E_MXFVALIDATOR_INCORRECT_INDEX_ENTRY_TEMPORAL_OFFSET,  true,  25},
    {E_MXFVALIDATOR_VBE_VIDEO_AT_END_OF_EDIT_UNIT,          true,  25},
    {E_MXFVALIDATOR_INDEX_TAMO_ORIGIN,                      true,  25},
    {E_MXFVALIDATOR_INVALID_GOP_STRUCTURE,                  true,  25},
    {E_TAMO_MXF_LENGTH_FORM,                                true,   2},
};

// Errors and fatal errors only: no row is summarised for a warning.
constexpr SummaryRow ROWS_4K[] = {
    {E_GROWINGMXFREAD_NOT_REFRESHABLE,                       false,  2},
    {E_IOS_FAILURE,                                          false,  2},
    {E_KLV_KEY,                                              false,  2},
    {E_KLV_LENGTH,                                           false,  2},
    {E_KLV_LENGTH_FORM,                                      false,  2},
    {E_MXFMETADATA_FORWARD_REFERENCE,                        false,  2},
    {E_MXFMETADATA_ITEM_REQUIRED,                            false,  2},
    {E_MXFMETADATA_ITEM_VALUE,                               false,  2},
    {E_MXFMETADATA_RESOLVED_REFERENCE,                       false,  2},
    {E_MXFMETADATA_RESOLVED_REFERENCES,                      false,  2},
    {E_MXFMETADATA_ROOT_OBJECT,                              false,  2},
    {E_MXFMETADATA_UNIQUE_INSTANCE,                          false,  2},
    {E_MXFMETADATA_UNIQUE_REFERENCE,                         false,  2},
    {E_MXF_ADJACENT_FILL_ITEMS,                              false,  2},
    {E_MXF_HEADER_BYTE_COUNT_KAG,                            false,  2},
    {E_MXF_ITEM_REQUIRED,                                    false,  2},
    {E_MXF_ITEM_TAG,                                         false,  2},
    {E_MXF_ITEM_UNIQUE,                                      false,  2},
    {E_MXF_ITEM_VALUE,                                       false,  2},
    {E_MXF_LENGTH_FORM,                                      false,  2},
    {E_MXF_PARTITION_INDEX_SID,                              false,  2},
    {E_MXF_PARTITION_VALUE,                                  false,  2},
    {E_MXF_PRIMER_CONSISTENT_KEY,                            false,  2},
    {E_MXF_PRIMER_FORMAT_KEY,                                false,  2},
    {E_MXF_PRIMER_VALUE,                                     false,  2},
    {E_TAMO_BODY_SID,                                        false,  2},
    {E_TAMO_ESSENCE_CONTAINERS,                              false,  2},
    {E_TAMO_HEADER_BYTE_COUNT,                               false,  2},
    {E_TAMO_INDEX_SID,                                       false,  2},
    {E_TAMO_KAG,                                             false,  2},
    {E_TAMO_MXF_VERSION,                                     false,  2},
    {E_TAMO_PARTITION_STATUS,                                false,  2},
    {E_TAMO_RIP,                                             false,  2},
    {E_GROWINGMXFREAD_USER_METADATA,                         false,  3},
    {E_MXFIMPORT_USER_METADATA,                              false,  3},
    {E_MXFVALIDATOR_INCORRECT_SET_ORDER,                     false,  3},
    {E_MXFVALIDATOR_KAG_INDEX,                               false,  3},
    {E_MXF_PARTITION_STRUCTURE,                              false,  3},
    {E_MXF_RUN_IN,                                           false,  3},
    {E_TAMO_ITEM_REQUIRED,                                   false,  3},
    {E_MXFGC_KEY,                                            false,  4},
    {E_MXFGC_LENGTH,                                         false,  4},
    {E_MXFGC_LENGTH_FORM,                                    false,  4},
    {E_MXFGC_SINGLE_ESSENCE,                                 false,  4},
    {E_MXFSDTICP_BLOCK_COUNT,                                false,  4},
    {E_MXFSDTICP_CONTROL_DATA,                               false,  4},
    {E_MXFSDTICP_ESSENCE_METADATA,                           false,  4},
    {E_MXFSDTICP_KEY,                                        false,  4},
    {E_MXFSDTICP_SYSTEM_METADATA,                            false,  4},
    {E_MXFVALIDATOR_INCORRECT_GC_KEY,                        false,  4},
    {E_MXF_PARTITION_PACK_NOT_FOUND_IN_CHUNK,                false,  4},
    {E_TAMO_UNEXPECTED_SYSTEM_ITEM,                          false,  4},
    {E_MXF_RIP_VALUE,                                        false,  5},
    {E_TAMO_FOOTER_PARTITION,                                false,  5},
    {E_MXF_KEY,                                              false,  6},
    {E_MXF_PARTITION_KIND,                                   false,  6},
    {E_TAMO_OPERATIONAL_PATTERN,                             false,  6},
    {E_TAMO_PARTITION_KIND,                                  false,  6},
    {E_XMLVALIDATOR_XSD_VALIDATION,                          false,  7},
    {E_TAMO_ITEM_VALUE,                                      false, 10},
    {E_MXF_RIP,                                              false, 12},
    {E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PICTURE_SIZE,   false, 13},
    {E_MXFVALIDATOR_UNSUPPORTED_FORMAT,                      false, 13},
    {E_TAMO_ITEM_UNEXPECTED,                                 false, 14},
    {E_MXFVALIDATOR_INCONSISTENT_AVC_BITSTREAM_METADATA,     false, 16},
    {E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA,   false, 16},
    {E_MXF_COMPATIBLE_VERSION,                               false, 18},
    {E_XMLVALIDATOR_XSD_UNSUPPORTED_VERSION,                 false, 18},
    {E_MXFVALIDATOR_AVC_BITSTREAM_END_OF_SEQ,                false, 19},
    {E_MXFVALIDATOR_AVC_BITSTREAM_ERROR,                     false, 19},
    {E_MXFVALIDATOR_AVC_BITSTREAM_NAL_STRUCTURE,             false, 19},
    {E_MXFVALIDATOR_MPEG2_BITSTREAM_ERROR,                   false, 19},
    {E_MXFVALIDATOR_MPEG2_BITSTREAM_SEQUENCE_END_CODE,       false, 19},
    {E_MXFVALIDATOR_UNEXPECTED_AVC_BITSTREAM_PARAMETERS,     false, 19},
    {E_MXFVALIDATOR_UNEXPECTED_MPEG2_BITSTREAM_PARAMETERS,   false, 19},
    {E_MXFVALIDATOR_INVALID_DURATION,                        false, 24},
    {E_TAMO_ODD_DURATION,                                    false, 24},
    {E_MXFIMPORT_XML_METADATA,                               false, 26},
    {E_XMLVALIDATOR_XML_NOT_LOADED,                          false, 26},
    {E_XMLVALIDATOR_XSD_UNRECOGNISED,                        false, 26},
    {E_XML_INVALID_UTF8,                                     false, 26},
    {E_XML_OTHER,                                            false, 26},
    {E_XML_PARSER,                                           false, 26},
    {E_XML_SCHEMA,                                           false, 26},
    {E_MXFIMPORT_USER_STAMP,                                 false, 28},
    {E_TAMO_INCORRECT_USER_STAMP,                            false, 28},
    {E_MXFVALIDATOR_INVALID_ACQUISITION_ANC,                 false, 29},
};

// N is deduced from the array, so rows can be added or removed without keeping a count in step.
template <std::size_t N>
SummaryRules buildRules(const SummaryRow (&rows)[N])
{
    SummaryRules rules;
    // emplace does not overwrite: when a code stands twice in a table, the first row wins and the
    // later one is dropped without notice. Row order has no other effect, since the map sorts by
    // code.
    for (const SummaryRow& row : rows)
        rules.emplace(row.code, SummaryRule{row.alwaysSummarise, row.summaryId});
    return rules;
}

// Built while the library loads, before any check can report.
[[maybe_unused]] const bool rulesBuilt =
    !summaryRulesDefault().empty() && !summaryRules4K().empty() && !summaryRules4KDeck().empty();

} // namespace

// The reference stays valid until statics are destroyed at exit, and the map is const, so callers
// can hold on to it and read it without a lock.
const SummaryRules& summaryRulesDefault()
{
    // A local static rather than a map at namespace scope: rulesBuilt, defined further up, already
    // calls this function during start-up, when a namespace-scope map defined down here would not
    // have been constructed yet.
    static const SummaryRules rules = buildRules(DEFAULT_ROWS);
    return rules;
}

// Serves 4K files of the deck family too, as the second step after their own table has sent
// nothing.
const SummaryRules& summaryRules4K()
{
    static const SummaryRules rules = buildRules(ROWS_4K);
    return rules;
}

// Holds only what differs for the deck family, so it does not replace summaryRules4K. An error
// with E_MXFVALIDATOR_INCORRECT_GC_KEY finds no row here and gets id 4 from the general table.
const SummaryRules& summaryRules4KDeck()
{
    static const SummaryRules rules = buildRules(DECK_4K_ROWS);
    return rules;
}

} // namespace vantrel
} // namespace tamo
