// The SubStream element against a proxy's master metadata.
#include <discmeta/NonRealTimeMetaValidator.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <gtest/gtest.h>

#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALODefaultMetadata.h>

#include "nrt_check_test_support.h"

using namespace merid;
using nrt_testing::RecordingHandler;

namespace {

// An interlaced D-10 proxy at 25 frames per second with four 24-bit channels.
std::shared_ptr<NALODefaultMetadata> d10Proxy()
{
    auto proxy = std::make_shared<NALODefaultMetadata>();
    proxy->setEssenceFormat(NALOEssenceFormat::D10);
    proxy->setBitRate(50000000);
    proxy->setEditRate({25, 1});
    proxy->setDisplaySize({720, 304});
    proxy->setQuantizationBits(24);
    proxy->setChannelCount(4);
    proxy->setAudioSamplingRates({{48000, 1}});
    proxy->setDuration(50);
    return proxy;
}

NonRealTimeMeta::SubStream matchingSubStream()
{
    NonRealTimeMeta::SubStream s;
    s.codec = "QDT50";
    s.avgRate = std::string("50Mbps");
    s.formatFps = std::string("50i");
    s.audioCodec = std::string("LPCM24");
    s.audioAvgRate = std::string("1152kbps");
    s.numOfAudioCh = std::uint16_t(4);
    s.numOfVideoCh = std::uint16_t(1);
    s.duration = 50u;
    return s;
}

std::vector<std::string> findingsOf(const NonRealTimeMeta::SubStream& s,
                                    const std::shared_ptr<NALOMasterMetadata>& proxy, RecordingHandler* out = nullptr)
{
    NonRealTimeMeta meta;
    meta.subStream = Located<NonRealTimeMeta::SubStream>{s, std::streampos(std::streamoff(12))};
    InputLocator locator;
    RecordingHandler handler(&locator);
    checkNrtSubStream(meta, proxy, false, false, locator, &handler);
    if (out != nullptr)
        *out = handler;
    return handler.texts();
}

TEST(NrtSubStream, MatchingProxyGivesNothing)
{
    EXPECT_TRUE(findingsOf(matchingSubStream(), d10Proxy()).empty());
}

TEST(NrtSubStream, EachAttributeDiffersAndHelperFailuresAreFindings)
{
    auto proxy = d10Proxy();
    proxy->setBitRate(12200000);
    NonRealTimeMeta::SubStream s = matchingSubStream();
    s.avgRate = std::string("12Mbps");
    s.numOfVideoCh = std::uint16_t(2);
    s.formatFps = std::string("25p");
    s.duration = 49u;
    s.clipBegin = 3;
    RecordingHandler handler;
    EXPECT_EQ(findingsOf(s, proxy, &handler),
              (std::vector<std::string>{
                  "SubStream codec not checked - assertion failure: valid D-10 bitRate",
                  "SubStream avgRate inconsistent with Sub Stream. NRT: '12Mbps'. Sub Stream: '12.2Mbps'",
                  "SubStream formatFps inconsistent with Sub Stream. NRT: '25p'. Sub Stream: '50i'",
                  "SubStream numOfVideoCh inconsistent with Sub Stream. NRT: '2'. Sub Stream: '1'",
                  "SubStream duration inconsistent with Sub Stream. NRT: '49'. Sub Stream: '50'",
                  "SubStream clipBegin is deprecated"}));
    ASSERT_EQ(handler.findings.size(), 6u);
    EXPECT_EQ(handler.findings[0].code, E_XMLVALIDATOR_UNSUPPORTED);
    EXPECT_EQ(handler.findings[1].level, 1);   // rates warn
    EXPECT_EQ(handler.findings[1].code, E_XMLVALIDATOR_NRT_INCONSISTENT);
    EXPECT_EQ(handler.findings[3].level, 2);
    EXPECT_EQ(handler.findings[3].line, 12);

    // Within the allowance of a hundredth of the unit.
    proxy->setBitRate(12005000);
    s = matchingSubStream();
    s.codec = "RV-SubStream";
    proxy->setEssenceFormat(NALOEssenceFormat::PROXY);
    s.avgRate = std::string("12Mbps");
    s.audioCodec = std::string("A-Law");
    EXPECT_TRUE(findingsOf(s, proxy).empty());
}

TEST(NrtSubStream, AspectRatioAndSubStreamUmid)
{
    UMID basic{0, std::vector<unsigned char>(32, 0x11)};
    UMID extended{1, std::vector<unsigned char>(64, 0x11)};
    const std::string basicHex(64, '1');
    const std::string zeroHex(64, '0');
    const std::string inconsistent = " inconsistent with Sub Stream. NRT: '";
    struct Case {
        const char* name;
        MXFRational aspect;
        PictureSize display;
        const char* aspectRatio;   // null: absent
        boost::optional<UMID> nrtUmid;
        UMID proxyUmid;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"both agree", {4, 3}, {720, 288}, "4:3", basic, basic, {}},
        {"aspect ratio differs", {4, 3}, {720, 288}, "16:9", boost::none, basic,
         {"SubStream aspectRatio" + inconsistent + "16:9'. Sub Stream: '4:3'"}},
        {"proxy aspect 0:0 is not checked", {0, 0}, {720, 288}, "16:9", boost::none, basic, {}},
        {"underivable pixel aspect", {4, 3}, {720, 480}, "4:3", boost::none, basic,
         {"SubStream aspectRatio not checked - assertion failure: recognized aspectRatio and displaySize"}},
        {"absent attributes are not checked", {4, 3}, {720, 480}, nullptr, boost::none, basic, {}},
        {"umid differs", {4, 3}, {720, 288}, nullptr, basic, NALODefaultMetadata::zeroUMID(),
         {"SubStream subStreamUmid" + inconsistent + basicHex + "'. Sub Stream: '" + zeroHex + "'"}},
        {"extended proxy umid in full", {4, 3}, {720, 288}, nullptr, basic, extended,
         {"SubStream subStreamUmid" + inconsistent + basicHex + "'. Sub Stream: '" + std::string(128, '1') + "'"}},
    };
    for (const Case& c : cases) {
        auto proxy = d10Proxy();
        proxy->setAspectRatio(c.aspect);
        proxy->setDisplaySize(c.display);
        proxy->setMaterialPackageUID(c.proxyUmid);
        NonRealTimeMeta::SubStream s = matchingSubStream();
        if (c.aspectRatio != nullptr)
            s.aspectRatio = std::string(c.aspectRatio);
        s.subStreamUmid = c.nrtUmid;
        EXPECT_EQ(findingsOf(s, proxy), c.expected) << c.name;
    }

