// Tests of the MPEG-2 header parser and the MPEG-2 bitstream validator on hand-built elements.
#include "essence/MPEG2BitstreamValidator.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>
#include <util/assertion.h>

#include "BitWriter.h"
#include "essence/ElementLocatorOverride.h"
#include "essence/StartCodeSearch.h"
#include "TestHandlers.h"

// Named: the test sources of one executable may share a unity build.
namespace mpeg2_test {

using essence_test::BitWriter;
using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// The defaults describe a 1920x1080 interlaced 4:2:2 element at 25 frames per second that agrees
// with the descriptor defaults in mpegModel, so a test can change one field and attribute the
// finding to it. Width and height hold the full size; sequenceHeader splits them between header
// and extension.
struct Sequence {
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    unsigned aspect = 3;
    unsigned frameRateCode = 3;
    // The unit is 400 bit/s: 125000 x 400 = 50,000,000, the value the descriptor must declare to
    // match.
    std::uint32_t bitRateValue = 125000; // 50 Mbit/s
    std::uint32_t vbvValue = 64;         // + 1 x 1024 = 1088
    std::uint8_t profile = 0x82;
    bool progressive = false;
    unsigned chroma = 2;
    std::uint32_t bitRateExtension = 0;
    std::uint8_t vbvExtension = 1;
    bool lowDelay = false;
    // Written into both the header and the extension, so 0 breaks whichever of the two is parsed
    // first.
    unsigned marker = 1;
};

struct Picture {
    unsigned type = 1;
    std::uint16_t temporalReference = 0;
    std::uint16_t vbvDelay = 0xFFFF;
    unsigned dcPrecision = 2;
    unsigned structure = 3;
    bool topFieldFirst = true;
    bool framePredFrameDct = false;
    bool qScaleType = true;
    bool intraVlcFormat = true;
    bool alternateScan = false;
    bool repeatFirstField = false;
    bool progressiveFrame = false;
};

// Header and extension bodies fill whole bytes (64 and 48 bits), so whatever follows starts on a
// byte boundary. Keep these sums when changing a field's width, because start codes are byte
// aligned.
void sequenceHeader(BitWriter& w, Sequence const& s)
{
    w.code(0xB3).put(s.width & 0xFFF, 12).put(s.height & 0xFFF, 12).put(s.aspect, 4).put(s.frameRateCode, 4);
    // The three closing zeros are constrained_parameters_flag and the two flags that announce
    // quantiser matrices. Setting a matrix flag without writing its 64 bytes would make the parser
    // take the extension for matrix data.
    w.put(s.bitRateValue, 18).put(s.marker, 1).put(s.vbvValue, 10).put(0, 1).put(0, 1).put(0, 1);
    w.code(0xB5).put(1, 4).put(s.profile, 8).put(s.progressive, 1).put(s.chroma, 2);
    // The upper two bits of each dimension travel here, above the twelve in the header. The 12-bit
    // rate extension likewise sits above the 18-bit rate value.
    w.put(s.width >> 12, 2).put(s.height >> 12, 2).put(s.bitRateExtension, 12).put(s.marker, 1);
    w.put(s.vbvExtension, 8).put(s.lowDelay, 1).put(0, 2).put(0, 5);
}

void gopHeader(BitWriter& w, bool closed) { w.code(0xB8).put(0, 25).put(closed, 1).put(0, 6); }

void picture(BitWriter& w, Picture const& p)
{
    w.code(0x00).put(p.temporalReference, 10).put(p.type, 3).put(p.vbvDelay, 16).put(0, 3);
    // Identifier 8 marks the picture coding extension, as 1 marks the sequence extension; both
    // share start code B5, so the identifier alone tells the parser which record to fill.
    w.code(0xB5).put(8, 4).put(0xFFFF, 16).put(p.dcPrecision, 2).put(p.structure, 2).put(p.topFieldFirst, 1);
    w.put(p.framePredFrameDct, 1).put(0, 1).put(p.qScaleType, 1).put(p.intraVlcFormat, 1).put(p.alternateScan, 1);
    w.put(p.repeatFirstField, 1).put(0, 1).put(p.progressiveFrame, 1).put(0, 7);
    // A slice whose data holds a 00 00 that is no prefix.
    w.code(0x01).put(0x12000034, 32).put(0x00000201, 32);
}

// Sequence header and extension, GOP header, picture with coding extension and one slice.
Bytes element(Sequence const& s = {}, Picture const& p = {}, bool closed = true)
{
    BitWriter w;
    sequenceHeader(w, s);
    gopHeader(w, closed);
    picture(w, p);
    return w.bytes;
}

// An optional stays empty when its header did not occur in the bytes, so tests assert presence
// before they dereference it.
struct Parsed {
    std::optional<MPEG2SequenceInfo> sequence;
    std::optional<MPEG2GOPInfo> gop;
    std::optional<MPEG2PictureInfo> picture;
    bool sequenceEnd = false;
};

// A negative length stands for the whole vector. Each call starts from empty records, so nothing
// carries over from an earlier parse, and an assertion failure in the parser passes through to the
// caller.
Parsed parse(Bytes const& bytes, long long length = -1)
{
    Parsed p;
    parseMPEG2Headers(bytes.data(), length < 0 ? static_cast<long long>(bytes.size()) : length, p.sequence, p.gop,
                      p.picture, p.sequenceEnd);
    return p;
}

// Gives several fields values unlike the helper defaults, so that a parser which skipped a field
// or read it from the wrong bits cannot pass by coincidence.
TEST(MPEG2Headers, ParsesEveryHeaderOfAnElement)
{
    Sequence s;
    // 0x1780 is 6016: the header carries 0x780 (1920) and the extension 1. A parser that ignored
    // the extension would report 1920.
    s.width = 0x1780; // extension bits 12-13 in use
    s.bitRateValue = 1;
    s.bitRateExtension = 100; // beyond 32 bits
    s.lowDelay = true;
    Picture pic;
    pic.type = 2;
    pic.temporalReference = 5;
    pic.vbvDelay = 3600;
    BitWriter w;
    sequenceHeader(w, s);
    gopHeader(w, false);
    picture(w, pic);
    w.code(0xB7);
    Parsed const p = parse(w.bytes);
    ASSERT_TRUE(p.sequence && p.gop && p.picture);
    EXPECT_EQ(p.sequence->horizontal_size, 0x1780u);
    EXPECT_EQ(p.sequence->vertical_size, 1080u);
    // One step of the extension weighs 2^18 x 400 = 104,857,600 bit/s, so the sum is
    // 10,485,760,400. It overflows 32 bits, hence the ULL arithmetic here.
    EXPECT_EQ(p.sequence->bit_rate, 400u + 100ULL * 104857600ULL);
    EXPECT_EQ(p.sequence->profile_and_level_indication, 0x82);
    EXPECT_EQ(p.sequence->chromaHorizontal, 2u);
    EXPECT_EQ(p.sequence->chromaVertical, 1u);
    EXPECT_EQ(p.sequence->frameRate, EDIT_RATE_25_1);
    EXPECT_EQ(p.sequence->aspectRatio, (MXFRational{16, 9}));
    // The two parts of the VBV size are returned separately; the parser does not combine them into
    // 1088.
    EXPECT_EQ(p.sequence->vbv_buffer_size_value, 64);
    EXPECT_EQ(p.sequence->vbv_buffer_size_extension, 1);
    EXPECT_TRUE(p.sequence->low_delay);
    EXPECT_FALSE(p.gop->closed_gop);
    EXPECT_EQ(p.picture->temporal_reference, 5);
    EXPECT_EQ(p.picture->picture_coding_type, 2);
    EXPECT_EQ(p.picture->vbv_delay, 3600);
    EXPECT_EQ(p.picture->intra_dc_precision, 2);
    EXPECT_EQ(p.picture->picture_structure, 3);
    EXPECT_TRUE(p.picture->top_field_first && p.picture->q_scale_type && p.picture->intra_vlc_format);
    EXPECT_FALSE(p.picture->frame_pred_frame_dct || p.picture->alternate_scan || p.picture->progressive_frame);
    EXPECT_TRUE(p.sequenceEnd);
}

// Slice data with no prefix in it, long enough to pass the search's blocks and runs.
void sliceData(BitWriter& w, std::uint8_t code, unsigned words)
{
    w.code(code);
    // Word i adds i to each byte: 12 00 00 34, then 13 01 01 35, and so on. Two zero bytes meet
    // only in the first word, where 34 follows them. At 100 words the largest byte is 0x97, so no
    // addition carries into a neighbour.
    for (unsigned i = 0; i < words; ++i)
        w.put(0x12000034u + i * 0x01010101u, 32);
}

// The element is scanned to its end: a header or a sequence end code after the slices of a frame
// picture or of the second field counts as one before them, wherever it stands.
TEST(MPEG2Headers, HeadersAndSequenceEndCodesAfterTheSlices)
{
    // Size 720x576 and temporal reference 9 differ from the values written first, so the result
    // shows which header the parser kept.
    Sequence later;
    later.width = 720;
    later.height = 576;
    Picture laterPicture;
    laterPicture.temporalReference = 9;
    laterPicture.type = 2;
    struct Case {
        char const* name;
        bool fields;
        std::function<void(BitWriter&)> tail;
        bool sequenceEnd;
        // Width and temporal reference identify the last sequence header and the last picture
        // header of the element, since a later header replaces the record of an earlier one.
        std::uint32_t width;
        std::uint16_t temporalReference;
    };
    auto const endCode = [](BitWriter& w) { w.code(0xB7); };
    // Appends zero bytes after the last slice. A run of zeros without a 01 is no prefix, so the
    // expected results equal those without stuffing.
    auto const stuffing = [](unsigned n) { return [n](BitWriter& w) { w.bytes.insert(w.bytes.end(), n, 0); }; };
    Case const cases[] = {
        {"frame", false, [](BitWriter&) {}, false, 1920, 0},
        {"frame, long stuffing", false, stuffing(131), false, 1920, 0},
        {"frame, end code", false, endCode, true, 1920, 0},
        {"frame, end code and long stuffing", false, [&](BitWriter& w) { endCode(w), stuffing(200)(w); }, true, 1920,
         0},
        {"frame, end code written over slice data", false,
         [](BitWriter& w) {
             sliceData(w, 0x05, 100);
             std::uint8_t const code[] = {0, 0, 1, 0xB7};
             // The slice holds 400 data bytes, so the code lands in the middle of them, with
             // ordinary data before and after it, instead of at the end of a slice.
             std::copy(std::begin(code), std::end(code), w.bytes.end() - 200);
         },
         true, 1920, 0},
        {"frame, end code and a byte", false, [](BitWriter& w) { w.code(0xB7).put(0xFF, 8); }, true, 1920, 0},
        {"frame, end code, then a sequence and a picture", false,
         [&](BitWriter& w) {
             // The headers after the end code replace the earlier sequence and picture records,
             // but sequenceEnd must stay set, and the GOP record from the start of the element
             // must survive.
             w.code(0xB7);
             sequenceHeader(w, later);
             picture(w, laterPicture);
             stuffing(70)(w);
         },
         true, 720, 9},
        {"frame, a picture after the slices", false, [&](BitWriter& w) { picture(w, laterPicture); }, false, 1920, 9},
        {"fields", true, [](BitWriter&) {}, false, 1920, 7},
        {"fields, end code and stuffing", true, [&](BitWriter& w) { endCode(w), stuffing(2)(w); }, true, 1920, 7},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Picture first;
        // The first field keeps temporal reference 0 and the second gets 7, so an expected 7
        // proves that parsing went on past the slices of the first field.
        first.structure = c.fields ? 1 : 3;
        BitWriter w;
        sequenceHeader(w, {});
        gopHeader(w, true);
        picture(w, first);
        sliceData(w, 0x02, 50);
        if (c.fields) {
            Picture second;
            second.structure = 2;
            second.type = 2;
            second.temporalReference = 7;
            picture(w, second);
            sliceData(w, 0x03, 50);
        }
        c.tail(w);
        Parsed const p = parse(w.bytes);
        ASSERT_TRUE(p.sequence && p.gop && p.picture);
        EXPECT_EQ(p.sequence->horizontal_size, c.width);
        EXPECT_EQ(p.picture->temporal_reference, c.temporalReference);
        EXPECT_EQ(p.sequenceEnd, c.sequenceEnd);
    }
}

// Covers three ways a sequence header affects what follows: an aspect code that yields the picture
// size as the ratio, matrices of variable presence in front of the extension, and a repeated
// header.
TEST(MPEG2Headers, SquareSamplesAndQuantiserMatricesAndSecondSequenceHeader)
{
    Sequence s;
    s.aspect = 1;
    Parsed p = parse(element(s));
    ASSERT_TRUE(p.sequence);
    EXPECT_EQ(p.sequence->aspectRatio, (MXFRational{1920, 1080}));

    // Both matrices loaded: the extension after them is still found.
    BitWriter w;
    // With the first load flag, 63 bits precede the first matrix, so it begins one bit before a
    // byte boundary. Its 512 bits and the second flag bring the count to 576, which puts the
    // second matrix on a boundary. The parser therefore has to skip by bits, not bytes.
    w.code(0xB3).put(720, 12).put(576, 12).put(2, 4).put(3, 4).put(1000, 18).put(1, 1).put(100, 10).put(0, 1);
    w.put(1, 1);
    // Sixteen words make the 64 coefficients of a matrix. The pattern has no zero byte even when
    // shifted by a bit, so it cannot form a start code prefix.
    for (int i = 0; i < 16; ++i)
        w.put(0x11111111, 32);
    w.put(1, 1);
    for (int i = 0; i < 16; ++i)
        w.put(0x11111111, 32);
    w.code(0xB5).put(1, 4).put(0x85, 8).put(0, 1).put(2, 2).put(0, 4).put(0, 12).put(1, 1).put(0, 8).put(0, 8);
    p = parse(w.bytes);
    ASSERT_TRUE(p.sequence);
    EXPECT_EQ(p.sequence->profile_and_level_indication, 0x85);
    EXPECT_EQ(p.sequence->vbv_buffer_size_value, 100);

    // A second sequence header starts a fresh record: the extension before it is lost.
    BitWriter twice;
    sequenceHeader(twice, Sequence{});
    // No extension follows this header. Profile 0 afterwards shows that 0x82 from the first
    // extension was dropped, and the width comes from the twelve header bits alone.
    twice.code(0xB3).put(720, 12).put(576, 12).put(2, 4).put(3, 4).put(1000, 18).put(1, 1).put(100, 10).put(0, 3);
    p = parse(twice.bytes);
    ASSERT_TRUE(p.sequence);
    EXPECT_EQ(p.sequence->profile_and_level_indication, 0);
    EXPECT_EQ(p.sequence->horizontal_size, 720u);
}

// Each element breaks one condition, and the text of the exception must name exactly that
// condition, because the validator copies the text into its finding.
TEST(MPEG2Headers, BrokenHeadersNameTheirCondition)
{
    // Builds a complete element from defaults with one change applied, so the changed field is the
    // cause of the failure.
    auto with = [](auto change) {
        Sequence s;
        change(s);
        return element(s);
    };
    BitWriter lonelyExtension;
    // An extension with identifier 1 completes a sequence record, so it fails when no sequence
    // header came before it. The next element does the same with identifier 8 and the picture
    // header.
    lonelyExtension.code(0xB5).put(1, 4).put(0x82, 8).put(0, 24);
    BitWriter lonelyCodingExtension;
    lonelyCodingExtension.code(0xB5).put(8, 4).put(0, 32);
    BitWriter shortGOP;
    // closed_gop is the 26th bit of the GOP header. With 24 bits present, skipping the 25 bits
    // before it runs past the end.
    shortGOP.code(0xB8).put(0, 24);
    BitWriter constrained;
    constrained.code(0xB3).put(720, 12).put(576, 12).put(2, 4).put(3, 4).put(1000, 18).put(1, 1).put(100, 10);
    constrained.put(1, 1).put(0, 2);
    // A valid element followed by a sequence header with marker 0: the error must surface although
    // everything up to the end of the slices parsed.
    Bytes afterTheSlices = element();
    BitWriter late;
    Sequence unmarked;
    unmarked.marker = 0;
    sequenceHeader(late, unmarked);
    afterTheSlices.insert(afterTheSlices.end(), late.bytes.begin(), late.bytes.end());
    struct Case {
        Bytes bytes;
        char const* condition;
    } const cases[] = {
        {with([](Sequence& s) { s.marker = 0; }), "valid marker_bit"},
        {afterTheSlices, "valid marker_bit"},
        {constrained.bytes, "valid constrained_parameters_flag"},
        {with([](Sequence& s) { s.aspect = 0; }), "valid aspect_ratio_information"},
        {with([](Sequence& s) { s.frameRateCode = 0; }), "valid frame_rate_code"},
        {with([](Sequence& s) { s.chroma = 0; }), "valid chroma_format"},
        {lonelyExtension.bytes, "has sequence header"},
        {lonelyCodingExtension.bytes, "has picture header"},
        {shortGOP.bytes, "valid seek"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.condition);
        try {
            parse(c.bytes);
            // Reached when parse returns normally; without it a condition that is no longer
            // checked would pass unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (util::assertion_failure const& failure) {
            EXPECT_EQ(std::string(failure.what()), std::string("assertion failure: ") + c.condition);
        }
    }
}

// Preface (container label) -> storage -> material package with one timeline track, and a source
// package with an MPEG video descriptor.
struct Header {
    KLVKey container = MPEG_ES_FRAME_WRAP;
    MXFRational editRate = EDIT_RATE_25_1;
    // May be empty. It runs after the descriptor defaults are set, so it can override them as well
    // as add properties.
    std::function<void(MPEGVideoDescriptor&)> setup;
};

// Only the preface is returned; storage, packages, track and descriptor are reached through it, so
// each must be attached to be seen by the validator.
std::vector<std::shared_ptr<MetadataRoot>> mpegModel(Header const& h)
{
    auto preface = std::make_shared<Preface>();
    preface->setEssenceContainers({h.container});
    auto storage = std::make_shared<ContentStorage>();
    preface->setContentStorage(storage);
    auto material = std::make_shared<MaterialPackage>();
    auto track = std::make_shared<TimelineTrack>();
    track->setEditRate(h.editRate);
    material->addTrack(track);
    storage->addPackage(material);
    auto source = std::make_shared<SourcePackage>();
    auto descriptor = std::make_shared<MPEGVideoDescriptor>();
    // Layout 1, 2:1 subsampling and 16:9 match the default Sequence and Picture. Layout 1 stores
    // separate fields, which is why the tests declare heights of half the coded frame, such as 540
    // for 1080.
    descriptor->setFrameLayout(1);
    descriptor->setHorizontalSubsampling(2);
    descriptor->setVerticalSubsampling(1);
    descriptor->setAspectRatio({16, 9});
    if (h.setup)
        h.setup(*descriptor);
    source->setDescriptor(descriptor);
    storage->addPackage(source);
    return {preface};
}

// Feeds a validator the metadata on construction and then one element per edit unit. The recorders
// are declared before the validator that refers to them, so they are built first and destroyed
// last; keep that order.
struct Fixture {
    RecordingChainEnd end;
    RecordingErrorHandler handler;
    // One recorder takes all four downstream roles, so events of every kind land in a single
    // ordered list.
    MPEG2BitstreamValidator validator{end, end, end, end};

