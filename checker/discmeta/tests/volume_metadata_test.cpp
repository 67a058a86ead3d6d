// Tests of the cue-up information and disc meta parsers and of the typed file readers.
#include <discmeta/TypedMetadataReaders.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <discmeta/MetadataXmlReader.h>
#include <messages/xml/XmlValidation.h>
#include <util/path.h>

#include "metadata_test_support.h"

using namespace metadata_testing;

namespace {

const std::string umid = "060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899";

std::string cueup(const std::string& body, const std::string& ns = "urn:schemas-merid:cueupinfo:ver.2.10")
{
    return "<cueupinfo xmlns=\"" + ns + "\">\n" + body + "</cueupinfo>";
}

TEST(CueupInfoParser, HistoryEntries)
{
    const Document document = parse(cueup("<history>\n<clip uri=\"a\" umid=\"" + umid + "\" ftc=\"smpte-30-drop=00:00:10:00\"/>\n"
                                          "<sequential uri=\"b\" ftc=\"count=3fr\"/><x/>\n<clip/>\n</history>\n"));
    const merid::Located<merid::CueupInfo> info = merid::CueupInfoParser().parse(document.get());
    EXPECT_EQ(line(info.position), 2);
    ASSERT_EQ(info.value.clips.size(), 2u);
    EXPECT_TRUE(info.value.clips[0].value.ftc.dropFrame);
    EXPECT_EQ(info.value.clips[0].value.umid->bytes.size(), 32u);
    EXPECT_EQ(line(info.value.clips[1].position), 5);
    EXPECT_TRUE(info.value.clips[1].value.uri.empty());
    EXPECT_FALSE(info.value.clips[1].value.umid);
    EXPECT_EQ(info.value.sequentials.at(0).value.ftc.count, 3u);

    const Document two = parse(cueup("<history><clip uri=\"a\" ftc=\"count=1fr\"/></history>\n<history/>"));
    const auto last = merid::CueupInfoParser().parse(two.get());
    EXPECT_TRUE(last.value.clips.empty());
    EXPECT_EQ(line(last.position), 3);
    const Document none = parse(cueup(""));
    EXPECT_EQ(line(merid::CueupInfoParser().parse(none.get()).position), 0);

    const std::pair<std::string, std::string> failures[] = {
        {cueup("<history><clip ftc=\"count=12\"/></history>"), "invalid count suffix"},
        {cueup("<history><clip ftc=\"smpte-30=00:00:00:30\"/></history>"), "frames out of range"},
        {cueup("", "urn:schemas-merid:cueupinfo:ver.2.00"), "assertion failure: is cueupInfo"},
    };
    for (const auto& [text, message] : failures) {
        const Document bad = parse(text);
        EXPECT_EQ(failureOf([&] { merid::CueupInfoParser().parse(bad.get()); }), message) << text;
    }
}

std::string discMeta(const std::string& body, const std::string& ns = "urn:schemas-merid:discMeta:ver.2.00")
{
    return "<DiscMeta xmlns=\"" + ns + "\">\n" + body + "</DiscMeta>";
}

TEST(DiscMetaParser, Members)
{
    const Document document = parse(discMeta(
        "<KestoIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>\n<InitializedDate value=\"2024-03-01T12:00:00Z\"/>\n"
        "<MainTitle usAscii=\"one\"/><MainTitle usAscii=\"two\"/>\n<SubTitle usAscii=\"s1\"/><SubTitle usAscii=\"s2\"/>\n"
        "<DiscKeyFrame frameCount=\"12\"/>\n<UserSpecificDate type=\"t\"/>\n<Description/>\n"));
    const merid::DiscMeta meta = merid::DiscMetaParser().parse(document.get());
    EXPECT_EQ(meta.kestoIdRef.value, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(line(meta.kestoIdRef.position), 2);
    EXPECT_EQ(meta.initializedDate.value.year, 2024u);
    EXPECT_EQ(line(meta.initializedDate.position), 3);
    EXPECT_EQ(meta.mainTitle->value.usAscii, "two");
    EXPECT_EQ(meta.subTitles.size(), 2u);
    EXPECT_EQ(meta.discKeyFrame->value.frameCount, 12u);
    EXPECT_FALSE(meta.discKeyFrame->value.clipId);
    EXPECT_EQ(meta.userSpecificDates.at(0).value.type, "t");
    EXPECT_GE(meta.userSpecificDates.at(0).value.value.year, 2024u);   // the time it was read
    EXPECT_FALSE(meta.userDiscId);
    ASSERT_TRUE(meta.description);
    EXPECT_TRUE(meta.description->value.empty());

    const Document bare = parse(discMeta("<KestoIdRef/>"));
    const merid::DiscMeta defaults = merid::DiscMetaParser().parse(bare.get());
    EXPECT_EQ(line(defaults.initializedDate.position), 0);
    EXPECT_GE(defaults.initializedDate.value.year, 2024u);
    EXPECT_TRUE(defaults.kestoIdRef.value.empty());

    const std::pair<std::string, std::string> failures[] = {
        {discMeta("<InitializedDate/>"), "assertion failure: valid dateTimeType"},
        {discMeta("<InitializedDate value=\"2024-03-01T12:00:00Zx\"/>"), "assertion failure: valid dateTimeType"},
        {discMeta("<DiscKeyFrame frameCount=\"ab\"/>"), "bad lexical cast: source type value could not be interpreted as target"},
        {discMeta("", "urn:schemas-merid:discMeta:ver.1.00"), "assertion failure: is DiscMeta"},
    };
    for (const auto& [text, message] : failures) {
        const Document bad = parse(text);
        EXPECT_EQ(failureOf([&] { merid::DiscMetaParser().parse(bad.get()); }), message) << text;
    }
}

using TypedReaders = FolderTest;

std::string nrtFile(const std::string& ns, const std::string& extra = "")
{
    return "<NonRealTimeMeta xmlns=\"" + ns + "\"" + extra +
           " lastUpdate=\"2024-01-01T00:00:00Z\">\n"
           "<TargetMaterial umidRef=\"" + umid + "\"/>\n<Duration value=\"100\"/>\n"
           "<LtcChangeTable tcFps=\"25\"><LtcChange frameCount=\"0\" value=\"00000000\" status=\"increment\"/>"
           "<LtcChange frameCount=\"99\" value=\"24030000\" status=\"end\"/></LtcChangeTable>\n"
           "<CreationDate value=\"2024-01-01T00:00:00Z\"/>\n</NonRealTimeMeta>\n";
}

TEST_F(TypedReaders, EachVersionOfTheNonRealTimeMetadata)
{
    for (const std::string& ns : {std::string("urn:schemas-merid:nonRealTimeMeta"),
                                  std::string("urn:schemas-merid:nonRealTimeMeta:ver.2.00"),
                                  std::string("urn:schemas-merid:nonRealTimeMeta:ver.2.20")}) {
        SCOPED_TRACE(ns);
        const std::string path = write("C0001M01.XML", nrtFile(ns, " xmlns:lib=\"urn:schemas-merid:lib:ver.1.00\""));
        const merid::NonRealTimeMeta meta = readNonRealTimeMetaFile(path, nullptr);
        EXPECT_EQ(meta.duration.value, 100u);
        EXPECT_EQ(line(meta.duration.position), 3);
    }
    EXPECT_EQ(failureOf([&] { readNonRealTimeMetaFile(folder_ + "/M01.XML", nullptr); }), "missing file M01.XML");
    const std::string discMetaPath = write("DISCMETA.XML", discMeta("<KestoIdRef value=\"00112233445566778899AABBCCDDEEFF\"/>"
                                                                   "<InitializedDate value=\"2024-03-01T12:00:00Z\"/>"));
    EXPECT_EQ(failureOf([&] { readNonRealTimeMetaFile(discMetaPath, nullptr); }),
              "Not expected file type. Expected 'NonReadTimeMeta'");
    EXPECT_EQ(readDiscMetaFile(discMetaPath, nullptr).initializedDate.value.month, 3u);
    const std::string cueupPath =
        write("CUEUP.XML", cueup("<history><clip uri=\"a\" ftc=\"count=1fr\"/></history>",
                                 "urn:schemas-merid:cueupinfo:ver.2.00"));
    EXPECT_EQ(readCueupInfoFile(cueupPath, nullptr).value.clips.size(), 1u);
}

} // namespace
