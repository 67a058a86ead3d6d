// Tests of the media profile parser and its typed reader.
#include <discmeta/MediaProfile.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <discmeta/TypedMetadataReaders.h>
#include <messages/xml/XmlValidation.h>
#include <util/path.h>

#include "metadata_test_support.h"

using namespace metadata_testing;

namespace {

// The namespace the parser insists on. The helper below writes it by default, and the Failures
// test passes a different one to provoke the assertion.
const std::string mpNamespace = "http://xmlns.merid.com/pro/metadata/mediaprofile";
const std::string umid = "060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899";

// Wraps a body in a root element. The line break after the start tag puts the body on the second
// line of the text, and the position checks count from there.
std::string profile(const std::string& body, const std::string& version = "2.30", const std::string& ns = mpNamespace)
{
    return "<MediaProfile xmlns=\"" + ns + "\" createdAt=\"2024-03-01T12:00:00Z\" version=\"" + version + "\">\n" +
           body + "</MediaProfile>\n";
}

// Enough of a body to pass the 2.30 schema. The parser does not need the 16-digit systemId: the
// next test gives it "00" without any schema check.
const std::string properties = "<Properties><System systemId=\"0011223344556677\" systemKind=\"XDS\"/></Properties>\n";

TEST(MediaProfileParser, MaterialsWithTheirEntries)
{
    const Document document = parse(profile(
        "<Properties><System systemId=\"00\" systemKind=\"A\" masterVersion=\"M@1\"/></Properties>\n"
        "<Properties><System systemId=\"0011223344556677\" systemKind=\"XDS\"/>\n<Attached mediaId=\"00\" mediaKind=\"k\"/>\n"
        "<Metadata type=\"a/b\"/>\n<Metadata type=\"c/d\"/>\n<Metadata type=\"e/f\"/>\n</Properties>\n"
        "<Contents><Material uri=\"a.mxf\" type=\"MXF\" fps=\"59.94i\" dur=\"250\"/>\n"
        "<Material uri=\"b.mxf\" type=\"MXF\" fps=\"25p\" dur=\"1\" status=\"none\" fileSize=\"4294967295\" ch=\"65535\" "
        "umid=\"" + umid + "\" date=\"2021-01-01T00:30:00+01:00\">\n"
        "<Component uri=\"c\" type=\"MXF\"/>\n<Proxy uri=\"p\" type=\"MP4\" dur=\"5\"/>\n<RelevantInfo uri=\"r\" type=\"XML\"/>\n"
        "</Material></Contents>\n"
        "<Contents><Material uri=\"c.mxf\" type=\"MXF\" fps=\"25p\" dur=\"1\"/><Other><Material/></Other>"
        "<Material uri=\"d.mxf\" type=\"MXF\" fps=\"25p\" dur=\"1\"/></Contents>\n"));
    // The document declares 2.30 while the caller passes 2.00, which shows that the version in the
    // result comes from the argument.
    const merid::MediaProfile mp = merid::MediaProfileParser().parse(document.get(), "2.00");
    EXPECT_EQ(mp.version, "2.00");
    EXPECT_EQ(mp.baseUri, "./");
    EXPECT_EQ(mp.createdAt, "2024-03-01T12:00:00Z");
    // Of two Properties elements the last one wins as a whole: it starts on the third line of the
    // text, and the masterVersion of the first is not carried over.
    EXPECT_EQ(line(mp.properties.position), 3);
    EXPECT_EQ(mp.properties.value.system.value.systemKind, "XDS");
    EXPECT_FALSE(mp.properties.value.system.value.masterVersion);
    ASSERT_EQ(mp.properties.value.metadata.size(), 3u);
    EXPECT_EQ(line(mp.properties.value.metadata[2].position), 7);
    // Two from each Contents. The Material nested in Other is not collected.
    ASSERT_EQ(mp.materials.size(), 4u);
    const merid::MediaProfile::Material& first = mp.materials[0].value;
    EXPECT_TRUE(first.components.empty());
    EXPECT_EQ(first.offset, 0u);
    EXPECT_FALSE(first.umid);
    // An absent status stays empty, which differs from the literal status "none" of the second
    // material.
    EXPECT_FALSE(first.status);
    const merid::MediaProfile::Material& second = mp.materials[1].value;
    EXPECT_EQ(*second.status, TargetMaterialStatus::none);
    EXPECT_EQ(*second.fileSize, 4294967295u);
    EXPECT_EQ(*second.ch, 65535u);
    // 00:30 at +01:00 on 1 January is 23:30 UTC on 31 December, so the day is that of the UTC
    // date.
    EXPECT_EQ(second.date->day, 31u);
    EXPECT_EQ(second.components.at(0).value.uri, "c");
    EXPECT_FALSE(second.components[0].value.dur);
    EXPECT_EQ(*second.proxies.at(0).value.dur, 5u);
    EXPECT_EQ(line(second.relevantInfos.at(0).position), 13);
    EXPECT_EQ(mp.materials[3].value.uri, "d.mxf");
}

TEST(MediaProfileParser, Failures)
{
    // The values sit one past a limit (65536 for ch, 4294967296 for fileSize) or break a format,
    // such as the blank after the date. The Material rows lack uri, type, fps and dur, so their
    // messages also require that the parser does not stop at those first.
    const std::pair<std::string, std::string> rows[] = {
        {profile("", "2.30", "urn:other"), "assertion failure: is media pro"},
        {"<MediaProfile/>", "assertion failure: is media pro"},
        {profile("<Contents><Material ch=\"65536\"/></Contents>"), "bad lexical cast: source type value could not be interpreted as target"},
        {profile("<Contents><Material fileSize=\"4294967296\"/></Contents>"), "bad lexical cast: source type value could not be interpreted as target"},
        {profile("<Contents><Material date=\"2024-03-01T12:00:00Z \"/></Contents>"), "assertion failure: valid dateTimeType"},
        {profile("<Contents><Material status=\"ok\"/></Contents>"), "assertion failure: valid TargetMaterialStatus"},
    };
    for (const auto& [text, message] : rows) {
        const Document document = parse(text);
        EXPECT_EQ(failureOf([&] { merid::MediaProfileParser().parse(document.get(), "2.30"); }), message) << text;
    }
}

using MediaProfileReader = FolderTest;

TEST_F(MediaProfileReader, OlderVersionKeepsItsDeclaredVersion)
{
    const std::string path = write("MEDIAPRO.XML", profile(properties + "<Contents><Material uri=\"a.mxf\" type=\"MXF\" fps=\"59.94i\" dur=\"250\">"
                                                "<Component uri=\"c\" type=\"MXF\"/><Proxy uri=\"p\" type=\"MP4\"/>"
                                                "<RelevantInfo uri=\"r\" type=\"XML\"/></Material></Contents>\n",
                                   "2.00"));
    const merid::MediaProfile mp = readMediaProfileFile(path, nullptr);
    EXPECT_EQ(mp.version, "2.00");
    EXPECT_EQ(mp.baseUri, "./");
    EXPECT_EQ(mp.materials.at(0).value.proxies.size(), 1u);
    write("MEDIAPRO.XML", profile("", "2.00"));
    // The same path now holds a profile without Properties. The message names the 2.30 schema
    // although the file declares 2.00, so older files are held to that schema too.
    EXPECT_EQ(failureOf([&] { readMediaProfileFile(path, nullptr); }), "XSD Validation failed 'MediaProfileV230.xsd'");
}

} // namespace
