// Tests of the acquisition-metadata validator: its place in the file validator's chain over fixture
// files with ANC data elements, and its events, ANC path and system-item path on their own.
#include "mxf/MXFAcquisitionMetadataValidator.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <klvmxf/labels/TamoIdentifiers.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "FileValidatorTestSupport.h"
#include "HeaderMetadataFixture.h"
#include "mxf/MXFFileValidator.h"
#include "mxf/constants/ValidatorErrorCodes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

// Feeds acquisition metadata to the validator and compares its findings with expected texts. Byte
// builders nest a metadata set in ANC packets and these in an ANC data element. The elements go
// either into a fixture file read by the whole MXFFileValidator, or straight into the validator
// through Harness, which records its reports and counts the events reaching the next handler. In
// most tests header metadata has to come first, because the expected pixel aspect ratio is derived
// from its picture descriptor.
const std::string ANC_FAILED = "parsing ANC metadata failed - ";
const std::string SEQUENCE_FAILED = ANC_FAILED + "assertion failure: correct packet sequence number";

// Both ratios are given as the validator prints them. The expected one is in lowest terms where it
// can be reduced, but may also read 0:0 or 2304:0.
std::string pixelAspectFinding(char const* recorded, char const* expected)
{
    return std::string("Pixel aspect ratio (") + recorded +
           ") inconsistent with display aspect ratio and display size (" + expected + ")";
}

// RDD 18 sets as the acquisition parser's tests write them: 2-byte local tags and lengths.
Bytes item(std::uint16_t tag, Bytes const& value)
{
    // The length has two bytes, so a value may be at most 65,535 bytes long.
    Bytes out{static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag),
              static_cast<unsigned char>(value.size() >> 8), static_cast<unsigned char>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes klvSet(KLVKey const& key, std::vector<Bytes> const& items)
{
    Bytes value;
    for (Bytes const& i : items)
        value.insert(value.end(), i.begin(), i.end());
    Bytes out(key.data(), key.data() + KLVKey::SIZE);
    // Length in the four-byte form: 0x83 and three bytes, the highest of them fixed at 0. With the
    // 16-byte key the value therefore starts at byte 20, and byte 19 is the lowest length byte,
    // which a test below overwrites.
    out.insert(out.end(), {0x83, 0, static_cast<unsigned char>(value.size() >> 8),
                           static_cast<unsigned char>(value.size())});
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// The maker's user-defined set recording a pixel aspect ratio (its item's value bytes as given).
Bytes pixelAspectSet(Bytes const& ratio, KLVKey const& id = TAMO_UDAM_SET_2050_0001)
{
    // With a two-byte ratio the value is 20 + 6 = 26 bytes and the whole set 46. A chunk of 20
    // thus splits it into packets of 20, 20 and 6 bytes.
    return klvSet(UserDefinedAcquisitionMetadata::SET_KEY,
                  {item(0xE000, Bytes(id.data(), id.data() + KLVKey::SIZE)), item(0xE110, ratio)});
}

// An ANC data element carrying the bytes in acquisition packets (DID 43, SDID 05) of at most
// `chunk` user data bytes, numbered from 1 (or by `sequence`).
Bytes ancElement(Bytes const& sets, std::size_t chunk = 200, std::vector<unsigned char> sequence = {})
{
    std::vector<Bytes> payloads;
    for (std::size_t at = 0; at < sets.size(); at += chunk) {
        const std::size_t n = std::min(chunk, sets.size() - at);
        // A given `sequence` must have a number for each packet that the chunk size leads to.
        const auto number = sequence.empty() ? static_cast<unsigned char>(payloads.size() + 1) : sequence[payloads.size()];
        // The data count includes the sequence number, hence n + 1. It is a single byte, so
        // `chunk` must not exceed 254.
        Bytes payload{0x43, 0x05, static_cast<unsigned char>(n + 1), number};
        payload.insert(payload.end(), sets.begin() + static_cast<std::ptrdiff_t>(at),
                       sets.begin() + static_cast<std::ptrdiff_t>(at + n));
        payload.push_back(0);  // checksum
        payloads.push_back(payload);
    }
    // Packet count in two bytes, the upper one fixed at 0, so at most 255 packets can be
    // announced.
    Bytes out{0, static_cast<unsigned char>(payloads.size())};
    for (Bytes const& payload : payloads) {
        const auto size = klvmxf_testing::bigEndian(static_cast<std::uint32_t>(payload.size()));
        // Line number 9, wrapping type 1, sample coding 4 and the sample count. The payload
        // follows as an array with a 4-byte element count and a 4-byte element size of 1. In the
        // first packet the sample coding is byte 5 of the element.
        out.insert(out.end(), {0, 9, 1, 4, 0, static_cast<unsigned char>(payload.size())});
        out.insert(out.end(), size.begin(), size.end());
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), payload.begin(), payload.end());
    }
    return out;
}

