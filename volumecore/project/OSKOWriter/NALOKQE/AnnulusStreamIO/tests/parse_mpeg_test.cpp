// MPEG-2 picture analysis: coded order to display order, the GOP rules and their identifiers, the
// count of B pictures before the first I picture, and frames whose headers the frame's end cuts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <AnnulusStreamIO/ParseMpeg.h>
#include <NALOKQE/Event.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "mpeg_frames.h"

namespace {

using tamo::vantrel::VNTErrorCache;
using namespace mpeg_frames;

std::string kinds(const PicturePointer::PicturePointerData& data)
{
    std::string out;
    for (const auto& p : data.pictures)
        out += p.pictureType == 0 ? 'I' : p.pictureType == 1 ? 'b' : p.pictureType == 2 ? 'P' : 'B';
    return out;
}

std::string gopStarts(const PicturePointer::PicturePointerData& data)
{
    std::string out;
    for (const auto& p : data.pictures)
        out += p.flag ? '1' : '0';
    return out;
}

class ParseMpegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNTErrorCache::clear();
        metadata = std::make_unique<MasterMetadata::NALOKQEMasterMetadataEx>();
        ASSERT_EQ(metadata->setFps(FpsType::FPS_50I), 0u);
        ASSERT_EQ(metadata->setVideoClipBegin(3), 0u);
    }
    void TearDown() override { VNTErrorCache::clear(); }

    // Feeds the coded pictures as one GOP each time a '|' is met (the next picture opens a GOP);
    // returns the result of each frame as '.' (accepted) or 'x'.
    std::string feed(const std::string& coded, bool closed = false)
    {
        std::string results;
        bool opens = true;
        for (char c : coded) {
            if (c == '|') {
                opens = true;
                continue;
            }
            Bytes bytes = frame(c, opens, closed);
            opens = false;
            const bool ok = parser.SetPicturePointerData(bytes.data(), bytes.size(), *metadata, offset, event);
            offset += 4096;
            results += ok ? '.' : 'x';
        }
        return results;
    }

    std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> metadata;
    CParseMpeg parser;
    Util::Event event{true, false};
    unsigned long long offset = 20;
};

TEST_F(ParseMpegTest, OpenGopIsAppendedInDisplayOrderAtTheNextGopOrFlush)
{
    EXPECT_EQ(feed("IBBPBBPBBPBBPBB"), "...............");
    EXPECT_TRUE(metadata->picturePointerData.pictures.empty()) << "a GOP reaches the list only when it ends";
    EXPECT_EQ(feed("|IBBP"), "....");
    EXPECT_EQ(kinds(metadata->picturePointerData), "BBIBBPBBPBBPBBP");
    EXPECT_EQ(gopStarts(metadata->picturePointerData), "100000000000000");
    // The picture's file offset: the header partition, its element's body offset and the KLV head.
    EXPECT_EQ(metadata->picturePointerData.pictures[2].offset, 65536u + 20u);
    EXPECT_EQ(metadata->picturePointerData.pictures[0].offset, 65536u + 20u + 4096u);
    EXPECT_EQ(metadata->picturePointerData.pictures[0].size, frame('B').size());

    // Clip begin 3: the two leading B pictures are counted, once, and the driver's event is set.
    EXPECT_EQ(metadata->getBNumBeforeI(), 2);
    EXPECT_TRUE(event.lock(0));

    ASSERT_TRUE(parser.Flush(metadata->picturePointerData, *metadata, event));
    EXPECT_EQ(kinds(metadata->picturePointerData), "BBIBBPBBPBBPBBPBBIP");
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_UNCATEGORISED_ERROR);
}

TEST_F(ParseMpegTest, ClosedGopsMarkTheirLeadingBPictures)
{
    EXPECT_EQ(feed("IBBPBBPBBPBBPBB", true), "...............");
    ASSERT_TRUE(parser.Flush(metadata->picturePointerData, *metadata, event));
    EXPECT_EQ(kinds(metadata->picturePointerData), "bbIBBPBBPBBPBBP");
    EXPECT_EQ(metadata->getBNumBeforeI(), 0);

    ParseMpegTest::TearDown();
    ParseMpegTest::SetUp();
    parser = CParseMpeg();
    EXPECT_EQ(feed("IPBBPBB", true), ".......");
    ASSERT_TRUE(parser.Flush(metadata->picturePointerData, *metadata, event));
    EXPECT_EQ(kinds(metadata->picturePointerData), "IBBPBBP");
    EXPECT_EQ(gopStarts(metadata->picturePointerData), "1000000");
}

