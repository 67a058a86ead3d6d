// Export of interleaved partitions from headers made by the creation facades: structure read back
// by klvmxf, partition-pack values, primer coverage, the NRT item, sizes against the size
// calculation, refusals and the bounds of the caller's areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFPartialReader.h>

#include "mehf/mehf_api.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_exp.h"
#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "mehf_test_support.h"

namespace {

using namespace mehf_testing;

// KLVs of [offset, end): every length field, and whether all are 4-byte (0x83) forms.
bool allLengths83(const Bytes &b, size_t offset, size_t end, size_t *count) {
  *count = 0;
  while (offset + 20 <= end) {
    if (b[offset + 16] != 0x83) return false;
    offset += 20 + readBE(&b[offset + 17], 3);
    ++*count;
  }
  return offset == end;
}

// Local tags used by the local sets of a header metadata region and the tags its primer names.
void tagsOf(const Bytes &b, size_t offset, size_t end, std::set<uint16_t> *used, std::set<uint16_t> *primed) {
  while (offset + 20 <= end) {
    const size_t length = readBE(&b[offset + 17], 3);
    const uint8_t *v = &b[offset + 20];
    if (b[offset + 4] == 0x02 && b[offset + 5] == 0x05 && b[offset + 13] == 0x05) {
      const size_t n = readBE(v, 4);
      for (size_t i = 0; i < n; ++i) primed->insert(static_cast<uint16_t>(readBE(v + 8 + 18 * i, 2)));
    } else if (b[offset + 5] == 0x53) {
      for (size_t p = 0; p + 4 <= length; p += 4 + readBE(v + p + 2, 2)) used->insert(static_cast<uint16_t>(readBE(v + p, 2)));
    }
    offset += 20 + length;
  }
}

struct Clip {
  const char *name;
  int32_t codec;
  int32_t audio;
  int32_t fps;
  int32_t rt_type;
  int32_t audio_codec;
};

class MxfExport : public MehfEngineTest {
 protected:
  void SetUp() override {
    MehfEngineTest::SetUp();
    block_ = std::make_unique<_MehfInfo>();
  }

  // A clip's picture and first sound headers made by the creation facades, and a block that
  // exports them in mode 7 into areas sized by the size calculation.
  void prepare(const Clip &c, const std::string &nrt = {}) {
    _MehfInfo &b = *block_;
    std::memset(&b, 0, sizeof b);
    b.fps = c.fps;
    b.duration = 100;
    b.tc12m_count = 1;
    b.tc12m_duration = 100;
    b.video_aspect_ratio = META_AR_16_9;
    b.video_codec = c.codec;
    b.audio_count = c.audio;
    for (auto &codec : b.audio_codec) codec = c.audio_codec;
    const uint8_t label[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13};
    std::memcpy(b.umid, label, sizeof label);
    b.umid[12] = 0x13;
    for (int i = 16; i < 32; ++i) b.umid[i] = static_cast<uint8_t>(0x40 + i);
    std::memcpy(b.video_umid, b.umid, 32);
    for (auto &umid : b.audio_umid) std::memcpy(umid, b.umid, 32);
    video_.assign(MEHF_PARTITION_SIZE, 0);
    audio_.assign(MEHF_PARTITION_SIZE, 0);
    b.video_area = _MetaArea{video_.data(), MEHF_PARTITION_SIZE};
    ASSERT_EQ(mehfAsCreateHeader(1, &b), 0);
    b.video_area = _MetaArea{nullptr, 0};
    b.audio_area[0] = _MetaArea{audio_.data(), MEHF_PARTITION_SIZE};
    ASSERT_EQ(mehfAsCreateHeader(1, &b), 0);

    nrt_ = nrt;
    b.mehf_mode = MEHF_GET_ALL;
    b.rt_type = c.rt_type;
    b.mxf_di_out = 1;
    b.video_area = _MetaArea{video_.data(), MEHF_PARTITION_SIZE};
    b.nrt_area = nrt_.empty() ? _MetaArea{nullptr, 0}
                              : _MetaArea{reinterpret_cast<uint8_t *>(nrt_.data()), static_cast<int32_t>(nrt_.size())};
    header_size_ = mehfAsGetHdrDataSizeCalc(static_cast<int32_t>(nrt_.size()), 0, c.codec, c.audio, c.rt_type, 1, 0);
    ASSERT_GT(header_size_, 0);
    header_.assign(static_cast<size_t>(header_size_) + kGuard, 0xEE);
    footer_.assign(512 + kGuard, 0xEE);
    body_.assign(8192 + kGuard, 0xEE);
    b.interleave_hd_area = _MetaArea{header_.data(), header_size_};
    b.interleave_ft_area = _MetaArea{footer_.data(), 512};
    b.interleave_bp_it_area = _MetaArea{body_.data(), 8192};
    b.interleave_body_length = 1000000;
  }

