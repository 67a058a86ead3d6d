// Tests of the ProRes frame walk and of the ProRes bitstream validator in both modes, on hand-built frames.
#include "essence/ProResBitstreamValidator.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/CodingEquationsKeys.h>
#include <klvmxf/TransferCharacteristicsKeys.h>
#include <klvmxf/labels/ColourPrimariesKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/FourCC.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "TestHandlers.h"

// Named: the test sources of one executable may share a unity build.
namespace prores_test {

using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// With the defaults, the 6 header bytes, 10 of Y and 10 of Cb take 26 of the 40 coded bytes, which
// leaves 14 for Cr. The sizes are written as given, so a case can make them contradict one
// another.
struct Slice {
    unsigned headerSize = 6;
    unsigned ySize = 10;
    unsigned cbSize = 10;
    unsigned codedSize = 40;
};

struct Picture {
    // The picture header length sits in the upper five bits: 8 << 3 says 8 bytes. The value 63
    // says 7 and is refused by the walk.
    unsigned char sizeByte = 8 << 3;
    std::vector<Slice> slices{Slice{}, Slice{}};
};

// A frame as the fields say; the coded data is zero filled.
struct Frame {
    // A value of 0 or more is written whatever the real length is, so a case can announce 1 << 20
    // bytes on a 120-byte frame.
    long long frameSize = -1; // -1: the frame's length
    std::string identifier = "icpf";
    unsigned headerSize = 20;
    unsigned width = 1920;
    unsigned height = 1080;
    unsigned chroma = 2;
    unsigned interlace = 0;
    unsigned primaries = 1;
    unsigned transfer = 1;
    unsigned matrix = 1;
    // Each set bit announces a 64-byte matrix but adds no bytes by itself. headerSize has to make
    // the room: 20 + 64 = 84 for the value 2, 20 + 128 = 148 for the value 3.
    unsigned matrixFlags = 0;
    std::vector<Picture> pictures{Picture{}};
    // Zeros are added behind the last picture up to this length; a value below the frame's length
    // changes nothing.
    std::size_t padTo = 0;
    // A nonzero value must be at least 4, because bytes() still writes the four size bytes after
    // the cut.
    std::size_t cutTo = 0; // 0: whole

