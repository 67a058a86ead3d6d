// Tests of the metadata XML file reader: its failures, the kinds it requires and the rewrite.
#include <discmeta/MetadataXmlReader.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <messages/xml/XMLLocator.h>
#include <util/path.h>

#include "RecordingErrorHandler.h"

#include "metadata_test_support.h"

using namespace metadata_testing;

namespace {

using MetadataXmlReader = FolderTest;

// A document in the 2.00 namespace. Its LTC table runs from frame 0 to 99 for a duration of 100,
// and the end value has the frames first: 99 frames at 25 fps are 3 seconds and 24 frames, written
// 24 03 00 00.
const std::string nrt200 = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-merid:nonRealTimeMeta:ver.2.00" xmlns:lib="urn:schemas-merid:lib:ver.1.00"
    lastUpdate="2024-01-01T00:00:00Z">
  <TargetMaterial umidRef="060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899"/>
  <Duration value="100"/>
  <LtcChangeTable tcFps="25"><LtcChange frameCount="0" value="00000000" status="increment"/>
    <LtcChange frameCount="99" value="24030000" status="end"/>
  </LtcChangeTable>
  <CreationDate value="2024-01-01T00:00:00Z"/>
</NonRealTimeMeta>
)";

// Here the version stands in the `version` attribute, as the namespace has none, whereas the other
// two documents carry it in the namespace.
const std::string mediaProfile200 =
    R"(<MediaProfile xmlns="http://xmlns.merid.com/pro/metadata/mediaprofile" createdAt="2024-03-01T12:00:00Z" version="2.00">
<Properties><System systemId="0011223344556677" systemKind="XDS"/></Properties></MediaProfile>)";

const std::string discMeta = R"(<DiscMeta xmlns="urn:schemas-merid:discMeta:ver.2.00">
<KestoIdRef value="00112233445566778899AABBCCDDEEFF"/><InitializedDate value="2024-03-01T12:00:00Z"/></DiscMeta>)";

TEST_F(MetadataXmlReader, OpenFailuresNameTheFile)
{
    // The folder `Clip` does not exist either, but the message names only the last part of the
    // path.
    EXPECT_EQ(failureOf([&] { XmlFileDocument::open(folder_ + "/Clip/C0001M01.XML", nullptr, nullptr); }),
              "missing file C0001M01.XML");
    EXPECT_EQ(failureOf([&] { XmlFileDocument::open(folder_ + "/M01.XML", nullptr, nullptr); }),
              "missing file M01.XML");
    // With a slash at the end, the last part is the folder name together with its slash.
    EXPECT_EQ(failureOf([&] { XmlFileDocument::open(folder_ + "/Sub/", nullptr, nullptr); }), "missing file Sub/");
    // `FILE` is a regular file used as a folder in the path below. That counts as a missing file
    // too, not as a failure to open.
    write("FILE", "<a/>");
    EXPECT_EQ(failureOf([&] { XmlFileDocument::open(folder_ + "/FILE/M01.XML", nullptr, nullptr); }),
              "missing file M01.XML");
    // The folder exists, so it is not missing, but it cannot be read as a file. `substr(5)` cuts
    // "/tmp/" off `folder_` and leaves the last part, which is what the message shows.
    EXPECT_EQ(failureOf([&] { XmlFileDocument::open(folder_, nullptr, nullptr); }),
              "cannot open XML file for reading: '" + folder_.substr(5) + "'");

    const std::string empty = write("EMPTY.XML", "");
    XMLLocator locator;
    RecordingErrorHandler handler(&locator);
    // An empty file can be opened and fails only in parsing. The parser's own report reaches the
    // handler, and the exception is thrown in addition to it.
    EXPECT_EQ(failureOf([&] { XmlFileDocument::open(empty, &handler, &locator); }),
              "cannot parse XML file: 'EMPTY.XML'");
    ASSERT_FALSE(handler.reports.empty());
    EXPECT_EQ(handler.reports.front().level, 3);
    const std::string broken = write("BROKEN.XML", "<a><b></a>");
    // Without a handler or a locator the parse failure still arrives as the exception.
    EXPECT_EQ(failureOf([&] { XmlFileDocument::open(broken, nullptr, nullptr); }),
              "cannot parse XML file: 'BROKEN.XML'");
}