  bool guardsIntact() const {
    auto intact = [](const Bytes &b, size_t from) {
      return std::all_of(b.begin() + static_cast<long>(from), b.end(), [](uint8_t x) { return x == 0xEE; });
    };
    return intact(header_, static_cast<size_t>(header_size_)) && intact(footer_, 512) && intact(body_, 8192);
  }

  static constexpr size_t kGuard = 64;
  std::unique_ptr<_MehfInfo> block_;
  Bytes video_, audio_, header_, footer_, body_;
  std::string nrt_;
  int32_t header_size_ = 0;
};

const Clip kClips[] = {
    {"DV 2 channels", 3, 2, META_FPS_59_94_I, 2, 2},
    {"D-10 50 4 channels", 8, 4, META_FPS_50_I, 2, 3},
    {"MPEG-2 HD 8 channels", 18, 8, META_FPS_50_I, 2, 3},
    {"MPEG-2 HD 8 channels ANC", 18, 8, META_FPS_50_I, 7, 3},
    {"AVC intra 100 8 channels", 29, 8, META_FPS_50_I, 2, 3},
};

TEST_F(MxfExport, EveryGroupExportsPartitionsThatReadBack) {
  for (const Clip &c : kClips) {
    SCOPED_TRACE(c.name);
    prepare(c, "<NonRealTimeMeta/>");
    _MehfInfo &b = *block_;
    ASSERT_EQ(mehfAsExportHeaderFooter(7, &b), 0);
    EXPECT_EQ(b.last_result, 0);
    EXPECT_TRUE(guardsIntact());
    const int32_t size = b.interleave_hd_area.size;
    EXPECT_EQ(b.interleave_hd_area.adrs, header_.data());
    EXPECT_GT(size, 512);
    EXPECT_LE(size, header_size_);
    EXPECT_EQ(size % 512, 0);

    const Bytes header(header_.begin(), header_.begin() + size);
    size_t klvs = 0;
    EXPECT_TRUE(allLengths83(header, 0, header.size(), &klvs));
    auto parsed = parse(header);
    ASSERT_TRUE(parsed->read);
    EXPECT_TRUE(parsed->errors.texts.empty()) << parsed->errors.texts.front();
    ASSERT_TRUE(parsed->partition.seen);
    const MXFPartitionValue &v = parsed->partition.value;
    const bool hd = c.codec >= 9 && c.codec <= 27;
    EXPECT_EQ(v.kagSize, 512u);
    EXPECT_EQ(v.thisPartition, 0u);
    EXPECT_EQ(v.footerPartition, static_cast<uint64_t>(size) + 1000000);
    EXPECT_EQ(v.indexByteCount, hd ? 0u : 512u);
    EXPECT_EQ(v.headerByteCount, static_cast<uint64_t>(size) - 512 - v.indexByteCount);
    EXPECT_FALSE(parsed->sets.sets.empty());

    // Every local tag of the header metadata sets has a primer entry.
    std::set<uint16_t> used, primed;
    tagsOf(header, 512, 512 + v.headerByteCount, &used, &primed);
    for (uint16_t tag : used) EXPECT_TRUE(primed.count(tag)) << std::hex << tag;
    EXPECT_GE(primed.size(), used.size());

    // The NRT text is the value of the XML item.
    const std::string text(header.begin(), header.end());
    EXPECT_NE(text.find(std::string("\x83\x00\x00\x12", 4) + "<NonRealTimeMeta/>"), std::string::npos);

    // The footer is a lone pack pointing at itself.
    ASSERT_EQ(b.interleave_ft_area.size, 512);
    EXPECT_EQ(readBE(&footer_[13], 1), 0x04u);
    EXPECT_EQ(readBE(&footer_[20 + 8], 8), static_cast<uint64_t>(size) + 1000000);
    EXPECT_EQ(readBE(&footer_[20 + 24], 8), static_cast<uint64_t>(size) + 1000000);

    // MPEG-2 HD carries its index in a body partition right behind the header.
    if (hd) {
      ASSERT_GT(b.interleave_bp_it_area.size, 512);
      EXPECT_EQ(readBE(&body_[13], 1), 0x03u);
      EXPECT_EQ(readBE(&body_[20 + 8], 8), static_cast<uint64_t>(size));
      size_t body_klvs = 0;
      EXPECT_TRUE(allLengths83(body_, 0, static_cast<size_t>(b.interleave_bp_it_area.size), &body_klvs));
    } else {
      EXPECT_EQ(b.interleave_bp_it_area.size, 0);
    }
  }
}

TEST_F(MxfExport, TrackIdsNumbersAndIndexValues) {
  // A 59.94i DV export: sound tracks 3 and 4, data track 5, the DV delta entries.
  prepare(kClips[0]);
  ASSERT_EQ(mehfAsExportHeaderFooter(7, block_.get()), 0);
  const Bytes header(header_.begin(), header_.begin() + block_->interleave_hd_area.size);
  auto parsed = parse(header);
  ASSERT_TRUE(parsed->read);
  const std::string text(header.begin(), header.end());
  const uint8_t deltas[] = {0x3F, 0x09, 0x00, 0x2C, 0, 0, 0, 6, 0, 0, 0, 6,  //
                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0,              //
                            0, 0, 0, 0x01, 0xD8, 0x00, 0, 0, 0, 0x01, 0xE6, 0x00,
                            0, 0, 0, 0x01, 0xF4, 0x00, 0, 0, 0, 0x02, 0x02, 0x00};
  EXPECT_NE(text.find(std::string(reinterpret_cast<const char *>(deltas), sizeof deltas)), std::string::npos);
  // The edit unit byte count of 59.94i DV.
  const uint8_t eubc[] = {0x3F, 0x05, 0x00, 0x04, 0x00, 0x02, 0x10, 0x00};
  EXPECT_NE(text.find(std::string(reinterpret_cast<const char *>(eubc), sizeof eubc)), std::string::npos);
  // TrackIDs: timecode 1, picture 2, sound 3 and 4, data 5, in each package.
  for (uint8_t id = 1; id <= 5; ++id) {
    const char track_id[] = {0x48, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, static_cast<char>(id)};
    size_t count = 0;
    for (size_t at = text.find(std::string(track_id, 8)); at != std::string::npos;
         at = text.find(std::string(track_id, 8), at + 1))
      ++count;
    EXPECT_EQ(count, 2u) << int(id);
  }
  EXPECT_EQ(text.find(std::string("\x48\x01\x00\x04\x00\x00\x00\x06", 8)), std::string::npos);
}

TEST_F(MxfExport, FilePackageDescriptorsPrecedeItsTracks) {
  // Set order: material package and its tracks, file package, its descriptors (multiple
  // descriptor first), then the file package's tracks, sequences and components.
  const std::set<uint8_t> track_sets = {0x3B, 0x3A, 0x0F, 0x11, 0x14};
  for (const Clip &c : kClips) {
    SCOPED_TRACE(c.name);
    prepare(c);
    ASSERT_EQ(mehfAsExportHeaderFooter(7, block_.get()), 0);
    const uint8_t *h = header_.data();
    const size_t end = 512 + readBE(h + 20 + 32, 8);
    std::vector<uint8_t> kinds;
    for (size_t offset = 512; offset + 20 <= end; offset += 20 + readBE(h + offset + 17, 3))
      if (h[offset + 5] == 0x53) kinds.push_back(h[offset + 14]);
    const auto fp = std::find(kinds.begin(), kinds.end(), 0x37);
    ASSERT_TRUE(fp != kinds.end() && fp + 1 != kinds.end());
    EXPECT_EQ(fp[1], 0x44) << "multiple descriptor right behind the file package";
    const auto first_track = std::find_if(fp + 1, kinds.end(), [&](uint8_t k) { return track_sets.count(k) != 0; });
    ASSERT_NE(first_track, kinds.end());
    EXPECT_GE(first_track - fp, 3) << "picture and sound descriptors before the tracks";
    EXPECT_TRUE(std::all_of(first_track, kinds.end(), [&](uint8_t k) { return track_sets.count(k) != 0; }));
  }
}

TEST_F(MxfExport, FooterOffsetFromTheDurationAtEveryRate) {
  // Without a body length the footer lies duration edit units behind the header: the 25 Hz rates
  // have their own unit, every other rate (23.98p and 24p included) the 30 Hz one.
  const struct {
    const Clip &clip;
    int32_t fps;
    uint64_t unit;
  } cases[] = {{kClips[0], META_FPS_25_P, 161280},    {kClips[0], META_FPS_29_97_P, 135168},
               {kClips[0], META_FPS_23_98_P, 135168}, {kClips[0], META_FPS_24_P, 135168},
               {kClips[1], META_FPS_50_I, 312832},    {kClips[1], META_FPS_24_P, 261120}};
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.clip.name) + " fps " + std::to_string(k.fps));
    prepare(k.clip);
    _MehfInfo &b = *block_;
    b.fps = k.fps;
    b.interleave_body_length = 0;
    ASSERT_EQ(mehfAsExportHeaderFooter(7, &b), 0);
    const uint64_t footer = static_cast<uint64_t>(b.interleave_hd_area.size) + 100 * k.unit;
    EXPECT_EQ(readBE(&header_[20 + 24], 8), footer);
    EXPECT_EQ(readBE(&footer_[20 + 8], 8), footer);
  }
}