// Objects are gathered in the caller's vector, which then serves as the model or is coded into a
// file.
template <typename T>
std::shared_ptr<T> make(std::vector<std::shared_ptr<MetadataRoot>>& objects)
{
    return makeFixtureObject<T>(objects, 0x43);
}

// A header metadata whose picture descriptor gives the frame layout (0 progressive, 1 fields), the
// display size (one field's height when interlaced) and the display aspect ratio.
std::vector<std::shared_ptr<MetadataRoot>> pictureModel(std::uint8_t layout, std::uint32_t width,
                                                        std::uint32_t height, MXFRational aspect)
{
    // The descriptor can be reached from the preface through content storage and source package,
    // the links that are set below.
    std::vector<std::shared_ptr<MetadataRoot>> objects;
    auto preface = make<Preface>(objects);
    auto storage = make<ContentStorage>(objects);
    auto source = make<SourcePackage>(objects);
    auto descriptor = make<CDCIPictureDescriptor>(objects);
    descriptor->setFrameLayout(layout);
    descriptor->setDisplayWidth(width);
    descriptor->setDisplayHeight(height);
    descriptor->setAspectRatio(aspect);
    source->setDescriptor(descriptor);
    storage->addPackage(source);
    preface->setContentStorage(storage);
    return objects;
}

// A file of one partition: the header metadata, then one content package per ANC element.
std::string fileOf(std::vector<std::shared_ptr<MetadataRoot>> const& objects, std::vector<Bytes> const& elements)
{
    klvmxf_testing::MXFFixturePartition header;
    header.key = CLOSED_COMPLETE_HEADER_PARTITION;
    // Body SID 1 and index SID 0: the partition carries essence but no index table.
    header.value = klvmxf_testing::fixturePartitionValue(1, 1, 0);
    header.metadata = codeFixtureHeaderMetadata(objects);
    for (Bytes const& element : elements) {
        klvmxf_testing::MXFFixtureContentPackage package;
        package.elements.push_back({ANC_PACKET_FRAME_WRAP_ELEMENT, element});
        header.essence.push_back(package);
    }
    klvmxf_testing::MXFFixture fixture;
    fixture.partitions = {header};
    return klvmxf_testing::buildMXFFixture(fixture);
}

// The recorder collects the reports of the whole chain, so callers count particular texts and do
// not compare the full output.
std::shared_ptr<ReportRecorder> validateFile(std::string const& bytes)
{
    auto recorder = std::make_shared<ReportRecorder>();
    MXFFileValidator validator("");
    validator.validate("/v/C0001.MXF", std::make_shared<std::istringstream>(bytes), 0, recorder);
    return recorder;
}

