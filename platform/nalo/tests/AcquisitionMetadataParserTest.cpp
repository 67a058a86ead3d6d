// Tests of the RDD 18 acquisition-metadata parser and its set objects.
#include <nalo/AcquisitionMetadata.h>
#include <nalo/MXFAcquisitionMetadataModelParser.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVErrorCodes.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVParseError.h>
#include <klvmxf/MXFErrorCodes.h>

namespace {

using Bytes = std::vector<unsigned char>;
using Items = std::vector<std::pair<unsigned int, Bytes>>;

// Items under this tag are the ones the parser reads sets from. An item under another tag, such as
// 0x83 in the system item test, is passed over without a report.
constexpr unsigned ITEM_TAG = MXFAcquisitionMetadataModelParser::ACQUISITION_METADATA_ITEM_TAG;

constexpr KLVKey HLG_TRANSFER{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D,
                              0x04, 0x01, 0x01, 0x01, 0x01, 0x0B, 0x00, 0x00};
constexpr KLVKey BT2020_PRIMARIES{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D,
                                  0x04, 0x01, 0x01, 0x01, 0x03, 0x04, 0x00, 0x00};
constexpr KLVKey BT2020_CODING{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D,
                               0x04, 0x01, 0x01, 0x01, 0x02, 0x06, 0x00, 0x00};
// Travels under tag 0x8100, which has no getter in these tests, so it is expected back as the raw
// bytes of a dark property.
constexpr KLVKey FULL_MANUAL_EXPOSURE{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B,
                                      0x05, 0x10, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00};
// A maker's user-defined set identifier (member 3 of its camera family).
constexpr KLVKey CAMERA_UDAM_ID{0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C,
                                0x20, 0x50, 0x00, 0x03, 0xF0, 0xC0, 0x11, 0x81};
// The pixel-aspect-ratio item (tag 0xE110) of that set, as the acquisition validator looks it up.
constexpr KLVKey PIXEL_ASPECT_RATIO_ITEM{0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1,
                                         0xC3, 0xD1, 0xE1, 0x10, 0x9C, 0xAD, 0x11, 0xE0};

// Turns a key into its 16 bytes, so that it can serve as an item value and be compared and printed
// by the test macros.
Bytes label(KLVKey const& key) { return Bytes(key.data(), key.data() + KLVKey::SIZE); }

// Builds one local item: a two-byte tag, a two-byte length, both most significant byte first, then
// the value. For example item(0x810B, {0x03, 0x20}) gives 81 0B 00 02 03 20. The value must stay
// below 65536 bytes, since higher bits of its size are dropped.
Bytes item(std::uint16_t tag, Bytes const& value)
{
    Bytes out{static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag),
              static_cast<unsigned char>(value.size() >> 8), static_cast<unsigned char>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// A KLV set with its length in the given BER form: 0x01 short, 0x81..0x88 long.
Bytes klvSet(KLVKey const& key, std::vector<Bytes> const& items, unsigned char form = 0x83)
{
    Bytes value;
    for (Bytes const& i : items)
        value.insert(value.end(), i.begin(), i.end());
    Bytes out = label(key);
    // The short form is the length itself in one byte, so the value must stay below 128 bytes: a
    // byte of 0x80 or more would read as the start of a long form.
    if (form == 0x01) {
        out.push_back(static_cast<unsigned char>(value.size()));
    } else {
        out.push_back(form);
        // The low seven bits of the form give the number of length octets, written most
        // significant first: form 0x83 with 20 bytes of value gives 83 00 00 14. Octets beyond the
        // eighth are written as zero, because a shift by the full width of the size or more is
        // undefined.
        for (int octet = (form & 0x7F) - 1; octet >= 0; --octet)
            out.push_back(static_cast<unsigned char>(octet < 8 ? value.size() >> (8 * octet) : 0));
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes join(std::vector<Bytes> const& parts)
{
    Bytes out;
    for (Bytes const& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The three sets of one frame as a camera writes them into its ANC packets, joined.
Bytes frameSets()
{
    // Each set uses another length form: one byte, 0x83 and 0x84. The sets take 23, 128 and 47
    // bytes, 198 in all, and the truncation test depends on where they end.
    return join({
        klvSet(LensUnitMetadata::SET_KEY, {item(0x8000, {0x12, 0x34})}, 0x01),
        klvSet(CameraUnitMetadata::SET_KEY,
               {item(0x8100, label(FULL_MANUAL_EXPOSURE)), item(0x3210, label(HLG_TRANSFER)),
                item(0x3219, label(BT2020_PRIMARIES)), item(0x321A, label(BT2020_CODING)),
                item(0x810B, {0x03, 0x20}), item(0x8115, {0x01, 0x90}), item(0x810D, {0x01}),
                item(0x810E, {0x15, 0xE0}), item(0x8116, {0xFF})}),
        klvSet(UserDefinedAcquisitionMetadata::SET_KEY,
               {item(0xE000, label(CAMERA_UDAM_ID)), item(0xE110, {0x01, 0x01})}, 0x84),
    });
}

// One call of the error handler. The level is 1 for a warning, 2 for an error and 3 for a fatal
// error, as RecordingHandler fills it in.
struct Report {
    int level;
    util::uuid code;
    std::string text;
};

// Keeps the findings in the order the parser reports them and never throws on its own account, so
// a test sees both the reports and what the parser returns after them.
class RecordingHandler : public ErrorHandler {
public:
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { reports.push_back({1, code, text}); }
    void error(util::uuid const& code, std::string const& text) override { reports.push_back({2, code, text}); }
    void fatalError(util::uuid const& code, std::string const& text) override { reports.push_back({3, code, text}); }

    std::vector<Report> reports;
};

// Each test gets a fresh fixture, so no reports carry over from one test to the next. The members
// are initialised before the constructor body runs, so the parser and the handler both exist when
// they are connected.
struct ParserTest : testing::Test {
    ParserTest() { parser->setErrorHandler(handler); }

    // Held by its concrete type, because the tests read the reports, which the ErrorHandler
    // interface does not offer.
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::shared_ptr<MXFAcquisitionMetadataModelParser> parser = createMXFAcquisitionMetadataModelParser();
};

} // namespace

TEST_F(ParserTest, AncItemGivesTheSetsOfTheFrame)
{
    // One item holds all three sets back to back. The objects must come out in byte order, and the
    // checks below rely on that: lens, camera, user-defined.
    const auto objects = parser->parse({{ITEM_TAG, frameSets()}});
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_TRUE(handler->reports.empty());

    auto lens = std::dynamic_pointer_cast<LensUnitMetadata>(objects[0]);
    ASSERT_TRUE(lens);
    // Tag 0x8000 has no getter here. Its value must survive unchanged under the key that
    // darkItemKey makes from the tag.
    EXPECT_EQ(lens->getDarkProperty(AcquisitionMetadataObject::darkItemKey(0x8000)), (Bytes{0x12, 0x34}));

    auto camera = std::dynamic_pointer_cast<CameraUnitMetadata>(objects[1]);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->hasCaptureGammaEquation());
    EXPECT_EQ(label(camera->getCaptureGammaEquation()), label(HLG_TRANSFER));
    EXPECT_EQ(label(camera->getCaptureColourPrimaries()), label(BT2020_PRIMARIES));
    EXPECT_EQ(label(camera->getCodingEquations()), label(BT2020_CODING));
    // The two bytes are read most significant first: 0x03 0x20 is 3 * 256 + 32 = 800. In the same
    // way 0x01 0x90 gives 400 and 0x15 0xE0 gives 5600 below.
    EXPECT_EQ(camera->getISOSensitivity(), 800);
    EXPECT_EQ(camera->getExposureIndexOfPhotoMeter(), 400);
    EXPECT_EQ(camera->getAutoWhiteBalanceMode(), 1);
    EXPECT_EQ(camera->getWhiteBalance(), 5600);
    // The byte 0xFF must read as unsigned, 255 and not -1.
    EXPECT_EQ(camera->getGammaForCDL(), 255);
    EXPECT_EQ(camera->getDarkProperty(AcquisitionMetadataObject::darkItemKey(0x8100)), label(FULL_MANUAL_EXPOSURE));
    // Eight of the nine items of the camera set are read by getters above. If one of them were
    // also kept as dark bytes, this count would rise above one.
    EXPECT_EQ(camera->getDarkPropertyKeys().size(), 1u);

    auto userDefined = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(objects[2]);
    ASSERT_TRUE(userDefined);
    EXPECT_EQ(label(userDefined->getUDAMSetIdentifier()), label(CAMERA_UDAM_ID));
    // Looks the item up by a key written out in full, not through darkItemKey, so a change in how
    // tags map to keys shows here. The tag 0xE110 sits in the eleventh and twelfth bytes of the
    // key.
    ASSERT_TRUE(userDefined->hasDarkProperty(PIXEL_ASPECT_RATIO_ITEM));
    EXPECT_EQ(userDefined->getDarkProperty(PIXEL_ASPECT_RATIO_ITEM), (Bytes{0x01, 0x01}));
}

// A system item carries one set per item, between items of other tags.
TEST_F(ParserTest, SystemItemSetsInItemOrder)
{
    // The three bytes under tag 0x83 are too short for a set key, so parse would throw if it tried
    // to read them. The lens set has no items and must still give an object.
    const Items items = {
        {0x83, {0x01, 0x02, 0x03}},
        {ITEM_TAG, klvSet(CameraUnitMetadata::SET_KEY, {item(0x3210, label(HLG_TRANSFER))})},
        {ITEM_TAG, klvSet(LensUnitMetadata::SET_KEY, {})},
    };
    const auto objects = parser->parse(items);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<CameraUnitMetadata>(objects[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<LensUnitMetadata>(objects[1]));
    // No items at all, and an item with an empty value, both give an empty result rather than an
    // exception.
    EXPECT_TRUE(parser->parse({}).empty());
    EXPECT_TRUE(parser->parse({{ITEM_TAG, {}}}).empty());
}

TEST_F(ParserTest, FindingsLeaveTheRestOfTheSets)
{
    // The count of objects covers the row's own bytes only; the three objects of the frame sets
    // appended to them are added in the check.
    struct Row {
        char const* name;
        Bytes bytes;
        int level;           // 0: no report
        util::uuid code;
        std::size_t objects;
    };
    const KLVKey otherSet{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                          0x0C, 0x02, 0x01, 0x01, 0x03, 0x01, 0x00, 0x00};
    // The order matters: rows 0, 2 and 3 are used again by index after the loop.
    const Row rows[] = {
        {"unknown set", klvSet(otherSet, {item(0x8000, {1, 2})}), 1, E_MXF_KEY, 0},
        {"fill item", join({klvSet(FILL_ITEM, {}), klvSet(LensUnitMetadata::SET_KEY, {})}), 0, {}, 1},
        {"repeated item", klvSet(CameraUnitMetadata::SET_KEY, {item(0x810B, {0, 1}), item(0x810B, {0, 2})}), 1,
         E_MXF_ITEM_UNIQUE, 1},
        {"short label", klvSet(CameraUnitMetadata::SET_KEY, {item(0x3210, Bytes(15, 0x06))}), 2, E_MXF_ITEM_VALUE, 1},
        {"no identifier", klvSet(UserDefinedAcquisitionMetadata::SET_KEY, {item(0xE110, {1, 1})}), 1,
         E_MXF_ITEM_REQUIRED, 1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // The handler is shared by all rows, so earlier findings must go before the count of this
        // row is checked.
        handler->reports.clear();
        // The good frame sets come after the faulty bytes, so the three extra objects prove that
        // parsing went on past the finding.
        const auto objects = parser->parse({{ITEM_TAG, join({row.bytes, frameSets()})}});
        EXPECT_EQ(objects.size(), row.objects + 3);
        if (row.level == 0) {
            EXPECT_TRUE(handler->reports.empty());
            continue;
        }
        // Stops the test here when there is no report, since the next lines index the first one.
        ASSERT_EQ(handler->reports.size(), 1u);
        EXPECT_EQ(handler->reports[0].level, row.level);
        EXPECT_EQ(handler->reports[0].code, row.code) << handler->reports[0].text;
    }

    // The first of a repeated item counts; a modelled item of the wrong size stays as dark bytes.
    auto repeated = std::dynamic_pointer_cast<CameraUnitMetadata>(
        parser->parse({{ITEM_TAG, rows[2].bytes}}).at(0));
    // The values are 1 and then 2, so a parser that let the later item overwrite the first would
    // give 2.
    EXPECT_EQ(repeated->getISOSensitivity(), 1);
    auto shortLabel = std::dynamic_pointer_cast<CameraUnitMetadata>(parser->parse({{ITEM_TAG, rows[3].bytes}}).at(0));
    // The label is 15 bytes, one short of a key. It must not count as a set value, yet the bytes
    // remain readable through the dark property.
    EXPECT_FALSE(shortLabel->hasCaptureGammaEquation());
    EXPECT_EQ(shortLabel->getDarkProperty(AcquisitionMetadataObject::darkItemKey(0x3210)), Bytes(15, 0x06));

    // Without a handler the findings go nowhere.
    auto quiet = createMXFAcquisitionMetadataModelParser();
    // The same bytes raise a warning in the loop above. Here no handler is set, and the parse must
    // still return normally, with no object for the unknown set.
    EXPECT_EQ(quiet->parse({{ITEM_TAG, rows[0].bytes}}).size(), 0u);
}

TEST_F(ParserTest, UnreadableBytesThrowWithoutObjects)
{
    struct Row {
        char const* name;
        Bytes bytes;
        util::uuid code;
    };
    Bytes cameraKey = label(CameraUnitMetadata::SET_KEY);
    // Puts the given bytes straight after a valid camera key, so the first of them is read as the
    // start of the length.
    auto withKey = [&](Bytes const& rest) { return join({cameraKey, rest}); };
    // Two kinds of length fault are told apart. Data that ends before the length is complete gives
    // E_IOS_FAILURE. A complete length that does not fit gives E_KLV_LENGTH: 83 00 00 10 announces
    // 16 bytes where three follow. The same code covers the local items inside a set, such as one
    // announcing 0xFFFF bytes with two left.
    const Row rows[] = {
        {"short key", Bytes(cameraKey.begin(), cameraKey.begin() + 10), E_KLV_KEY},
        {"not a key", join({Bytes{0x07}, Bytes(cameraKey.begin() + 1, cameraKey.end()), Bytes{0x00}}), E_KLV_KEY},
        {"no length", cameraKey, E_IOS_FAILURE},
        {"nine length octets", withKey({0x89, 0, 0, 0, 0, 0, 0, 0, 0, 0}), E_KLV_LENGTH_FORM},
        {"indefinite length", withKey({0x80}), E_KLV_LENGTH_FORM},
        {"length octets cut", withKey({0x83, 0x00}), E_IOS_FAILURE},
        {"huge length", withKey({0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), E_KLV_LENGTH},
        {"length past item", withKey({0x83, 0x00, 0x00, 0x10, 0x32, 0x10, 0x00}), E_KLV_LENGTH},
        {"cut local header", withKey({0x03, 0x32, 0x10, 0x00}), E_KLV_LENGTH},
        {"huge local item", withKey({0x06, 0x32, 0x10, 0xFF, 0xFF, 0x06, 0x0E}), E_KLV_LENGTH},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // The good sets before the fault are not returned either.
            (void)parser->parse({{ITEM_TAG, join({frameSets(), row.bytes})}});
            ADD_FAILURE() << "parsed";
        } catch (klvutil::parse_error const& e) {
            // Other exception types are not caught here, so one of them fails the test as well.
            EXPECT_EQ(e.code(), row.code) << e.what();
        }
    }
    // These faults are told by the exception alone. The frame sets in front are valid, so the
    // handler must have nothing from any row.
    EXPECT_TRUE(handler->reports.empty());

    // Megabytes of empty sets are refused before they become a million objects.
    const Bytes emptySet = klvSet(LensUnitMetadata::SET_KEY, {}, 0x01);
    // An empty set is 17 bytes, a key and one length byte, so 65537 of them take about 1.1 million
    // bytes. With the check of 1000 sets below, this places the parser's limit between the two
    // counts.
    Bytes manySets;
    for (int i = 0; i < 65537; ++i)
        manySets.insert(manySets.end(), emptySet.begin(), emptySet.end());
    EXPECT_THROW((void)parser->parse({{ITEM_TAG, manySets}}), klvutil::parse_error);
    // Cuts at a set boundary, 17 * 1000 bytes, so what remains is 1000 whole sets.
    manySets.resize(emptySet.size() * 1000);
    EXPECT_EQ(parser->parse({{ITEM_TAG, manySets}}).size(), 1000u);
}

// Every cut of a frame's sets, and random bytes behind a set key, end in objects or a parse_error.
TEST_F(ParserTest, TruncationsAndGarbageNeverEscapeAsOtherFailures)
{
    const Bytes whole = frameSets();
    std::size_t parsedCuts = 0;
    // The end is included, so sizes 0 to 198 are tried and the last round parses the uncut bytes.
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        try {
            (void)parser->parse({{ITEM_TAG, Bytes(whole.begin(), whole.begin() + size)}});
            ++parsedCuts;
        } catch (klvutil::parse_error const&) {
        }
    }
    // With the set sizes of frameSets these are the cuts at 0, 23, 151 and 198 bytes. A higher
    // count would mean that a cut set was taken as whole.
    EXPECT_EQ(parsedCuts, 4u); // empty, and after each of the three sets

    // The fixed seed makes the generator give the same sequence on every run, so a failing round
    // can be repeated.
    std::mt19937 generator(18);
    for (int round = 0; round < 2000; ++round) {
        Bytes bytes = label(round % 2 ? CameraUnitMetadata::SET_KEY : UserDefinedAcquisitionMetadata::SET_KEY);
        // Between 0 and 63 bytes follow the key. The first of them is taken as the length, so the
        // rounds reach the length checks as well as the item parsing.
        const std::size_t size = generator() % 64;
        for (std::size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<unsigned char>(generator()));
        try {
            (void)parser->parse({{ITEM_TAG, bytes}});
        } catch (klvutil::parse_error const&) {
        }
    }
}

TEST(AcquisitionMetadataObjects, SetsMadeInCodeKeepWhatIsWritten)
{
    auto camera = CameraUnitMetadata::create();
    EXPECT_FALSE(camera->hasCaptureGammaEquation());
    // An item that was never set reads as 16 zero bytes, so a caller has to ask the has method to
    // tell it from a stored label.
    EXPECT_EQ(label(camera->getCaptureGammaEquation()), Bytes(16, 0));
    camera->setCaptureGammaEquation(HLG_TRANSFER);
    camera->setGammaForCDL(255);
    EXPECT_EQ(label(camera->getCaptureGammaEquation()), label(HLG_TRANSFER));
    EXPECT_EQ(camera->getGammaForCDL(), 255);
    camera->removeGammaForCDL();
    EXPECT_FALSE(camera->hasGammaForCDL());

    auto userDefined = UserDefinedAcquisitionMetadata::create();
    userDefined->setUDAMSetIdentifier(CAMERA_UDAM_ID);
    userDefined->setDarkProperty(AcquisitionMetadataObject::darkItemKey(0xE110), {16, 15});
    // Written through darkItemKey and read through the full key, so both must name the same item.
    EXPECT_EQ(userDefined->getDarkProperty(PIXEL_ASPECT_RATIO_ITEM), (Bytes{16, 15}));
    // Storing a dark property must leave the modelled identifier of the same set as it was.
    EXPECT_EQ(label(userDefined->getUDAMSetIdentifier()), label(CAMERA_UDAM_ID));
}
