// The recording-format stream builder on ffmpeg files: four-byte lengths up to the footer, a
// foreign reader's view of the result, the body partitions of a long MPEG-2 stream, the NRT
// document in the header, and refused inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>

#include "Rewrap.h"
#include "mehf/mehf_api.h"
#include "mehf/mxf_common.h"
#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "mehf_test_support.h"

namespace {

namespace fs = std::filesystem;
using klvmxf_testing::TemporaryFolder;
using mehf_testing::MehfEngineTest;


// Eight mono 24-bit PCM tracks of a sine beside the picture, a few frames.
std::string eightTracks() {
  std::string maps = "-filter_complex \"[1:a]asplit=8[a0][a1][a2][a3][a4][a5][a6][a7]\" -map 0:v";
  for (int i = 0; i < 8; ++i) maps += " -map \"[a" + std::to_string(i) + "]\"";
  return maps + " -c:a pcm_s24le";
}

const char kSources[] =
    "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 ";

std::string mpeg2Hd() {
  return std::string(kSources) + eightTracks() +
         " -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792"
         " -flags +ildct+ilme -top 1 -g 12 -bf 2";
}

std::string avcIntra100() {
  return std::string(kSources) + eightTracks() +
         " -c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le -flags +ildct+ilme -x264opts tff=1";
}

std::string run(const std::string &command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

// codec_name, width, height and frames (packets) read of the first video stream; errors after them.
std::string probe(const fs::path &file) {
  return run("ffprobe -v error -threads 1 -count_packets -select_streams v:0 -show_entries "
             "stream=codec_name,width,height,nb_read_packets -of default=nw=1 '" +
             file.string() + "' 2>&1");
}

uint64_t readBE(const std::string &b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// Offset of the footer partition pack when every KLV before it has a 0x83 length, else npos.
size_t footerAfter83Lengths(const std::string &file) {
  size_t at = 0;
  while (at + 20 <= file.size()) {
    if (static_cast<uint8_t>(file[at + 16]) != 0x83) return std::string::npos;
    const bool partition = file.compare(at, 13, std::string("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01", 13)) == 0;
    if (partition && file[at + 13] == 0x04) return at;
    at += 20 + readBE(file, at + 17, 3);
  }
  return std::string::npos;
}

// The header and footer of a rewrapped file through the import facades: the result, the judged
// codec, rate and sound layout.
void importAndJudge(const std::string &file, int32_t codec) {
  auto block = std::make_unique<_MehfInfo>();
  std::memset(block.get(), 0, sizeof(_MehfInfo));
  _MehfInfo &b = *block;
  b.mehf_mode = MEHF_PUT_CHG;
  for (int i = 0; i < 32; ++i) b.new_umid[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> bytes(file.begin(), file.end());
  int32_t results[2] = {};
  ASSERT_TRUE(mehf_testing::importHeader(bytes, b, results));
  EXPECT_GE(results[0], MEHF_HI_WARN_OTHER);
  EXPECT_GE(results[1], MEHF_HI_WARN_OTHER);
  EXPECT_EQ(b.video_codec, codec);
  EXPECT_EQ(b.fps, META_FPS_50_I);
  EXPECT_EQ(b.audio_essence_descriptor_count, 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(b.audio_quantization_bits[k], 24) << k;
  ASSERT_LE(b.footer_partition + 512, bytes.size());
  b.hd_ft_area = _MetaArea{bytes.data() + b.footer_partition, 512};
  EXPECT_GE(mehfAsImportParseFpp(1, &b), MEHF_HI_WARN_OTHER);
}

// The partition packs, index table segments and random index pack of a file whose every KLV has
// a 0x83 length, in file order.
struct Layout {
  struct Pack {
    size_t offset;
    int kind;  // 2 header, 3 body, 4 footer
    uint64_t previous, footer, index_bytes, index_sid, body_offset, body_sid;
  };
  struct Segment {
    size_t offset;
    uint64_t start, duration;
  };
  std::vector<Pack> packs;
  std::vector<Segment> segments;
  std::vector<std::pair<uint64_t, uint64_t>> rip;  // (BodySID, offset)
};

Layout layoutOf(const std::string &file) {
  const std::string pack_key("\x06\x0e\x2b\x34\x02\x05\x01\x01\x0d\x01\x02\x01\x01", 13);
  const std::string segment_key("\x06\x0e\x2b\x34\x02\x53\x01\x01\x0d\x01\x02\x01\x01\x10\x01\x00", 16);
  Layout layout;
  size_t at = 0;
  while (at + 20 <= file.size() && static_cast<uint8_t>(file[at + 16]) == 0x83) {
    const size_t value = at + 20;
    const uint64_t length = readBE(file, at + 17, 3);
    if (file.compare(at, 13, pack_key) == 0 && file[at + 13] >= 2 && file[at + 13] <= 4) {
      layout.packs.push_back({at, file[at + 13], readBE(file, value + 16, 8), readBE(file, value + 24, 8),
                              readBE(file, value + 40, 8), readBE(file, value + 48, 4), readBE(file, value + 52, 8),
                              readBE(file, value + 60, 4)});
    } else if (file.compare(at, 13, pack_key) == 0 && file[at + 13] == 0x11) {
      for (uint64_t i = 0; i + 12 < length; i += 12)
        layout.rip.emplace_back(readBE(file, value + i, 4), readBE(file, value + i + 4, 8));
    } else if (file.compare(at, 16, segment_key) == 0) {
      Layout::Segment segment{at, 0, 0};
      for (size_t item = value; item + 4 <= value + length; item += 4 + readBE(file, item + 2, 2)) {
        if (readBE(file, item, 2) == 0x3F0C) segment.start = readBE(file, item + 4, 8);
        if (readBE(file, item, 2) == 0x3F0D) segment.duration = readBE(file, item + 4, 8);
      }
      layout.segments.push_back(segment);
    }
    at = value + length;
  }
  return layout;
}

class MehfRewrap : public MehfEngineTest {
 protected:
  TemporaryFolder folder_;
};

class MehfRewrapInput : public MehfRewrap {
 protected:
  // Rewraps an ffmpeg file and checks the lengths, the footer position, what ffprobe reads and the
  // judgement of the header and footer.
  void rewrapAndProbe(const std::string &arguments, const std::string &codec, int32_t video_codec) {
    const fs::path in = klvmxf_testing::writeFfmpegFile(folder_, codec + ".mxf", arguments);
    const fs::path out = folder_.path() / (codec + "-rewrapped.mxf");
    ASSERT_EQ(mehf_rewrap::rewrap({in, out, {}}), "");

    const std::string file = klvmxf_testing::readFile(out);
    const size_t footer = footerAfter83Lengths(file);
    ASSERT_NE(footer, std::string::npos);
    EXPECT_EQ(readBE(file, 44, 8), footer) << "header FooterPartition";
    EXPECT_EQ(footer % 512, 0u);

    const std::string expected = "codec_name=" + codec + "\nwidth=1920\nheight=1080\nnb_read_packets=3\n";
    EXPECT_EQ(probe(in), expected);
    EXPECT_EQ(probe(out), expected);
    importAndJudge(file, video_codec);
  }
};

TEST_F(MehfRewrapInput, Mpeg2Hd422ReadsBackWithItsPicture) { rewrapAndProbe(mpeg2Hd(), "mpeg2video", 20); }

TEST_F(MehfRewrapInput, AvcIntra100ReadsBackWithItsPicture) { rewrapAndProbe(avcIntra100(), "h264", 29); }

// The header of a rewrapped file through the import facades.
std::unique_ptr<_MehfInfo> importedHeader(const fs::path &file) {
  const std::string text = klvmxf_testing::readFile(file);
  std::vector<uint8_t> bytes(text.begin(), text.end());
  auto block = std::make_unique<_MehfInfo>();
  std::memset(block.get(), 0, sizeof(_MehfInfo));
  block->mehf_mode = MEHF_PUT_CHG;
  int32_t results[2] = {};
  EXPECT_TRUE(mehf_testing::importHeader(bytes, *block, results));
  return block;
}

// The material and file package UMIDs of a rewrapped file, as its header codes them.
std::pair<std::string, std::string> packageUmids(const fs::path &file) {
  const auto block = importedHeader(file);
  return {std::string(reinterpret_cast<const char *>(block->hp_mp_umid), 32),
          std::string(reinterpret_cast<const char *>(block->hp_fp_umid), 32)};
}

// Each output's packages have new basic UMIDs of their own, of the material type the checker
// expects (0x0D), the material package's other than the file package's; UMIDs given are taken.
TEST_F(MehfRewrap, EachOutputHasPackageUmidsOfItsOwn) {
  const fs::path in = klvmxf_testing::writeFfmpegFile(folder_, "in.mxf", mpeg2Hd());
  std::pair<std::string, std::string> umids[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const fs::path out = folder_.path() / ("out" + std::to_string(i) + ".mxf");
    ASSERT_EQ(mehf_rewrap::rewrap({in, out, {}}), "");
    umids[i] = packageUmids(out);
    for (const std::string &umid : {umids[i].first, umids[i].second}) {
      EXPECT_EQ(umid.substr(0, 13), std::string("\x06\x0A\x2B\x34\x01\x01\x01\x05\x01\x01\x0D\x43\x13", 13));
      EXPECT_NE(umid.substr(16), std::string(16, '\0'));
    }
    EXPECT_NE(umids[i].first, umids[i].second);
  }
  EXPECT_NE(umids[0].first, umids[1].first);
  EXPECT_NE(umids[0].second, umids[1].second);

  mehf_rewrap::PackageUmids given{};
  const uint8_t head[13] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x43, 0x13};
  std::copy(std::begin(head), std::end(head), given.material.begin());
  std::copy(std::begin(head), std::end(head), given.file.begin());
  for (size_t i = 16; i < 32; ++i) {
    given.material[i] = static_cast<uint8_t>(0xA0 + i);
    given.file[i] = static_cast<uint8_t>(0xC0 + i);
  }
  const fs::path fixed = folder_.path() / "fixed.mxf";
  ASSERT_EQ(mehf_rewrap::rewrap({in, fixed, {}}, given), "");
  EXPECT_EQ(packageUmids(fixed), std::make_pair(std::string(given.material.begin(), given.material.end()),
                                                std::string(given.file.begin(), given.file.end())));
}

// The material package's creation and modification dates of a rewrapped file, as coded.
std::pair<std::string, std::string> packageDates(const fs::path &file) {
  const auto block = importedHeader(file);
  return {std::string(reinterpret_cast<const char *>(block->creation_date), 8),
          std::string(reinterpret_cast<const char *>(block->modified_date), 8)};
}

// Now in UTC as a package date codes it, to the second (the last byte, quarter milliseconds, 0).
std::string codedNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const int year = utc.tm_year + 1900;
  const char coded[8] = {static_cast<char>(year >> 8), static_cast<char>(year & 0xFF),
                         static_cast<char>(utc.tm_mon + 1), static_cast<char>(utc.tm_mday),
                         static_cast<char>(utc.tm_hour), static_cast<char>(utc.tm_min),
                         static_cast<char>(utc.tm_sec), 0};
  return std::string(coded, 8);
}

// The input's package dates are kept; an input without them (ffmpeg's zeros) gets the time of the
// rewrap.
TEST_F(MehfRewrap, PackageDatesAreTheInputsOrNow) {
  const fs::path dated = klvmxf_testing::writeFfmpegFile(
      folder_, "dated.mxf", mpeg2Hd() + " -metadata creation_time=2019-05-06T07:08:09.250000Z");
  ASSERT_EQ(mehf_rewrap::rewrap({dated, folder_.path() / "dated-out.mxf", {}}), "");
  const std::string kept("\x07\xE3\x05\x06\x07\x08\x09\x3E", 8);
  EXPECT_EQ(packageDates(folder_.path() / "dated-out.mxf"), std::make_pair(kept, kept));

  const fs::path undated = klvmxf_testing::writeFfmpegFile(folder_, "undated.mxf", mpeg2Hd());
  const std::string before = codedNow();
  ASSERT_EQ(mehf_rewrap::rewrap({undated, folder_.path() / "undated-out.mxf", {}}), "");
  const std::string after = codedNow();
  const auto dates = packageDates(folder_.path() / "undated-out.mxf");
  for (const std::string &date : {dates.first, dates.second}) {
    EXPECT_LE(before, date);
    EXPECT_LE(date, after);
  }
}

// Stored positions of the input's key frames (I pictures), from ffprobe's packet flags.
std::vector<uint64_t> keyFrames(const fs::path &file) {
  const std::string flags = run("ffprobe -v error -threads 1 -select_streams v:0 -show_entries packet=flags "
                                "-of csv=p=0 '" + file.string() + "'");
  std::vector<uint64_t> out;
  uint64_t n = 0;
  for (size_t at = 0; at < flags.size(); ++n) {
    const size_t end = flags.find('\n', at);
    if (flags[at] == 'K') out.push_back(n);
    at = end == std::string::npos ? flags.size() : end + 1;
  }
  return out;
}

// Past 240 edit units an MPEG-2 HD stream gets a second body partition, begun at the last I picture
// up to that point (ffmpeg's GOPs of 14 place none at 240); it carries the first partition's index
// segment, and the footer both, with the partitions linked and listed in the random index pack.
TEST_F(MehfRewrap, LongMpeg2HdIsSplitIntoBodyPartitionsAtAnIPicture) {
  const std::string arguments =
      "-f lavfi -i testsrc=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -t 9.8 "
      "-map 0:v -map 1:a -map 1:a -c:a pcm_s24le -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M "
      "-maxrate 50M -bufsize 17825792 -flags +ildct+ilme -top 1 -g 14 -bf 2";
  const fs::path in = klvmxf_testing::writeFfmpegFile(folder_, "long.mxf", arguments);
  const fs::path out = folder_.path() / "long-rewrapped.mxf";
  ASSERT_EQ(mehf_rewrap::rewrap({in, out, {}}), "");
  const std::string file = klvmxf_testing::readFile(out);
  const Layout layout = layoutOf(file);

  ASSERT_EQ(layout.packs.size(), 4u);
  const Layout::Pack &header = layout.packs[0], &first = layout.packs[1], &second = layout.packs[2],
                     &footer = layout.packs[3];
  EXPECT_EQ(header.kind, 2);
  EXPECT_EQ(header.footer, footer.offset);
  EXPECT_EQ(header.index_sid, 0u);
  EXPECT_EQ(first.kind, 3);
  EXPECT_EQ(first.previous, 0u);
  EXPECT_EQ(first.index_bytes, 0u);
  EXPECT_EQ(first.index_sid, 0u);
  EXPECT_EQ(first.body_offset, 0u);
  EXPECT_EQ(first.body_sid, 2u);
  EXPECT_EQ(second.kind, 3);
  EXPECT_EQ(second.previous, first.offset);
  EXPECT_EQ(second.index_bytes, 4096u);
  EXPECT_EQ(second.index_sid, 1u);
  EXPECT_EQ(second.body_offset, second.offset - first.offset - 512) << "the first partition's essence";
  EXPECT_EQ(second.body_sid, 2u);
  EXPECT_EQ(footer.kind, 4);
  EXPECT_EQ(footer.previous, second.offset);
  EXPECT_EQ(footer.footer, footer.offset);
  EXPECT_EQ(footer.index_bytes, 8192u);
  EXPECT_EQ(footer.index_sid, 1u);
  EXPECT_EQ(footer.body_sid, 0u);

  ASSERT_EQ(layout.segments.size(), 3u);
  EXPECT_EQ(layout.segments[0].offset, second.offset + 512);
  EXPECT_EQ(layout.segments[1].offset, footer.offset + 512);
  EXPECT_EQ(layout.segments[2].offset, footer.offset + 512 + 4096);
  uint64_t boundary = 0;
  for (uint64_t key : keyFrames(in))
    if (key <= 240) boundary = key;
  ASSERT_GT(boundary, 0u);
  ASSERT_LT(boundary, 240u) << "a boundary moved back to an I picture";
  const uint64_t spans[3][2] = {{0, boundary}, {0, boundary}, {boundary, 245 - boundary}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(layout.segments[k].start, spans[k][0]) << k;
    EXPECT_EQ(layout.segments[k].duration, spans[k][1]) << k;
  }
  const std::vector<std::pair<uint64_t, uint64_t>> rip = {
      {0, 0}, {2, first.offset}, {2, second.offset}, {0, footer.offset}};
  EXPECT_EQ(layout.rip, rip);
  EXPECT_EQ(readBE(file, file.size() - 4, 4), 20 + 12 * 4 + 4) << "the pack's overall length ends the file";
}

TEST_F(MehfRewrap, TheNrtDocumentIsTheHeadersXmlItem) {
  const fs::path in = klvmxf_testing::writeFfmpegFile(folder_, "hd.mxf", mpeg2Hd());
  const fs::path nrt = folder_.path() / "M01.XML";
  const std::string document = "<?xml version=\"1.0\"?>\n<NonRealTimeMeta lastUpdate=\"2026-12-13\"/>\n";
  {
    FILE *f = std::fopen(nrt.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(document.data(), 1, document.size(), f);
    std::fclose(f);
  }
  const fs::path out = folder_.path() / "with-nrt.mxf";
  ASSERT_EQ(mehf_rewrap::rewrap({in, out, nrt}), "");
  const std::string file = klvmxf_testing::readFile(out);
  const std::string item = std::string("\x06\x0e\x2b\x34\x01\x01\x01\x05\x03\x01\x02\x20\x01\x00\x00\x00\x83\x00\x00", 19) +
                           static_cast<char>(document.size()) + document;
  const size_t at = file.find(item);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(at, 512 + readBE(file, 52, 8)) << "inside the header metadata";
}

// The long synthetic stream of 1212 edit units, sound in the first 600: body partitions of 600 edit
// units whose index segments follow one partition later and all in the footer, a header that the
// import judges as 720p59.94 MPEG-2 with two 16-bit tracks and the stream's whole duration (the
// export ran for stand-in durations), pictures that ffprobe counts, and the edit units' sizes.
TEST_F(MehfRewrap, TheLongSyntheticStreamIsLaidOutLikeARewrap) {
  const fs::path out = folder_.path() / "long.mxf";
  ASSERT_EQ(mehf_rewrap::writeLong({out, 1212, 600}), "");
  const std::string file = klvmxf_testing::readFile(out);
  const size_t footer_at = footerAfter83Lengths(file);
  ASSERT_NE(footer_at, std::string::npos);
  const Layout layout = layoutOf(file);

  ASSERT_EQ(layout.packs.size(), 5u);
  EXPECT_EQ(layout.packs[0].footer, footer_at);
  const std::vector<uint64_t> index_bytes = {0, 0, 9216, 9216, 3 * 9216};
  for (size_t k = 0; k < layout.packs.size(); ++k) {
    EXPECT_EQ(layout.packs[k].kind, k == 0 ? 2 : k == 4 ? 4 : 3) << k;
    EXPECT_EQ(layout.packs[k].index_bytes, index_bytes[k]) << k;
    if (k > 0) {
      EXPECT_EQ(layout.packs[k].previous, k == 1 ? 0 : layout.packs[k - 1].offset) << k;
    }
  }
  EXPECT_EQ(layout.packs[4].offset, footer_at);
  // An edit unit: the 512-byte system item, a picture, two sound slots of 1642 bytes or, without
  // sound, two empty elements.
  const uint64_t first = layout.packs[2].offset - layout.packs[1].offset - 512;
  const uint64_t second = layout.packs[3].offset - layout.packs[2].offset - 512 - 9216;
  EXPECT_EQ(layout.packs[2].body_offset, first);
  EXPECT_EQ(first - second, 600u * 2 * (1642 - 20));
  EXPECT_EQ(layout.packs[3].body_offset, first + second);

  const std::vector<std::pair<uint64_t, uint64_t>> spans = {{0, 600}, {600, 600}, {0, 600}, {600, 600}, {1200, 12}};
  ASSERT_EQ(layout.segments.size(), spans.size());
  for (size_t k = 0; k < spans.size(); ++k) {
    EXPECT_EQ(layout.segments[k].start, spans[k].first) << k;
    EXPECT_EQ(layout.segments[k].duration, spans[k].second) << k;
  }
  const std::vector<std::pair<uint64_t, uint64_t>> rip = {
      {0, 0}, {2, layout.packs[1].offset}, {2, layout.packs[2].offset}, {2, layout.packs[3].offset}, {0, footer_at}};
  EXPECT_EQ(layout.rip, rip);

  auto block = std::make_unique<_MehfInfo>();
  std::memset(block.get(), 0, sizeof(_MehfInfo));
  _MehfInfo &b = *block;
  b.mehf_mode = MEHF_PUT_CHG;
  std::vector<uint8_t> bytes(file.begin(), file.end());
  int32_t results[2] = {};
  ASSERT_TRUE(mehf_testing::importHeader(bytes, b, results));
  EXPECT_GE(results[1], MEHF_HI_WARN_OTHER);
  EXPECT_EQ(b.video_codec, META_VC_MPEG2HD25CBR_1280_720_MPHL);
  EXPECT_EQ(b.fps, META_FPS_59_94_P);
  EXPECT_EQ(b.duration, 1212);
  EXPECT_EQ(b.audio_essence_descriptor_count, 2);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(b.audio_quantization_bits[k], 16) << k;

  // ffprobe decodes a picture for the stream's facts and finds its slice empty: a line before them.
  const std::string probed = probe(out);
  const std::string facts = "codec_name=mpeg2video\nwidth=1280\nheight=720\nnb_read_packets=1212\n";
  EXPECT_EQ(probed.substr(probed.size() - std::min(probed.size(), facts.size())), facts) << probed;

  for (uint64_t units : {0, 6, 1210, 24 * 3600 * 60 + 12}) {
    EXPECT_FALSE(mehf_rewrap::writeLong({folder_.path() / "refused.mxf", units}).empty()) << units;
    EXPECT_FALSE(fs::exists(folder_.path() / "refused.mxf")) << units;
  }
}

TEST_F(MehfRewrap, OtherInputsAreRefusedWithAMessage) {
  struct Case {
    const char *name;
    std::string arguments;
    const char *message;
  };
  const std::string sd = "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 0.12 ";
  const Case cases[] = {
      {"SD MPEG-2 with 16-bit sound", sd + "-c:v mpeg2video -c:a pcm_s16le", "refused: "},
      {"HD picture with one 24-bit track",
       std::string(kSources) + "-map 0:v -map 1:a -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M "
                               "-maxrate 50M -bufsize 17825792 -flags +ildct+ilme -top 1 -c:a pcm_s24le",
       "refused: the input needs 2 to 8 sound tracks"},
      {"progressive HD picture", std::string(kSources) + eightTracks() + " -c:v mpeg2video -pix_fmt yuv422p -b:v 50M",
       "refused: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = klvmxf_testing::writeFfmpegFile(folder_, "refused.mxf", c.arguments);
    const std::string error = mehf_rewrap::rewrap({in, folder_.path() / "out.mxf", {}});
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_FALSE(fs::exists(folder_.path() / "out.mxf"));
  }
  const std::string garbage = mehf_rewrap::rewrap({folder_.path() / "missing.mxf", folder_.path() / "out.mxf", {}});
  EXPECT_FALSE(garbage.empty());
}

}  // namespace