    // Writes the frame front to back and fills in frame_size last, since padding and cutting
    // change the length. The default frame has 8 bytes of size and identifier, a 20-byte header
    // and one picture of 8 + 2 * 2 + 2 * 40 = 92 bytes, 120 in all.
    Bytes bytes() const
    {
        Bytes b;
        // Appends the low n bytes of value, most significant first: put(1920, 2) appends 0x07 and
        // 0x80.
        auto put = [&](std::uint32_t value, unsigned n) {
            for (unsigned i = n; i-- > 0;)
                b.push_back(std::uint8_t(value >> (8 * i)));
        };
        // Holds the place of frame_size, so that the offsets of all later fields are final from
        // the start.
        put(0, 4);
        b.insert(b.end(), identifier.begin(), identifier.end());
        put(headerSize, 2);
        put(0, 2);          // reserved, version
        put(0x666d7067, 4); // encoder
        put(width, 2);
        put(height, 2);
        // Chroma format goes into the top two bits and interlace mode into bits 3 and 2: chroma 2
        // with interlace 1 gives 0x84.
        put(chroma << 6 | interlace << 2, 1);
        put(0x23, 1);
        put(primaries, 1);
        put(transfer, 1);
        put(matrix, 1);
        put(0, 2);
        put(matrixFlags, 1);
        // headerSize counts from its own field, hence the 8 bytes before it. A larger size gives
        // zero-filled matrices; 19 drops the matrix flags byte, so the pictures still start where
        // the header says they do.
        b.resize(8 + headerSize);
        for (Picture const& picture : pictures) {
            std::size_t const start = b.size();
            put(picture.sizeByte, 1);
            put(0, 4);
            put(unsigned(picture.slices.size()), 2);
            put(0x30, 1);
            // Follows the announced length in both directions: 12 << 3 adds four zero bytes before
            // the slice table, while 63 cuts the last of the 8 bytes just written.
            b.resize(start + (picture.sizeByte >> 3));
            // The table of coded sizes stands before the first slice. The walk finds a slice by
            // adding up the sizes ahead of it, so the table and the slices must keep the same
            // order.
            for (Slice const& slice : picture.slices)
                put(slice.codedSize, 2);
            for (Slice const& slice : picture.slices) {
                std::size_t const at = b.size();
                // As in the picture header, the size is in the upper five bits. Six header bytes
                // are written whatever this says, so a headerSize of 9 takes three of the zero
                // bytes that follow.
                put(slice.headerSize << 3, 1);
                put(4, 1);
                put(slice.ySize, 2);
                put(slice.cbSize, 2);
                b.resize(at + slice.codedSize);
            }
        }
        if (b.size() < padTo)
            b.resize(padTo);
        if (cutTo != 0)
            b.resize(cutTo);
        // Without an explicit frameSize this is the length after padding and cutting. A cut frame
        // therefore agrees with its own size field, and the walk gets past the frame_size check to
        // the field that is gone.
        std::uint32_t const size = frameSize < 0 ? std::uint32_t(b.size()) : std::uint32_t(frameSize);
        for (unsigned i = 0; i < 4; ++i)
            b[i] = std::uint8_t(size >> (24 - 8 * i));
        return b;
    }
};

// Starts from the valid default frame, so a case names just the fields in which it differs.
Frame with(std::function<void(Frame&)> const& change)
{
    Frame frame;
    change(frame);
    return frame;
}

// Sets the mode and the second picture together, because the walk looks for two pictures whenever
// interlace_mode is not 0. The result is 28 + 2 * 92 = 212 bytes long.
Frame interlaced(unsigned mode = 1)
{
    return with([mode](Frame& f) {
        f.interlace = mode;
        f.pictures = {Picture{}, Picture{}};
    });
}

// "" when the frame walks cleanly, else the failed condition.
std::string walk(Bytes const& bytes)
{
    try {
        // With false as the last argument, an oversized frame_size is reported against the MXF
        // element size, the wording that the StructureRules cases expect.
        ProResFrameHeader const header = parseProResFrameHeader(bytes.data(), bytes.size(), false);
        walkProResPictures(bytes.data(), bytes.size(), header, header.interlace_mode == 0 ? 1 : 2);
        return "";
    } catch (util::assertion_failure const& failure) {
        // Strips the fixed prefix so that cases can name the bare condition. An exception of
        // another type is not caught here and fails the test.
        return std::string(failure.what()).substr(std::string("assertion failure: ").size());
    }
}

TEST(ProResFrameWalk, HeaderFields)
{
    // The values set here differ from the defaults and, except for the matrix flags and chroma
    // format, from one another, so a field read from a wrong offset shows up in the comparisons
    // below.
    Bytes const bytes = with([](Frame& f) {
                            f.width = 1280;
                            f.height = 720;
                            f.chroma = 3;
                            f.primaries = 9;
                            f.transfer = 16;
                            f.matrix = 6;
                            f.headerSize = 148;
                            f.matrixFlags = 3;
                        }).bytes();
    ProResFrameHeader const header = parseProResFrameHeader(bytes.data(), bytes.size(), false);
    EXPECT_EQ(header.frame_size, bytes.size());
    EXPECT_EQ(header.frame_header_size, 148);
    EXPECT_EQ(header.horizontal_size, 1280);
    EXPECT_EQ(header.vertical_size, 720);
    EXPECT_EQ(header.chroma_format, 3);
    EXPECT_EQ(header.interlace_mode, 0);
    EXPECT_EQ(header.color_primaries, 9);
    EXPECT_EQ(header.transfer_characteristic, 16);
    EXPECT_EQ(header.matrix_coefficients, 6);
}

TEST(ProResFrameWalk, StructureRules)
{
    struct Case {
        Frame frame;
        std::string condition;
    };
    // 9 + 10 + 10 = 29 of 30 coded bytes. A walk that assumed 6-byte headers and added up the
    // component sizes would miss the start of the next slice.
    Slice const longHeader{9, 10, 10, 30};
    // The ySize case shows the limit of a slice: 6 + 24 + 10 = 40 uses up all 40 coded bytes and
    // is refused, whereas longHeader leaves one byte over and passes.
    Case const cases[] = {
        {Frame{}, ""},
        {interlaced(), ""},
        // The frame header counts from its size field; the first picture follows it.
        {with([](Frame& f) { f.headerSize = 84; f.matrixFlags = 2; }), ""},
        {with([](Frame& f) { f.headerSize = 148; f.matrixFlags = 3; }), ""},
        {with([](Frame& f) { f.pictures = {Picture{8 << 3, {}}}; }), ""},
        // A slice header longer than 6 bytes: the next slice starts coded_size_of_slice bytes on.
        {with([&](Frame& f) { f.pictures = {Picture{8 << 3, {longHeader, longHeader, Slice{}}}}; }), ""},
        {with([](Frame& f) { f.pictures[0].sizeByte = 12 << 3; }), ""},
        {with([](Frame& f) { f.frameSize = 1 << 20; }), "ProRes frame_size is less than or equal to MXF element size"},
        {with([](Frame& f) { f.identifier = "icpg"; }), "valid ProRes frame_identifier"},
        {with([](Frame& f) { f.headerSize = 19; }), "valid frame_header_size"},
        {with([](Frame& f) { f.matrixFlags = 1; }), "valid frame header size"},
        {with([](Frame& f) { f.headerSize = 147; f.matrixFlags = 3; }), "valid frame header size"},
        {with([](Frame& f) { f.pictures[0].sizeByte = 63; }), "valid picture_header_size"},
        {with([](Frame& f) { f.pictures[0].slices[1].headerSize = 5; }), "valid slice_header_size"},
        {with([](Frame& f) { f.pictures[0].slices[0].ySize = 24; }), "valid coded_size_of_slice"},
        // An interlaced frame holds two pictures.
        {with([](Frame& f) { f.interlace = 2; }), "successful get()"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(walk(c.frame.bytes()), c.condition);
    }
    // Three bytes do not even hold frame_size, so the first read fails; the same goes for no bytes
    // at all.
    EXPECT_EQ(walk(Bytes{0, 0, 0}), "successful get()");
    EXPECT_EQ(walk(Bytes{}), "successful get()");
}

// Slice sizes that point past the frame, and a frame cut at every byte: findings, never a read
// outside the element (AddressSanitizer watches the heap copy of each prefix).
TEST(ProResFrameWalk, HostileFramesEndInConditions)
{
    Bytes const whole = interlaced().bytes();
    // The walk reads the header of the last slice but not its data. For 212 bytes this is 212 - 40
    // + 6 = 178: cuts from 0 to 177 must fail, cuts from 178 to 211 still pass.
    std::size_t const lastSliceHeaderEnd = whole.size() - 40 + 6;
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        Bytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        // frame_size follows the cut so that every later field is reached.
        for (unsigned i = 0; i < 4 && i < prefix.size(); ++i)
            prefix[i] = std::uint8_t(cut >> (24 - 8 * i));
        SCOPED_TRACE(cut);
        if (cut < lastSliceHeaderEnd)
            EXPECT_EQ(walk(prefix), "successful get()");
        else
            EXPECT_EQ(walk(prefix), "");
    }
    Bytes pastTheEnd = Frame{}.bytes();
    // Offset 36 is the high byte of the first table entry: 8 bytes, the 20-byte frame header and
    // the 8-byte picture header come before it. The second slice would then start 65320 bytes
    // after the first.
    pastTheEnd[8 + 20 + 8] = 0xFF; // first coded_size_of_slice 0xFF28
    EXPECT_EQ(walk(pastTheEnd), "successful get()");
    Bytes manySlices = Frame{}.bytes();
    // Offset 33 is the high byte of the slice count, five bytes into the picture header. 65282
    // entries would need 130564 bytes of table in a 120-byte frame.
    manySlices[8 + 20 + 5] = 0xFF; // 0xFF02 slices, a table longer than the frame
    EXPECT_EQ(walk(manySlices), "successful get()");

    // A fixed seed gives the same 3000 frames on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = interlaced().bytes();
        for (int flips = 0; flips < 4; ++flips)
            bytes[random() % bytes.size()] ^= std::uint8_t(1u << (random() % 8));
        // The result is dropped on purpose, since a flipped bit may or may not break a rule. What
        // counts is that the walk returns or fails a condition, with no other exception and no
        // stray read.
        walk(bytes);
    }
}

