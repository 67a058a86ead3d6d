// Tests of the document-kind, media-file-type and status tables and of the metadata names.
#include <discmeta/ChangeStatus.h>
#include <discmeta/EnumTextMap.h>
#include <discmeta/MetadataEnumMaps.h>
#include <discmeta/MetadataFileKinds.h>
#include <discmeta/MetadataNames.h>

#include <gtest/gtest.h>

#include <util/assertion.h>

namespace {

// Runs `lookup` and requires it to end in `util::assertion_failure` with exactly the text
// "assertion failure: " plus `condition`. An exception of another type is not caught here and
// fails the whole test. `FAIL()` returns from this helper only, so a caller's loop goes on with
// its next value; the loops set `SCOPED_TRACE` so that the failing value can be told from the
// output.
template <typename Lookup>
void expectAssertion(Lookup lookup, const char* condition)
{
    try {
        lookup();
        FAIL() << "no exception";
    } catch (const util::assertion_failure& failure) {
        EXPECT_EQ(std::string(failure.what()), std::string("assertion failure: ") + condition);
    }
}

TEST(MetadataFileKinds, SchemaOfEachKind)
{
    struct Row {
        XmlFileKind kind;
        const char* schema;
        const char* name;
    };
    // The names are compared letter for letter, so a respelling in `xmlFileKindName` has to be
    // made here as well.
    const Row rows[] = {
        {XmlFileKind::CueupInfo,       "cueupinfoV210.xsd",       "CueupInfo"},
        {XmlFileKind::DiscMeta,        "DiscMetaV200.xsd",        "DiscMeta"},
        {XmlFileKind::ClipInfo,        "edl_clipinfoV210.xsd",    "ClipInfo"},
        {XmlFileKind::EditList,        "edl_editlistV210.xsd",    "EditList"},
        {XmlFileKind::TakeInfo,        "edl_takeinfoV210.xsd",    "TakeInfo"},
        {XmlFileKind::MediaPro,        "MediaProfileV230.xsd",    "MediaPro"},
        {XmlFileKind::NonRealTimeMeta, "NonRealTimeMetaV220.xsd", "NonReadTimeMeta"},
    };
    // Ties the map to the rows: a kind added to `schemaFileNameByKind` without a row here fails at
    // this line, not unnoticed.
    EXPECT_EQ(schemaFileNameByKind.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(schemaFileNameOfKind(row.kind), row.schema);
        EXPECT_STREQ(xmlFileKindName(row.kind), row.name);
    }
    // The casts make kinds that neither function knows. The two differ in how they answer: the
    // schema lookup throws, while the name lookup returns "unknown" and so can be used while a
    // failure is being reported.
    for (const std::int32_t kind : {0, 8, -1}) {
        SCOPED_TRACE(kind);
        expectAssertion([kind] { (void)schemaFileNameOfKind(static_cast<XmlFileKind>(kind)); }, "unknown file type");
        EXPECT_STREQ(xmlFileKindName(static_cast<XmlFileKind>(kind)), "unknown");
    }
}

TEST(MetadataFileKinds, MediaFileTypeTexts)
{
    EXPECT_EQ(mediaFileTypeByText.size(), 11u);
    EXPECT_EQ(enumValueOfText(mediaFileTypeByText, "MXF"), MediaFileType::MXF);
    EXPECT_EQ(enumValueOfText(mediaFileTypeByText, "BiM"), MediaFileType::BiM);
    // The casts pin the numbers behind the enumerators, so reordering the enum fails here even if
    // each text still finds its own enumerator.
    EXPECT_EQ(static_cast<int>(enumValueOfText(mediaFileTypeByText, "RV-EDL")), 4);
    EXPECT_EQ(static_cast<int>(enumValueOfText(mediaFileTypeByText, "private")), 10);
    // "mxf" and "Private" differ from the accepted "MXF" and "private" in case alone, which shows
    // that the lookup does not fold case. Empty text is refused like any other unknown text.
    for (const char* text : {"mxf", "", "SMI", "smi", "Private"}) {
        SCOPED_TRACE(text);
        expectAssertion([text] { (void)enumValueOfText(mediaFileTypeByText, text); }, "valid enum value");
    }
}

TEST(ChangeStatusMaps, EachAttributeInItsOwnMap)
{
    // One text with the number it has in each of the two maps. The numbers are independent:
    // "start" is 3 as a change status but 1 as a packet status, and "over" is 8 and 3.
    struct Row {
        const char* text;
        int change;   // -1: not a change status
        int packet;   // -1: not a packet status
    };
    const Row rows[] = {
        {"none",       0,  0},
        {"increment",  1, -1},
        {"still",      2, -1},
        {"start",      3,  1},
        {"end",        4, -1},
        {"increase",   5, -1},
        {"decrease",   6, -1},
        {"irregular",  7, -1},
        {"over",       8,  3},
        {"spot",      -1,  2},
        {"Start",     -1, -1},
        {" none",     -1, -1},
        {"",          -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A negative number selects the refusal check. "spot" must therefore throw from the change
        // map and still give 2 from the packet map, so neither lookup may fall back on the other
        // map.
        if (row.change < 0)
            expectAssertion([&row] { (void)enumValueOfText(changeStatusByText, row.text); }, "valid enum value");
        else
            EXPECT_EQ(static_cast<int>(enumValueOfText(changeStatusByText, row.text)), row.change);
        if (row.packet < 0)
            expectAssertion([&row] { (void)enumValueOfText(klvPacketStatusByText, row.text); }, "valid enum value");
        else
            EXPECT_EQ(static_cast<int>(enumValueOfText(klvPacketStatusByText, row.text)), row.packet);
    }
    // Nine rows have a change number and four a packet number. With these sizes the maps can hold
    // no text beyond those listed above.
    EXPECT_EQ(changeStatusByText.size(), 9u);
    EXPECT_EQ(klvPacketStatusByText.size(), 4u);
    EXPECT_EQ(unknownText, "unknown");
}

TEST(MetadataNames, DerivedConstants)
{
    EXPECT_EQ(UmidUrnPrefixLength, 15u);
    // The three namespaces share everything up to the last colon and differ only in the document
    // name after it.
    EXPECT_EQ(MetadataNamespaces::editList, "urn:schemas-merid:edl:ver.2.10:editList");
    EXPECT_EQ(MetadataNamespaces::takeInfo, "urn:schemas-merid:edl:ver.2.10:takeInfo");
    EXPECT_EQ(MetadataNamespaces::clipInfo, "urn:schemas-merid:edl:ver.2.10:clipInfo");
}

} // namespace

namespace {

TEST(MetadataEnumMaps, WholeTextCaseSensitiveLookups)
{
    EXPECT_EQ(enumValueOfText(edlCalcModeByText, "linear"), EdlCalcMode::linear);
    EXPECT_EQ(enumValueOfText(stereoscopicEyeByText, "all"), StereoscopicEye::all);
    EXPECT_EQ(enumValueOfText(recordingModeKindByText, "continuousRec"), RecordingModeKind::continuousRec);
    EXPECT_EQ(enumValueOfText(videoRecPortAngleByText, "center"), VideoRecPortAngle::center);
    expectAssertion([] { enumValueOfText(edlCalcModeByText, "Linear"); }, "valid enum value");
    // The trailing blank is part of the text and is not trimmed, so the lookup fails.
    expectAssertion([] { enumValueOfText(edlCalcModeByText, "discrete "); }, "valid enum value");
    expectAssertion([] { enumValueOfText(videoRecPortAngleByText, "LEFT"); }, "valid enum value");
    // "all" is a valid text of `stereoscopicEyeByText`, as checked above, but not of this map:
    // each map accepts its own texts only.
    expectAssertion([] { enumValueOfText(videoRecPortAngleByText, "all"); }, "valid enum value");
    EXPECT_EQ(subStreamResolutionOfText("HD"), SubStreamResolution::HD);
    // This lookup has its own function and its own assertion text, "valid subStream", unlike the
    // lookups through `enumValueOfText`.
    expectAssertion([] { subStreamResolutionOfText("4K"); }, "valid subStream");
    EXPECT_EQ(edlKindOfNamespace("urn:schemas-merid:edl:ver.2.10:clipInfo"), XmlFileKind::ClipInfo);
    // The common beginning without a document name is not an EDL namespace. The answer is the
    // `unknown` kind and not an exception, so callers have to check the result.
    EXPECT_EQ(edlKindOfNamespace("urn:schemas-merid:edl:ver.2.10"), XmlFileKind::unknown);
    // No relation key begins another.
    for (const auto& [key, value] : relatedFileRelationByText)
        for (const auto& [other, otherValue] : relatedFileRelationByText)
            EXPECT_TRUE(key == other || other.compare(0, key.size(), key) != 0) << key << " begins " << other;
}

TEST(CodecNameTables, NamesByPosition)
{
    // Values are positions counted from 0, so with 210 names the last one, "none", is 209. A name
    // inserted in the middle shifts all later values and breaks the rows below.
    EXPECT_EQ(nrtVideoCodecTable.size(), 210u);   // every name once
    const std::pair<const char*, std::int32_t> rows[] = {
        {"DV25DATA_411", 0},          {"SD_10", 5},
        {"MPEG2HD25CBR_1440_1080_MP@H-14", 6},
        {"AVC100CBG_1280_720_H422IP@L41", 22},
        {"AVC_1280_720_MP@L4", 54},   {"AVC_1920_1080_HP@L4", 77},
        {"AVC_1920_1080_HP@L41", 78}, {"AVC_Proxy_480_270_MP@L21", 98},
        {"AVC_Proxy_1920_1080_HP@L42", 119},
        {"ProRes422_1920_1080", 190}, {"ProRes4444_XQ", 200},
        {"VC3_HIGH_1920_1080_10", 201}, {"VC3_MEDIUM_1280_720_8", 207},
        {"none", 209},
    };
    for (const auto& [name, value] : rows)
        EXPECT_EQ(enumValueOfText(nrtVideoCodecTable, name), value) << name;
    // "AVC_1920_1080_HP@L" begins the names at 77 and 78 but equals neither, so it is refused: a
    // name has to match as a whole, with its case and its underscores.
    for (const char* refused : {"", "avc_1920_1080_hp@l4", "AVC_1920_1080_HP@L", "SD-10"})
        expectAssertion([refused] { enumValueOfText(nrtVideoCodecTable, refused); }, "valid enum value");

    EXPECT_EQ(nrtAudioCodecTable.size(), 6u);
    EXPECT_EQ(enumValueOfText(nrtAudioCodecTable, "A-Law"), 4);
    EXPECT_EQ(enumValueOfText(nrtAudioCodecTable, "AAC-LC"), 5);
    // "AAC" is only the beginning of "AAC-LC" and must not find it.
    expectAssertion([] { enumValueOfText(nrtAudioCodecTable, "AAC"); }, "valid enum value");
}

} // namespace