// The next link of all three interfaces: counts what reaches it and takes nothing.
class NextLink : public MXFGCEssenceHandler, public MXFSDTICPSystemHandler, public NALOMetadataHandler {
public:
    // Answers by the flag and leaves the buffer pointer alone, so a test can tell the validator's
    // own wish from one passed back.
    bool wantsEssence(KLVKey const&, unsigned long long, unsigned char*&) override { return wants; }
    void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++events["picture"]; }
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++events["sound"]; }
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++events["data"]; }
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override { ++events["compound"]; }
    void changeBERLengthForm(unsigned char) override { ++events["form"]; }
    void systemMetadata(MXFSDTICPSystemMetadata const&) override { ++events["system"]; }
    void packageMetadata(Items const&) override { ++events["package"]; }
    void pictureMetadata(Items const&) override { ++events["pictureMetadata"]; }
    void soundMetadata(Items const&) override { ++events["soundMetadata"]; }
    void dataMetadata(Items const&) override { ++events["dataMetadata"]; }
    void controlElement(unsigned int, std::vector<unsigned char> const&) override { ++events["control"]; }
    void startMetadata() override { ++events["start"]; }
    void endMetadata() override { ++events["end"]; }
    void model(std::vector<std::shared_ptr<MetadataRoot>> const&) override { ++events["model"]; }
    void xmlMetadata(unsigned char const*, unsigned long) override { ++events["xml"]; }

    // False at first, so a true answer from the validator is then its own decision.
    bool wants = false;
    // Counters by event name. An event that never came has no entry, which lets a test compare the
    // whole map.
    std::map<std::string, int> events;
};

struct Harness {
    Harness()
    {
        validator.setErrorHandler(&recorder);
    }
    void data(Bytes const& value, KLVKey const& key = ANC_PACKET_FRAME_WRAP_ELEMENT)
    {
        validator.dataElement(key, value.data(), value.size());
    }

    // Declared before the validator, which refers to both: they are constructed earlier and
    // destroyed later. The one NextLink stands in for all three following handlers.
    NextLink next;
    ReportRecorder recorder;
    MXFAcquisitionMetadataValidator validator{next, next, next};
};

// 720 x 576 interlaced 4:3: display 720 x 288.
std::vector<std::shared_ptr<MetadataRoot>> sdModel() { return pictureModel(1, 720, 288, {4, 3}); }

} // namespace

TEST(MXFAcquisitionMetadataValidator, PixelAspectRatioInFileValidatorChain)
{
    // Split over three packets, so the ratio is found only if their user data is joined again. The
    // matching element fits into one packet.
    const Bytes mismatch = ancElement(pixelAspectSet({12, 11}), 20);
    const Bytes match = ancElement(pixelAspectSet({16, 15}));
    // Three packets numbered 1, 3, 4: the second one breaks the sequence.
    const Bytes gap = ancElement(pixelAspectSet({16, 15}), 20, {1, 3, 4});
    struct Row {
        char const* name;
        std::vector<Bytes> elements;
        int mismatches;
        int gaps;
    };
    // A wrong ratio is reported once for all frames, while a broken sequence is reported for each
    // element that has it. For the model used here the expected ratio is 4 x 576 / (3 x 720) =
    // 2304/2160 = 16:15, with the field height of 288 doubled.
    const Row rows[] = {
        {"12:11 in every frame, reported once", {mismatch, mismatch, mismatch}, 1, 0},
        {"16:15 matches", {match, match}, 0, 0},
        {"sequence 1, 3 in two frames", {gap, match, gap}, 0, 2},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        const auto recorder = validateFile(fileOf(sdModel(), row.elements));
        EXPECT_EQ(recorder->count(pixelAspectFinding("12:11", "16:15")), row.mismatches) << recorder->all();
        EXPECT_EQ(recorder->count(SEQUENCE_FAILED), row.gaps) << recorder->all();
        EXPECT_EQ(recorder->texts(3).size(), 0u) << recorder->all();
    }
}

