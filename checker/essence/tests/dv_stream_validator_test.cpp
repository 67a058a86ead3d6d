// Tests of the DV-DIF stream validator on frames written block by block.
#include "essence/DVStreamValidator.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/StandardEditRates.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/StructuralMetadata.h>

#include "TestHandlers.h"

// Named: the test sources of one executable may share a unity build.
namespace dv_stream_test {

using essence_test::RecordingChainEnd;
using essence_test::RecordingErrorHandler;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// Appends one 80-byte DIF block filled with 0xFF and writes its three ID bytes: section type in
// the top three bits, then the sequence number with the FSC bit (0x08) clear, then the block
// number. Section 2, sequence 1, number 0 gives 5F 17 00. The returned pointer holds only until
// the frame's storage moves.
std::uint8_t* addBlock(Bytes& frame, unsigned section, unsigned sequence, unsigned number)
{
    frame.resize(frame.size() + 80, 0xFF);
    std::uint8_t* block = frame.data() + frame.size() - 80;
    block[0] = std::uint8_t(section << 5 | 0x1F);
    block[1] = std::uint8_t(sequence << 4 | 0x07);
    block[2] = std::uint8_t(number);
    return block;
}

// A frame of complete DIF sequences as a 25 Mbit/s camera writes it: DSF, the 50/60 flag and BCSYS
// follow fiftyHz; FR is 1 in the first half of the sequences; DISP 2 (16/9).
Bytes dvFrame(unsigned sequences, bool fiftyHz)
{
    Bytes frame;
    // 150 blocks per sequence are 1 header, 2 subcode, 3 VAUX, 9 audio and 135 video blocks.
    // Twelve sequences make 1800 blocks or 144,000 bytes, ten make 1500 or 120,000.
    frame.reserve(sequences * 150 * 80);
    for (unsigned seq = 0; seq < sequences; ++seq) {
        // DSF is the top bit of the first byte after the ID: set in 0xBF, clear in 0x3F.
        addBlock(frame, 0, seq, 0)[3] = fiftyHz ? 0xBF : 0x3F;
        for (unsigned number = 0; number < 2; ++number) {
            std::uint8_t* block = addBlock(frame, 1, seq, number);
            for (unsigned i = 0; i < 6; ++i) {
                // Six sync blocks of 8 bytes follow the block ID. They are numbered through both
                // subcode blocks, 0 to 5 and 6 to 11, in the low half of the second byte; FR is
                // the top bit of the first.
                std::uint8_t* syncBlock = block + 3 + 8 * i;
                syncBlock[0] = seq < sequences / 2 ? 0x80 : 0x00;
                syncBlock[1] = std::uint8_t(0xF0 | (6 * number + i));
                syncBlock[2] = 0xFF;
            }
        }
        // The source pack and the source control pack after it change places with the sequence:
        // packs 39 and 40 in even sequences, 0 and 1 in odd ones. Packs are counted through the
        // three VAUX blocks, 15 in each, so pack 39 is the tenth of the last block.
        unsigned const sourcePack = seq % 2 == 0 ? 39 : 0;
        for (unsigned number = 0; number < 3; ++number) {
            std::uint8_t* block = addBlock(frame, 2, seq, number);
            for (unsigned k = 0; k < 15; ++k) {
                std::uint8_t* pack = block + 3 + 5 * k;
                if (15 * number + k == sourcePack) {
                    // In the fourth byte, 0x20 is the 50/60 flag and the low five bits are STYPE,
                    // here 0.
                    std::uint8_t const vs[] = {0x60, 0xFF, 0xFF, std::uint8_t(fiftyHz ? 0xE0 : 0xC0), 0xFF};
                    std::copy(std::begin(vs), std::end(vs), pack);
                } else if (15 * number + k == sourcePack + 1) {
                    // The low three bits of 0xC2 are DISP 2. In the fourth byte the low two bits
                    // are BCSYS, 1 for 50 Hz and 0 for 60 Hz, while FF (0x80) and SC (0x04) are
                    // set.
                    std::uint8_t const vsc[] = {0x61, 0xFF, 0xC2, std::uint8_t(fiftyHz ? 0xFD : 0xFC), 0xFF};
                    std::copy(std::begin(vsc), std::end(vsc), pack);
                }
            }
        }
        // Audio and video are interleaved: each audio block is followed by 15 video blocks, whose
        // numbers run on from 0 to 134 within the sequence.
        for (unsigned a = 0; a < 9; ++a) {
            addBlock(frame, 3, seq, a);
            for (unsigned v = 0; v < 15; ++v)
                addBlock(frame, 4, seq, 15 * a + v);
        }
    }
    return frame;
}

std::vector<std::shared_ptr<MetadataRoot>> dvModel(KLVKey const& container, std::optional<MXFRational> editRate)
{
    auto preface = std::make_shared<Preface>();
    preface->setEssenceContainers({container});
    auto storage = std::make_shared<ContentStorage>();
    preface->setContentStorage(storage);
    auto material = std::make_shared<MaterialPackage>();
    // Without an edit rate the material package gets no track at all, so the validator finds none
    // to tell 625/50 from 525/60 by.
    if (editRate) {
        auto track = std::make_shared<TimelineTrack>();
        track->setEditRate(*editRate);
        material->addTrack(track);
    }
    storage->addPackage(material);
    auto source = std::make_shared<SourcePackage>();
    auto descriptor = std::make_shared<CDCIPictureDescriptor>();
    // Agrees with the DISP 2 that dvFrame writes; the DISP 0 case relies on this ratio to fail.
    descriptor->setAspectRatio({16, 9});
    source->setDescriptor(descriptor);
    storage->addPackage(source);
    return {preface};
}

struct Fixture {
    RecordingChainEnd end;
    RecordingErrorHandler handler;
    // Declared after the two recorders, because members are built in this order and the validator
    // takes the first by reference.
    DVStreamValidator validator{end, end, end, end};

