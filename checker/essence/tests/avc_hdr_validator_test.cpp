// The HDR validator driven by its events: when it decides, what it decides with, what it asks for
// and what it passes on.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFVBIANCKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/AcquisitionMetadata.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

#include "TestHandlers.h"
#include "VirtualSlots.h"
#include "essence/AVCHDRValidator.h"

namespace hdr_validator_test {

using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using Items = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

const KLVKey NONE{};
// The maker's HLG curve with its own OOTF.
const KLVKey HLG_MAKER{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x07, 0x04};
// Chosen as the curve that does not fit: with BT.2020 primaries and coding equations it selects no
// sub-rule of rule 8, where HLG_MAKER selects one.
const KLVKey T_CURV3{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x06, 0x04};

// The text for a combination that contradicts the rules; a combination that is allowed but
// discouraged gets a different text, seen in the (1, 18, 1) row below.
const std::string UNEXPECTED = "unexpected combination of MXF header metadata, Acquisition metadata and AVC "
                               "bitstream Colour Primaries, Transfer Characteristics and Coding Equations";

// The header metadata of an AVC (or, with another container, MPEG-2) file whose picture descriptor
// carries the given labels; an all-zero label leaves its property out.
std::vector<std::shared_ptr<MetadataRoot>> headerMetadata(KLVKey const& primaries, KLVKey const& transfer,
                                                          KLVKey const& coding,
                                                          KLVKey const& container = AVC_BYTE_FRAME_WRAP)
{
    auto preface = std::make_shared<Preface>();
    auto storage = std::make_shared<ContentStorage>();
    auto source = std::make_shared<SourcePackage>();
    auto picture = std::make_shared<CDCIPictureDescriptor>();
    // The first container decides whether the validator treats the file as AVC; the sound
    // container is there in both cases and must not matter.
    preface->setEssenceContainers({container, AES3_FRAME_WRAP});
    preface->setContentStorage(storage);
    storage->addPackage(source);
    if (primaries != NONE)
        picture->setColourPrimaries(primaries);
    if (transfer != NONE)
        picture->setCaptureGamma(transfer);
    if (coding != NONE)
        picture->setCodingEquations(coding);
    // The picture descriptor hangs directly on the source package here, without a multiple
    // descriptor around it.
    source->setDescriptor(picture);
    return {preface};
}

// Builds the set as an object for storeCameraUnitMetadata, bypassing the byte parser. Labels equal
// to NONE are left out, as in headerMetadata.
std::shared_ptr<CameraUnitMetadata> cameraUnit(KLVKey const& primaries, KLVKey const& gamma, KLVKey const& coding)
{
    auto camera = CameraUnitMetadata::create();
    if (primaries != NONE)
        camera->setCaptureColourPrimaries(primaries);
    if (gamma != NONE)
        camera->setCaptureGammaEquation(gamma);
    if (coding != NONE)
        camera->setCodingEquations(coding);
    return camera;
}

// An SPS with a colour description, or without VUI.
AVCSequenceParameterSet sps(std::optional<std::array<std::uint8_t, 3>> colour)
{
    AVCSequenceParameterSet set;
    if (colour) {
        // All three flags are needed: each says that the next level is present, and the codes
        // below mean something only when the colour description is.
        set.vui_parameters_present_flag = true;
        set.vui.video_signal_type_present_flag = true;
        set.vui.colour_description_present_flag = true;
        // The array order is primaries, transfer, matrix, the same order as in the triples of the
        // comments, such as (9, 18, 9).
        set.vui.colour_primaries = (*colour)[0];
        set.vui.transfer_characteristics = (*colour)[1];
        set.vui.matrix_coefficients = (*colour)[2];
    }
    return set;
}

struct Fixture {
    RecordingChainEnd end;
    RecordingErrorHandler handler;
    // One chain end serves as all four next handlers, so its event list shows the order across the
    // different kinds of event.
    AVCHDRValidator validator{end, end, end, end};

    Fixture() { validator.setErrorHandler(&handler); }

    // Sends one access unit whose sequence parameter set is the given one. Several tests pass a
    // temporary that is gone when this call returns, so the validator has to take what it needs
    // during the event and must not keep the pointer.
    void accessUnit(AVCSequenceParameterSet const& set)
    {
        AVCAccessUnit first;
        first.sps = &set;
        validator.accessUnit(false, {7, 8, 5}, {}, 1000, first, AVCAccessUnit{});
    }