TEST_F(MxfExport, StandAloneBodyIndexTakesItsUidsFromThePrefaceUid) {
  // No source headers: the instance UIDs are renewed from preface_instance_uid, the caller's UUID
  // list continues behind the 176 of the export.
  auto exp = std::make_unique<_MxfExpModInfo>();
  std::memset(exp.get(), 0, sizeof *exp);
  MxfExpModParam &p = exp->param;
  p.mehf_mode = MEHF_GET_ALL;
  p.video_codec = 18;
  p.fps = META_FPS_50_I;
  p.audio_count = 8;
  for (auto &codec : p.audio_codec) codec = 3;
  Bytes body(8192, 0), list(32, 0);
  p.interleave_bp_it_area = _MetaArea{body.data(), 8192};
  p.uuid_list_area = _MetaArea{list.data(), 32};
  const uint8_t base[16] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x11, 0xD0, 0x80, 0x01, 2, 3, 4, 5, 6, 7};
  std::memcpy(p.preface_instance_uid, base, 16);
  ASSERT_EQ(mxfExportBppIdxUnique(nullptr, exp.get()), 0);
  ASSERT_GT(exp->result.interleave_bp_it_area.size, 512);
  const std::string text(body.begin(), body.begin() + exp->result.interleave_bp_it_area.size);
  const size_t at = text.find(std::string("\x3C\x0A\x00\x10", 4));
  ASSERT_NE(at, std::string::npos);
  uint8_t segment_uid[16], further[32];
  mxfRenewUUID4122(segment_uid, base, 87, 1);
  mxfRenewUUID4122(further, base, 176, 2);
  EXPECT_EQ(Bytes(body.begin() + static_cast<long>(at) + 4, body.begin() + static_cast<long>(at) + 20),
            Bytes(segment_uid, segment_uid + 16));
  EXPECT_EQ(list, Bytes(further, further + 32));
  EXPECT_EQ(mxfExportBppIdxUnique(nullptr, nullptr), -5);
}