    // In their place among the other attributes.
    auto proxy = d10Proxy();
    proxy->setAspectRatio({4, 3});
    proxy->setDisplaySize({720, 288});
    NonRealTimeMeta::SubStream s = matchingSubStream();
    s.formatFps = std::string("25p");
    s.aspectRatio = std::string("16:9");
    s.numOfVideoCh = std::uint16_t(2);
    s.subStreamUmid = basic;
    s.duration = 49u;
    RecordingHandler handler;
    EXPECT_EQ(findingsOf(s, proxy, &handler),
              (std::vector<std::string>{
                  "SubStream formatFps" + inconsistent + "25p'. Sub Stream: '50i'",
                  "SubStream aspectRatio" + inconsistent + "16:9'. Sub Stream: '4:3'",
                  "SubStream numOfVideoCh" + inconsistent + "2'. Sub Stream: '1'",
                  "SubStream subStreamUmid" + inconsistent + basicHex + "'. Sub Stream: '" + zeroHex + "'",
                  "SubStream duration" + inconsistent + "49'. Sub Stream: '50'"}));
    for (const nrt_testing::Finding& finding : handler.findings) {
        EXPECT_EQ(finding.level, 2) << finding.text;
        EXPECT_EQ(finding.code, E_XMLVALIDATOR_NRT_INCONSISTENT) << finding.text;
    }
}

TEST(NrtSubStream, HostileProxyValuesGiveFindingsOnly)
{
    auto proxy = d10Proxy();
    proxy->setAudioSamplingRates({{48000, 0}});
    proxy->setEditRate({25, 0});
    proxy->setQuantizationBits(20);
    EXPECT_EQ(findingsOf(matchingSubStream(), proxy),
              (std::vector<std::string>{
                  "SubStream audioAvgRate not checked - assertion failure: non-zero sampling rate denominator",
                  "SubStream formatFps inconsistent with Sub Stream. NRT: '50i'. Sub Stream: 'infi'",
                  "SubStream audioCodec not checked - assertion failure: valid audioCodec"}));

    NonRealTimeMeta::SubStream s = matchingSubStream();
    s.avgRate = std::string("fastMbps");
    s.codec = "XYZ";
    EXPECT_EQ(findingsOf(s, d10Proxy()).size(), 2u);
}

TEST(NrtSubStream, ProxyOrElementMissing)
{
    InputLocator locator;
    RecordingHandler handler(&locator);
    NonRealTimeMeta meta;
    checkNrtSubStream(meta, nullptr, false, false, locator, &handler);
    meta.subStream = Located<NonRealTimeMeta::SubStream>{matchingSubStream(), std::streampos(std::streamoff(7))};
    checkNrtSubStream(meta, nullptr, true, false, locator, &handler);
    EXPECT_TRUE(handler.findings.empty());

    checkNrtSubStream(meta, nullptr, false, false, locator, &handler);
    meta.subStream.reset();
    checkNrtSubStream(meta, d10Proxy(), false, false, locator, &handler);
    ASSERT_EQ(handler.findings.size(), 2u);
    EXPECT_EQ(handler.findings[0].text, "SubStream described but no substream metadata supplied");
    EXPECT_EQ(handler.findings[0].level, 1);
    EXPECT_EQ(handler.findings[0].line, 7);
    EXPECT_EQ(handler.findings[1].text, "SubStream missing when sub stream supplied");
    EXPECT_EQ(handler.findings[1].code, E_XMLVALIDATOR_NRT_MISSING);
    EXPECT_EQ(handler.findings[1].line, 0);
}

} // namespace