    explicit Fixture(Header const& h = {})
    {
        // The handler is attached before the metadata is delivered, so a finding raised while the
        // model is read is recorded too.
        validator.setErrorHandler(&handler);
        validator.startMetadata();
        validator.model(mpegModel(h));
        validator.endMetadata();
    }

    // Follows the reader's call order: the validator is asked whether it wants the element before
    // it gets the data. The bytes come straight from the vector, so a buffer offered through the
    // third argument is not used.
    void frame(Bytes const& bytes, KLVKey const& key = MPEG_FRAME_WRAP_ELEMENT)
    {
        validator.startEditUnit();
        unsigned char* buffer = nullptr;
        if (validator.wantsEssence(key, bytes.size(), buffer))
            validator.pictureElement(key, bytes.data(), bytes.size());
        validator.endEditUnit();
    }

    Texts texts() const { return handler.texts(); }
};

// Sends I, B and P pictures, with a sequence header in the first element alone. The descriptor
// agrees throughout: 125000 x 400 = 50,000,000 bit/s, a GOP of three pictures and one B picture in
// a run.
TEST(MPEG2BitstreamValidator, ConformingLongGOPElementsGiveNoFinding)
{
    Fixture f({MPEG_ES_FRAME_WRAP, EDIT_RATE_25_1, [](MPEGVideoDescriptor& d) {
                   d.setPictureEssenceCoding(MPEG2_422P_HL_LONG_GOP);
                   d.setProfileAndLevel(0x82);
                   d.setBitRate(50000000);
                   d.setDisplayWidth(1920);
                   d.setDisplayHeight(540);
                   d.setClosedGOP(true);
                   d.setMaxGOP(3);
                   d.setBPictureCount(1);
               }});
    f.frame(element());
    Picture b;
    b.type = 3;
    BitWriter w;
    picture(w, b);
    f.frame(w.bytes);
    Picture p;
    p.type = 2;
    BitWriter wp;
    picture(wp, p);
    f.frame(wp.bytes);
    // The GOP properties need the whole stream, so they are compared here; false says the stream
    // was read to its end.
    f.validator.endStream(false);
    EXPECT_EQ(f.texts(), Texts{});
    // Three frames give four events each (start, query, data, end), plus three for the metadata
    // and one for the end of the stream: 16.
    EXPECT_EQ(f.end.events.size(), 3 * 4u + 3 + 1); // every event passed on
}

TEST(MPEG2BitstreamValidator, DescriptorComparisonsAndRulesAreReportedOnce)
{
    Fixture f({MPEG_ES_FRAME_WRAP, EDIT_RATE_25_1, [](MPEGVideoDescriptor& d) {
                   d.setBitRate(40000000);
                   d.setDisplayWidth(1440);
                   d.setAspectRatio({4, 3});
               }});
    Sequence s;
    s.vbvExtension = 0;
    Picture p;
    p.topFieldFirst = false;
    // The second, identical element must add nothing, since these findings are given once per
    // stream.
    for (int i = 0; i < 2; ++i)
        f.frame(element(s, p));
    EXPECT_EQ(f.texts(), (Texts{
                             "unexpected vbv_buffer_size value",
                             "unexpected topfield_first value",
                             "video_object_layer_width inconsistent with header metadata PictureDescriptor.DisplayWidth",
                             "bit_rate inconsistent with header metadata MPEGDescriptor.BitRate",
                             "aspect_ratio_information inconsistent with header metadata PictureDescriptor.AspectRatio",
                         }));
    // A broken format rule has level 2 and its own code; a disagreement with the descriptor has
    // level 1. Index 2 is the first of the descriptor comparisons, after the two rule findings.
    EXPECT_EQ(f.handler.findings[0].level, 2);
    EXPECT_EQ(f.handler.findings[0].code, E_MXFVALIDATOR_UNEXPECTED_MPEG2_BITSTREAM_PARAMETERS);
    EXPECT_EQ(f.handler.findings[2].level, 1);
    EXPECT_EQ(f.handler.findings[2].code, E_MXFVALIDATOR_INCONSISTENT_MPEG2_BITSTREAM_METADATA);
}

TEST(MPEG2BitstreamValidator, ProfileAndLevelOutsideTheTablesIsOneFindingAndTheCheckGoesOn)
{
    Fixture f({MPEG_ES_FRAME_WRAP, EDIT_RATE_25_1,
               [](MPEGVideoDescriptor& d) { d.setPictureEssenceCoding(MPEG2_422P_HL_LONG_GOP); }});
    Sequence s;
    s.profile = 0x4A;
    f.frame(element(s));
    Sequence changed;
    // 0x58 is compared with the 0x4A of the first element, which gives the second finding. The
    // mismatch with the picture coding label was already reported and is not repeated.
    changed.profile = 0x58;
    f.frame(element(changed));
    BitWriter end;
    end.code(0xB7);
    f.frame(end.bytes);
    // Unlike the profile findings, a sequence end code is reported for each element that has one,
    // so the second copy counts again.
    f.frame(end.bytes);
    EXPECT_EQ(f.texts(), (Texts{"inconsistent pictureEssenceCoding and MPEG2 profile and level",
                                "inconsistent MPEG2 profile and level",
                                "bitstream should not contain sequence end code",
                                "bitstream should not contain sequence end code"}));
}

TEST(MPEG2BitstreamValidator, ParseErrorsNameTheFrameAndAddNothingElse)
{
    Fixture f;
    Sequence s;
    s.chroma = 0;
    BitWriter w;
    sequenceHeader(w, s);
    // The end code follows the broken header, so parsing stops before it and no end code finding
    // appears. Frames count from 0, which makes this element frame 1.
    w.code(0xB7);
    f.frame(element());
    f.frame(w.bytes);
    EXPECT_EQ(f.texts(), Texts{"error parsing MPEG2 bitstream for frame 1: assertion failure: valid chroma_format"});
    EXPECT_EQ(f.handler.findings[0].code, E_MXFVALIDATOR_MPEG2_BITSTREAM_ERROR);
}

// A sequence end code anywhere in an element is one finding for that element.
TEST(MPEG2BitstreamValidator, SequenceEndCodeAfterTheSlicesIsReportedForEachElement)
{
    Fixture f;
    Bytes overwritten = element();
    BitWriter slices;
    sliceData(slices, 0x02, 100);
    std::uint8_t const code[] = {0, 0, 1, 0xB7};
    // Offset 150 is 146 bytes into the slice data, in the middle of a word, so the code does not
    // line up with the 32-bit pattern around it.
    std::copy(std::begin(code), std::end(code), slices.bytes.begin() + 150);
    overwritten.insert(overwritten.end(), slices.bytes.begin(), slices.bytes.end());
    BitWriter restarted;
    restarted.bytes = element();
    restarted.code(0xB7);
    sequenceHeader(restarted, {});
    picture(restarted, {});
    // The restarted element has headers after its end code and still gives one finding. The plain
    // element comes last to show that the end code state does not carry over.
    for (Bytes const& frame : {overwritten, restarted.bytes, element()})
        f.frame(frame);
    EXPECT_EQ(f.texts(), (Texts{"bitstream should not contain sequence end code",
                                "bitstream should not contain sequence end code"}));
}

// An element the reader could not gather (null data and its length): nothing to parse, and the frames
// after it keep their numbers.
TEST(MPEG2BitstreamValidator, AnElementTheReaderCouldNotGatherIsPassedOnUnexamined)
{
    Sequence broken;
    broken.chroma = 0;
    // Runs the same sequence with the frame-wrapped and the D-10 combination of label and key,
    // because the D-10 rules are a separate case in the validator.
    for (auto const& [container, key] : {std::make_pair(MPEG_ES_FRAME_WRAP, MPEG_FRAME_WRAP_ELEMENT),
                                         std::make_pair(D10_50MBPS_625_50_NO_EXTENSIONS, D10_PICTURE_ELEMENT)}) {
        Fixture f({container, EDIT_RATE_25_1, {}});
        // The lengths are far larger than any data behind them, so a validator that trusted the
        // length and ignored the null pointer would read invalid memory.
        for (unsigned long long const length : {1ULL << 30, ~0ULL}) {
            f.validator.startEditUnit();
            unsigned char* buffer = nullptr;
            EXPECT_TRUE(f.validator.wantsEssence(key, length, buffer));
            f.validator.pictureElement(key, nullptr, length);
            f.validator.endEditUnit();
        }
        f.frame(element(broken), key);
        f.validator.endStream(false);
        // The two elements without data took numbers 0 and 1, so the broken one is frame 2.
        EXPECT_EQ(f.texts(),
                  Texts{"error parsing MPEG2 bitstream for frame 2: assertion failure: valid chroma_format"});
        EXPECT_EQ(f.end.events.size(), 3 + 3 * 4u + 1);
    }
}

// Where a finding about an element is located: its first value byte, or nowhere when its length
// reaches back before the start of the stream.
TEST(ElementLocatorOverride, ValueStartStaysInsideTheStream)
{
    using Position = std::streamoff;
    auto start = [](Position end, unsigned long long length) {
        return Position(ElementLocatorOverride::valueStart(std::streampos(end), length));
    };
    Position const largest = std::numeric_limits<Position>::max();
    EXPECT_EQ(start(1000, 100), 900);
    EXPECT_EQ(start(1000, 1000), 0);
    // One byte more than the position allows gives -1, the mark for no location, where 1000 bytes
    // exactly still gives 0.
    EXPECT_EQ(start(1000, 1001), -1);
    // Converted to a signed 64-bit offset, this length would be -1 and the subtraction would
    // overflow. The next line uses the smallest length that does not fit such an offset; largest
    // itself does fit and gives 0.
    EXPECT_EQ(start(largest, ~0ULL), -1);
    EXPECT_EQ(start(largest, 1ULL << 63), -1);
    EXPECT_EQ(start(largest, largest), 0);
    // An unknown end position stays unknown, even for an empty element.
    EXPECT_EQ(start(-1, 0), -1);
}

TEST(MPEG2BitstreamValidator, D10FrameRulesAndSize)
{
    Fixture f({D10_50MBPS_625_50_NO_EXTENSIONS, EDIT_RATE_25_1, [](MPEGVideoDescriptor& d) {
                   d.setStoredWidth(720);
                   d.setStoredHeight(304);
                   d.setMaxGOP(7); // not gathered for D-10
               }});
    Sequence s;
    s.width = 720;
    s.height = 608;
    s.profile = 0x85;
    s.vbvExtension = 0;
    Picture p;
    p.vbvDelay = 3600;
    Bytes frame = element(s, p);
    // Zero bytes pad the element to the limit of 50,000,000 / 8 / 25 = 250,000 bytes. They leave
    // the parsed headers unchanged, so the next frame's one extra byte is what triggers the size
    // finding.
    frame.resize(250000);
    f.frame(frame, D10_PICTURE_ELEMENT);
    EXPECT_EQ(f.texts(), Texts{});
    frame.resize(250001);
    f.frame(frame, D10_PICTURE_ELEMENT);
    // 0x82 differs from the 0x85 of the earlier frames and is also not the value the D-10 rules
    // expect, so this one change gives two findings.
    s.profile = 0x82;
    p.alternateScan = true;
    f.frame(element(s, p), D10_PICTURE_ELEMENT);
    f.frame(element(s, p), MPEG_FRAME_WRAP_ELEMENT); // not a D-10 key: not examined
    f.validator.endStream(false);
    EXPECT_EQ(f.texts(), (Texts{"unexpected coded frame size value", "inconsistent MPEG2 profile and level",
                                "unexpected profile_and_level_indication value", "unexpected alternate_scan value"}));
}

// GOP runs of picture types, each I picture after a GOP header, then the end of the stream (read
// to its end, or stopped early by a failure); the findings, and whether the end was passed on.
std::pair<Texts, bool> gopFindings(std::string const& pictures, bool constantBFrames, bool stopped = false)
{
    Fixture f({MPEG_ES_FRAME_WRAP, EDIT_RATE_25_1,
               [constantBFrames](MPEGVideoDescriptor& d) { d.setConstantBFrames(constantBFrames); }});
    // Each letter becomes one element without a sequence header, so picture types are tracked even
    // when no sequence is present.
    for (char c : pictures) {
        BitWriter w;
        Picture p;
        p.type = c == 'I' ? 1 : c == 'P' ? 2 : 3;
        if (c == 'I')
            gopHeader(w, true);
        picture(w, p);
        f.frame(w.bytes);
    }
    f.validator.endStream(stopped);
    return {f.texts(), !f.end.events.empty() && f.end.events.back() == "endStream"};
}

// A run is the number of B pictures between two reference pictures of a GOP. In IBBPBBPI the runs
// are 2 and 2; the last P has no B after it, and that is not held against the descriptor. In
// IBPIBBP the run of 1 meets runs of 2 and is reported.
TEST(MPEG2BitstreamValidator, GOPStructureAgainstConstantBFrames)
{
    struct Case {
        char const* pictures;
        bool stopped;
        bool reported;
    } const cases[] = {
        {"IBBPBBPIB", false, false},     // the final run is cut short
        {"IBBPBBPIBPIBBP", false, true}, // the same single B inside a GOP
        {"IBBPBBPIBBPBBP", false, false},
        {"IPPP", false, false},
        // A read stopped by a failure: what was read of the GOPs is not held against the descriptor.
        {"IBBPBBPIBPIBBP", true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.pictures) + (c.stopped ? ", stopped" : ""));
        Texts const expected = c.reported ? Texts{"MPEGDescriptor.ConstantBFrames (true) inconsistent with bitstream "
                                                  "(false)"}
                                          : Texts{};
        auto const [texts, passedOn] = gopFindings(c.pictures, true, c.stopped);
        EXPECT_EQ(texts, expected);
        EXPECT_TRUE(passedOn);
    }
}