    std::vector<std::string> texts() const { return handler.texts(); }
};

// A camera-unit set as the acquisition-metadata parser reads it: key, short BER length, then
// local items of a 2-byte tag and a 2-byte length.
std::vector<unsigned char> cameraUnitSet(KLVKey const& primaries, KLVKey const& gamma, KLVKey const& coding)
{
    std::vector<unsigned char> items;
    // Each item is a big-endian tag, the length 16 and the label: 4 + 16 = 20 bytes.
    auto const add = [&](unsigned int tag, KLVKey const& label) {
        items.insert(items.end(), {static_cast<unsigned char>(tag >> 8), static_cast<unsigned char>(tag), 0, 16});
        items.insert(items.end(), label.data(), label.data() + 16);
    };
    add(0x3219, primaries);
    add(0x3210, gamma);
    add(0x321A, coding);
    std::vector<unsigned char> set(CameraUnitMetadata::SET_KEY.data(), CameraUnitMetadata::SET_KEY.data() + 16);
    // Three items make 60 bytes, which fits the short length form of one byte below 128. The whole
    // set is 16 + 1 + 60 = 77 bytes.
    set.push_back(static_cast<unsigned char>(items.size()));
    set.insert(set.end(), items.begin(), items.end());
    return set;
}

// One ANC packet of 8-bit samples (coding 4) carrying acquisition metadata: DID 43, SDID 05, data
// count, sequence number, the user data and a checksum byte; element size 1.
std::vector<unsigned char> acquisitionPacket(unsigned char sequence, std::vector<unsigned char> const& userData)
{
    // The data count includes the sequence number, hence the plus 1: 40 bytes of user data give a
    // count of 41. The count is a single byte, so longer sets have to be split over several
    // packets.
    std::vector<unsigned char> payload = {0x43, 0x05, static_cast<unsigned char>(userData.size() + 1), sequence};
    payload.insert(payload.end(), userData.begin(), userData.end());
    payload.push_back(0x00);
    auto const n = static_cast<unsigned char>(payload.size());
    // The payload size is written twice, as a 2-byte sample count and as the 4-byte number of
    // array elements, each with only its lowest byte filled. The payload must therefore stay below
    // 256 bytes; a whole 77-byte set gives 4 + 77 + 1 = 82. The header is 14 bytes long.
    std::vector<unsigned char> packet = {0x00, 0x09, 0x01, 0x04, 0x00, n, 0x00, 0x00, 0x00, n, 0x00, 0x00, 0x00, 0x01};
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

std::vector<unsigned char> ancElement(std::vector<std::vector<unsigned char>> const& packets)
{
    // The packet count is two bytes, big-endian, with the high byte fixed at 0, so this helper is
    // meant for up to 255 packets.
    std::vector<unsigned char> element = {0x00, static_cast<unsigned char>(packets.size())};
    for (auto const& packet : packets)
        element.insert(element.end(), packet.begin(), packet.end());
    return element;
}

TEST(AVCHDRValidator, DecidesOnceAllThreeAreHeldWhicheverComesLast)
{
    // Descriptor, acquisition metadata and VUI: rule 8 with sub-rule 8.1 expects (9, 18, 9).
    for (int last = 0; last < 3; ++last) {
        SCOPED_TRACE(last);
        Fixture f;
        auto const sendModel = [&] { f.validator.model(headerMetadata(BT2020_COLOUR_PRIMARIES, HLG_TRANSFER_CHARACTERISTICS, BT2020_CODING_EQUATIONS)); };
        auto const sendCamera = [&] {
            f.validator.storeCameraUnitMetadata({cameraUnit(BT2020_COLOUR_PRIMARIES, HLG_MAKER, BT2020_CODING_EQUATIONS)});
        };
        // A named object because sendSps captures it by reference and runs later.
        AVCSequenceParameterSet const bt709 = sps(std::array<std::uint8_t, 3>{1, 1, 1});
        auto const sendSps = [&] { f.accessUnit(bt709); };
        std::vector<std::function<void()>> events = {sendModel, sendCamera, sendSps};
        // Moves the chosen event to the end: 0 gives SPS, camera, model; 1 gives model, SPS,
        // camera; 2 swaps the last event with itself and keeps the order.
        std::swap(events[static_cast<std::size_t>(last)], events.back());
        events[0]();
        events[1]();
        // With two of the three inputs held the validator must wait, whichever two they are.
        EXPECT_TRUE(f.handler.findings.empty());
        events[2]();
        // The third event itself triggers the decision, without checkSignalling. The VUI says (1,
        // 1, 1) where (9, 18, 9) is expected.
        ASSERT_EQ(f.texts(), std::vector<std::string>{UNEXPECTED});
        EXPECT_EQ(f.handler.findings[0].code, E_MXFVALIDATOR_UNEXPECTED_HDR_WCG_SIGNALLING);

        // Decided: nothing afterwards adds a finding.
        f.validator.checkSignalling();
        AVCSequenceParameterSet const other = sps(std::array<std::uint8_t, 3>{2, 2, 2});
        // New values for two of the inputs and two further checks must not reopen the decision, so
        // a file gets at most one finding of this kind.
        f.accessUnit(other);
        f.validator.storeCameraUnitMetadata({cameraUnit(NONE, NONE, NONE)});
        f.validator.checkSignalling();
        EXPECT_EQ(f.handler.findings.size(), 1u);
    }
}

TEST(AVCHDRValidator, AgreeingSignallingGivesNoFinding)
{
    Fixture f;
    f.validator.model(headerMetadata(BT2020_COLOUR_PRIMARIES, HLG_TRANSFER_CHARACTERISTICS, BT2020_CODING_EQUATIONS));
    f.validator.storeCameraUnitMetadata({cameraUnit(BT2020_COLOUR_PRIMARIES, HLG_MAKER, BT2020_CODING_EQUATIONS)});
    // The triple is the one that sub-rule 8.1 expects, so the decision is taken here without a
    // finding, and the later check must not add one.
    f.accessUnit(sps(std::array<std::uint8_t, 3>{9, 18, 9}));
    f.validator.checkSignalling();
    EXPECT_TRUE(f.handler.findings.empty());
}

TEST(AVCHDRValidator, AfterTheReadWhatIsMissingCountsAsAbsent)
{
    struct Row {
        const char* name;
        bool withModel;
        KLVKey container;
        // An empty optional means that no access unit is sent at all, which differs from a set
        // without VUI. Both must end up as the assumed triple (1, 1, 1).
        std::optional<AVCSequenceParameterSet> set;
        std::vector<std::string> findings;
    };
    // No row sends camera-unit metadata, so nothing is decided before checkSignalling. The first
    // two rows fail on the transfer code, 1 instead of 18; the last two have nothing to judge,
    // because the file is not AVC or its metadata did not arrive.
    std::vector<Row> const rows = {
        // Descriptor (BT.709, HLG, BT.709): sub-rule 4.2 wants (1, 18, 1).
        {"no SPS: (1, 1, 1)", true, AVC_BYTE_FRAME_WRAP, std::nullopt, {UNEXPECTED}},
        {"SPS without VUI: (1, 1, 1)", true, AVC_BYTE_FRAME_WRAP, sps(std::nullopt), {UNEXPECTED}},
        {"SPS with (1, 18, 1)", true, AVC_BYTE_FRAME_WRAP, sps(std::array<std::uint8_t, 3>{1, 18, 1}),
         {"not a recommended combination of MXF header metadata, Acquisition metadata and AVC bitstream Colour "
          "Primaries, Transfer Characteristics and Coding Equations"}},
        {"another essence format", true, MPEG_ES_FRAME_WRAP, sps(std::nullopt), {}},
        {"no master metadata", false, AVC_BYTE_FRAME_WRAP, sps(std::nullopt), {}},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.withModel)
            f.validator.model(
                headerMetadata(BT709_COLOUR_PRIMARIES, HLG_TRANSFER_CHARACTERISTICS, BT709_CODING_EQUATIONS, row.container));
        if (row.set)
            f.accessUnit(*row.set);
        EXPECT_TRUE(f.handler.findings.empty());
        f.validator.checkSignalling();
        // The second call checks that an already reported result is not reported again.
        f.validator.checkSignalling();
        EXPECT_EQ(f.texts(), row.findings);
    }
}

TEST(AVCHDRValidator, MasterMetadataComesFromTheFirstModelThatYieldsOne)
{
    Fixture f;
    // No root, then a first root that is no Preface: no master metadata yet, and no crash.
    f.validator.model({});
    // The root is a valid metadata object of another type, so the validator has to test the type
    // before it treats the first root as a preface.
    f.validator.model({CameraUnitMetadata::create()});
    f.validator.checkSignalling();
    EXPECT_TRUE(f.handler.findings.empty());
    // The first usable model is kept; a later one with other labels changes nothing.
    f.validator.model(headerMetadata(BT709_COLOUR_PRIMARIES, BT709_TRANSFER_CHARACTERISTICS, BT709_CODING_EQUATIONS));
    // If this model replaced the kept one, its PQ transfer label would be judged against the
    // assumed (1, 1, 1). The kept BT.709 labels agree with that triple.
    f.validator.model(headerMetadata(BT709_COLOUR_PRIMARIES, PQ_TRANSFER_CHARACTERISTICS, BT709_CODING_EQUATIONS));
    f.validator.checkSignalling();
    EXPECT_TRUE(f.handler.findings.empty());
    // Every model event went on.
    EXPECT_EQ(std::count(f.end.events.begin(), f.end.events.end(), "model"), 4);
}

TEST(AVCHDRValidator, KeepsTheFirstCameraUnitSetOfAResult)
{
    auto const lens = LensUnitMetadata::create();
    KLVKey const dataKey = ANC_PACKET_FRAME_WRAP_ELEMENT;
    unsigned char* buffer = nullptr;
    Fixture f;
    // wantsEssence serves as a window on the validator's state here: while no camera-unit set is
    // held it asks for data elements, and once one is held it stops asking.
    EXPECT_TRUE(f.validator.wantsEssence(dataKey, 100, buffer));
    // An empty result changes nothing; a result without a camera-unit set leaves none held.
    f.validator.storeCameraUnitMetadata({});
    f.validator.storeCameraUnitMetadata({lens});
    EXPECT_TRUE(f.validator.wantsEssence(dataKey, 100, buffer));
    // The first camera-unit set wins: (BT.2020, T-Curv3, BT.2020 NCL) selects no sub-rule of rule 8.
    f.validator.storeCameraUnitMetadata({lens, cameraUnit(BT2020_COLOUR_PRIMARIES, T_CURV3, BT2020_CODING_EQUATIONS),
                                         cameraUnit(BT2020_COLOUR_PRIMARIES, HLG_MAKER, BT2020_CODING_EQUATIONS)});
    EXPECT_FALSE(f.validator.wantsEssence(dataKey, 100, buffer));
    // Had the second camera-unit set been taken, its HLG curve would agree with these labels and
    // the VUI (9, 18, 9). The finding below therefore shows that the first one was used.
    f.validator.model(headerMetadata(BT2020_COLOUR_PRIMARIES, HLG_TRANSFER_CHARACTERISTICS, BT2020_CODING_EQUATIONS));
    f.accessUnit(sps(std::array<std::uint8_t, 3>{9, 18, 9}));
    EXPECT_EQ(f.texts(), std::vector<std::string>{UNEXPECTED});
    // A later list without a camera-unit set clears it again.
    f.validator.storeCameraUnitMetadata({lens});
    EXPECT_TRUE(f.validator.wantsEssence(dataKey, 100, buffer));
}

TEST(AVCHDRValidator, AsksForDataItemsOnly)
{
    // Byte 12 of the key holds the item type. The data item types count, both in the generic
    // container and in its SDTI-CP form with 0x07, while a picture item with 0x15 does not.
    KLVKey sdtiData = ANC_PACKET_FRAME_WRAP_ELEMENT;
    sdtiData[12] = 0x07;
    KLVKey picture = ANC_PACKET_FRAME_WRAP_ELEMENT;
    picture[12] = 0x15;
    // Bytes 7 and 15, the registry version and the element number, must not influence the answer.
    KLVKey otherVersion = ANC_PACKET_FRAME_WRAP_ELEMENT;
    otherVersion[7] = 0x0D;
    otherVersion[15] = 0x7F;
    unsigned char* buffer = nullptr;
    Fixture f;
    EXPECT_TRUE(f.validator.wantsEssence(sdtiData, 10, buffer));
    EXPECT_TRUE(f.validator.wantsEssence(otherVersion, 10, buffer));
    EXPECT_FALSE(f.validator.wantsEssence(picture, 10, buffer));
    // A wish of the next handler is passed back even for an element the validator does not need
    // itself.
    f.end.wants = true;
    EXPECT_TRUE(f.validator.wantsEssence(picture, 10, buffer));
}

TEST(AVCHDRValidator, ReadsSdtiCpPictureMetadataAndLetsParserErrorsThrough)
{
    Fixture f;
    // Takes the path through the byte parser: the set arrives as the raw value of an item and has
    // to be decoded before it can be held.
    f.validator.pictureMetadata(
        Items{{0x88, cameraUnitSet(BT2020_COLOUR_PRIMARIES, HLG_TRANSFER_CHARACTERISTICS, BT2020_CODING_EQUATIONS)}});
    unsigned char* buffer = nullptr;
    // False means that a camera-unit set is held, so the item was read.
    EXPECT_FALSE(f.validator.wantsEssence(ANC_PACKET_FRAME_WRAP_ELEMENT, 10, buffer));
    f.validator.model(headerMetadata(BT2020_COLOUR_PRIMARIES, HLG_TRANSFER_CHARACTERISTICS, BT2020_CODING_EQUATIONS));
    f.accessUnit(sps(std::array<std::uint8_t, 3>{9, 18, 9}));
    EXPECT_TRUE(f.handler.findings.empty());
    // The access unit is missing from the list: the validator consumes it and does not hand it to
    // the chain end.
    EXPECT_EQ(f.end.events, (std::vector<std::string>{"pictureMetadata", "wantsEssence", "model"}));

    // Bytes that are no set: the parser's exception leaves the event, which does not go on.
    Fixture broken;
    // The item is read before the event is passed on, so the exception stops the forwarding. Data
    // elements behave differently: there, damaged content is ignored and the event still goes on.
    EXPECT_ANY_THROW(broken.validator.pictureMetadata(Items{{0x88, {0x01, 0x02, 0x03}}}));
    EXPECT_TRUE(broken.end.events.empty());
}

TEST(AVCHDRValidator, JudgesTheCameraUnitSetOfAncElements)
{
    // Descriptor (BT.2020, HLG, BT.2020 NCL), VUI (9, 18, 9). A camera-unit set that names HLG is
    // accepted by 8.1; one that names T-Curv3 fits no sub-rule of rule 8, which shows that the set
    // was read (without it, 8.2 would accept).
    struct Row {
        const char* name;
        KLVKey gamma;
        std::vector<std::string> findings;
    };
    std::vector<Row> const rows = {{"HLG", HLG_TRANSFER_CHARACTERISTICS, {}}, {"T-Curv3", T_CURV3, {UNEXPECTED}}};
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        auto const set = cameraUnitSet(BT2020_COLOUR_PRIMARIES, row.gamma, BT2020_CODING_EQUATIONS);
        // The set split over two packets, sequence numbers 1 and 2.
        std::vector<unsigned char> const first(set.begin(), set.begin() + 40), second(set.begin() + 40, set.end());
        // The 77 bytes are cut at 40, which is 3 bytes into the second item (16 + 1 + 20 = 37).
        // Neither part can be read alone, so the payloads have to be joined in sequence order
        // first.
        auto const element = ancElement({acquisitionPacket(1, first), acquisitionPacket(2, second)});
        unsigned char* buffer = nullptr;
        ASSERT_TRUE(f.validator.wantsEssence(ANC_PACKET_FRAME_WRAP_ELEMENT, element.size(), buffer));
        f.validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, element.data(), element.size());
        // The set is complete after one element, so no further data elements are asked for.
        EXPECT_FALSE(f.validator.wantsEssence(ANC_PACKET_FRAME_WRAP_ELEMENT, element.size(), buffer));
        f.validator.model(headerMetadata(BT2020_COLOUR_PRIMARIES, HLG_TRANSFER_CHARACTERISTICS, BT2020_CODING_EQUATIONS));
        f.accessUnit(sps(std::array<std::uint8_t, 3>{9, 18, 9}));
        EXPECT_EQ(f.texts(), row.findings);
    }
}