// Preface (ProRes container) -> storage -> material package and a source package with a CDCI
// descriptor of the given coding, display size, layout and colour labels.
struct Header {
    // Stays the first member: Header{MPEG_ES_FRAME_WRAP} replaces the container through aggregate
    // initialisation.
    KLVKey container = PRORES_FRAME_WRAP;
    KLVKey coding = PRORES_422_HQ;
    std::uint32_t displayWidth = 1920;
    std::uint32_t displayHeight = 1080;
    std::uint8_t frameLayout = 0;
    KLVKey primaries = BT709_COLOUR_PRIMARIES;
    KLVKey transfer = BT709_TRANSFER_CHARACTERISTICS;
    KLVKey equations = BT709_CODING_EQUATIONS;
};

// Returns the preface alone; the storage, packages, track and descriptor are reached through it.
std::vector<std::shared_ptr<MetadataRoot>> proresModel(Header const& h)
{
    auto preface = std::make_shared<Preface>();
    preface->setEssenceContainers({h.container});
    auto storage = std::make_shared<ContentStorage>();
    preface->setContentStorage(storage);
    auto material = std::make_shared<MaterialPackage>();
    auto track = std::make_shared<TimelineTrack>();
    track->setEditRate(EDIT_RATE_25_1);
    material->addTrack(track);
    storage->addPackage(material);
    auto source = std::make_shared<SourcePackage>();
    auto descriptor = std::make_shared<CDCIPictureDescriptor>();
    descriptor->setEssenceContainer(h.container);
    descriptor->setPictureEssenceCoding(h.coding);
    descriptor->setFrameLayout(h.frameLayout);
    // Stored and display sizes are the same here, so a size finding in these tests comes from the
    // display values in the Header.
    descriptor->setStoredWidth(h.displayWidth);
    descriptor->setStoredHeight(h.displayHeight);
    descriptor->setDisplayWidth(h.displayWidth);
    descriptor->setDisplayHeight(h.displayHeight);
    // Stays at 2 even when the coding is PRORES_4444. That case expects no finding for a 4:4:4
    // frame, so chroma_format is judged by the coding label and not by this value.
    descriptor->setHorizontalSubsampling(2);
    descriptor->setColourPrimaries(h.primaries);
    descriptor->setCaptureGamma(h.transfer);
    descriptor->setCodingEquations(h.equations);
    source->setDescriptor(descriptor);
    storage->addPackage(source);
    return {preface};
}

