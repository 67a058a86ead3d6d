// AVCEssenceParser: which elements it parses, what its handlers receive, and one finding per bad element.
#include <essence/AVCEssenceParser.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <essence/AVCEssenceParserHandler.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf_testing/Ffmpeg.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/NALOReaderImpl.h>
#include <nalo/StructuralMetadata.h>
#include <util/null_deleter.h>

#include "AVCStreamWriter.h"
#include "TestHandlers.h"
#include "VirtualSlots.h"

using namespace avc_test;
using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What one handler call carried, copied while the records are valid.
struct Call {
    // Set when the element holds a second delimiter, even if nothing after it becomes a second
    // access unit; the stray-delimiter case gives true here with empty secondTypes.
    bool secondDelimiterFound;
    // The second delimiter is listed on both sides: a field pair gives {9, 7, 8, 5, 9} and {9, 1},
    // so the last entry of firstTypes and the first of secondTypes are the same unit.
    std::vector<int> firstTypes, secondTypes;
    std::size_t elementSize;
    // Filled only when the element itself brought the parameter set. A slice decoded with a set
    // kept from an earlier element leaves these empty, and the two flags below follow the same
    // rule.
    std::optional<AVCSequenceParameterSet> firstSps, secondSps;
    bool firstHasPps, secondHasPps;
    AVCAccessUnitInfo first, second;
};

// Stands in for a real access unit consumer: it stores a copy of each call and can then fail on
// demand, so tests can follow both the data and the error path.
class RecordingAccessUnitHandler : public AVCEssenceParserHandler {
public:
    void accessUnit(bool secondDelimiterFound, std::vector<int> firstNalUnitTypes, std::vector<int> secondNalUnitTypes,
                    std::size_t elementSize, AVCAccessUnit first, AVCAccessUnit second) override
    {
        // The two empty braces leave the optional parameter sets unset until the pointers have
        // been checked below. The values are given by position, so they must stay in the order of
        // Call's members.
        Call call{secondDelimiterFound, firstNalUnitTypes, secondNalUnitTypes, elementSize, {}, {},
                  first.pps != nullptr, second.pps != nullptr, first.info, second.info};
        if (first.sps)
            call.firstSps = *first.sps;
        if (second.sps)
            call.secondSps = *second.sps;
        // The call is stored before the throw, which is why a failing handler still shows one
        // recorded call.
        calls.push_back(call);
        if (throwText)
            throw std::runtime_error(throwText);
    }

    std::vector<Call> calls;
    // Null means the handler succeeds. The handler does not own the text, so it must outlive the
    // calls; the tests point it at a string literal.
    const char* throwText = nullptr;
};

// Header metadata of one picture track: the essence containers, a CDCI descriptor with the coding
// label, and an AVC sub-descriptor with MaxGOP when asked.
struct Model {
    std::shared_ptr<Preface> preface = std::make_shared<Preface>();
    std::shared_ptr<CDCIPictureDescriptor> picture = std::make_shared<CDCIPictureDescriptor>();

    // An empty optional leaves its property out of the metadata altogether, which the parser
    // treats differently from a value. maxGop has an effect only together with subDescriptor, as
    // it is a property of the AVC sub-descriptor.
    Model(std::vector<KLVKey> containers, std::optional<KLVKey> coding, bool subDescriptor,
          std::optional<std::uint16_t> maxGop)
    {
        auto storage = std::make_shared<ContentStorage>();
        auto source = std::make_shared<SourcePackage>();
        preface->setEssenceContainers(containers);
        preface->setContentStorage(storage);
        // The material package comes first and has no descriptor, so the picture descriptor can
        // only be found by going on to the second package.
        storage->addPackage(std::make_shared<MaterialPackage>());
        storage->addPackage(source);
        auto multiple = std::make_shared<MultipleDescriptor>();
        // The sound descriptor precedes the picture descriptor for the same reason: taking the
        // first entry of the multiple descriptor would miss the coding label.
        multiple->addSubDescriptor(std::make_shared<WaveAudioDescriptor>());
        multiple->addSubDescriptor(picture);
        source->setDescriptor(multiple);
        if (coding)
            picture->setPictureEssenceCoding(*coding);
        if (subDescriptor) {
            auto avc = std::make_shared<AVCVideoSubDescriptor>();
            if (maxGop)
                avc->setMaxGOP(*maxGop);
            picture->addGenericSubDescriptor(avc);
        }
    }