TEST_F(MxfExport, TwoDynamicTagsOfOneLabelEndTheExport) {
  // The MPEG-2 HD video header names its MPEG descriptor items with dynamic tags; when two of them
  // carry one label the merged primer cannot be written.
  prepare(kClips[2]);
  uint8_t *primer = video_.data() + 512;
  const uint32_t count = static_cast<uint32_t>(readBE(primer + 20, 4));
  std::vector<uint8_t *> dynamic;
  for (uint32_t i = 0; i < count; ++i)
    if (readBE(primer + 28 + 18 * i, 2) >= 0x8000) dynamic.push_back(primer + 28 + 18 * i);
  ASSERT_GE(dynamic.size(), 2u);
  std::memcpy(dynamic[1] + 2, dynamic[0] + 2, 16);
  g_err_lines = 0;
  EXPECT_EQ(mehfAsExportHeaderFooter(7, block_.get()), -116);
  EXPECT_EQ(block_->last_result, -116);
  EXPECT_GE(g_err_lines, 1);
  EXPECT_TRUE(std::all_of(header_.begin(), header_.end(), [](uint8_t x) { return x == 0xEE; }));
}

TEST_F(MxfExport, RefusalsLeaveTheAreasAlone) {
  EXPECT_EQ(mehfAsExportHeaderFooter(1, nullptr), MEHF_HI_PAR);

  struct Case {
    const char *name;
    void (*spoil)(_MehfInfo &);
    int32_t result;
  };
  const Case cases[] = {
      {"header area one byte short", [](_MehfInfo &b) { --b.interleave_hd_area.size; }, -4},
      {"no header area", [](_MehfInfo &b) { b.interleave_hd_area = _MetaArea{nullptr, 0}; }, -5},
      {"no sound header", [](_MehfInfo &b) { b.audio_area[0] = _MetaArea{nullptr, 0}; }, -5},
      {"no channels", [](_MehfInfo &b) { b.audio_count = 0; }, -5},
      {"body index area too small", [](_MehfInfo &b) { b.interleave_bp_it_area.size = 5631; }, -5},
      {"frame rate of the codec", [](_MehfInfo &b) { b.fps = META_FPS_50_P; b.video_codec = 29; }, -6},
      {"AVC intra with 4 channels", [](_MehfInfo &b) { b.video_codec = 29; b.audio_count = 4; }, -6},
      {"video header that is no partition", [](_MehfInfo &b) { std::memset(b.video_area.adrs + 512, 0x11, 64); }, -6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    prepare(kClips[2]);
    c.spoil(*block_);
    g_err_lines = 0;
    EXPECT_EQ(mehfAsExportHeaderFooter(1, block_.get()), c.result);
    EXPECT_EQ(block_->last_result, c.result);
    EXPECT_GE(g_err_lines, 1);
    EXPECT_TRUE(std::all_of(header_.begin(), header_.end(), [](uint8_t x) { return x == 0xEE; }));
  }
}

TEST_F(MxfExport, OpenHeaderThenClosingHeaderShareInstanceUids) {
  // Mode 9 exports the header with an open duration and an open incomplete pack, no footer.
  prepare(kClips[2]);
  _MehfInfo &b = *block_;
  b.mehf_mode = MEHF_COPY_HDR_FC_END;
  b.mxf_di_out = 0;
  ASSERT_EQ(mehfAsExportHeaderFooter(3, &b), 0);
  EXPECT_EQ(b.interleave_ft_area.size, 0);
  EXPECT_EQ(header_[14], 0x01);
  const Bytes first(header_.begin(), header_.begin() + b.interleave_hd_area.size);
  // The same export again gives the same bytes: instance UIDs come from the source Preface.
  prepare(kClips[2]);
  b.mehf_mode = MEHF_COPY_HDR_FC_END;
  b.mxf_di_out = 0;
  ASSERT_EQ(mehfAsExportHeaderFooter(3, &b), 0);
  EXPECT_EQ(Bytes(header_.begin(), header_.begin() + b.interleave_hd_area.size), first);
  // Durations are open (-1) in both packages' sequences.
  const std::string text(first.begin(), first.end());
  const std::string open_duration("\x02\x02\x00\x08\xff\xff\xff\xff\xff\xff\xff\xff", 12);
  EXPECT_NE(text.find(open_duration), std::string::npos);
}

TEST_F(MxfExport, AnItemTheSourceLacksIsReservedInTheFill) {
  // The video header's CaptureGamma (tag 3210, 16 bytes) renamed to an unknown tag: the exported
  // descriptor goes without it and the fill behind the header metadata starts with its 20 bytes.
  prepare(kClips[2]);
  const std::string video(video_.begin(), video_.end());
  const size_t at = video.find(std::string("\x32\x10\x00\x10", 4));
  ASSERT_NE(at, std::string::npos);
  video_[at] = 0x7F;
  video_[at + 1] = 0x7F;
  ASSERT_EQ(mehfAsExportHeaderFooter(7, block_.get()), 0);
  const Bytes header(header_.begin(), header_.begin() + block_->interleave_hd_area.size);
  const std::string text(header.begin(), header.end());
  EXPECT_EQ(text.find(std::string("\x32\x10\x00\x10", 4)), std::string::npos);
  const size_t end = 512 + readBE(&header[52], 8);
  size_t offset = 512, fill = 0;
  while (offset + 20 <= end) {
    fill = offset;
    offset += 20 + readBE(&header[offset + 17], 3);
  }
  ASSERT_EQ(offset, end);
  EXPECT_EQ(header[fill + 11], 0x10) << "a fill item ends the metadata";
  EXPECT_TRUE(std::all_of(header.begin() + fill + 20, header.begin() + fill + 40, [](uint8_t x) { return x == 0xFF; }));
  EXPECT_EQ(header[fill + 40], 0x00);
  EXPECT_GE(g_err_lines, 1);
}

TEST_F(MxfExport, PartialOutputShiftsTimecodeAndStepsTheFilePackageUmid) {
  // Without partial output the file package UMID is the source's material package UMID with octet
  // 10 = 0D; partial output steps octets 13 and 14 and moves the timecode by the site offset.
  auto exportOnce = [this](int32_t partial) {
    prepare(kClips[0]);
    block_->mxf_partial_out = partial;
    block_->site_offset_frame = 10;
    EXPECT_EQ(mehfAsExportHeaderFooter(7, block_.get()), 0);
    return std::string(header_.begin(), header_.begin() + block_->interleave_hd_area.size);
  };
  const std::string whole = exportOnce(0);
  const std::string part = exportOnce(1);
  const std::string linked_tag("\x27\x01\x00\x20", 4);  // LinkedPackageUID, 32 bytes
  const size_t a = whole.find(linked_tag), b = part.find(linked_tag);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  std::string umid = whole.substr(a + 4, 32);
  EXPECT_EQ(umid[10], '\x0d');
  umid[13] = static_cast<char>(umid[13] + 1);
  umid[14] = static_cast<char>(umid[14] + 1);
  EXPECT_EQ(part.substr(b + 4, 32), umid);
  const std::string start_tag("\x15\x01\x00\x08", 4);  // StartTimecode
  const size_t s0 = whole.find(start_tag), s1 = part.find(start_tag);
  ASSERT_NE(s0, std::string::npos);
  ASSERT_NE(s1, std::string::npos);
  EXPECT_EQ(readBE(reinterpret_cast<const uint8_t *>(part.data()) + s1 + 4, 8),
            readBE(reinterpret_cast<const uint8_t *>(whole.data()) + s0 + 4, 8) + 10);
}

}  // namespace

