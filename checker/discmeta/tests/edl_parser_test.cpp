// Tests of the edit list parser and of the edit list file reader, hostile files included.
#include <discmeta/Edl.h>

#include <string>

#include <sys/stat.h>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <discmeta/MetadataXmlReader.h>
#include <discmeta/TypedMetadataReaders.h>

#include "metadata_test_support.h"

using namespace metadata_testing;

namespace {

// 64 hex digits, that is the 32 bytes of a basic UMID.
const std::string umid = "060A2B340101010501010D4313000000AABBCCDDEEFF00112233445566778899";

std::string smil(const std::string& kind, const std::string& content)
{
    return "<smil xmlns=\"urn:schemas-merid:edl:ver.2.10:" + kind + "\" umid=\"" + umid + "\">\n" + content + "</smil>";
}

// Runs the parser alone, without the detection and schema steps of readEdlFile. The XML tree is
// released on return, so the Edl is examined without it.
merid::Edl parseText(const std::string& text)
{
    const Document document = parse(text);
    return merid::EdlParser().parse(document.get());
}

TEST(EdlParser, ClipInformationTree)
{
    const merid::Edl edl = parseText(smil("clipInfo",
        "<head><trackBuffer video=\"1\" audio=\"2\"/>\n"
        "<trackBuffer video=\"3\" audio=\"4\"/><meta name=\"a\" content=\"b\"/><video src=\"skipped\"/>\n"
        "<metadata type=\"x\" xmlns:o=\"urn:o\"><o:x/><ref src=\"r1\" type=\"t1\"/><o:ref src=\"r2\"/></metadata></head>\n"
        "<body><switch/><par systemComponent=\"audioOnly\">\n"
        "<ref src=\"a\" type=\"MXF\" clipBegin=\"count=0fr\" header=\"7\" other=\"z\"/>\n"
        "<video src=\"v\" decBegin=\"count=3fr\" preDecDur=\"2\" aspectRatio=\"16:9\"><animate attributeName=\"x\"/></video>\n"
        "<ref src=\"b\"/><audio src=\"c\" trackDst=\"CH1\"/><metastream src=\"m\" type=\"x\"/>\n"
        "<switch><par><switch><par><video src=\"deep\"/></par></switch></par>\n"
        "</switch></par></body>\n"));
    EXPECT_EQ(edl.kind, XmlFileKind::ClipInfo);
    EXPECT_EQ(line(edl.smil.position), 1);
    ASSERT_TRUE(edl.smil.value.umid);
    // Two hex digits make one byte, so 64 digits give 32.
    EXPECT_EQ(edl.smil.value.umid->bytes.size(), 32u);

    ASSERT_TRUE(edl.smil.value.head);
    const merid::Edl::HeadPrototype& head = edl.smil.value.head->value;
    EXPECT_EQ(line(edl.smil.value.head->position), 2);
    ASSERT_TRUE(head.trackBuffer);
    EXPECT_EQ(head.trackBuffer->value.video, 3u);
    EXPECT_EQ(line(head.trackBuffer->position), 3);
    EXPECT_FALSE(head.initialBuffer);
    ASSERT_EQ(head.metaList.size(), 1u);
    EXPECT_EQ(head.metaList[0].value.content, "b");
    ASSERT_EQ(head.metadataList.size(), 1u);
    EXPECT_EQ(head.metadataList[0].value.type, std::string("x"));
    // o:x is passed over but o:ref counts, so elements are matched by local name whatever their
    // prefix.
    ASSERT_EQ(head.metadataList[0].value.refs.size(), 2u);
    EXPECT_EQ(head.metadataList[0].value.refs[0].value.type, "t1");
    EXPECT_EQ(head.metadataList[0].value.refs[1].value.src, "r2");

    const merid::Edl::ParPrototype& par = edl.smil.value.body.value.par.value;
    EXPECT_EQ(line(edl.smil.value.body.position), 5);
    EXPECT_EQ(line(edl.smil.value.body.value.par.position), 5);
    EXPECT_EQ(par.systemComponent, std::string("audioOnly"));
    ASSERT_EQ(par.refObjects.size(), 2u);
    const merid::Edl::RefObjectPrototype& ref = par.refObjects[0].value;
    EXPECT_EQ(ref.src, "a");
    EXPECT_EQ(ref.type, std::string("MXF"));
    EXPECT_EQ(ref.clipBegin->count, 0u);
    // Tells "count=0fr" from a timecode that also comes to zero.
    EXPECT_TRUE(ref.clipBegin->isCount);
    EXPECT_EQ(ref.header, 7u);
    // Clip information gets no default sound level; an absent attribute stays absent.
    EXPECT_FALSE(ref.soundLevel);
    EXPECT_FALSE(ref.systemComponent);
    EXPECT_EQ(line(par.refObjects[0].position), 6);
    EXPECT_EQ(line(par.refObjects[1].position), 8);
    ASSERT_EQ(par.videoObjects.size(), 1u);
    EXPECT_EQ(par.videoObjects[0].value.decBegin->count, 3u);
    EXPECT_EQ(par.videoObjects[0].value.preDecDur, 2u);
    EXPECT_EQ(par.videoObjects[0].value.aspectRatio, std::string("16:9"));
    ASSERT_EQ(par.audioObjects.size(), 1u);
    EXPECT_EQ(par.audioObjects[0].value.trackDst, std::string("CH1"));
    EXPECT_FALSE(par.audioObjects[0].value.soundLevel);
    ASSERT_EQ(par.metastreamObjects.size(), 1u);
    EXPECT_EQ(par.metastreamObjects[0].value.type, std::string("x"));

    ASSERT_EQ(par.switchGroups.size(), 1u);
    EXPECT_EQ(line(par.switchGroups[0].position), 9);
    // at(0) throws on an empty list, which gtest reports as a failure, where operator[] would be
    // undefined behaviour.
    const auto& inner = par.switchGroups[0].value.parGroups.at(0);
    EXPECT_EQ(line(inner.position), 9);
    // Walks switch, par, switch, par down to the innermost video, so the groups are read
    // recursively and not just at the first level.
    EXPECT_EQ(inner.value.switchGroups.at(0).value.parGroups.at(0).value.videoObjects.at(0).value.src, "deep");
}

// Sound levels and animate defaults by document kind; rows differ only in data.
TEST(EdlParser, SoundLevelsAndAnimates)
{
    struct Case {
        std::string kind;
        std::string object;
        // boost::none means that the object must come out without a sound level.
        boost::optional<std::string> soundLevel;
    };
    // Leaves out calcMode, begin, end and from, so that the checks below see their defaults.
    const std::string animate = "<animate attributeName=\"soundLevel\" to=\"0%\"/>";
    // A given level is kept for both kinds that have such a row. Without one, edit lists and take
    // information get 100%, while clip information gets nothing.
    const Case cases[] = {
        {"clipInfo", "<ref src=\"a\">" + animate + "</ref>", boost::none},
        {"clipInfo", "<audio src=\"a\" soundLevel=\"-6dB\">" + animate + "</audio>", std::string("-6dB")},
        {"editList", "<ref src=\"a\">" + animate + "</ref>", std::string("100%")},
        {"editList", "<ref src=\"a\" soundLevel=\"50%\">" + animate + "</ref>", std::string("50%")},
        {"takeInfo", "<audio src=\"a\">" + animate + "</audio>", std::string("100%")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.kind + " " + row.object);
        const merid::Edl edl = parseText(smil(row.kind, "<body><par>" + row.object + "</par></body>"));
        const merid::Edl::ParPrototype& par = edl.smil.value.body.value.par.value;
        // Each row holds exactly one object, either a ref or an audio, so one empty list tells
        // which it is.
        const bool isRef = !par.refObjects.empty();
        const auto& soundLevel = isRef ? par.refObjects.at(0).value.soundLevel : par.audioObjects.at(0).value.soundLevel;
        const auto& animates = isRef ? par.refObjects.at(0).value.animates : par.audioObjects.at(0).value.animates;
        EXPECT_EQ(soundLevel, row.soundLevel);
        ASSERT_EQ(animates.size(), 1u);
        EXPECT_EQ(animates[0].value.calcMode, merid::Edl::CalcMode::linear);
        // Both numbers are unsigned, so a sum of 0 means that each is 0: absent times come out as
        // zero values.
        EXPECT_EQ(animates[0].value.begin.count + animates[0].value.end.rate, 0u);
        EXPECT_FALSE(animates[0].value.from);
    }
    // The counterpart with every value given, showing that the defaults do not override them.
    const merid::Edl discrete = parseText(smil("takeInfo", "<body><par><ref src=\"a\"><animate calcMode=\"discrete\" "
                                                           "begin=\"count=1fr\" end=\"smpte-25=00:00:01:00\"/></ref></par></body>"));
    const merid::Edl::AnimateType& a = discrete.smil.value.body.value.par.value.refObjects.at(0).value.animates.at(0).value;
    EXPECT_EQ(a.calcMode, merid::Edl::CalcMode::discrete);
    EXPECT_EQ(a.begin.count, 1u);
    EXPECT_EQ(a.end.seconds, 1u);
}

TEST(EdlParser, MissingAndRepeatedGroups)
{
    const merid::Edl bare = parseText(smil("editList", ""));
    EXPECT_FALSE(bare.smil.value.head);
    EXPECT_EQ(line(bare.smil.value.body.position), 0);
    EXPECT_EQ(line(bare.smil.value.body.value.par.position), 0);
    EXPECT_TRUE(bare.smil.value.body.value.par.value.refObjects.empty());

    const merid::Edl noPar = parseText(smil("editList", "<body/>\n"));
    EXPECT_EQ(line(noPar.smil.value.body.position), 2);
    EXPECT_EQ(line(noPar.smil.value.body.value.par.position), 0);

    const merid::Edl twoPars = parseText(smil("editList", "<body><par systemComponent=\"one\"/>\n<par/></body>"));
    EXPECT_EQ(line(twoPars.smil.value.body.value.par.position), 3);
    EXPECT_FALSE(twoPars.smil.value.body.value.par.value.systemComponent);
}

TEST(EdlParser, Failures)
{
    const std::string badCast = "bad lexical cast: source type value could not be interpreted as target";
    // The namespace must name a kind and have version 2.10; the 2.00 that readEdlFile accepts
    // below fails here because no detection has rewritten it. Enum values are case-sensitive, so
    // "Linear" is invalid. 4294967296 is 2^32, one more than 32 unsigned bits hold, and an empty
    // string is no number. At 30 fps frames run from 0 to 29, so 30 is out of range.
    const std::pair<std::string, std::string> cases[] = {
        {"<smil xmlns=\"urn:schemas-merid:edl:ver.2.10\"><body/></smil>", "assertion failure: is edl"},
        {"<smil xmlns=\"urn:schemas-merid:edl:ver.2.00:editList\"><body/></smil>", "assertion failure: is edl"},
        {"<smil><body/></smil>", "assertion failure: is edl"},
        {smil("editList", "<body><par><ref><animate calcMode=\"Linear\"/></ref></par></body>"),
         "assertion failure: valid enum value"},
        {smil("clipInfo", "<body><par><ref header=\"4294967296\"/></par></body>"), badCast},
        {smil("clipInfo", "<head><trackBuffer video=\"\"/></head>"), badCast},
        {smil("clipInfo", "<body><par><switch><video clipBegin=\"smpte-30=00:00:00:30\"/></switch></par></body>"),
         "frames out of range"},
        {"<smil xmlns=\"urn:schemas-merid:edl:ver.2.10:takeInfo\" umid=\"0123\"/>", "assertion failure: valid basic UMID"},
    };
    for (const auto& [text, message] : cases) {
        const Document document = parse(text);
        // The whole message is compared, so a case that fails for a reason other than the intended
        // one is noticed.
        EXPECT_EQ(failureOf([&] { merid::EdlParser().parse(document.get()); }), message) << text;
    }
}

// The depth of nested par/switch levels below a par.
std::size_t depthBelow(const merid::Edl::ParPrototype& par)
{
    std::size_t depth = 0;
    // Follows only the first switch and its first par, which is enough for the single chain that
    // nestedClipInfo builds. Each step passes one switch and one par, hence two levels.
    for (const auto* level = &par; !level->switchGroups.empty() && !level->switchGroups[0].value.parGroups.empty();
         level = &level->switchGroups[0].value.parGroups[0].value)
        depth += 2;
    return depth;
}

// A clip information document with `pairs` switch/par levels nested in its body's par.
std::string nestedClipInfo(std::size_t pairs)
{
    // For 2 pairs the result is body, par, switch, par, switch, par, with the video in the
    // innermost par and the end tags closing in reverse order.
    std::string body = "<body><par>";
    for (std::size_t i = 0; i < pairs; ++i)
        body += "<switch><par>";
    body += "<video src=\"a.mxf\" clipBegin=\"count=0fr\"/>";
    for (std::size_t i = 0; i < pairs; ++i)
        body += "</par></switch>";
    return smil("clipInfo", body + "</par></body>\n");
}

class EdlFiles : public FolderTest {
protected:
    // The what() of the failure of reading the text as an edit list file.
    std::string readerFailure(const std::string& text)
    {
        // The name is fixed because the failure messages quote it; each call replaces the file of
        // the one before.
        const std::string path = write("C0001.SMI", text);
        return failureOf([&] { readEdlFile(path, nullptr); });
    }
};

TEST_F(EdlFiles, EachKindReadThroughItsSchema)
{
    // Used twice in the take information row, so that this row too has two objects.
    const std::string ref = "<ref src=\"C0001.MXF\" clipBegin=\"count=0fr\" begin=\"count=0fr\"/>";
    // The take information row is written as version 2.00 and still reads, since the reader brings
    // the namespace up to date before parsing.
    const std::pair<std::string, XmlFileKind> cases[] = {
        {smil("clipInfo", "<head><meta name=\"a\" content=\"b\"/></head><body><par><audio src=\"a.mxf\" trackDst=\"CH1\"/>"
                          "<video src=\"a.mxf\" clipBegin=\"count=0fr\"/>"
                          "<switch><par><ref src=\"b\"/></par></switch></par></body>"),
         XmlFileKind::ClipInfo},
        {smil("editList", "<body><par><video src=\"a.mxf\" clipBegin=\"count=0fr\" clipEnd=\"count=25fr\" begin=\"count=0fr\"/>"
                          "<ref src=\"b\" clipBegin=\"count=0fr\" clipEnd=\"count=1fr\" begin=\"count=0fr\"><animate "
                          "attributeName=\"soundLevel\" to=\"50%\" begin=\"count=0fr\" end=\"count=1fr\"/></ref></par></body>"),
         XmlFileKind::EditList},
        {"<smil xmlns=\"urn:schemas-merid:edl:ver.2.00:takeInfo\" umid=\"" + umid + "\"><body><par>" + ref + ref +
             "</par></body></smil>",
         XmlFileKind::TakeInfo},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text);
        const merid::Edl edl = readEdlFile(write("C0001.SMI", text), nullptr);
        EXPECT_EQ(edl.kind, kind);
        const merid::Edl::ParPrototype& par = edl.smil.value.body.value.par.value;
        // Each row has two objects directly in its par. The ref inside the clip information's
        // nested switch belongs to an inner par and is not counted.
        EXPECT_EQ(par.refObjects.size() + par.audioObjects.size() + par.videoObjects.size(), 2u);
    }
    // A document of a known kind that is not an edit list; the reader must refuse it by kind
    // rather than parse it.
    const std::string mediaProfile =
        write("MEDIAPRO.XML", "<MediaProfile xmlns=\"http://xmlns.merid.com/pro/metadata/mediaprofile\" "
                              "createdAt=\"2024-03-01T12:00:00Z\" version=\"2.30\"><Properties><System "
                              "systemId=\"0011223344556677\" systemKind=\"XDS\"/></Properties></MediaProfile>");
    EXPECT_EQ(failureOf([&] { readEdlFile(mediaProfile, nullptr); }), "Not an edl file type");
}