    // The preface is the only root; packages and descriptors are reached through it and share its
    // lifetime.
    std::vector<std::shared_ptr<MetadataRoot>> roots() const { return {preface}; }
};

// With the default MaxGOP of 15 the parser keeps parameter sets from one element to the next,
// although the coding label names an intra class: the sub-descriptor outweighs the label.
Model avcModel(std::optional<std::uint16_t> maxGop = 15)
{
    return Model({AVC_BYTE_FRAME_WRAP, AES3_FRAME_WRAP}, AVC_HIGH_422_INTRA_CLASS100_1080_50I, true, maxGop);
}

// One parser wired up for a test. Members are built in the order written, so end exists before the
// parser that refers to it and is destroyed after it.
struct Rig {
    RecordingChainEnd end;
    RecordingErrorHandler errors;
    AVCEssenceParser parser{end, end};
    std::shared_ptr<RecordingAccessUnitHandler> handler = std::make_shared<RecordingAccessUnitHandler>();

    explicit Rig(const Model& model)
    {
        // Both handlers are in place before the model event, so a finding raised by the header
        // metadata would be recorded too.
        parser.setErrorHandler(&errors);
        parser.addHandler(handler);
        parser.model(model.roots());
    }

    void element(const Bytes& bytes, const KLVKey& key = MPEG_FRAME_WRAP_ELEMENT)
    {
        parser.pictureElement(key, bytes.data(), bytes.size());
    }

    // Gives the finding texts for comparison and checks on the way that each finding has level 2
    // and the bitstream error code, so a test that compares texts covers all three.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& finding : errors.findings) {
            EXPECT_EQ(2, finding.level);
            EXPECT_EQ(E_MXFVALIDATOR_AVC_BITSTREAM_ERROR, finding.code);
            out.push_back(finding.text);
        }
        return out;
    }
};

// Start of the findings that come from a failed check in the parser. An exception thrown by a
// handler is reported without the "assertion failure: " part.
const std::string PREFIX = "error parsing AVC bitstream: assertion failure: ";

Slice predicted(std::uint64_t frameNum)
{
    Slice sl;
    sl.idr = false;
    sl.sliceType = 5;
    sl.frameNum = frameNum;
    return sl;
}

} // namespace