namespace {

// Offsets of the KLVs of [offset, end), each with a 4-byte length.
std::vector<size_t> klvOffsets(const uint8_t *b, size_t offset, size_t end) {
  std::vector<size_t> offsets;
  while (offset + 20 <= end && b[offset + 16] == 0x83) {
    offsets.push_back(offset);
    offset += 20 + readBE(b + offset + 17, 3);
  }
  offsets.push_back(offset);
  return offsets;
}

TEST(MxfPrimerSoundHeader, LayoutAndReferenceTree) {
  const uint8_t *h = mxf_primer_sound_hdr();
  ASSERT_EQ(h, mxf_primer_sound_hdr());
  const Bytes bytes(h, h + MXF_PRIMER_SOUND_HDR_SIZE);

  // Partition pack, fill, primer, then the sets, ending exactly at the end.
  const std::vector<size_t> expected = {0,    124,  512,  1440, 1606, 1734, 1846, 1938, 2082, 2182, 2282, 2377,
                                        2477, 2577, 2705, 2869, 3050, 3150, 3250, 3345, 3445, 3545, 3673};
  EXPECT_EQ(klvOffsets(h, 0, bytes.size()), expected);
  EXPECT_EQ(h[14], 0x04);  // closed complete
  EXPECT_EQ(readBE(h + 20 + 24, 8), 589824u);
  EXPECT_EQ(readBE(h + 20 + 32, 8), 65000u);
  EXPECT_TRUE(std::all_of(h + 144, h + 512, [](uint8_t x) { return x == 0; }));

  const uint16_t tags[] = {0x3C0A, 0x3B02, 0x3B05, 0x3B06, 0x3B03, 0x3B09, 0x3B0A, 0x3B0B, 0x3C09, 0x3C01,
                           0x3C02, 0x3C04, 0x3C05, 0x3C06, 0x1901, 0x1902, 0x2701, 0x3F06, 0x3F07, 0x4401,
                           0x4405, 0x4404, 0x4403, 0x4801, 0x4804, 0x4B01, 0x4B02, 0x4803, 0x0201, 0x0202,
                           0x1001, 0x1502, 0x1501, 0x1503, 0x1201, 0x1101, 0x1102, 0x4701, 0x3006, 0x3001,
                           0x3004, 0x3D03, 0x3D02, 0x3D04, 0x3D07, 0x3D01, 0x3D0A, 0x3D09, 0x3D10, 0x3D11};
  ASSERT_EQ(readBE(h + 532, 4), 50u);
  ASSERT_EQ(readBE(h + 536, 4), 18u);
  for (size_t i = 0; i < 50; ++i) {
    EXPECT_EQ(readBE(h + 540 + 18 * i, 2), tags[i]) << i;
    EXPECT_EQ(h[540 + 18 * i + 2], 0x06) << i;
  }

  // klvmxf reads it without complaint (a fill item completes the announced 65000 bytes of header
  // metadata); every strong reference names a set of the header.
  Bytes whole = bytes;
  const size_t fill = 512 + 65000 - whole.size() - 20;
  const uint8_t fill_key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01,
                                0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
  whole.insert(whole.end(), fill_key, fill_key + 16);
  whole.push_back(0x83);
  for (int shift : {16, 8, 0}) whole.push_back(static_cast<uint8_t>(fill >> shift));
  whole.resize(512 + 65000, 0);
  auto parsed = parse(whole);
  EXPECT_TRUE(parsed->errors.texts.empty()) << parsed->errors.texts.front();
  ASSERT_TRUE(parsed->read);
  ASSERT_TRUE(parsed->partition.seen);
  EXPECT_EQ(parsed->partition.value.footerPartition, 589824u);
  ASSERT_EQ(parsed->sets.sets.size(), 19u);

  std::set<Bytes> uids;
  std::vector<Bytes> refs;
  const uint16_t ref_tags[] = {0x3B06, 0x3B03, 0x1901, 0x1902, 0x4403, 0x4803, 0x1001, 0x4701};
  for (size_t k = 3; k + 1 < expected.size(); ++k) {
    const size_t end = expected[k + 1];
    for (size_t p = expected[k] + 20; p + 4 <= end; p += 4 + readBE(h + p + 2, 2)) {
      const uint16_t tag = static_cast<uint16_t>(readBE(h + p, 2));
      const size_t len = readBE(h + p + 2, 2);
      const uint8_t *v = h + p + 4;
      if (tag == 0x3C0A) {
        EXPECT_TRUE(uids.insert(Bytes(v, v + 16)).second) << "duplicate instance UID at " << p;
      }
      if (std::find(std::begin(ref_tags), std::end(ref_tags), tag) == std::end(ref_tags)) continue;
      if (len == 16) {
        refs.emplace_back(v, v + 16);
      } else {
        for (size_t i = 0; i < readBE(v, 4); ++i) refs.emplace_back(v + 8 + 16 * i, v + 24 + 16 * i);
      }
    }
  }
  EXPECT_EQ(uids.size(), 19u);
  EXPECT_EQ(refs.size(), 18u);  // every set but the Preface is referenced once
  for (const Bytes &ref : refs) EXPECT_EQ(uids.count(ref), 1u);
}

TEST_F(MxfExport, ReCreatedHeaderTakesTheBuiltInSoundHeader) {
  // An open export re-creates the header: the caller's first sound header is not needed.
  prepare(kClips[2]);
  _MehfInfo &b = *block_;
  b.mehf_mode = MEHF_GET_HDR_FC_OPEN;
  b.mxf_di_out = 0;
  b.audio_area[0] = _MetaArea{nullptr, 0};
  ASSERT_EQ(mehfAsExportHeaderFooter(3, &b), 0);
  EXPECT_EQ(b.audio_area[0].adrs, mxf_primer_sound_hdr());
  EXPECT_EQ(b.audio_area[0].size, MXF_PRIMER_SOUND_HDR_SIZE);
  ASSERT_GT(b.interleave_hd_area.size, 512);
  auto parsed = parse(Bytes(header_.begin(), header_.begin() + b.interleave_hd_area.size));
  EXPECT_TRUE(parsed->read);
  EXPECT_TRUE(parsed->errors.texts.empty()) << parsed->errors.texts.front();
  EXPECT_TRUE(guardsIntact());
}

TEST_F(MxfExport, LinearSearchOfTheSourceGivesTheTreesResult) {
  // Values copied from the video header are the same whether its sets are found through the
  // reference tree or by a linear search for their keys.
  for (const Clip &clip : kClips) {
    SCOPED_TRACE(clip.name);
    Bytes by_tree[3];
    for (int32_t method : {1, 0}) {
      prepare(clip, "<x/>");
      mxf_exp_sel_find_method = method;
      const int32_t result = mehfAsExportHeaderFooter(7, block_.get());
      mxf_exp_sel_find_method = 1;
      ASSERT_EQ(result, 0);
      const _MehfInfo &b = *block_;
      EXPECT_EQ(b.unimod.mxf_exp_mod.work.missing_item_count, 0);
      const Bytes out[3] = {Bytes(header_.begin(), header_.begin() + b.interleave_hd_area.size),
                            Bytes(footer_.begin(), footer_.begin() + b.interleave_ft_area.size),
                            Bytes(body_.begin(), body_.begin() + std::max(b.interleave_bp_it_area.size, 0))};
      for (int i = 0; i < 3; ++i) {
        if (method == 1) {
          by_tree[i] = out[i];
        } else {
          EXPECT_EQ(out[i], by_tree[i]) << i;
        }
      }
    }
  }
}

// A partition of the general-metadata form: the caller's metadata kept at 512, the XML text
// behind it, the header byte count and, where the group has one, the index table segment last.
void expectGeneralTail(const Bytes &area, size_t size, const Bytes &metadata, const std::string &nrt, bool index) {
  const uint8_t xml_key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                               0x03, 0x01, 0x02, 0x20, 0x01, 0x00, 0x00, 0x00};
  const size_t gmeta = metadata.size();
  EXPECT_EQ(Bytes(area.begin() + 512, area.begin() + 512 + static_cast<long>(gmeta)), metadata);
  const uint8_t *xml = &area[512 + gmeta];
  EXPECT_EQ(std::memcmp(xml, xml_key, 16), 0);
  ASSERT_EQ(xml[16], 0x83);
  ASSERT_EQ(readBE(xml + 17, 3), nrt.size());
  EXPECT_EQ(std::string(xml + 20, xml + 20 + nrt.size()), nrt);
  EXPECT_EQ(readBE(&area[52], 8), size - 512 - (index ? 512 : 0));  // HeaderByteCount
  if (index) {
    EXPECT_EQ(area[size - 512 + 5], 0x53) << "index table segment";
  }
}