// One validator between a recording end, which takes all three of its outputs, and a recording
// error handler. The end is declared before the validator because the validator's constructor is
// given it. Without a Header no model is sent, and the movie setters supply the values to compare
// with.
struct Fixture {
    RecordingChainEnd end;
    RecordingErrorHandler handler;
    ProResBitstreamValidator validator{end, end, end};

    Fixture() { validator.setErrorHandler(&handler); }

    explicit Fixture(Header const& h) : Fixture() { validator.model(proresModel(h)); }

    // Acts like a reader: it asks first and delivers the element only if it is wanted. The buffer
    // that may be offered is ignored, and the frame's own bytes are passed.
    void frame(Bytes const& bytes, KLVKey const& key = PRORES_FRAME_WRAP_ELEMENT)
    {
        unsigned char* buffer = nullptr;
        if (validator.wantsEssence(key, bytes.size(), buffer))
            validator.pictureElement(key, bytes.data(), bytes.size());
    }

    Texts texts() const
    {
        // Level 1 becomes "W " and any other level "E ", so an expected text also fixes the
        // severity.
        Texts result;
        for (auto const& finding : handler.findings)
            result.push_back((finding.level == 1 ? "W " : "E ") + finding.text);
        return result;
    }
};

std::string const INCONSISTENT = " inconsistent with movie metadata ";
std::string const PARSE = "E error parsing ProRes bitstream: assertion failure: ";