TEST(AVCEssenceParser, ParsesOnlyAVCPictureElementsOfAVCFiles)
{
    const Bytes element = frame(Sps{}, Pps{}, Slice{});
    // The last byte of the key is the element number, which has to match for the element to be
    // parsed.
    KLVKey otherNumber = MPEG_FRAME_WRAP_ELEMENT;
    otherNumber[15] = 0x01;
    // Byte 7 is the registry version, which the comparison must ignore: a key with 0x0d there is
    // still an AVC picture element.
    KLVKey otherVersion = MPEG_FRAME_WRAP_ELEMENT;
    otherVersion[7] = 0x0d;
    struct Case {
        const char* name;
        Model model;
        KLVKey key;
        bool parsed;
    } const cases[] = {
        {"AVC with AES3", avcModel(), MPEG_FRAME_WRAP_ELEMENT, true},
        {"AVC, key of another registry version", avcModel(), otherVersion, true},
        {"AVC, another element number", avcModel(), otherNumber, false},
        {"MPEG-2 elementary stream", Model({MPEG_ES_FRAME_WRAP}, std::nullopt, false, std::nullopt),
         MPEG_FRAME_WRAP_ELEMENT, false},
        {"no essence containers", Model({}, std::nullopt, false, std::nullopt), MPEG_FRAME_WRAP_ELEMENT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.model);
        unsigned char* buffer = nullptr;
        // The chain end does not want anything yet, so this answer is the parser's own.
        EXPECT_EQ(c.parsed, rig.parser.wantsEssence(c.key, element.size(), buffer));
        EXPECT_EQ(nullptr, buffer);
        // Once the next handler wants the element the answer is true even for a key the parser
        // skips, because the two answers are joined by "or".
        rig.end.wants = true;
        EXPECT_TRUE(rig.parser.wantsEssence(c.key, element.size(), buffer));
        rig.element(element, c.key);
        EXPECT_EQ(c.parsed ? 1u : 0u, rig.handler->calls.size());
        EXPECT_TRUE(rig.errors.findings.empty());
        // Every event reaches the next handler, parsed or not.
        EXPECT_EQ((std::vector<std::string>{"model", "wantsEssence", "wantsEssence", "pictureElement"}), rig.end.events);
    }
}

TEST(AVCEssenceParser, IntraOnlyEssenceParsesEveryElementAfresh)
{
    const Sps s;
    const Pps p;
    // The three elements go from complete to incomplete. The second can be decoded only with both
    // parameter sets kept from the first, the third brings its own picture parameter set but still
    // needs the kept sequence parameter set.
    const Bytes withParameterSets = frame(s, p, Slice{});
    const Bytes sliceOnly = concat({delimiter(), slice(s, p, predicted(1))});
    const Bytes ppsOnly = concat({delimiter(), pps(p), slice(s, p, predicted(1))});
    // The two texts show which set was looked up first: a lone slice fails on the picture
    // parameter set, and a slice that has one fails on the sequence parameter set.
    const std::string noPps = PREFIX + "found picture parameter set for slice";
    const std::string noSps = PREFIX + "found sequence parameter set for slice";

    // Intra-only from MaxGOP 1, or from an AVC Intra coding label without an AVC sub-descriptor; an
    // AVC sub-descriptor without MaxGOP leaves the kept parser, whatever the label.
    struct Case {
        const char* name;
        Model model;
        std::vector<std::string> findings;
    } const cases[] = {
        {"MaxGOP 15", avcModel(15), {}},
        {"MaxGOP 1", avcModel(1), {noPps, noSps}},
        {"intra label, sub-descriptor without MaxGOP",
         Model({AVC_BYTE_FRAME_WRAP}, AVC_HIGH_422_INTRA_CLASS100_1080_50I, true, std::nullopt), {}},
        {"intra label, no sub-descriptor", Model({AVC_BYTE_FRAME_WRAP}, AVC_HIGH_10_INTRA_CLASS50_1080_50I, false, std::nullopt),
         {noPps, noSps}},
        {"long-GOP label, no sub-descriptor", Model({AVC_NAL_FRAME_WRAP}, std::nullopt, false, std::nullopt), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.model);
        // The complete element must go first, as it fills the kept parser with the sets that the
        // next two rely on.
        rig.element(withParameterSets);
        rig.element(sliceOnly);
        rig.element(ppsOnly);
        EXPECT_EQ(c.findings, rig.texts());
        // Each element ends either in a finding or in a handler call, so three elements with two
        // findings leave one call. The assertion also guards the indexing below.
        ASSERT_EQ(3u - c.findings.size(), rig.handler->calls.size());
        EXPECT_TRUE(rig.handler->calls[0].firstSps.has_value());
        EXPECT_TRUE(rig.handler->calls[0].first.hasSequenceParameterSet);
        // With the kept parser all three elements are decoded, yet the records still show only
        // what each element carried: nothing in the second, a picture parameter set in the third.
        if (c.findings.empty()) {
            EXPECT_FALSE(rig.handler->calls[1].firstSps.has_value());
            EXPECT_FALSE(rig.handler->calls[1].firstHasPps);
            EXPECT_TRUE(rig.handler->calls[2].firstHasPps);
        }
    }

    // Intra-only stays so at a later header metadata without MaxGOP.
    Rig rig(avcModel(1));
    // On its own this model would select the kept parser, since its sub-descriptor has no MaxGOP.
    // The finding for the lone slice shows that the earlier MaxGOP of 1 still holds.
    rig.parser.model(avcModel(std::nullopt).roots());
    rig.element(withParameterSets);
    rig.element(sliceOnly);
    EXPECT_EQ((std::vector<std::string>{noPps}), rig.texts());
}