TEST_F(MxfExport, GeneralMetadataPlacedByTheCallerIsKept) {
  // The caller places header metadata (here the video file's own) at byte 512; export writes the
  // partition pack part, the XML text behind it, the fill and, where the group has one, the index.
  const std::string nrt = "<NonRealTimeMeta/>";
  struct Case {
    const Clip &clip;
    bool index;   // index table part in the header
    bool refused; // no body partition of its own in this form
  };
  const Case cases[] = {{kClips[0], true, false}, {kClips[1], true, false}, {kClips[2], false, false},
                        {kClips[4], true, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.clip.name);
    prepare(k.clip, nrt);
    _MehfInfo &b = *block_;
    const size_t gmeta = readBE(&video_[52], 8);
    ASSERT_GT(gmeta, 0u);
    const Bytes metadata(video_.begin() + 512, video_.begin() + 512 + static_cast<long>(gmeta));
    header_size_ = mehfAsGetHdrDataSizeCalc(static_cast<int32_t>(nrt.size()), static_cast<int32_t>(gmeta), k.clip.codec,
                                            k.clip.audio, k.clip.rt_type, 1, 1);
    ASSERT_GT(header_size_, 512 + static_cast<int32_t>(gmeta));
    header_.assign(static_cast<size_t>(header_size_) + kGuard, 0xEE);
    std::copy(metadata.begin(), metadata.end(), header_.begin() + 512);
    b.interleave_hd_area = _MetaArea{header_.data(), header_size_};
    b.mxf_klv_out = 1;
    b.gmeta_size = static_cast<int32_t>(gmeta);
    const int32_t result = mehfAsExportHeaderFooter(7, &b);
    EXPECT_TRUE(guardsIntact());
    if (k.refused) {
      EXPECT_NE(result, 0);
      continue;
    }
    ASSERT_EQ(result, 0);
    const size_t size = static_cast<size_t>(b.interleave_hd_area.size);
    ASSERT_EQ(size % 512, 0u);
    EXPECT_EQ(header_[13], 0x02);
    EXPECT_EQ(header_[14], 0x04);
    expectGeneralTail(header_, size, metadata, nrt, k.index);
    auto parsed = parse(Bytes(header_.begin(), header_.begin() + static_cast<long>(size)));
    EXPECT_TRUE(parsed->read);
    EXPECT_TRUE(parsed->errors.texts.empty()) << parsed->errors.texts.front();
    EXPECT_FALSE(parsed->sets.sets.empty());
  }
}