// Cuts a valid element at every length, from empty to whole, then sends 200 elements of noise.
// Parse errors are expected, but no finding may reach level 3.
TEST(MPEG2BitstreamValidator, HostileElementsGivePerElementFindingsOnly)
{
    Bytes const whole = element();
    Fixture f;
    for (std::size_t cut = 0; cut <= whole.size(); ++cut)
        f.frame(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    // The fixed seed produces the same bytes on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        Bytes noise(1 + random() % 300);
        // About a quarter of the bytes are drawn from 0, 1 and 2, which makes start code prefixes
        // far more frequent than in uniform noise.
        for (auto& byte : noise)
            byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 3 : random());
        noise[0] = 0;
        f.frame(noise);
    }
    f.validator.endStream(false);
    for (auto const& finding : f.handler.findings)
        EXPECT_NE(finding.level, 3) << finding.text;
}

// The block search finds the prefix a byte-by-byte search finds: prefixes at every place around
// the edges of the blocks and the range's ends, runs of zeros, 01 bytes without zeros before them,
// and prefixes whose code byte is passed (a prefix ending the range has none and is found).
TEST(StartCodeSearchTest, FindsWhatAByteSearchFinds)
{
    // An inclusive range of code bytes whose prefixes are skipped. With low above high, as in {1,
    // 0}, no code falls in the range and the first prefix is returned.
    struct Pass {
        std::uint8_t low;
        std::uint8_t high;
    };
    // Returns the position just after the prefix, which is the code byte, or last when the prefix
    // ends the range; null means none. The test for last comes before p[3] is read, so nothing
    // outside the range is touched.
    auto const reference = [](std::uint8_t const* first, std::uint8_t const* last, Pass pass) -> std::uint8_t const* {
        for (std::uint8_t const* p = first; last - p >= 3; ++p)
            if (p[0] == 0 && p[1] == 0 && p[2] == 1 && (p + 3 == last || p[3] < pass.low || p[3] > pass.high))
                return p + 3;
        return nullptr;
    };
    std::mt19937 random(51);
    for (std::size_t size = 0; size < 150; ++size) {
        // The last two positions leave no room for three bytes; nothing is planted there and the
        // range holds filler alone.
        for (std::size_t at = 0; at + 3 <= size + 2; ++at) {
            for (int filler : {0x01, 0x00, 0xFF, -1}) {
                Bytes bytes(size);
                for (std::uint8_t& byte : bytes)
                    byte = filler >= 0 ? std::uint8_t(filler) : std::uint8_t(random() % 4);
                if (at + 3 <= size) {
                    bytes[at] = 0;
                    bytes[at + 1] = 0;
                    bytes[at + 2] = 1;
                }
                // Starting up to three bytes later changes the alignment and the distance to the
                // end, and can cut into a prefix planted at the front.
                for (std::size_t from = 0; from <= std::min<std::size_t>(size, 3); ++from) {
                    std::uint8_t const* const first = bytes.data() + from;
                    std::uint8_t const* const last = bytes.data() + size;
                    ASSERT_EQ(findStartCodePrefix(first, last), reference(first, last, {1, 0}))
                        << "size " << size << ", prefix at " << at << ", filler " << filler << ", from " << from;
                    // The ranges pass over slices, over pictures, and over every code. With the
                    // last one, a prefix can be found only when it ends the range.
                    for (Pass const pass : {Pass{1, 0xAF}, Pass{0, 0}, Pass{0, 0xFF}})
                        ASSERT_EQ(findStartCodePrefixPassing(first, last, pass.low, pass.high),
                                  reference(first, last, pass))
                            << "size " << size << ", prefix at " << at << ", filler " << filler << ", from " << from
                            << ", passing " << int(pass.low) << "-" << int(pass.high);
                }
            }
        }
    }
}

} // namespace mpeg2_test