TEST(AVCEssenceParser, FieldPairsAndStrayDelimiters)
{
    Sps s;
    // Field slices are possible only when the sequence parameter set does not restrict the stream
    // to frame macroblocks; otherwise the slice header has no field flag.
    s.frameMbsOnly = false;
    Pps p;
    Slice top;
    top.fieldPic = true;
    // Frame number 0 matches the IDR field before it, as two fields of one frame share their frame
    // number.
    Slice bottom = predicted(0);
    bottom.fieldPic = true;
    bottom.bottomField = true;
    Slice wholeFrame;
    const Bytes fieldPair = concat({frame(s, p, top), delimiter(), slice(s, p, bottom)});
    // The first picture is already a whole frame, so the bottom field after the delimiter has no
    // top field to pair with.
    const Bytes frameAndStray = concat({frame(s, p, wholeFrame), delimiter(), slice(s, p, bottom)});

    Rig rig(avcModel());
    rig.element(fieldPair);
    rig.element(frameAndStray);
    // A plain frame follows the stray one in the same parser to show that nothing of the unpaired
    // field is carried over.
    rig.element(frame(s, p, wholeFrame));
    EXPECT_TRUE(rig.errors.findings.empty());
    ASSERT_EQ(3u, rig.handler->calls.size());

    const Call& pair = rig.handler->calls[0];
    EXPECT_TRUE(pair.secondDelimiterFound);
    // The numbers are NAL unit types: 9 delimiter, 7 sequence parameter set, 8 picture parameter
    // set, 5 IDR slice, 1 other slice.
    EXPECT_EQ((std::vector<int>{9, 7, 8, 5, 9}), pair.firstTypes);
    EXPECT_EQ((std::vector<int>{9, 1}), pair.secondTypes);
    EXPECT_EQ(fieldPair.size(), pair.elementSize);
    EXPECT_TRUE(pair.first.fieldPic);
    EXPECT_TRUE(pair.second.fieldPic);
    EXPECT_EQ(2, pair.second.pictureType);
    EXPECT_TRUE(pair.firstSps.has_value());
    // The second field was decoded with the set of the first, but did not carry one itself.
    EXPECT_FALSE(pair.secondSps.has_value());

    const Call& stray = rig.handler->calls[1];
    EXPECT_TRUE(stray.secondDelimiterFound);
    EXPECT_EQ((std::vector<int>{9, 7, 8, 5, 9}), stray.firstTypes);
    // The units after the stray delimiter are not listed, and the second access unit keeps its
    // default values, here picture type 0.
    EXPECT_TRUE(stray.secondTypes.empty());
    EXPECT_FALSE(stray.secondHasPps);
    EXPECT_EQ(0, stray.second.pictureType);
    EXPECT_FALSE(stray.second.fieldPic);

    const Call& single = rig.handler->calls[2];
    EXPECT_FALSE(single.secondDelimiterFound);
    EXPECT_EQ((std::vector<int>{9, 7, 8, 5}), single.firstTypes);
}

