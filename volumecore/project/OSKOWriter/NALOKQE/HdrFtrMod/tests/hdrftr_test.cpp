// Header and footer production: the incoming header and footer of a recording-format stream made
// from an ffmpeg file analysed into the master metadata, every essence file's header and footer
// made and read back, the record filled from the master metadata, UMID creation, refused input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <HdrFtrMod/CMakeHeaderFooter.h>
#include <HdrFtrMod/HdrFtrGlue.h>
#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>
#include <klvmxf_testing/Ffmpeg.h>

#include "NALOKQE/ConvertFunc.h"
#include "NALOKQE/NALOKQEMasterMetadata.h"
#include "idx/idx_format.h"
#include "Rewrap.h"
#include "mehf_test_support.h"

namespace {

namespace fs = std::filesystem;
using MasterMetadata::NALOKQEMasterMetadataEx;
using Bytes = std::vector<std::uint8_t>;

std::uint64_t readBE(const Bytes& b, std::size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

bool allZero(const std::uint8_t* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

// MPEG-2 HD 4:2:2 1920x1080 50i with eight mono 24-bit PCM tracks, a few frames.
std::string mpeg2Hd422EightTracks()
{
    std::string maps = "-filter_complex \"[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]\" -map 0:v";
    for (int i = 0; i < 8; ++i)
        maps += " -map \"[a" + std::to_string(i) + "]\"";
    return "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 " + maps
        + " -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792"
          " -flags +ildct+ilme -top 1 -g 12 -bf 2";
}

Bytes readBytes(const fs::path& path)
{
    const std::string text = klvmxf_testing::readFile(path);
    return Bytes(text.begin(), text.end());
}

// The recording-format streams, made once: without and with a non-real-time document in the header.
struct Streams {
    Bytes plain;
    Bytes withNrt;
    std::string nrtDocument;
};

const Streams& streams()
{
    static const Streams made = [] {
        Streams s;
        klvmxf_testing::TemporaryFolder folder;
        const fs::path in = klvmxf_testing::writeFfmpegFile(folder, "hd.mxf", mpeg2Hd422EightTracks());
        const fs::path plain = folder.path() / "plain.mxf";
        EXPECT_EQ("", mehf_rewrap::rewrap({in, plain, {}}));
        s.plain = readBytes(plain);
        s.nrtDocument = "<?xml version=\"1.0\"?>\n<NonRealTimeMeta lastUpdate=\"2026-12-13\"/>\n";
        const fs::path nrt = folder.path() / "M01.XML";
        if (FILE* f = std::fopen(nrt.c_str(), "wb")) {
            std::fwrite(s.nrtDocument.data(), 1, s.nrtDocument.size(), f);
            std::fclose(f);
        }
        const fs::path withNrt = folder.path() / "nrt.mxf";
        EXPECT_EQ("", mehf_rewrap::rewrap({in, withNrt, nrt}));
        s.withNrt = readBytes(withNrt);
        return s;
    }();
    return made;
}

// Header partition length (pack and fill, metadata, index) and footer offset of a stream.
std::size_t headerLength(const Bytes& stream)
{
    return static_cast<std::size_t>(512 + readBE(stream, 52, 8) + readBE(stream, 60, 8));
}

std::size_t footerOffset(const Bytes& stream)
{
    return static_cast<std::size_t>(readBE(stream, 44, 8));
}

class HdrFtr : public ::testing::Test {
protected:
    static void SetUpTestSuite() { initMetaLib(); }
    void SetUp() override
    {
        resetHdrFtrStateForTest();
        tamo::vantrel::VNTErrorCache::clear();
    }

    // What the stream splitter keeps of an analysed header, and the disc audio as recorded.
    static std::unique_ptr<NALOKQEMasterMetadataEx> fromHeader(const _MehfInfo& info)
    {
        auto mm = std::make_unique<NALOKQEMasterMetadataEx>();
        mm->setMehfInfo(__GetMehfInfo());
        mm->setHeaderMehfInfo(info);
        mm->setType(ConvertFunc::Cnv_MetaVideoCodec_VideoCodecType(info.video_codec));
        mm->setFps(ConvertFunc::Cnv_MetaFps_FpsType(info.fps));
        mm->setMaterialPackageUID(info.hp_mp_umid);
        const unsigned channels = static_cast<unsigned>(info.audio_essence_descriptor_count);
        const unsigned bits = static_cast<unsigned>(info.audio_quantization_bits[0]);
        mm->setChNum(channels);
        mm->setQuantizationBits(bits);
        mm->setDiscChNum(channels);
        mm->setDiscQuantizationBits(bits);
        unsigned char status[24] = {};
        status[8] = 0x85;
        for (int ch = 0; ch < 8; ++ch)
            mm->setDiscFixedChannelStatusData(status, ch);
        mm->setDuration(3);
        mm->setVideoClipEnd(3);
        // Body lengths as the stream writers record them.
        mm->fileSize[NALOKQEMasterMetadataEx::FILE_VIDEO] = 3 * 250000;
        for (int ch = 0; ch < 8; ++ch)
            mm->fileSize[NALOKQEMasterMetadataEx::FILE_AUDIO1 + ch] = 3 * 1920 * 3 + ch;
        return mm;
    }
};

TEST_F(HdrFtr, AnalysedStreamGivesEveryEssenceFileAHeaderAndFooterThatReadBack)
{
    const Bytes& stream = streams().plain;
    ASSERT_GT(stream.size(), 4096u);
    Bytes bytes = stream; // the library may adjust a fill in place
    struct tm now {};
    setGmTime(&now);
    EXPECT_GT(now.tm_year, 100);

    ASSERT_EQ(1, __MxfHpHmAnalyze(1, bytes.data(), headerLength(bytes)));
    const _MehfInfo& info = *__GetMehfInfo();
    EXPECT_EQ(META_FPS_50_I, info.fps);
    EXPECT_EQ(20, info.video_codec); // MPEG-2 HD 50 Mbit/s CBR 1920x1080 4:2:2
    EXPECT_EQ(8, info.audio_essence_descriptor_count);
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(24, info.audio_quantization_bits[ch]) << ch;
    EXPECT_FALSE(allZero(info.hp_mp_umid, 32)) << "incoming UMID";
    EXPECT_FALSE(allZero(info.new_umid, 32)) << "new UMID";
    EXPECT_NE(0, std::memcmp(info.hp_mp_umid, info.new_umid, 32));

    auto mm = fromHeader(info);
    EXPECT_EQ(FpsType::FPS_50I, static_cast<std::int32_t>(mm->getFps()));
    EXPECT_EQ(VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL, static_cast<std::int32_t>(mm->getType()));
    EXPECT_EQ(8u, mm->getChNum());
    EXPECT_EQ(24u, mm->getQuantizationBits());
    EXPECT_EQ(0, std::memcmp(mm->getMaterialPackageUID(), info.hp_mp_umid, 32));
    EXPECT_EQ(0, std::memcmp(mm->getHeaderMehfInfo().new_umid, info.new_umid, 32));

    const std::size_t footer = footerOffset(bytes);
    ASSERT_LE(footer + 512, bytes.size());
    // As the clip writer cuts it: the pack and the header metadata it announces (the index segments
    // and the random index pack behind them are not the footer's metadata).
    const std::size_t footerLength = 512 + static_cast<std::size_t>(readBE(bytes, footer + 52, 8));
    ASSERT_LE(footer + footerLength, bytes.size());
    ASSERT_EQ(1, __MxfFpFmAnalyze(1, bytes.data() + footer, footerLength));
    EXPECT_EQ(1, __MxfFpFmAnalyze(1, bytes.data() + footer, 512)) << "the pack alone";
    EXPECT_FALSE(tamo::vantrel::VNTErrorCache::isSpecific());

    ASSERT_EQ(0, __CreateUmid(info.fps));
    CMakeHeaderFooter maker;
    ASSERT_EQ(0u, maker.create(*mm));

    struct File {
        unsigned short kind;
        unsigned channel;
        bool footer;
    };
    // A footer of the real-time metadata file is its header.
    std::vector<File> files = {{HDRFTR_VIDEO, 0, false}, {HDRFTR_VIDEO, 0, true}, {HDRFTR_RTMETA, 0, false},
        {HDRFTR_RTMETA, 0, true}};
    for (unsigned ch = 0; ch < 8; ++ch) {
        files.push_back({HDRFTR_AUDIO, ch, false});
        files.push_back({HDRFTR_AUDIO, ch, true});
    }
    for (const File& file : files) {
        SCOPED_TRACE(testing::Message() << "kind " << file.kind << " channel " << file.channel
                                        << (file.footer ? " footer" : " header"));
        Bytes partition(kHdrFtrSize, 0xEE);
        unsigned long long size = 0;
        const KQE_RESULT result = file.footer ? maker.footer(file.kind, file.channel, partition.data(), size)
                                              : maker.header(file.kind, file.channel, partition.data(), size);
        ASSERT_EQ(0u, result);
        ASSERT_EQ(kHdrFtrSize, size);

        if (file.kind == HDRFTR_RTMETA) {
            // The real-time metadata file is no MXF file: its header opens with its document type.
            const std::string head(partition.begin(), partition.begin() + 64);
            EXPECT_NE(std::string::npos, head.find("realTimeMeta"));
            continue;
        }
        // A sound file's header ends with its essence element's key and length: the reader wants
        // that element complete.
        Bytes readable = partition;
        if (file.kind == HDRFTR_AUDIO && !file.footer)
            readable.resize(readable.size() + readBE(partition, kHdrFtrSize - 7, 7));
        const auto parsed = mehf_testing::parse(readable);
        ASSERT_TRUE(parsed->read);
        ASSERT_TRUE(parsed->partition.seen);
        EXPECT_TRUE(parsed->errors.texts.empty()) << parsed->errors.texts.front();
        const MXFPartitionValue& value = parsed->partition.value;
        if (file.footer) {
            EXPECT_EQ(0x04, parsed->partition.key[13]);
            EXPECT_EQ(value.thisPartition, value.footerPartition);
        } else {
            EXPECT_EQ(0x02, parsed->partition.key[13]);
            EXPECT_FALSE(parsed->sets.sets.empty()) << "header metadata";
            EXPECT_EQ(kHdrFtrSize + static_cast<std::uint64_t>(mm->fileSize[file.kind == HDRFTR_AUDIO ? 1 + file.channel : 0]),
                value.footerPartition);
        }

        // The import takes the sound files' headers and every footer (a picture-only header is no
        // input it records).
        if (file.kind == HDRFTR_VIDEO && !file.footer)
            continue;
        auto block = std::make_unique<_MehfInfo>();
        std::memset(block.get(), 0, sizeof(_MehfInfo));
        block->mehf_mode = MEHF_PUT_CHG;
        block->hd_ft_area = _MetaArea{partition.data(), 512};
        const std::int32_t imported
            = file.footer ? mehfAsImportParseFpp(1, block.get()) : mehfAsImportParseHpp(1, block.get());
        EXPECT_GE(imported, MEHF_HI_WARN_OTHER);
    }

    // The generated UMIDs went back into the master metadata, one per file.
    EXPECT_FALSE(allZero(mm->getVideoUmid(), 32));
    EXPECT_NE(0, std::memcmp(mm->getVideoUmid(), info.hp_mp_umid, 32));
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_FALSE(allZero(mm->getAudioUmid(ch), 32)) << ch;
        EXPECT_EQ(0, std::memcmp(mm->getAudioUmid(ch), mm->getDiscAudioUmid(ch), 32)) << ch;
        if (ch > 0) {
            EXPECT_NE(0, std::memcmp(mm->getAudioUmid(ch), mm->getAudioUmid(ch - 1), 32)) << ch;
        }
    }
    EXPECT_TRUE(finalizeMehfInfo(3));
}

TEST_F(HdrFtr, TheMetadataLibrariesStartOnceWithZorvButNotZorv720Recording)
{
    EXPECT_EQ(&initMetaLib(), &MetaLibInitializer::getInstance());
    EXPECT_EQ(2, idx_format_zorv_intra_enable);
    EXPECT_EQ(1, idx_format_zorv_intra_720_enable);
}

TEST_F(HdrFtr, TheHeadersNonRealTimeDocumentIsFound)
{
    Bytes bytes = streams().withNrt;
    MetaArea value{nullptr, 0};
    EXPECT_EQ(0, __GetNRTMetaAry(value)) << "nothing analysed";
    ASSERT_EQ(1, __MxfHpHmAnalyze(1, bytes.data(), headerLength(bytes)));
    ASSERT_EQ(1, __GetNRTMetaAry(value));
    const std::string& document = streams().nrtDocument;
    ASSERT_EQ(static_cast<std::int32_t>(document.size()), value.size);
    EXPECT_EQ(document, std::string(reinterpret_cast<const char*>(value.adrs), document.size()));
}

TEST_F(HdrFtr, RefusedInputFailsTheStepAndRecordsItsIdentifier)
{
    Bytes zeros(4096, 0);
    EXPECT_EQ(0, __MxfFpFmAnalyze(1, zeros.data(), zeros.size())) << "no header analysed";
    EXPECT_FALSE(tamo::vantrel::VNTErrorCache::isSpecific());

    struct Row {
        const char* what;
        std::size_t length;
        bool nullData;
    };
    const Row rows[] = {{"shorter than a pack", 100, false}, {"no data", 4096, true}, {"zero bytes", 4096, false}};
    for (const Row& row : rows) {
        tamo::vantrel::VNTErrorCache::clear();
        EXPECT_EQ(0, __MxfHpHmAnalyze(1, row.nullData ? nullptr : zeros.data(), row.length)) << row.what;
        EXPECT_EQ(E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_HDR, tamo::vantrel::VNTErrorCache::getLastError(true))
            << row.what;
    }

    // After a header, a footer that is no footer.
    Bytes bytes = streams().plain;
    ASSERT_EQ(1, __MxfHpHmAnalyze(1, bytes.data(), headerLength(bytes)));
    tamo::vantrel::VNTErrorCache::clear();
    EXPECT_EQ(0, __MxfFpFmAnalyze(1, zeros.data(), zeros.size()));
    EXPECT_EQ(E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_FTR, tamo::vantrel::VNTErrorCache::getLastError(true));

    // No header or footer without a clip UMID, for an unknown kind or channel.
    MetaArea gm{nullptr, 0};
    Bytes partition(kHdrFtrSize);
    EXPECT_EQ(0u, __Create_Separated_HdrFtr(HDRFTR_VIDEO, 1, partition.data(), 0, gm, 0, false));
    ASSERT_EQ(0, __CreateUmid(META_FPS_50_I));
    EXPECT_EQ(0u, __Create_Separated_HdrFtr(5, 1, partition.data(), 0, gm, 0, false));
    EXPECT_EQ(0u, __Create_Separated_HdrFtr(HDRFTR_AUDIO, 1, partition.data(), 8, gm, 0, false));
    EXPECT_EQ(kHdrFtrSize, __Create_Separated_HdrFtr(HDRFTR_VIDEO, 1, nullptr, 0, gm, 0, false));

    MehfClipInfo clip{};
    MetaArea out{nullptr, 0};
    EXPECT_EQ(-1, __JudgeGenMeta(gm, clip, out));
}

// Library results down to -40100 are warnings that pass; below they fail. The pair through the
// footer analysis: an unknown item inside the footer pack's area is a warning the library reports
// as -40100; right behind the pack it breaks the area's structure (-40101).
TEST_F(HdrFtr, LibraryWarningsPassDownToTheFloor)
{
    Bytes bytes = streams().plain;
    ASSERT_EQ(1, __MxfHpHmAnalyze(1, bytes.data(), headerLength(bytes)));
    const std::size_t footer = footerOffset(bytes);
    ASSERT_LE(footer + 512, bytes.size());
    const std::size_t pack = 16 + 1 + (bytes[footer + 16] & 0x7F) + readBE(bytes, footer + 17, bytes[footer + 16] & 0x7F);
    ASSERT_LE(pack + 60, 512u);

    const std::uint8_t fillKey[16]
        = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
    const std::uint8_t unknownKey[16]
        = {0x06, 0x0E, 0x2B, 0x34, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    const auto item = [](Bytes& out, const std::uint8_t* key, std::size_t size) {
        out.insert(out.end(), key, key + 16);
        const std::size_t value = size - 20;
        out.insert(out.end(), {0x83, std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)});
        out.insert(out.end(), value, 0);
    };
    struct Row {
        const char* what;
        bool fillFirst;
        std::int32_t library;
        int analysed;
    };
    const Row rows[] = {{"unknown item between fills", true, MEHF_HI_WARN_OTHER, 1},
        {"unknown item behind the pack", false, MEHF_HI_ERR_KLV_STRUCT, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes area(bytes.begin() + static_cast<std::ptrdiff_t>(footer),
            bytes.begin() + static_cast<std::ptrdiff_t>(footer + pack));
        if (row.fillFirst)
            item(area, fillKey, 20);
        item(area, unknownKey, 20);
        item(area, fillKey, 512 - area.size());
        ASSERT_EQ(512u, area.size());
        tamo::vantrel::VNTErrorCache::clear();
        EXPECT_EQ(row.analysed, __MxfFpFmAnalyze(1, area.data(), area.size()));
        EXPECT_EQ(row.library, __GetMehfInfo()->last_result);
        EXPECT_EQ(row.analysed == 0, tamo::vantrel::VNTErrorCache::isSpecific());
    }
    EXPECT_EQ(E_OSKO_BAREDRIVE_MEHFASIMPORTPARSEHPP_FTR, tamo::vantrel::VNTErrorCache::getLastError(true));

    // The same floor for every library call of the glue.
    struct Judged {
        std::int32_t result;
        bool fails;
    };
    const Judged judged[] = {{0, false}, {MEHF_HI_WARN_KLV_NOV, false}, {MEHF_HI_WARN_OTHER, false},
        {MEHF_HI_ERR_KLV_STRUCT, true}, {MEHF_HI_PAR, true}};
    for (const Judged& j : judged)
        EXPECT_EQ(j.fails, mehfResultFailed(j.result)) << j.result;
}

// A component keeps the incoming file's UMID on its first audio file; a clip derives it.
TEST_F(HdrFtr, KeptAudioUmidIsTheIncomingFilesUmid)
{
    Bytes bytes = streams().plain;
    ASSERT_EQ(1, __MxfHpHmAnalyze(1, bytes.data(), headerLength(bytes)));
    ASSERT_EQ(0, __CreateUmid(META_FPS_50_I));
    const _MehfInfo& info = *__GetMehfInfo();
    std::uint8_t incoming[32];
    std::memcpy(incoming, info.umid, sizeof incoming);
    ASSERT_FALSE(allZero(incoming, sizeof incoming));
    MetaArea gm{nullptr, 0};
    Bytes partition(kHdrFtrSize);
    __Create_Separated_HdrFtr(HDRFTR_AUDIO, 1, partition.data(), 0, gm, 0, true);
    EXPECT_EQ(0, std::memcmp(info.audio_umid[0], incoming, sizeof incoming));
    __Create_Separated_HdrFtr(HDRFTR_AUDIO, 1, partition.data(), 0, gm, 0, false);
    EXPECT_NE(0, std::memcmp(info.audio_umid[0], incoming, sizeof incoming));
}

TEST_F(HdrFtr, TheRecordIsFilledFromTheMasterMetadata)
{
    auto mm = std::make_unique<NALOKQEMasterMetadataEx>();
    mm->setMehfInfo(__GetMehfInfo());
    CMakeHeaderFooter maker;

    struct Rate {
        std::int32_t fps;
        std::int32_t metaFps;
        std::int32_t proxyFps;
        long long proxyDuration;
    };
    // A 50p clip's sub stream runs at 25p with half the frames.
    const Rate rates[] = {{FpsType::FPS_50P, 5, 7, 500}, {FpsType::FPS_5994P, 6, 8, 500}, {FpsType::FPS_50I, 2, 2, 1000}};
    for (const Rate& rate : rates) {
        mm->setFps(rate.fps);
        mm->setDuration(1000);
        maker.create(*mm);
        maker.InitHeaderFooterData(mm.get(), 0, 0);
        const _MehfInfo& info = *__GetMehfInfo();
        EXPECT_EQ(rate.metaFps, info.fps) << rate.fps;
        EXPECT_EQ(rate.proxyFps, info.proxy_fps) << rate.fps;
        EXPECT_EQ(rate.proxyDuration, info.proxy_duration) << rate.fps;
        EXPECT_EQ(1000, info.duration);
        EXPECT_EQ(1000, info.tc12m_duration);
    }

    struct Audio {
        unsigned bits;
        unsigned char status;
        std::int32_t codec;
    };
    const Audio audio[] = {{16, 0x85, 2}, {16, 0x87, 4}, {24, 0x85, 3}, {24, 0x87, 5}, {20, 0x85, 0}, {24, 0x00, 0}};
    for (const Audio& a : audio) {
        mm->setDiscQuantizationBits(a.bits);
        unsigned char status[24] = {};
        status[8] = a.status;
        mm->setDiscFixedChannelStatusData(status, 3);
        maker.InitHeaderFooterData(mm.get(), 0, 0);
        EXPECT_EQ(a.codec, __GetMehfInfo()->audio_codec[3]) << a.bits << " bits, status " << int(a.status);
    }

    MXFTimestamp date;
    date.year = 2026;
    date.month = 12;
    date.day = 14;
    date.hour = 5;
    date.minute = 6;
    date.second = 7;
    date.quarterMilliseconds = 8;
    mm->setCreationDate(date);
    maker.InitHeaderFooterData(mm.get(), 0, 0);
    const std::uint8_t expected[8] = {0x07, 0xEA, 12, 14, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(expected, __GetMehfInfo()->creation_date, 8));

    // Without a buffer only the size is answered.
    unsigned long long size = 0;
    EXPECT_EQ(0u, maker.header(HDRFTR_VIDEO, 0, nullptr, size));
    EXPECT_EQ(kHdrFtrSize, size);
    size = 0;
    EXPECT_EQ(0u, maker.footer(HDRFTR_AUDIO, 2, nullptr, size));
    EXPECT_EQ(kHdrFtrSize, size);
    Bytes partition(kHdrFtrSize);
    EXPECT_EQ(KQE_HDRFTR_NO_SIZE, maker.header(9, 0, partition.data(), size));
    EXPECT_EQ(0u, size);
}

TEST_F(HdrFtr, UmidsComeFromTheClipUmid)
{
    std::uint8_t clip[32] = {};
    __GetClipUmid(clip, sizeof clip);
    EXPECT_EQ(UMID_LENGTH_BASIC, clip[12]);
    ASSERT_EQ(0, __CreateUmid(META_FPS_50_I));
    __GetClipUmid(clip, sizeof clip);
    EXPECT_EQ(UMID_LENGTH_BASIC, clip[12]);
    EXPECT_EQ(0x06, clip[0]);
    EXPECT_FALSE(allZero(clip + 13, 19));

    // A source that is no UMID: a new body UMID with its source pack.
    std::uint8_t garbage[64] = {1, 2, 3};
    std::uint8_t body[64] = {};
    const int made = umidCreateBodyNew(body, garbage, 0x01020304, 0, 1);
    EXPECT_NE(0, made & UMID_CASE_SOURCE_PACK);
    EXPECT_EQ(0, std::memcmp(body, umid_universal_label, sizeof umid_universal_label));
    // The unit count is the clip UMID's snap clock, whatever frame the body UMIDs reached.
    std::uint8_t count[4] = {};
    getUnitCount(count);
    EXPECT_EQ(0, std::memcmp(clip + 16, count, 4));

    // A valid UMID as the source keeps its material number.
    std::uint8_t derived[64] = {};
    EXPECT_NE(0, __umidCreateBodyNew(derived, body, 7, 0, 1));
    EXPECT_EQ(0, std::memcmp(derived, body, 12));
    if ((body[11] & 0x0F) != 0x0F) {
        EXPECT_EQ(0, std::memcmp(derived + 16, body + 16, 16));
    }
}

} // namespace
