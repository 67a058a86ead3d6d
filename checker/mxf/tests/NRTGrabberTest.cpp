// Tests of the capture of the embedded non-real-time metadata document.
#include "mxf/NRTGrabber.h"

#include <gtest/gtest.h>

#include <nalo/DescriptiveMetadata.h>
#include <nalo/StructuralMetadata.h>
#include <util/utf8.h>

#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf/labels/TextBasedMetadataKeys.h>
#include "mxf/constants/ValidatorErrorCodes.h"
#include "FileValidatorTestSupport.h"

namespace {

// Feeds header metadata to NRTGrabber and checks the captured text, its scheme version, the
// reports and the forwarding to the next handler. The helpers build the object tree from the
// inside out: utf8Set makes the text object, textTrack wraps it in a framework, segments, a
// sequence and a static track, and header hangs the tracks under a material package, content
// storage and preface. Grab joins a grabber to a counting handler and a report recorder. A
// document arrives through model from such a tree or through xmlMetadata as plain bytes, and both
// ways share one text and one length limit.
constexpr KLVKey DM_DATA_DEFINITION{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                    0x01, 0x03, 0x02, 0x01, 0x10, 0x00, 0x00, 0x00};

KLVKey nrtScheme(unsigned char version)
{
    KLVKey key = TEXT_BASED_DM_NON_REALTIME_METADATA_V2_0;
    // Octet 11 is where the grabber reads the version from. The rest of the key must stay as it
    // is, or the scheme is not recognised.
    key[11] = version;
    return key;
}

// All segments share one framework. With components = 2 the sequence has a form that the grabber
// does not capture from, although the text in it is complete.
std::shared_ptr<StaticTrack> textTrack(std::shared_ptr<TextBasedObject> const& object, int components = 1)
{
    auto framework = std::make_shared<TextBasedDMFramework>();
    framework->setTextBasedObject(object);
    auto sequence = std::make_shared<Sequence>();
    sequence->setDataDefinition(DM_DATA_DEFINITION);
    for (int i = 0; i < components; ++i) {
        auto segment = std::make_shared<DMSegment>();
        segment->setDMFramework(framework);
        sequence->addComponent(segment);
    }
    auto track = std::make_shared<StaticTrack>();
    track->setSegment(sequence);
    return track;
}

std::shared_ptr<TextBasedObject> utf8Set(std::string const& text, KLVKey const& scheme)
{
    auto set = std::make_shared<UTF8TextBasedSet>();
    set->setUTF8TextData(text);
    set->setTextBasedMetadataPayloadSchemeID(scheme);
    return set;
}

// Returns a model with the preface as its only root. Without the scheme the preface lists no
// descriptive scheme at all, and then nothing is captured even from a good track.
std::vector<std::shared_ptr<MetadataRoot>> header(std::vector<std::shared_ptr<Track>> const& tracks,
                                                   bool withScheme = true)
{
    auto package = std::make_shared<MaterialPackage>();
    for (auto const& track : tracks)
        package->addTrack(track);
    auto storage = std::make_shared<ContentStorage>();
    // An empty source package comes first, so the grabber has to look for the material package and
    // cannot simply take the first one.
    storage->addPackage(std::make_shared<SourcePackage>());
    storage->addPackage(package);
    auto preface = std::make_shared<Preface>();
    KLVKey scheme = TEXT_BASED_DM_SCHEME;
    scheme[7] = 0x01; // the registry version is not compared
    if (withScheme)
        preface->setDMSchemes({scheme});
    preface->setContentStorage(storage);
    return {preface};
}

struct Grab {
    // This and the recorder are declared before the grabber because its initializer refers to
    // both. They are also destroyed after it.
    CountingMetadataHandler next;
    ReportRecorder recorder;
    NRTGrabber grabber{next, &recorder};
};

} // namespace