TEST(AVCHDRValidator, IgnoresDamagedAndForeignDataElements)
{
    auto const set = cameraUnitSet(BT2020_COLOUR_PRIMARIES, HLG_TRANSFER_CHARACTERISTICS, BT2020_CODING_EQUATIONS);
    auto const good = ancElement({acquisitionPacket(1, set)});
    auto cut = good;
    // Drops the checksum byte and the last 6 bytes of the set, while the packet header still
    // announces the full payload of 82 bytes.
    cut.resize(good.size() - 7);
    auto longerThanItsSet = good;
    longerThanItsSet[14 + 4 + 16] = 0x7F; // the set's BER length, past the user data
    // 65,535 packets, or one packet of 2^32 - 1 single-byte elements, announced in 20 bytes.
    std::vector<unsigned char> manyPackets(20, 0x00);
    // The count says 65,535 packets, but only 18 bytes follow it.
    manyPackets[0] = manyPackets[1] = 0xFF;
    // The array header announces 2^32 - 1 elements and 4 bytes follow. The count has to be
    // compared with the bytes that are left before memory is reserved or a loop is run.
    std::vector<unsigned char> manyElements = {0x00, 0x01, 0x00, 0x09, 0x01, 0x04, 0x00, 0x10, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x43, 0x05, 0x10, 0x01};
    struct Row {
        const char* name;
        KLVKey key;
        std::vector<unsigned char> element;
    };
    KLVKey const vbi = VBI_DATA_FRAME_WRAP_ELEMENT;
    // Each row has to leave the validator without a camera-unit set. In the row with sequence
    // numbers 1 and 3 both packets are intact, but the gap means that a part may be missing, so
    // they are not joined. The VBI row has good content under a key that is not for ANC packets.
    std::vector<Row> const rows = {
        {"empty", ANC_PACKET_FRAME_WRAP_ELEMENT, {}},
        {"only a packet count of 0", ANC_PACKET_FRAME_WRAP_ELEMENT, {0x00, 0x00}},
        {"one byte", ANC_PACKET_FRAME_WRAP_ELEMENT, {0x00}},
        {"cut", ANC_PACKET_FRAME_WRAP_ELEMENT, cut},
        {"sequence numbers 1, 3", ANC_PACKET_FRAME_WRAP_ELEMENT,
         ancElement({acquisitionPacket(1, {set.begin(), set.begin() + 40}), acquisitionPacket(3, {set.begin() + 40, set.end()})})},
        {"set longer than its item", ANC_PACKET_FRAME_WRAP_ELEMENT, longerThanItsSet},
        {"65,535 packets", ANC_PACKET_FRAME_WRAP_ELEMENT, manyPackets},
        {"2^32 - 1 payload elements", ANC_PACKET_FRAME_WRAP_ELEMENT, manyElements},
        {"VBI element", vbi, good},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        // No exception may leave this call, and for the empty row the data pointer may be null
        // with size 0.
        f.validator.dataElement(row.key, row.element.data(), row.element.size());
        unsigned char* buffer = nullptr;
        EXPECT_TRUE(f.validator.wantsEssence(ANC_PACKET_FRAME_WRAP_ELEMENT, 10, buffer)) << "nothing held";
        // A damaged element is still passed on unchanged in the chain, since the next handler may
        // have its own use for it.
        EXPECT_EQ(f.end.events, (std::vector<std::string>{"dataElement", "wantsEssence"}));
    }
    // Null data (an element too long to gather) is passed on and not read.
    Fixture f;
    // The size says 1 GiB, so reading must depend on the pointer and not on the size alone.
    f.validator.dataElement(ANC_PACKET_FRAME_WRAP_ELEMENT, nullptr, 1ULL << 30);
    EXPECT_EQ(f.end.events, std::vector<std::string>{"dataElement"});
}