// The frames of a case go through one validator in order, so two equal frames with one expected
// text prove that a finding is reported once.
TEST(ProResBitstreamValidator, MXFModeAgainstTheHeaderMetadata)
{
    struct Case {
        char const* name;
        Header header;
        std::vector<Frame> frames;
        Texts expected;
    };
    Header interlacedHeader;
    // Layout 1 describes single fields, so 540 stands for frames 1080 lines high. The cases with
    // this header expect no vertical_size finding although the frames say 1080.
    interlacedHeader.frameLayout = 1;
    interlacedHeader.displayHeight = 540;
    Header pq;
    pq.transfer = PQ_TRANSFER_CHARACTERISTICS;
    Header ap4h;
    ap4h.coding = PRORES_4444;
    // The transfer stays at 1, which matches the BT.709 header, so two colour findings are
    // expected and not three.
    Frame const bt2020 = with([](Frame& f) { f.primaries = 9; f.matrix = 9; });
    // Expected texts stand in the order in which the frame header is read. A failed condition ends
    // the frame but keeps the warnings before it: cutTo 23 keeps the primaries at offset 22 and
    // loses the matrix at 24, so there is a primaries warning, then the parse error, and nothing
    // about the matrix.
    Case const cases[] = {
        {"consistent", Header{}, {Frame{}, Frame{}}, {}},
        {"4:4:4 in 422 HQ, once", Header{}, {with([](Frame& f) { f.chroma = 3; }), with([](Frame& f) { f.chroma = 3; })},
         {"W chroma_format" + INCONSISTENT + "PictureDescriptor.PictureEssenceCoding"}},
        {"4:4:4 coding", ap4h, {with([](Frame& f) { f.chroma = 3; })}, {}},
        {"size", Header{}, {with([](Frame& f) { f.width = 1280; f.height = 720; })},
         {"W horizontal_size" + INCONSISTENT + "PictureDescriptor.DisplayWidth",
          "W vertical_size" + INCONSISTENT + "PictureDescriptor.DisplayHeight"}},
        {"interlaced frame in a full-frame file", Header{}, {interlaced()},
         {"W interlace_mode" + INCONSISTENT + "PictureDescriptor.FrameLayout"}},
        {"field-height metadata of an interlaced file", interlacedHeader, {interlaced(), interlaced(2)},
         {"W interlace_mode" + INCONSISTENT + "PictureDescriptor.FrameLayout"}},
        {"progressive frame in an interlaced file", interlacedHeader, {Frame{}},
         {"W interlace_mode" + INCONSISTENT + "PictureDescriptor.FrameLayout"}},
        {"colour", Header{}, {bt2020},
         {"W color_primaries" + INCONSISTENT + "PictureDescriptor.ColourPrimaries",
          "W matrix_coefficients" + INCONSISTENT + "PictureDescriptor.CodingEquations"}},
        {"PQ is not compared", pq, {with([](Frame& f) { f.transfer = 16; })}, {}},
        {"frame_size past the element, once", Header{},
         {with([](Frame& f) { f.frameSize = 99999; }), with([](Frame& f) { f.frameSize = 99999; })},
         {PARSE + "ProRes frame_size is less than or equal to MXF element size"}},
        {"invalid chroma format ends the frame, after the size read before it", Header{},
         {with([](Frame& f) { f.chroma = 1; f.width = 8; })},
         {"W horizontal_size" + INCONSISTENT + "PictureDescriptor.DisplayWidth", PARSE + "valid chroma_format"}},
        {"fields read before the matrices' room are compared", Header{},
         {with([](Frame& f) { f.width = 8; f.chroma = 3; f.primaries = 9; f.matrixFlags = 1; })},
         {"W horizontal_size" + INCONSISTENT + "PictureDescriptor.DisplayWidth",
          "W chroma_format" + INCONSISTENT + "PictureDescriptor.PictureEssenceCoding",
          "W color_primaries" + INCONSISTENT + "PictureDescriptor.ColourPrimaries", PARSE + "valid frame header size"}},
        {"a header cut after its primaries", Header{}, {with([](Frame& f) { f.primaries = 9; f.matrix = 9; f.cutTo = 23; })},
         {"W color_primaries" + INCONSISTENT + "PictureDescriptor.ColourPrimaries", PARSE + "successful get()"}},
        {"chroma format before the matrices' room", Header{},
         {with([](Frame& f) { f.chroma = 0; f.matrixFlags = 3; })}, {PARSE + "valid chroma_format"}},
        {"chroma format before a cut header", Header{},
         {with([](Frame& f) { f.chroma = 1; f.cutTo = 21; })}, {PARSE + "valid chroma_format"}},
        {"the next frame is parsed again", Header{}, {with([](Frame& f) { f.identifier = "xxxx"; }), with([](Frame& f) { f.width = 8; })},
         {PARSE + "valid ProRes frame_identifier", "W horizontal_size" + INCONSISTENT + "PictureDescriptor.DisplayWidth"}},
        {"no operating point in MXF mode", Header{}, {with([](Frame& f) { f.padTo = 4 << 20; })}, {}},
        {"not ProRes", Header{MPEG_ES_FRAME_WRAP}, {with([](Frame& f) { f.identifier = "xxxx"; })}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.header);
        for (Frame const& frame : c.frames)
            f.frame(frame.bytes());
        EXPECT_EQ(f.texts(), c.expected);
        // The error code must go with the level: warnings carry the inconsistency code, errors the
        // bitstream code.
        for (auto const& finding : f.handler.findings)
            EXPECT_EQ(finding.code, finding.level == 1 ? E_MOVVALIDATOR_INCONSISTENT_PRORES_BITSTREAM_METADATA
                                                       : E_MOVVALIDATOR_PRORES_BITSTREAM_ERROR);
    }
}