TEST(AVCEssenceParser, AFailingHandlerEndsTheElementForTheHandlersAfterIt)
{
    Rig rig(avcModel());
    auto later = std::make_shared<RecordingAccessUnitHandler>();
    // Handlers are called in the order they were added, so this one comes after the rig's handler
    // and misses the element on which that one throws.
    rig.parser.addHandler(later);
    rig.handler->throwText = "index entry out of order";
    rig.element(frame(Sps{}, Pps{}, Slice{}));
    EXPECT_EQ((std::vector<std::string>{"error parsing AVC bitstream: index entry out of order"}), rig.texts());
    EXPECT_EQ(1u, rig.handler->calls.size());
    EXPECT_TRUE(later->calls.empty());

    // The failure is limited to its element: neither handler is removed, and the next element
    // reaches both.
    rig.handler->throwText = nullptr;
    rig.element(frame(Sps{}, Pps{}, Slice{}));
    EXPECT_EQ(1u, later->calls.size());

    // Without an error handler a failure is dropped.
    RecordingChainEnd end;
    // No error handler is set, so the failed check on the element below has nowhere to go. The
    // test passes if pictureElement returns without an exception.
    AVCEssenceParser quiet(end, end);
    quiet.model(avcModel().roots());
    const Bytes noSlice = concat({delimiter(), sps(Sps{})});
    quiet.pictureElement(MPEG_FRAME_WRAP_ELEMENT, noSlice.data(), noSlice.size());
}

TEST(AVCEssenceParser, HostileElementsGiveOneFindingEach)
{
    const Sps s;
    const Pps p;
    Sps hugeCpbCount;
    // Bit by bit: VUI present, five absent optional parts, NAL HRD parameters present, then the
    // count. Minus-one coding makes 2^32-2 stand for 2^32-1 entries, so the count must be rejected
    // before it controls a loop or an array index.
    hugeCpbCount.vui = [](BitWriter& w) { w.flag(true).u(5, 0).flag(true).ue(0xFFFFFFFEull).u(40, 0); };
    Sps longFrameNum;
    // The field width is this value plus 4, so 60 would ask for a 64-bit frame number, far above
    // the 16 bits the format allows.
    longFrameNum.log2MaxFrameNumMinus4 = 60;
    Pps hugeMap;
    // Two slice groups with map type 6, then a unit count of 2^32-1 followed by just a few bytes
    // of map. The parser has to stop when the data runs out and not work through the announced
    // count.
    hugeMap.sliceGroups = [](BitWriter& w) { w.ue(1).ue(6).ue(0xFFFFFFFEull).u(32, 0x12345678); };
    // After profile, constraint flags and level comes a run of zero bits where the Exp-Golomb
    // seq_parameter_set_id starts. The run is longer than a 32-bit value can have, so it must not
    // be used as a shift width.
    const Bytes fortyZeros = nal(3, 7, BitWriter().u(24, 0x7A0028).u(40, 0).u(41, 1).u(32, 0xFFFFFFFF).bytes());

    struct Case {
        const char* name;
        Bytes element;
        std::string finding;
    } const cases[] = {
        {"cpb_cnt_minus1 2^32-2", frame(hugeCpbCount, p, Slice{}), PREFIX + "valid cpb_cnt_minus1"},
        {"log2_max_frame_num_minus4 60", frame(longFrameNum, p, Slice{}), PREFIX + "valid log2_max_frame_num_minus4"},
        {"40 leading zeros", concat({delimiter(), fortyZeros}), PREFIX + "valid seq_parameter_set_id"},
        {"slice group map 6 of 2^32-1 units", concat({delimiter(), sps(s), pps(hugeMap), slice(s, p, Slice{})}),
         PREFIX + "successful read()"},
        {"no slice", concat({delimiter(), sps(s), pps(p)}), PREFIX + "valid AVC access unit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(avcModel(1));
        rig.element(c.element);
        // Exactly one finding is expected, so a failed check ends the element at once, and the
        // handler gets no half-decoded access unit.
        EXPECT_EQ((std::vector<std::string>{c.finding}), rig.texts());
        EXPECT_TRUE(rig.handler->calls.empty());
    }

    // Null data (an element too long to deliver) is a finding too, not a crash.
    Rig rig(avcModel(1));
    // The size announces 33,554,432 bytes behind a null pointer, so the pointer has to be checked
    // before the size is used.
    rig.parser.pictureElement(MPEG_FRAME_WRAP_ELEMENT, nullptr, 1u << 25);
    EXPECT_EQ((std::vector<std::string>{PREFIX + "delivered AVC picture element"}), rig.texts());

    // An element cut at every byte: one finding each, or an access unit once the slice header is whole.
    Sps interlaced;
    interlaced.frameMbsOnly = false;
    Slice top;
    top.fieldPic = true;
    Slice bottom = predicted(0);
    bottom.fieldPic = true;
    bottom.bottomField = true;
    const Bytes whole = concat({frame(interlaced, p, top), delimiter(), slice(interlaced, p, bottom)});
    // Both ends are included: cut 0 is an empty element and the last cut is the uncut field pair.
    // Each length gets a fresh parser, so no parameter sets help a shorter one.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        Rig cutRig(avcModel(1));
        cutRig.element(Bytes(whole.begin(), whole.begin() + cut));
        // The sum rules out both extremes: an element that vanishes without a trace, and one that
        // is handed on and reported as well.
        EXPECT_EQ(1u, cutRig.errors.findings.size() + cutRig.handler->calls.size()) << "cut at " << cut;
    }
}