TEST_F(EdlFiles, DeepNestingIsReadWithinTheParsersDepthLimit)
{
    // 120 pairs are 240 levels; with smil, body, the outer par and the video the deepest element
    // is the 244th.
    const merid::Edl edl = readEdlFile(write("C0001.SMI", nestedClipInfo(120)), nullptr);
    EXPECT_EQ(depthBelow(edl.smil.value.body.value.par.value), 240u);
    // Past libxml2's depth limit (XML_PARSE_HUGE is off) the file does not parse, so the
    // parser's recursion never sees it.
    EXPECT_EQ(readerFailure(nestedClipInfo(200)), "cannot parse XML file: 'C0001.SMI'");
    EXPECT_EQ(readerFailure(nestedClipInfo(100000)), "cannot parse XML file: 'C0001.SMI'");
}

TEST_F(EdlFiles, TruncatedEvery512Bytes)
{
    std::string refs;
    // The 40 refs bring the document to about 2700 bytes, enough for five cuts.
    for (int i = 0; i < 40; ++i)
        refs += "<ref src=\"C0001.MXF\" clipBegin=\"count=0fr\" begin=\"count=" + std::to_string(i) + "fr\"/>\n";
    const std::string whole = smil("takeInfo", "<body><par>" + refs + "</par></body>");
    // The whole text must read without failure first; otherwise the failures below would prove
    // nothing about the cuts.
    ASSERT_EQ(readerFailure(whole), "no exception");
    // The size stays below the full length, so each cut loses at least the end of the closing smil
    // tag and is never well-formed.
    for (std::size_t size = 512; size < whole.size(); size += 512) {
        SCOPED_TRACE(size);
        EXPECT_EQ(readerFailure(whole.substr(0, size)), "cannot parse XML file: 'C0001.SMI'");
    }
}

TEST_F(EdlFiles, FifoIsNotOpened)
{
    const std::string path = folder_ + "/C0001.SMI";
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here. A reader
    // that tried it would hang the test instead of failing.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(failureOf([&] { readEdlFile(path, nullptr); }), "cannot open XML file for reading: 'C0001.SMI'");
}

} // namespace