TEST(ProResBitstreamValidator, ElementsAndEventsGoOn)
{
    Fixture f{Header{}};
    // Drops what was recorded while the fixture was set up, so the list compared below starts with
    // this test's own calls.
    f.end.events.clear();
    Bytes const broken = with([](Frame& f) { f.identifier = "xxxx"; }).bytes();
    // Any byte but the version byte makes another key: passed on, not parsed.
    KLVKey other = PRORES_FRAME_WRAP_ELEMENT;
    // Index 13 is the byte in which ffmpeg's element key has 01 and the ProRes element key has C1.
    other[13] = 0x01;
    unsigned char* buffer = nullptr;
    EXPECT_FALSE(f.validator.wantsEssence(other, broken.size(), buffer));
    f.validator.pictureElement(other, broken.data(), broken.size());
    KLVKey version = PRORES_FRAME_WRAP_ELEMENT;
    // Index 7 is the version byte, which the key comparison leaves out, so this element is still
    // wanted.
    version[7] = 0x0D;
    EXPECT_TRUE(f.validator.wantsEssence(version, 10, buffer));
    // The validator does not want this key itself; the answer turns true because the next in the
    // chain now wants it.
    f.end.wants = true;
    EXPECT_TRUE(f.validator.wantsEssence(other, 10, buffer));
    f.validator.startEditUnit();
    f.validator.endMetadata();
    // The end is asked about the second element as well, although the validator already wants that
    // one for itself.
    EXPECT_EQ(f.end.events, (Texts{"wantsEssence", "pictureElement", "wantsEssence", "wantsEssence", "startEditUnit",
                                   "endMetadata"}));
    EXPECT_TRUE(f.handler.findings.empty());
    // The same broken bytes that passed unnoticed under the other key now give a finding, so the
    // key decides whether a frame is parsed.
    f.validator.pictureElement(version, broken.data(), broken.size());
    EXPECT_EQ(f.texts(), Texts{PARSE + "valid ProRes frame_identifier"});

    // Without an error handler the checks run and record nothing: a handler set later still hears.
    Fixture quiet{Header{}};
    quiet.validator.setErrorHandler(nullptr);
    quiet.frame(broken);
    quiet.validator.setErrorHandler(&quiet.handler);
    // A finding is reported once, so this would stay silent if the run without a handler had
    // already marked it as reported.
    quiet.frame(broken);
    EXPECT_EQ(quiet.texts(), Texts{PARSE + "valid ProRes frame_identifier"});
}