TEST(AVCHDRValidator, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using V = AVCHDRValidator;
    // The operations of the metadata, structure, access unit, essence and system handlers follow
    // one another in a single table, counted from slot 2. The order of the list is the expected
    // layout, so a method added within one group moves all the groups after it.
    expectSlotsFrom(2, {
        virtualSlotOf(&V::startMetadata), virtualSlotOf(&V::endMetadata), virtualSlotOf(&V::model),
        virtualSlotOf(&V::xmlMetadata), virtualSlotOf(&V::setErrorHandler),
        virtualSlotOf(&V::runIn), virtualSlotOf(&V::startStream), virtualSlotOf(&V::endStream),
        virtualSlotOf(&V::startPartition), virtualSlotOf(&V::endPartition), virtualSlotOf(&V::randomIndex),
        virtualSlotOf(&V::accessUnit),
        virtualSlotOf(&V::wantsEssence), virtualSlotOf(&V::pictureElement), virtualSlotOf(&V::soundElement),
        virtualSlotOf(&V::dataElement), virtualSlotOf(&V::compoundElement), virtualSlotOf(&V::changeBERLengthForm),
        virtualSlotOf(&V::systemMetadata), virtualSlotOf(&V::packageMetadata), virtualSlotOf(&V::pictureMetadata),
        virtualSlotOf(&V::soundMetadata), virtualSlotOf(&V::dataMetadata), virtualSlotOf(&V::controlElement),
    });
#endif
}

} // namespace hdr_validator_test