namespace {

// Wraps an object owned elsewhere in a shared pointer that does not delete it, for setters that
// take shared pointers. The object must outlive every use of the pointer.
template <typename T>
std::shared_ptr<T> borrowed(T& object)
{
    return std::shared_ptr<T>(&object, util::null_deleter());
}

// Runs the MXF reader over the file with the essence parser in front of the chain end.
std::vector<Call> readFile(const std::string& path, std::vector<std::string>& findings)
{
    RecordingChainEnd end;
    RecordingErrorHandler errors;
    AVCEssenceParser parser(end, end);
    auto handler = std::make_shared<RecordingAccessUnitHandler>();
    parser.setErrorHandler(&errors);
    parser.addHandler(handler);
    // The reader is declared after the objects it borrows, so it is destroyed before them.
    auto reader = createNALOReader(std::make_shared<std::ifstream>(path, std::ios::binary), NALOValidationMode::DEFAULT);
    reader->setStructureHandler(borrowed<MXFStructureHandler>(end));
    reader->setGCStructureHandler(borrowed<MXFGCStructureHandler>(end));
    reader->setGCEssenceHandler(borrowed<MXFGCEssenceHandler>(parser));
    reader->setSDTICPSystemHandler(borrowed<MXFSDTICPSystemHandler>(end));
    // The parser must receive the metadata as well as the essence, since the header metadata tells
    // it whether the file is AVC and whether to keep parameter sets.
    reader->setMetadataHandler(borrowed<NALOMetadataHandler>(parser));
    reader->read();
    for (const auto& finding : errors.findings)
        findings.push_back(finding.text);
    // The calls hold copies, so they stay valid after the reader, the parser and the handler are
    // gone.
    return handler->calls;
}

// Input and encoder options for a 10-bit 4:2:2 test picture. The trailing space lets callers
// append further options directly.
std::string ffmpegSource(const std::string& size)
{
    return "-f lavfi -i testsrc=size=" + size + ":rate=25 -pix_fmt yuv422p10le -c:v libx264 ";
}

} // namespace