TEST(ProResBitstreamValidator, AnElementTheReaderCouldNotGatherIsPassedOnUnexamined)
{
    Fixture f{Header{}};
    f.end.events.clear();
    // Both lengths come with a null pointer, so the data must not be touched. The second, 2^64 -
    // 1, would also wrap around in any sum made with it.
    for (unsigned long long const length : {1ULL << 30, ~0ULL})
        f.validator.pictureElement(PRORES_FRAME_WRAP_ELEMENT, nullptr, length);
    EXPECT_EQ(f.end.events, (Texts{"pictureElement", "pictureElement"}));
    EXPECT_EQ(f.texts(), Texts{});
}

TEST(ProResBitstreamValidator, MovieModeSetters)
{
    struct Case {
        char const* name;
        FourCC fourCC;
        std::int32_t ordering;
        unsigned width, height;
        // Zero means there is nothing to compare: the cases with 0, 0, 0 expect no colour findings
        // although their frames say 1, 1, 1.
        unsigned primaries, transfer, matrix;
        Frame frame;
        Texts expected;
    };
    Frame const sd = with([](Frame& f) { f.width = 720; f.height = 486; });
    // One byte above the limit of 57344 for this operating point; the next frame meets it exactly
    // and passes.
    Frame const big = with([](Frame& f) { f.width = 720; f.height = 486; f.padTo = 57345; });
    Frame const fitting = with([](Frame& f) { f.width = 720; f.height = 486; f.padTo = 57344; });
    // The AP4X case shows that 1000 x 1000 is no supported operating point. Used without a ProRes
    // FourCC, this frame gives no finding because the check does not run.
    Frame const odd = with([](Frame& f) { f.width = 1000; f.height = 1000; });
    // The field ordering cases fix the mapping: 0 goes with progressive frames, 1 and 9 with
    // interlace mode 1, 6 with mode 2. 14 does not accept mode 1, and 3 is refused as unknown,
    // even before a header cut at byte 21 is noticed.
    Case const cases[] = {
        {"operating point", FOURCC_APCH, 0, 1920, 1080, 0, 0, 0, Frame{}, {}},
        {"largest picture", FOURCC_APCO, 0, 720, 486, 0, 0, 0, fitting, {}},
        {"picture too large", FOURCC_APCO, 0, 720, 486, 0, 0, 0, big,
         {"E picture is larger than the maximum allowed size (57344 bytes)"}},
        {"unsupported operating point", FOURCC_AP4X, 0, 1000, 1000, 0, 0, 0,
         with([](Frame& f) { f.width = 1000; f.height = 1000; f.chroma = 3; }), {"E Unsupported operating point"}},
        {"field ordering 1", FOURCC_APCN, 1, 720, 486, 0, 0, 0, with([](Frame& f) { f = interlaced(1); f.width = 720; f.height = 486; }), {}},
        {"field ordering 9", FOURCC_APCN, 9, 720, 486, 0, 0, 0, with([](Frame& f) { f = interlaced(1); f.width = 720; f.height = 486; }), {}},
        {"field ordering 6", FOURCC_APCN, 6, 720, 486, 0, 0, 0, with([](Frame& f) { f = interlaced(2); f.width = 720; f.height = 486; }), {}},
        {"field ordering 14", FOURCC_APCN, 14, 720, 486, 0, 0, 0, with([](Frame& f) { f = interlaced(1); f.width = 720; f.height = 486; }),
         {"W interlace_mode" + INCONSISTENT + "field ordering"}},
        {"unknown field ordering", FOURCC_APCN, 3, 720, 486, 0, 0, 0, sd, {PARSE + "supported movie field ordering"}},
        {"unknown field ordering before a cut header", FOURCC_APCN, 3, 720, 486, 0, 0, 0,
         with([](Frame& f) { f.width = 720; f.height = 486; f.cutTo = 21; }),
         {PARSE + "supported movie field ordering"}},
        {"movie property names", FOURCC_AP4H, 0, 720, 576, 5, 2, 7, with([](Frame& f) { f.width = 720; f.height = 486; }),
         {"W vertical_size" + INCONSISTENT + "height", "W chroma_format" + INCONSISTENT + "fourCC",
          "W color_primaries" + INCONSISTENT + "ColorParameterAtom.PrimariesIndex",
          "W transfer_characteristic" + INCONSISTENT + "ColorParameterAtom.TransferFunction",
          "W matrix_coefficients" + INCONSISTENT + "ColorParameterAtom.MatrixIndex"}},
        {"frame_size past the sample", FOURCC_APCH, 0, 1920, 1080, 0, 0, 0,
         with([](Frame& f) { f.frameSize = 99999; }),
         {PARSE + "ProRes frame_size is less than or equal to movie sample size"}},
        {"no FourCC, no parse", 0, 0, 1000, 1000, 0, 0, 0, odd, {}},
        {"not a ProRes FourCC", FOURCC_IN24, 0, 1000, 1000, 0, 0, 0, odd, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.validator.setFourCC(c.fourCC);
        f.validator.setFieldOrdering(c.ordering);
        f.validator.setPictureSize(std::uint16_t(c.width), std::uint16_t(c.height));
        f.validator.setColourParameters(std::uint16_t(c.primaries), std::uint16_t(c.transfer), std::uint16_t(c.matrix));
        f.frame(c.frame.bytes());
        // The same frame again: the expected lists do not grow, so every case also checks that
        // findings are not repeated.
        f.frame(c.frame.bytes());
        EXPECT_EQ(f.texts(), c.expected);
    }
}

// A header whose master metadata cannot be made, and a second model, keep or renew what was learnt.
TEST(ProResBitstreamValidator, ModelEvents)
{
    Fixture f{Header{}};
    // Neither an empty model nor one without a preface may wipe what the first model gave: the
    // 1280 frame below is still measured against its width of 1920.
    f.validator.model({});
    f.validator.model({std::make_shared<ContentStorage>()});
    f.frame(with([](Frame& fr) { fr.width = 1280; }).bytes());
    EXPECT_EQ(f.texts(), Texts{"W horizontal_size" + INCONSISTENT + "PictureDescriptor.DisplayWidth"});

    Header hd720;
    hd720.displayWidth = 1280;
    hd720.displayHeight = 720;
    Fixture renewed{Header{}};
    // A complete second model replaces the first. Were 1920 x 1080 still in force, the 1280 x 720
    // frame would give two size warnings.
    renewed.validator.model(proresModel(hd720));
    renewed.frame(with([](Frame& fr) { fr.width = 1280; fr.height = 720; }).bytes());
    EXPECT_EQ(renewed.texts(), Texts{});
}

} // namespace prores_test