// A FIFO under a metadata file's name is refused at once instead of blocking the reading.
TEST_F(MetadataXmlReader, FifoIsNotOpened)
{
    const std::string path = folder_ + "/MEDIAPRO.XML";
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever
    // and hang the test run.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(failureOf([&] { XmlFileDocument::open(path, nullptr, nullptr); }),
              "cannot open XML file for reading: 'MEDIAPRO.XML'");
}

TEST_F(MetadataXmlReader, KindsAndVersions)
{
    const std::string nrtPath = write("C0001M01.XML", nrt200);
    XmlFileKind kind = XmlFileKind::unknown;
    float version = 0.0f;
    RecordingErrorHandler handler;
    // `kind` and `version` are outputs of the call, while the returned object owns the parsed
    // tree.
    const XmlFileDocument document = readXmlFileOfAnyKnownType(nrtPath, kind, version, &handler, nullptr);
    EXPECT_EQ(kind, XmlFileKind::NonRealTimeMeta);
    EXPECT_FLOAT_EQ(version, 2.0f);
    EXPECT_TRUE(handler.reports.empty()) << handler.texts();
    ASSERT_NE(document.get(), nullptr);
    // The tree comes back in the 2.20 namespace although `version` still reports 2.00: the version
    // describes the file as written, the tree its rewritten form.
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(document.get())->ns->href),
                 "urn:schemas-merid:nonRealTimeMeta:ver.2.20");

    const std::string discMetaPath = write("DISCMETA.XML", discMeta);
    EXPECT_EQ(failureOf([&] { readXmlFileOfKind(discMetaPath, XmlFileKind::NonRealTimeMeta, version, nullptr, nullptr); }),
              "Not expected file type. Expected 'NonReadTimeMeta'");

    const std::string mediaProfilePath = write("MEDIAPRO.XML", mediaProfile200);
    // A media profile is a known kind, but `readEdlXmlFile` does not accept it.
    EXPECT_EQ(failureOf([&] { readEdlXmlFile(mediaProfilePath, nullptr, nullptr); }), "Not an edl file type");
    readXmlFileOfKind(mediaProfilePath, XmlFileKind::MediaPro, version, nullptr, nullptr);
    EXPECT_FLOAT_EQ(version, 2.0f);

    const std::string unknownPath = write("OTHER.XML", "<Other xmlns='urn:x'/>");
    // Both outputs start with values that a failed detection must not leave behind. The checks
    // after the call show that they are reset to `unknown` and 0 before the exception leaves.
    kind = XmlFileKind::MediaPro;
    version = 3.0f;
    EXPECT_EQ(failureOf([&] { readXmlFileOfAnyKnownType(unknownPath, kind, version, nullptr, nullptr); }),
              "unsupported xml file type. 'OTHER.XML'");
    EXPECT_EQ(kind, XmlFileKind::unknown);
    EXPECT_EQ(version, 0.0f);
}

TEST_F(MetadataXmlReader, InvalidDocumentFailsWithItsSchema)
{
    std::string invalid = mediaProfile200;
    // Removes the 16 characters of the `systemKind` attribute. The text stays well-formed XML, so
    // the failure comes from the schema validation and not from the parser.
    invalid.replace(invalid.find("systemKind=\"XDS\""), 16, "");
    const std::string path = write("MEDIAPRO.XML", invalid);
    float version = 0.0f;
    // The message names the V230 schema although the document says version 2.00, since there is
    // one schema file for each kind.
    EXPECT_EQ(failureOf([&] { readXmlFileOfKind(path, XmlFileKind::MediaPro, version, nullptr, nullptr); }),
              "XSD Validation failed 'MediaProfileV230.xsd'");
    RecordingErrorHandler handler;
    // A handler does not replace the exception: the call fails with the same text, and the handler
    // receives the details as well.
    EXPECT_EQ(failureOf([&] { readXmlFileOfKind(path, XmlFileKind::MediaPro, version, &handler, nullptr); }),
              "XSD Validation failed 'MediaProfileV230.xsd'");
    EXPECT_FALSE(handler.reports.empty());
}

} // namespace