TEST(NRTGrabber, CapturesFromTheStaticTextBasedTrack)
{
    struct Row {
        char const* name;
        std::vector<std::shared_ptr<MetadataRoot>> roots;
        std::string text;
        // 0x7F goes with an empty text in these rows and means that nothing was captured.
        int version;
    };
    auto timeline = std::make_shared<TimelineTrack>();
    // Reuses the segment of a track that would be captured, so the track's type is the only reason
    // to pass it over.
    timeline->setSegment(textTrack(utf8Set("<t/>", nrtScheme(0x22)))->getSegment());
    // In "two components first" and "other scheme stops" a good track with "<a/>" follows the
    // unsuitable one, and still the text stays empty. The search therefore ends at such a track
    // and does not go on to the next.
    Row const rows[] = {
        {"UTF-8 set", header({textTrack(utf8Set("<a/>", nrtScheme(0x22)))}), "<a/>", 0x22},
        {"version from octet 11", header({textTrack(utf8Set("<a/>", nrtScheme(0x10)))}), "<a/>", 0x10},
        {"no DM scheme", header({textTrack(utf8Set("<a/>", nrtScheme(0x22)))}, false), "", 0x7F},
        {"two components first", header({textTrack(utf8Set("<x/>", nrtScheme(0x22)), 2),
                                         textTrack(utf8Set("<a/>", nrtScheme(0x22)))}), "", 0x7F},
        {"timeline track skipped", header({timeline}), "", 0x7F},
        {"other scheme stops", header({textTrack(utf8Set("<x/>", TAMO_KEY_204F_0000)),
                                       textTrack(utf8Set("<a/>", nrtScheme(0x22)))}), "", 0x7F},
        {"first root no preface", {std::make_shared<ContentStorage>()}, "", 0x7F},
        {"empty model", {}, "", 0x7F},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Grab grab;
        grab.grabber.model(row.roots);
        // The model must be passed on exactly once in every row, also when it is empty or gives no
        // document.
        EXPECT_EQ(grab.next.models, 1);
        EXPECT_EQ(grab.grabber.getDocumentText(), row.text);
        EXPECT_EQ(grab.grabber.getSchemeVersion(), row.version);
    }
}

TEST(NRTGrabber, Utf16TextBecomesUtf8AndInvalidCodePointsThrow)
{
    auto set = std::make_shared<UTF16TextBasedSet>();
    set->setTextBasedMetadataPayloadSchemeID(nrtScheme(0x22));
    // Covers each UTF-8 length: 0x00E9 takes two bytes, 0x20AC three and 0x1F600 four, which with
    // the two brackets makes 11 bytes. 0x1F600 fits in one element only where wchar_t has 32 bits.
    set->setUTF16TextData(std::wstring{L'<', 0x00E9, 0x20AC, 0x1F600, L'>'});
    Grab grab;
    grab.grabber.model(header({textTrack(set)}));
    EXPECT_EQ(grab.grabber.getDocumentText(), "<\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80>");

    // 0xD800 is a surrogate and no code point by itself, so it has no UTF-8 form.
    set->setUTF16TextData(std::wstring{L'<', 0xD800, L'>'});
    EXPECT_THROW(grab.grabber.model(header({textTrack(set)})), util::utf8::invalid_code_point);
    EXPECT_EQ(grab.next.models, 2); // passed on before the capture
}

TEST(NRTGrabber, UnsupportedVersionsAreReportedAndKept)
{
    struct Row {
        unsigned char version;
        bool reported;
    };
    // Versions whose high four bits are 1 or 2 pass with any low digit tried here, such as 0x1A
    // and 0x2F, while 0x30 and 0x05 are reported. 0x7F, the value also seen when nothing was
    // captured, gives no report.
    Row const rows[] = {{0x10, false}, {0x1A, false}, {0x22, false}, {0x2F, false},
                        {0x30, true},  {0x05, true},  {0x7F, false}};
    for (Row const& row : rows) {
        SCOPED_TRACE(int(row.version));
        Grab grab;
        grab.grabber.model(header({textTrack(utf8Set("<a/>", nrtScheme(row.version)))}));
        EXPECT_EQ(grab.recorder.count("invalid NRT DM schema version"), row.reported ? 1 : 0);
        // A report does not discard the document: text and version are kept for every row.
        EXPECT_EQ(grab.grabber.getDocumentText(), "<a/>");
        EXPECT_EQ(grab.grabber.getSchemeVersion(), row.version);
        if (row.reported) {
            EXPECT_EQ(grab.recorder.reports[0].code, E_MXFVALIDATOR_UNSUPPORTED_NRT_DM_SCHEMA_VERSION);
        }
    }
}