// Each GOP breaks one rule at its last picture; the first identifier offered is the one kept.
TEST_F(ParseMpegTest, GopRulesRaiseTheirIdentifiers)
{
    struct Case {
        const char* name;
        FpsType fps;
        const char* coded;
        const char* results;
        util::uuid id;
    };
    const Case cases[] = {
        // B B I B B P ... keeps every other rule for 16 pictures: only the slot count breaks.
        {"16th picture", FpsType::FPS_50I, "BBIBBPBBPBBPBBPB", "...............x", E_OSKO_PARSEMPEG_FRAMES_IN_GOP},
        {"4th P at 50p", FpsType::FPS_50P, "IPPPP", "....x", E_OSKO_PARSEMPEG_P_PICTURE_COUNT},
        {"4th P at 59.94i", FpsType::FPS_5994I, "IPPPP", ".....", E_OSKO_UNCATEGORISED_ERROR},
        {"5th P at 59.94i", FpsType::FPS_5994I, "IPPPPP", ".....x", E_OSKO_PARSEMPEG_P_PICTURE_COUNT},
        {"3rd B in a row", FpsType::FPS_50I, "IBBB", "...x", E_OSKO_PARSEMPEG_CONTIGUOUS_B_PICTURE},
        {"2nd I", FpsType::FPS_50I, "IPI", "..x", E_OSKO_PARSEMPEG_I_PICTURE_GOP},
        {"coding type 0", FpsType::FPS_50I, "I0", ".x", E_OSKO_PARSEMPEG_PICTURE_CODING_TYPE},
        {"D picture", FpsType::FPS_50I, "I4", ".x", E_OSKO_PARSEMPEG_D_PICTURE_NOT_SUPPORTED},
        {"coding type 7", FpsType::FPS_50I, "I7", ".x", E_OSKO_PARSEMPEG_UNKNOWN_PICTURE_CODING_TYPE},
        {"GOP after two I", FpsType::FPS_50I, "IPBBI|I", "....xx", E_OSKO_PARSEMPEG_I_PICTURE_GOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VNTErrorCache::clear();
        parser = CParseMpeg();
        metadata = std::make_unique<MasterMetadata::NALOKQEMasterMetadataEx>();
        ASSERT_EQ(metadata->setFps(c.fps), 0u);
        ASSERT_EQ(metadata->setVideoClipBegin(3), 0u);
        EXPECT_EQ(feed(c.coded), c.results);
        EXPECT_EQ(VNTErrorCache::getLastError(false), c.id);
    }
}

TEST_F(ParseMpegTest, GopWithoutOneIPictureAtTheNextHeaderOrAtTheEnd)
{
    EXPECT_EQ(feed("PBBP|I"), "....x");
    EXPECT_EQ(VNTErrorCache::getLastError(true), E_OSKO_PARSEMPEG_I_PICTURE_COUNT);

    parser = CParseMpeg();
    EXPECT_EQ(feed("IPII"), "..xx");
    VNTErrorCache::clear();
    EXPECT_FALSE(parser.Flush(metadata->picturePointerData, *metadata, event));
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_PARSEMPEG_FLUSH_I_PICTURE_COUNT);
}

TEST_F(ParseMpegTest, OpenFirstGopAtFrameZeroBeginningWithBIsRefused)
{
    ASSERT_EQ(metadata->setVideoClipBegin(0), 0u);
    EXPECT_EQ(feed("IBBPBB"), "......");
    EXPECT_FALSE(parser.Flush(metadata->picturePointerData, *metadata, event));
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_PARSEMPEG_FLUSH_B_PICTURE_FIRST);
    EXPECT_FALSE(event.lock(0));

    // With a second GOP the same rule ends the frame that opens it, without an identifier.
    ParseMpegTest::TearDown();
    ParseMpegTest::SetUp();
    ASSERT_EQ(metadata->setVideoClipBegin(0), 0u);
    parser = CParseMpeg();
    EXPECT_EQ(feed("IBBPBB|I"), "......x");
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_UNCATEGORISED_ERROR);
}