    Fixture(std::optional<MXFRational> editRate, KLVKey const& container = DV_IEC_25MBPS_625_50_FRAME)
    {
        validator.setErrorHandler(&handler);
        // The container label and edit rate decide what is checked, so the metadata has to pass
        // through before the first frame.
        validator.startMetadata();
        validator.model(dvModel(container, editRate));
        validator.endMetadata();
    }

    bool frame(Bytes const& bytes)
    {
        unsigned char* buffer = nullptr;
        // Asks first, as a reader would, and delivers nothing on a no. The result therefore tells
        // whether the element was wanted, not whether it was good.
        if (!validator.wantsEssence(DV_COMPOUND_FRAME_WRAP_ELEMENT, bytes.size(), buffer))
            return false;
        validator.compoundElement(DV_COMPOUND_FRAME_WRAP_ELEMENT, bytes.data(), bytes.size());
        return true;
    }

    Texts texts() const
    {
        Texts result;
        for (auto const& finding : handler.findings) {
            EXPECT_EQ(finding.level, 2);
            EXPECT_EQ(finding.code, E_MXFVALIDATOR_DV_STREAM_ERROR);
            result.push_back(finding.text);
        }
        return result;
    }
};

// Byte `offset` of block `block` of a 25/1 frame changed by `change`.
Bytes changed(unsigned block, unsigned offset, std::function<void(std::uint8_t&)> const& change)
{
    Bytes frame = dvFrame(12, true);
    change(frame[block * 80 + offset]);
    return frame;
}

TEST(DVStreamValidator, BuilderFramesAndTheirDefects)
{
    // Blocks 0 to 2 of a sequence are the header and subcode, so its VAUX blocks are 3, 4 and 5.
    // Sequence 1 starts at block 150, which puts its first VAUX block at 153.
    constexpr unsigned VAUX_2_OF_SEQUENCE_0 = 5;   // packs 30-44: VS at 39, VSC at 40
    constexpr unsigned VAUX_0_OF_SEQUENCE_1 = 153; // packs 0-14: VS at 0, VSC at 1
    // Pack 40 is the eleventh in its block: 3 ID bytes and ten packs of 5 bytes put it at byte 53.
    constexpr unsigned VSC_IN_VAUX_2 = 3 + 5 * 10;
    struct Case {
        char const* name;
        // Only 25/1 and 30000/1001 bring an expected block count. At 24000/1001 an empty element
        // passes, and at 50/1 the flags are judged as for 60 Hz with no complaint about the count.
        MXFRational rate;
        Bytes frame;
        Texts expected;
    } const cases[] = {
        {"144,000 bytes at 25/1", EDIT_RATE_25_1, dvFrame(12, true), {}},
        {"120,000 bytes at 30000/1001", EDIT_RATE_30000_1001, dvFrame(10, false), {}},
        {"FSC set", EDIT_RATE_25_1, changed(400, 1, [](std::uint8_t& b) { b |= 0x08; }), {"unexpected DV-DIF FSC"}},
        {"STYPE 4 in an odd sequence", EDIT_RATE_25_1,
         changed(VAUX_0_OF_SEQUENCE_1, 3 + 3, [](std::uint8_t& b) { b = (b & 0xE0) | 4; }),
         {"unexpected VAUX source pack STYPE"}},
        {"DISP 0 against 16/9", EDIT_RATE_25_1,
         changed(VAUX_2_OF_SEQUENCE_0, VSC_IN_VAUX_2 + 2, [](std::uint8_t& b) { b &= 0xF8; }),
         {"VAUX source control pack DISP value doesn't match PictureDescriptor.AspectRatio"}},
        {"DISP 1", EDIT_RATE_25_1,
         changed(VAUX_2_OF_SEQUENCE_0, VSC_IN_VAUX_2 + 2, [](std::uint8_t& b) { b = (b & 0xF8) | 1; }),
         {"unexpected VAUX source control pack DISP value"}},
        {"REC MODE 1", EDIT_RATE_25_1,
         changed(VAUX_2_OF_SEQUENCE_0, VSC_IN_VAUX_2 + 2, [](std::uint8_t& b) { b |= 0x10; }),
         {"VAUX source control pack REC MODE should be 0"}},
        {"FF and SC clear", EDIT_RATE_25_1,
         changed(VAUX_2_OF_SEQUENCE_0, VSC_IN_VAUX_2 + 3, [](std::uint8_t& b) { b &= 0x7B; }),
         {"VAUX source control pack FF should be 1", "VAUX source control pack SC should be 1"}},
        {"SSYB without its FF end", EDIT_RATE_25_1, changed(1, 3 + 8 + 2, [](std::uint8_t& b) { b = 0; }),
         {"DV-DIF SSYB header doesn't end with 0xFF"}},
        {"a 50/1 file is no 50 Hz file", EDIT_RATE_50_1, dvFrame(12, true),
         {"unexpected DV-DIF header DSF flag", "unexpected VAUX source pack 50/60 flag",
          "VAUX source control pack BCSYS should be 0"}},
        {"1799 blocks", EDIT_RATE_25_1, [] { Bytes f = dvFrame(12, true); f.resize(f.size() - 80); return f; }(),
         {"625/50 should have 1800 DV-DIF blocks per frame", "unexpected DV-DIF SSYB FR ID"}},
        {"144,001 bytes", EDIT_RATE_25_1, [] { Bytes f = dvFrame(12, true); f.push_back(0); return f; }(),
         {"DV Element is not a multiple of 80 bytes"}},
        {"0 bytes at 25/1", EDIT_RATE_25_1, {}, {"625/50 should have 1800 DV-DIF blocks per frame"}},
        {"0 bytes at 30000/1001", EDIT_RATE_30000_1001, {}, {"525/60 should have 1500 DV-DIF blocks per frame"}},
        {"0 bytes at 24000/1001", EDIT_RATE_24000_1001, {}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new validator for each case, because a text once reported is not reported again by the
        // same one.
        Fixture f(c.rate);
        EXPECT_TRUE(f.frame(c.frame));
        EXPECT_TRUE(f.frame(c.frame)); // a defect of every frame is reported once
        EXPECT_EQ(f.texts(), c.expected);
    }
}

TEST(DVStreamValidator, AMissingVideoBlockShiftsTheBlockNumbers)
{
    Bytes frame = dvFrame(12, true);
    frame.erase(frame.begin() + 10 * 80, frame.begin() + 11 * 80); // video block 3 of sequence 0
    // Restores the length, so the block count is right and the shift has to be noticed from the
    // block IDs.
    frame.resize(144000, 0xFF);
    Fixture f(EDIT_RATE_25_1);
    f.frame(frame);
    Texts const texts = f.texts();
    // Looks for one text only, since the shift moves all later blocks and can bring other findings
    // with it.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "unexpected DV-DIF block number"), texts.end());
}

TEST(DVStreamValidator, WhatItExamines)
{
    // Without an edit rate only the element size is checked; so for 50 and 100 Mbit/s containers.
    Bytes broken = changed(400, 1, [](std::uint8_t& b) { b |= 0x08; });
    Bytes odd = broken;
    odd.push_back(0);
    // The FSC bit set in `broken` is reported for a 25 Mbit/s container at 25/1, so its absence
    // here shows that the blocks were not examined.
    for (auto const& [container, rate] :
         {std::make_pair(DV_IEC_25MBPS_625_50_FRAME, std::optional<MXFRational>()),
          std::make_pair(DV_BASED_50MBPS_625_50_FRAME, std::optional<MXFRational>(EDIT_RATE_25_1)),
          std::make_pair(DV_BASED_100MBPS_1080_50_FRAME, std::optional<MXFRational>(EDIT_RATE_25_1))}) {
        Fixture f(rate, container);
        f.frame(broken);
        f.frame(odd);
        EXPECT_EQ(f.texts(), Texts{"DV Element is not a multiple of 80 bytes"});
    }
    // Another essence: the next handler's answer, and no element examined.
    Fixture other(EDIT_RATE_25_1, MPEG_ES_FRAME_WRAP);
    EXPECT_FALSE(other.frame(broken));
    other.end.wants = true;
    EXPECT_TRUE(other.frame(broken));
    EXPECT_EQ(other.texts(), Texts{});
}

// An element the reader could not gather (null data and its length) is checked for its size alone.
TEST(DVStreamValidator, AnElementTheReaderCouldNotGatherIsSizedOnly)
{
    Fixture f(EDIT_RATE_25_1);
    // The first length is a multiple of 80 but makes 16,777,216 blocks instead of 1800. The
    // second, 2^64 - 1, leaves a remainder of 15, and rounding it up would overflow.
    for (unsigned long long const length : {80ULL << 24, ~0ULL})
        f.validator.compoundElement(DV_COMPOUND_FRAME_WRAP_ELEMENT, nullptr, length);
    EXPECT_EQ(f.texts(), (Texts{"625/50 should have 1800 DV-DIF blocks per frame",
                                "DV Element is not a multiple of 80 bytes"}));
    // Three metadata events from the fixture and the two elements: a faulty element is still
    // passed on.
    EXPECT_EQ(f.end.events.size(), 3u + 2);
}

TEST(DVStreamValidator, HostileElementsNeverCrash)
{
    std::mt19937 random(11);
    Fixture f(EDIT_RATE_25_1);
    for (int i = 0; i < 40; ++i) {
        // Adds -1, 0 or 1 in turn to a multiple of 80, so two thirds of the elements have a broken
        // length and the rest reach the block checks with random IDs. The shortest possible has 79
        // bytes.
        Bytes noise(80 * (1 + random() % 1800) + (i % 3) - 1);
        for (auto& byte : noise)
            byte = static_cast<std::uint8_t>(random());
        f.frame(noise);
    }
    EXPECT_FALSE(f.texts().empty());
}

} // namespace dv_stream_test