TEST(NRTGrabber, XmlMetadataReplacesTheTextAndKeepsTheVersion)
{
    Grab grab;
    grab.grabber.model(header({textTrack(utf8Set("<a/>", nrtScheme(0x22)))}));
    std::string const xml = "<b/>";
    // The bytes are passed with their length, so the grabber must not count on a terminating null.
    grab.grabber.xmlMetadata(reinterpret_cast<unsigned char const*>(xml.data()), xml.size());
    EXPECT_EQ(grab.next.xmls, 1);
    EXPECT_EQ(grab.grabber.getDocumentText(), "<b/>");
    // The XML item carries no scheme label, so the version from the earlier model call remains.
    EXPECT_EQ(grab.grabber.getSchemeVersion(), 0x22);
    grab.grabber.model({}); // captures nothing: the text stays
    EXPECT_EQ(grab.grabber.getDocumentText(), "<b/>");
}

// Up to the longest document the text is kept; one byte more is reported as unreadable and not
// kept, from the text-based set and from the XML item alike.
TEST(NRTGrabber, ADocumentAboveTheLongestIsReportedAndNotKept)
{
    std::string const longest(NRTGrabber::LONGEST_DOCUMENT, 'x');
    std::string const tooLong(NRTGrabber::LONGEST_DOCUMENT + 1, 'x');
    for (bool const fromSet : {true, false}) {
        SCOPED_TRACE(fromSet ? "text-based set" : "XML item");
        Grab grab;
        // Sends the same text by either way, so both are held to the same expectations.
        auto const give = [&](std::string const& text) {
            if (fromSet)
                grab.grabber.model(header({textTrack(utf8Set(text, nrtScheme(0x22)))}));
            else
                grab.grabber.xmlMetadata(reinterpret_cast<unsigned char const*>(text.data()), text.size());
        };
        // The longest text goes first so that the grabber holds a document when the longer one
        // arrives. The empty text afterwards then shows that the old document was dropped too and
        // not left standing.
        give(longest);
        EXPECT_EQ(grab.grabber.getDocumentText().size(), longest.size());
        // Shows that the limit itself is still accepted, and that the single report counted below
        // comes from the longer text.
        EXPECT_TRUE(grab.recorder.reports.empty());
        give(tooLong);
        EXPECT_TRUE(grab.grabber.getDocumentText().empty());
        ASSERT_EQ(grab.recorder.reports.size(), 1u);
        EXPECT_EQ(grab.recorder.reports[0].level, 2);
        EXPECT_EQ(grab.recorder.reports[0].code, E_XML_PARSER);
        // The first number is the length received, 16777216 + 1, and the second is the limit.
        EXPECT_EQ(grab.recorder.reports[0].text, "unreadable NRT metadata document: 16777217 bytes, more than 16777216");
    }
    // The reader delivers a longer XML item by its length alone, without its bytes.
    Grab grab;
    // The length has to be tested before any byte is read, because the pointer is null here.
    grab.grabber.xmlMetadata(nullptr, 200000000);
    EXPECT_TRUE(grab.grabber.getDocumentText().empty());
    ASSERT_EQ(grab.recorder.reports.size(), 1u);
    EXPECT_EQ(grab.recorder.reports[0].text, "unreadable NRT metadata document: 200000000 bytes, more than 16777216");
}