// Frames whose bytes end inside a header: refused as an abnormal start code, nothing read past the
// frame (each case is copied into a buffer of its exact size for the address sanitizer).
TEST_F(ParseMpegTest, HeadersCutByTheFrameEndAreAbnormalStartCodes)
{
    Bytes sequenceWithMatrix = {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x33, 0xFF, 0xFF, 0xE0, 0x1A};
    sequenceWithMatrix.resize(12 + 40, 0x10);  // the intra matrix announced, 64 bytes, cut at 40
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"picture header of 5 bytes", {0x00, 0x00, 0x01, 0x00, 0x00}},
        {"GOP header of 7 bytes", {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00}},
        {"sequence header of 11 bytes", {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x33, 0xFF, 0xFF, 0xE0}},
        {"sequence header cut in its matrix", sequenceWithMatrix},
        {"three bytes", {0x00, 0x00, 0x01}},
        {"no start code", {0x47, 0x00, 0x01, 0x00, 0x00, 0x08, 0xFF, 0xF8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VNTErrorCache::clear();
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.bytes.size()]);
        std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
        EXPECT_FALSE(parser.SetPicturePointerData(exact.get(), c.bytes.size(), *metadata, 20, event));
        EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_PARSEMPEG_ABNORMAL_STARTCODE);
    }

    // An unknown unit followed by fewer than 8 bytes ends the scan quietly.
    VNTErrorCache::clear();
    Bytes tail = {0x00, 0x00, 0x01, 0xB5, 0x00, 0x00, 0x01};
    EXPECT_TRUE(parser.SetPicturePointerData(tail.data(), tail.size(), *metadata, 20, event));
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_UNCATEGORISED_ERROR);
}

TEST_F(ParseMpegTest, QueryGivesKindTemporalReferenceAndGopStartWithoutRecording)
{
    Bytes first = frame('I', true);
    unsigned char type = 0xFF;
    int temporalReference = -1;
    bool firstInGop = false;
    ASSERT_TRUE(parser.GetPicturePointerData(first.data(), first.size(), *metadata, type, temporalReference,
                                             firstInGop));
    EXPECT_EQ(type, 0);
    EXPECT_EQ(temporalReference, 0);
    EXPECT_TRUE(firstInGop);

    Bytes b;
    pictureHeader(b, 1023, 3);
    ASSERT_TRUE(parser.GetPicturePointerData(b.data(), b.size(), *metadata, type, temporalReference, firstInGop));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(temporalReference, 1023);
    EXPECT_FALSE(firstInGop);

    Bytes broken = {0x00, 0x00, 0x01, 0x00, 0x00};
    EXPECT_FALSE(
        parser.GetPicturePointerData(broken.data(), broken.size(), *metadata, type, temporalReference, firstInGop));
    EXPECT_EQ(VNTErrorCache::getLastError(false), E_OSKO_UNCATEGORISED_ERROR) << "the query records nothing";
}

// Queries keep no picture list: GOPs ended by later queries leave the metadata's list empty.
TEST_F(ParseMpegTest, QueriedGopsReachNoList)
{
    unsigned char type = 0xFF;
    int temporalReference = -1;
    bool firstInGop = false;
    for (const char* gop : {"IBBP", "IBBPBB", "IP"}) {
        for (const char* c = gop; *c; ++c) {
            Bytes bytes = frame(*c, c == gop);
            ASSERT_TRUE(parser.GetPicturePointerData(bytes.data(), bytes.size(), *metadata, type, temporalReference,
                                                     firstInGop));
        }
    }
    EXPECT_TRUE(metadata->picturePointerData.pictures.empty()) << "a GOP ended by a query is kept nowhere";
}

} // namespace