TEST(MXFAcquisitionMetadataValidator, ExpectedRatioFromDisplayGeometry)
{
    struct Row {
        char const* name;
        std::vector<std::shared_ptr<MetadataRoot>> model;
        Bytes ratio;
        std::string finding;  // empty: none
    };
    // Expected is aspect ratio times height over width, with the height doubled for fields: 16 x
    // 1080 / (9 x 1920) = 1:1. Ratios compare by value, so 2:2 matches 1:1. A zero aspect ratio or
    // width does not switch the check off: it gives 0:0 or 2304:0 as the expected ratio. In the
    // last row the numerator before reduction is (2^31 - 1) x 2 x (2^32 - 1), which is beyond a
    // signed 64-bit number; the result is still reduced, with the sign in front.
    const Row rows[] = {
        {"1080i 16:9 records 1:1", pictureModel(1, 1920, 540, {16, 9}), {1, 1}, ""},
        {"1080i 16:9 records 4:3", pictureModel(1, 1920, 540, {16, 9}), {4, 3}, pixelAspectFinding("4:3", "1:1")},
        {"1080p 16:9 records 2:2", pictureModel(0, 1920, 1080, {16, 9}), {2, 2}, ""},
        {"720x576 progressive 4:3 records 16:15", pictureModel(0, 720, 576, {4, 3}), {16, 15}, ""},
        {"no aspect ratio, 0:0 recorded", pictureModel(0, 720, 576, {0, 0}), {0, 0}, ""},
        {"no aspect ratio, 1:1 recorded", pictureModel(0, 720, 576, {0, 0}), {1, 1}, pixelAspectFinding("1:1", "0:0")},
        {"zero width, ratio 1:0", pictureModel(0, 0, 576, {4, 3}), {1, 1}, pixelAspectFinding("1:1", "2304:0")},
        {"largest file values", pictureModel(1, 0xFFFFFFFF, 0xFFFFFFFF, {0x7FFFFFFF, -0x7FFFFFFF - 1}), {1, 1},
         pixelAspectFinding("1:1", "-2147483647:1073741824")},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh validator for each row, since a wrong ratio is reported only once.
        Harness h;
        h.validator.model(row.model);
        h.data(ancElement(pixelAspectSet(row.ratio)));
        // The leading 2 is the level of the report.
        EXPECT_EQ(h.recorder.all(), row.finding.empty() ? "" : "2 " + row.finding + "\n");
    }
}

TEST(MXFAcquisitionMetadataValidator, SetsThatAreNotChecked)
{
    // Two variants of the set identifier: one changed in octets 10 and 11, which still counts as a
    // match, and one changed in octet 9, which does not.
    KLVKey member = TAMO_UDAM_SET_2050_0000;
    member[10] = 0xAB;
    member[11] = 0xCD;
    KLVKey family = TAMO_UDAM_SET_2050_0000;
    family[9] = 0x51;
    // The ANC element key with another element number: a data element of no interest.
    KLVKey otherData = ANC_PACKET_FRAME_WRAP_ELEMENT;
    otherData[15] = 0x02;
    const Bytes lens = klvSet(LensUnitMetadata::SET_KEY, {item(0x8000, {0x12, 0x34})});

    Harness h;
    h.data(ancElement(pixelAspectSet({12, 11})));  // before any header metadata
    h.validator.model({});
    // Neither an empty model nor one without a preface leads to a picture descriptor, so there is
    // nothing to compare with.
    h.validator.model({std::make_shared<ContentStorage>()});
    h.data(ancElement(pixelAspectSet({12, 11})));
    h.validator.model(sdModel());
    h.data(ancElement(pixelAspectSet({12, 11}, family)));
    // A matching identifier but no pixel aspect item in the set.
    h.data(ancElement(klvSet(UserDefinedAcquisitionMetadata::SET_KEY,
                             {item(0xE000, Bytes(member.data(), member.data() + KLVKey::SIZE))})));
    h.data(ancElement(pixelAspectSet({12, 11})), otherData);
    // An empty element is passed over in silence, unlike the one-byte element in the next test,
    // which is a finding.
    h.data({});
    EXPECT_EQ(h.recorder.all(), "");

    // The first matching set counts: a member whose octets 10 and 11 differ is still checked.
    Bytes sets = lens;
    // The lens set is stepped over. Of the two sets that match, the first has the wrong ratio and
    // the second the right one, so the finding shows that the first was used. It also shows that
    // none of the elements sent before had spent the single report.
    for (Bytes const& set : {pixelAspectSet({12, 11}, member), pixelAspectSet({16, 15})})
        sets.insert(sets.end(), set.begin(), set.end());
    h.data(ancElement(sets));
    EXPECT_EQ(h.recorder.all(), "2 " + pixelAspectFinding("12:11", "16:15") + "\n");
    EXPECT_EQ(h.recorder.reports[0].code, E_MXFVALIDATOR_ACQUISITION_INCONSISTENT_WITH_METADATA);
}