TEST_F(MxfExport, ClosingFooterRepeatsTheCallersGeneralMetadata) {
  // A closing footer export, alone (11) or behind an open header (13), repeats the caller-placed
  // metadata behind the footer partition pack.
  const std::string nrt = "<NonRealTimeMeta/>";
  const struct {
    const Clip &clip;
    bool index;
    MehfMode mode;
  } cases[] = {{kClips[0], true, MEHF_GET_FTR_FC_END},
               {kClips[2], false, MEHF_GET_FTR_FC_END},
               {kClips[0], true, MEHF_GET_HDRFTR_FC_END},
               {kClips[2], false, MEHF_GET_HDRFTR_FC_END}};
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.clip.name) + " mode " + std::to_string(k.mode));
    prepare(k.clip, nrt);
    _MehfInfo &b = *block_;
    const size_t gmeta = readBE(&video_[52], 8);
    const Bytes metadata(video_.begin() + 512, video_.begin() + 512 + static_cast<long>(gmeta));
    const size_t room = (512 + gmeta + 20 + nrt.size() + 20 + 511) / 512 * 512 + 512;
    footer_.assign(room + kGuard, 0xEE);
    std::copy(metadata.begin(), metadata.end(), footer_.begin() + 512);
    b.interleave_ft_area = _MetaArea{footer_.data(), static_cast<int32_t>(room)};
    b.mehf_mode = k.mode;
    if (k.mode == MEHF_GET_HDRFTR_FC_END) b.mxf_di_out = 0;  // the open header keeps the plain kind
    b.mxf_klv_out = 1;
    b.gmeta_size = static_cast<int32_t>(gmeta);
    ASSERT_EQ(mehfAsExportHeaderFooter(7, &b), 0);
    EXPECT_TRUE(std::all_of(footer_.begin() + static_cast<long>(room), footer_.end(), [](uint8_t x) { return x == 0xEE; }));
    const size_t size = static_cast<size_t>(b.interleave_ft_area.size);
    ASSERT_EQ(size % 512, 0u);
    EXPECT_EQ(footer_[13], 0x04);
    EXPECT_EQ(footer_[14], 0x04);
    expectGeneralTail(footer_, size, metadata, nrt, k.index);
  }
}

}  // namespace
