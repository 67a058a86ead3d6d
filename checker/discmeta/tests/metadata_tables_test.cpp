// Tests of the document-kind, media-file-type and status tables and of the metadata names.
#include <discmeta/ChangeStatus.h>
#include <discmeta/EnumTextMap.h>
#include <discmeta/MetadataFileKinds.h>
#include <discmeta/MetadataNames.h>

#include <gtest/gtest.h>

#include <util/assertion.h>

namespace {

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
    const Row rows[] = {
        {XmlFileKind::CueupInfo,       "cueupinfoV210.xsd",       "CueupInfo"},
        {XmlFileKind::DiscMeta,        "DiscMetaV200.xsd",        "DiscMeta"},
        {XmlFileKind::ClipInfo,        "edl_clipinfoV210.xsd",    "ClipInfo"},
        {XmlFileKind::EditList,        "edl_editlistV210.xsd",    "EditList"},
        {XmlFileKind::TakeInfo,        "edl_takeinfoV210.xsd",    "TakeInfo"},
        {XmlFileKind::MediaPro,        "MediaProfileV230.xsd",    "MediaPro"},
        {XmlFileKind::NonRealTimeMeta, "NonRealTimeMetaV220.xsd", "NonReadTimeMeta"},
    };
    EXPECT_EQ(schemaFileNameByKind.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(schemaFileNameOfKind(row.kind), row.schema);
        EXPECT_STREQ(xmlFileKindName(row.kind), row.name);
    }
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
    EXPECT_EQ(static_cast<int>(enumValueOfText(mediaFileTypeByText, "RV-EDL")), 4);
    EXPECT_EQ(static_cast<int>(enumValueOfText(mediaFileTypeByText, "private")), 10);
    for (const char* text : {"mxf", "", "SMI", "smi", "Private"}) {
        SCOPED_TRACE(text);
        expectAssertion([text] { (void)enumValueOfText(mediaFileTypeByText, text); }, "valid enum value");
    }
}

TEST(ChangeStatusMaps, EachAttributeInItsOwnMap)
{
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
        if (row.change < 0)
            expectAssertion([&row] { (void)enumValueOfText(changeStatusByText, row.text); }, "valid enum value");
        else
            EXPECT_EQ(static_cast<int>(enumValueOfText(changeStatusByText, row.text)), row.change);
        if (row.packet < 0)
            expectAssertion([&row] { (void)enumValueOfText(klvPacketStatusByText, row.text); }, "valid enum value");
        else
            EXPECT_EQ(static_cast<int>(enumValueOfText(klvPacketStatusByText, row.text)), row.packet);
    }
    EXPECT_EQ(changeStatusByText.size(), 9u);
    EXPECT_EQ(klvPacketStatusByText.size(), 4u);
    EXPECT_EQ(unknownText, "unknown");
}

TEST(MetadataNames, DerivedConstants)
{
    EXPECT_EQ(UmidUrnPrefixLength, 15u);
    EXPECT_EQ(MetadataNamespaces::editList, "urn:schemas-merid:edl:ver.2.10:editList");
    EXPECT_EQ(MetadataNamespaces::takeInfo, "urn:schemas-merid:edl:ver.2.10:takeInfo");
    EXPECT_EQ(MetadataNamespaces::clipInfo, "urn:schemas-merid:edl:ver.2.10:clipInfo");
}

} // namespace