TEST(MXFAcquisitionMetadataValidator, MalformedANCElementsAreFindings)
{
    Bytes manyPackets = ancElement(pixelAspectSet({16, 15}));
    // The packet count becomes 65,535 with one packet present, so reading runs into the end of the
    // element.
    manyPackets[0] = manyPackets[1] = 0xFF;
    // One packet whose payload array announces 2^32 - 1 elements of one byte, followed by only
    // four bytes.
    Bytes manyElements{0, 1, 0, 9, 1, 4, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0x43, 0x05, 0x02, 0x01};
    Bytes longSet = pixelAspectSet({16, 15});
    longSet[19] = 0xFF;  // the set announces more bytes than the element holds
    Bytes longItem = pixelAspectSet({16, 15});
    // The low length byte of the last item, just before its two value bytes: 2 becomes 64.
    longItem[longItem.size() - 3] = 0x40;  // the last local item runs past its set
    const Bytes full = ancElement(pixelAspectSet({16, 15}));

    struct Row {
        char const* name;
        Bytes element;
        std::string failure;  // after "parsing ANC metadata failed - "
    };
    // Texts with "successful get()" belong to data that ends too early, those with "valid external
    // length" to bytes left over. The ratio takes exactly two bytes, so one byte and three bytes
    // fail in these two different ways.
    const Row rows[] = {
        {"65,535 packets announced", manyPackets, "assertion failure: successful get()"},
        {"2^32-1 payload elements in 20 bytes", manyElements, "assertion failure: successful get()"},
        {"element cut", Bytes(full.begin(), full.end() - 5), "assertion failure: successful get()"},
        {"one byte", {0}, "assertion failure: successful get()"},
        {"bytes after the last packet", [&] { Bytes b = full; b.push_back(0); return b; }(),
         "assertion failure: valid external length"},
        {"pixel aspect item of three bytes", ancElement(pixelAspectSet({16, 15, 1})),
         "assertion failure: valid external length"},
        {"pixel aspect item of one byte", ancElement(pixelAspectSet({16})), "assertion failure: successful get()"},
        {"quantization 1 bit", [&] { Bytes b = full; b[5] = 1; return b; }(),
         "assertion failure: valid payloadSampleCoding"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        h.validator.model(sdModel());
        h.data(row.element);
        // Sent a second time because, unlike a wrong ratio, a malformed element is reported each
        // time it occurs.
        h.data(row.element);
        ASSERT_EQ(h.recorder.reports.size(), 2u) << h.recorder.all();
        for (auto const& report : h.recorder.reports) {
            EXPECT_EQ(report.level, 2);
            EXPECT_EQ(report.code, E_MXFVALIDATOR_INVALID_ACQUISITION_ANC);
            EXPECT_EQ(report.text, ANC_FAILED + row.failure);
        }
        // A malformed element still reaches the next handler.
        EXPECT_EQ(h.next.events["data"], 2);
    }

    // Sets running past their item fail in the parser; its own text follows the prefix.
    for (Bytes const& set : {longSet, longItem}) {
        Harness h;
        h.validator.model(sdModel());
        h.data(ancElement(set));
        ASSERT_GE(h.recorder.reports.size(), 1u);
        // rfind with position 0 can match only at the start, so this checks the prefix and leaves
        // the parser's text open.
        EXPECT_EQ(h.recorder.reports.back().text.rfind(ANC_FAILED, 0), 0u) << h.recorder.all();
    }
}

TEST(MXFAcquisitionMetadataValidator, PassesEveryEventOn)
{
    Harness h;
    unsigned char* buffer = nullptr;
    // Byte 12 of the key is the item type; the variants below change only that byte to get another
    // data item, a picture and a sound.
    KLVKey gcData = ANC_PACKET_FRAME_WRAP_ELEMENT;
    KLVKey cpData = gcData;
    cpData[12] = 0x07;
    KLVKey picture = gcData;
    picture[12] = 0x15;
    KLVKey sound = gcData;
    sound[12] = 0x16;
    const KLVKey notEssence = CLOSED_COMPLETE_HEADER_PARTITION;

    // Data elements are wanted whatever their length and although the next handler declines. For
    // other keys the next handler's answer decides, as the same picture key shows before and after
    // its flag is set.
    EXPECT_TRUE(h.validator.wantsEssence(gcData, 0, buffer));
    EXPECT_TRUE(h.validator.wantsEssence(cpData, 1 << 30, buffer));
    EXPECT_FALSE(h.validator.wantsEssence(picture, 10, buffer));
    EXPECT_FALSE(h.validator.wantsEssence(sound, 10, buffer));
    EXPECT_FALSE(h.validator.wantsEssence(notEssence, 10, buffer));
    h.next.wants = true;
    EXPECT_TRUE(h.validator.wantsEssence(picture, 10, buffer));
    // Neither handler supplied a buffer of its own.
    EXPECT_EQ(buffer, nullptr);

    const unsigned char byte = 0;
    h.validator.pictureElement(picture, &byte, 1);
    h.validator.soundElement(sound, &byte, 1);
    // The null pointer must not be read; the event is passed on and no finding arises.
    h.validator.dataElement(gcData, nullptr, 1 << 30);  // too long to gather: no value
    h.validator.compoundElement(picture, &byte, 1);
    h.validator.changeBERLengthForm(0x84);
    h.validator.systemMetadata(MXFSDTICPSystemMetadata{});
    h.validator.packageMetadata({});
    h.validator.pictureMetadata({});
    h.validator.soundMetadata({});
    h.validator.dataMetadata({});
    h.validator.controlElement(1, {});
    h.validator.startMetadata();
    h.validator.model({});
    h.validator.xmlMetadata(&byte, 1);
    h.validator.endMetadata();
    // One call for each of the 15 events. Comparing the whole map also catches an event sent twice
    // or forwarded as a different one; wantsEssence is not counted.
    const std::map<std::string, int> expected{
        {"picture", 1}, {"sound", 1}, {"data", 1}, {"compound", 1}, {"form", 1},
        {"system", 1}, {"package", 1}, {"pictureMetadata", 1}, {"soundMetadata", 1}, {"dataMetadata", 1},
        {"control", 1}, {"start", 1}, {"model", 1}, {"xml", 1}, {"end", 1}};
    EXPECT_EQ(h.next.events, expected);
    EXPECT_EQ(h.recorder.all(), "");
}

TEST(MXFAcquisitionMetadataValidator, SystemItemPictureMetadata)
{
    Harness h;
    h.validator.model(sdModel());
    // Here the set comes directly as the value of an item, without ANC packets around it. The
    // single report for a wrong ratio holds on this path as well, while both events go on.
    h.validator.pictureMetadata({{0x88, pixelAspectSet({12, 11})}});
    h.validator.pictureMetadata({{0x88, pixelAspectSet({12, 11})}});
    EXPECT_EQ(h.recorder.all(), "2 " + pixelAspectFinding("12:11", "16:15") + "\n");
    EXPECT_EQ(h.next.events["pictureMetadata"], 2);

    // A failure on this path leaves the call, and the event does not go on.
    EXPECT_THROW(h.validator.pictureMetadata({{0x88, pixelAspectSet({16, 15, 1})}}), util::assertion_failure);
    EXPECT_EQ(h.next.events["pictureMetadata"], 2);
}

TEST(MXFAcquisitionMetadataValidator, WithoutErrorHandlerTheFindingIsStillSpent)
{
    NextLink next;
    MXFAcquisitionMetadataValidator validator(next, next, next);
    validator.model(sdModel());
    const Bytes mismatch = ancElement(pixelAspectSet({12, 11}));
    // No handler is set yet, so the wrong ratio is noticed but reported to nobody.
    validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, mismatch.data(), mismatch.size());
    // Three bytes from inside the element, 0, 9, 1: they announce nine packets and end at once.
    // Without a handler this failure must pass quietly too.
    validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, mismatch.data() + 2, 3);
    ReportRecorder recorder;
    validator.setErrorHandler(&recorder);
    // The same wrong ratio again, now with a handler: the one report was used up by the first
    // call, so nothing is recorded.
    validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, mismatch.data(), mismatch.size());
    EXPECT_EQ(recorder.all(), "");
}