TEST(AVCEssenceParser, FfmpegAVCIntraFileParsesWhole)
{
    klvmxf_testing::TemporaryFolder folder;
    const auto path = klvmxf_testing::writeFfmpegFile(
        folder, "intra.mxf", ffmpegSource("1920x1080") + "-frames:v 2 -avcintra-class 100 -flags +ildct+ilme -x264-params tff=1");
    std::vector<std::string> findings;
    const std::vector<Call> calls = readFile(path.string(), findings);
    // findings.front() is evaluated only when the check fails, that is when there is at least one
    // finding.
    EXPECT_TRUE(findings.empty()) << findings.front();
    ASSERT_EQ(2u, calls.size());
    for (const Call& call : calls) {
        ASSERT_TRUE(call.firstSps.has_value());
        // Profile 122 is High 4:2:2, and chroma_format_idc 2 in the next check is 4:2:2 sampling,
        // matching the pixel format given to the encoder.
        EXPECT_EQ(122, call.firstSps->profile_idc);
        EXPECT_EQ(2u, call.firstSps->chroma_format_idc);
        EXPECT_TRUE(call.firstHasPps);
        EXPECT_TRUE(call.first.idr);
        EXPECT_EQ(1, call.first.pictureType);
    }
}

TEST(AVCEssenceParser, FfmpegLongGOPFileParsesWhole)
{
    // GOP 12 with two B pictures between references, without pyramid.
    klvmxf_testing::TemporaryFolder folder;
    // Thirteen frames with a GOP length of 12: the last frame opens a second GOP, which lets the
    // test see the count start again.
    const auto path = klvmxf_testing::writeFfmpegFile(
        folder, "lgop.mxf", ffmpegSource("640x360") + "-frames:v 13 -profile:v high422 -g 12 -bf 2 -x264-params b-pyramid=0");
    std::vector<std::string> findings;
    const std::vector<Call> calls = readFile(path.string(), findings);
    EXPECT_TRUE(findings.empty()) << findings.front();
    ASSERT_EQ(13u, calls.size());
    // Decode order I P B B P B B ...
    std::vector<int> types;
    std::vector<std::int32_t> counts;
    for (const Call& call : calls) {
        types.push_back(call.first.pictureType);
        counts.push_back(call.first.picOrderCnt);
    }
    // Picture types are 1 for I, 2 for P and 3 for B. The first GOP ends with a P followed by a
    // single B, because its last picture in display order, number 11, is a P and only number 10
    // lies between it and the P at 9.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 3, 2, 3, 3, 2, 3, 3, 2, 3, 1}), types);
    // The counts of the first GOP, ranked, give each picture's place in display order.
    std::vector<int> ranks;
    for (std::size_t i = 0; i < 12; ++i) {
        int rank = 0;
        for (std::size_t j = 0; j < 12; ++j)
            rank += counts[j] < counts[i] ? 1 : 0;
        ranks.push_back(rank);
    }
    EXPECT_EQ((std::vector<int>{0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 11, 10}), ranks);
    EXPECT_TRUE(calls.back().first.idr);
    EXPECT_EQ(0, calls.back().first.picOrderCnt);
    // Parameter sets come with the GOP's first element only, and serve the others.
    EXPECT_TRUE(calls.front().firstSps.has_value());
    EXPECT_FALSE(calls[1].firstSps.has_value());
}

TEST(AVCEssenceParser, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using P = AVCEssenceParser;
    // The operations stand in their expected table order, counted from slot 2. Adding or moving a
    // virtual method ahead of one of them shifts the numbers and fails here, which protects
    // callers built against this layout.
    expectSlotsFrom(2, {
        virtualSlotOf(&P::wantsEssence), virtualSlotOf(&P::pictureElement), virtualSlotOf(&P::soundElement),
        virtualSlotOf(&P::dataElement), virtualSlotOf(&P::compoundElement), virtualSlotOf(&P::changeBERLengthForm),
        virtualSlotOf(&P::setErrorHandler), virtualSlotOf(&P::startMetadata), virtualSlotOf(&P::endMetadata),
        virtualSlotOf(&P::model), virtualSlotOf(&P::xmlMetadata), virtualSlotOf(&P::addHandler),
    });
#endif
}
