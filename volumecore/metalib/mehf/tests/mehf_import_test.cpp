// Import of header and footer partitions through the engine's facades: the partitions that
// creation writes, the recordability judgement, truncated and damaged headers, broken reference
// trees and files written by a foreign writer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf_testing/Ffmpeg.h>

#include "mehf/mehf_api.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_crt.h"
#include "mehf/mxf_imp.h"
#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "mehf_test_support.h"
#include "../mxf_imp_work.h"

namespace {

using namespace mehf_testing;

// The base SetUp runs first, then product "Tst " is registered as the default. The judgement
// depends on the registered product, so a test that needs another one has to register it itself
// before it judges.
class MehfImport : public MehfEngineTest {
 protected:
  void SetUp() override {
    MehfEngineTest::SetUp();
    registerProduct("Tst ");
  }
};

// All areas in the block start as null with size 0, and the facades answer such an area with
// MEHF_HI_PAR. A caller therefore has to point at least the area it wants parsed or written at a
// buffer before calling a facade.
std::unique_ptr<_MehfInfo> zeroBlock() {
  auto block = std::make_unique<_MehfInfo>();
  std::memset(block.get(), 0, sizeof(_MehfInfo));
  return block;
}

// ---- partitions written by creation ----

enum class Area { kVideo, kSound, kProxy };
// A codec of 0 means that create() leaves the block's video_codec at zero, which the sound kinds
// use.
struct Kind {
  const char *name;
  int32_t codec;
  Area area;
};

// Describes a complete clip but sets no area. create() adds the one area that decides which file
// gets written, so the picture, sound and proxy files of one call pattern share the same UMID,
// dates and durations.
std::unique_ptr<_MehfInfo> creationBlock(int32_t fps, int32_t audio_codec) {
  auto block = zeroBlock();
  block->fps = block->proxy_fps = fps;
  block->duration = block->proxy_duration = 250;
  block->tc12m_count = 1;
  block->tc12m_duration = 250;
  block->video_aspect_ratio = block->proxy_aspect_ratio = META_AR_16_9;
  block->audio_count = 8;
  for (auto &codec : block->audio_codec) codec = audio_codec;
  const uint8_t label[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13};
  std::memcpy(block->umid, label, sizeof label);
  // The length byte of a basic UMID: 0x13 is 19, the bytes that follow it, and 12 label bytes + 1
  // + 19 give the full 32. Bytes 13 to 15 stay zero from zeroBlock(), and the loop below fills the
  // last 16 with 0x50 to 0x5F, so a shifted or cut copy shows.
  block->umid[12] = 0x13;
  for (int i = 16; i < 32; ++i) block->umid[i] = static_cast<uint8_t>(0x40 + i);
  std::memcpy(block->video_umid, block->umid, 32);
  for (auto &umid : block->audio_umid) std::memcpy(umid, block->umid, 32);
  std::memcpy(block->proxy_umid, block->umid, 32);
  const uint8_t date[8] = {0x07, 0xEA, 0x0C, 0x0D, 0x14, 0x00, 0x00, 0x00};
  for (uint8_t *d : {block->creation_date, block->modified_date, block->proxy_creation_date,
                     block->proxy_modified_date})
    std::memcpy(d, date, 8);
  block->video_body_length = 123456;
  block->audio_body_value_length[0] = 480000;
  block->proxy_body_length = 7777;
  return block;
}

// Returns the whole partition buffer, which starts out as 0xEE so that bytes creation leaves alone
// do not look like written zeros. A failed creation is recorded as a test failure, but the buffer
// is still returned and the calling test goes on.
Bytes create(const Kind &kind, bool header, int32_t fps = META_FPS_50_I, int32_t audio_codec = 3) {
  auto block = creationBlock(fps, audio_codec);
  Bytes buffer(MEHF_PARTITION_SIZE, 0xEE);
  if (kind.codec != 0) block->video_codec = kind.codec;
  _MetaArea area{buffer.data(), MEHF_PARTITION_SIZE};
  if (kind.area == Area::kVideo) block->video_area = area;
  if (kind.area == Area::kSound) block->audio_area[0] = area;
  if (kind.area == Area::kProxy) block->proxy_area = area;
  EXPECT_EQ(header ? mehfAsCreateHeader(1, block.get()) : mehfAsCreateFooter(1, block.get()), 0) << kind.name;
  return buffer;
}

// Holds one import with its block and the two buffers that the block's hd_ft_area points into. The
// block is valid for further parsing only as long as these buffers live unchanged; run() replaces
// them and resets the area.
struct Imported {
  int32_t pack = 0;
  int32_t metadata = 0;
  std::unique_ptr<_MehfInfo> block = zeroBlock();
  Bytes pack_bytes;
  Bytes metadata_bytes;

  // The first 512 bytes, then (when the pack was not refused) the header metadata and index bytes
  // it announces, each in a buffer of exactly its size so that no read past it goes unseen. The
  // block is reused; the pack parse clears its import module.
  Imported &run(const Bytes &file, int32_t mode = MEHF_PUT_CHG) {
    block->mehf_mode = mode;
    // Cleared first because a refused pack returns before the metadata is parsed. A metadata
    // result of 0 therefore means either a clean parse or a parse that was not reached, and pack
    // tells the two apart.
    metadata = 0;
    pack_bytes.assign(file.begin(), file.begin() + static_cast<long>(std::min<size_t>(512, file.size())));
    pack_bytes.shrink_to_fit();
    block->hd_ft_area = _MetaArea{pack_bytes.data(), static_cast<int32_t>(pack_bytes.size())};
    pack = mehfAsImportParseHpp(1, block.get());
    // Results are ordered by severity: 0 and the warnings lie at or above MEHF_HI_WARN_OTHER,
    // refusals lie below it. A pack that merely warns, as with MEHF_HI_WARN_HPS_KAG, goes on to
    // its metadata.
    if (pack < MEHF_HI_WARN_OTHER) return *this;
    // Widened to size_t before the addition, so that two large counts from a damaged pack do not
    // wrap at 32 bits where size_t is wider.
    const size_t want = size_t{block->header_byte_count} + block->index_byte_count;
    // Limits the area to what the file really holds. A header cut at byte 1200 offers at most 688
    // bytes however many the pack announces, and it is the parser's task to notice the difference.
    const size_t have = file.size() > 512 ? std::min(want, file.size() - 512) : 0;
    metadata_bytes.assign(file.begin() + 512, file.begin() + 512 + static_cast<long>(have));
    metadata_bytes.shrink_to_fit();
    block->hd_ft_area = _MetaArea{metadata_bytes.data(), static_cast<int32_t>(metadata_bytes.size())};
    metadata = mehfAsImportParseHdrMtdIdx(1, block.get());
    return *this;
  }
};

// Returning by value keeps the area pointers in the block usable: moving a vector hands over its
// heap buffer, so the addresses stored by run() still point at the bytes owned by the returned
// object.
Imported importHeader(const Bytes &file, int32_t mode = MEHF_PUT_CHG) {
  Imported r;
  r.run(file, mode);
  return r;
}

TEST_F(MehfImport, HeadersWrittenByCreationImportAsTheirKindAllows) {
  // Creation writes one file per essence; the import judges incoming files, which carry picture and
  // sound together. Only the sound file passes its partition checks; every other kind is refused for
  // the reason given.
  struct Case {
    Kind kind;
    int32_t audio_codec;
    int32_t pack, metadata, codec, fps, count, bits;
    const char *reason;
    int32_t proxy_fps = 0;  // with the proxy's duration: the main one, or 0 with proxy_fps 0
  };
  // Rows with a pack result below MEHF_HI_WARN_OTHER end at that result, so their remaining
  // columns are placeholders. The two sound rows differ in audio_codec alone, 3 giving 24 bits and
  // 2 giving 16.
  const Case cases[] = {
      {{"sound 24", 0, Area::kSound}, 3, MEHF_HI_WARN_HPS_KAG, 0, 1, META_FPS_25_P, 1, 24,
       "clip-wrapped AES3: codec 1, KAG 0 warns, edit rate 25/1 without a picture track reads as 25p",
       META_FPS_25_P},
      {{"sound 16", 0, Area::kSound}, 2, MEHF_HI_WARN_HPS_KAG, 0, 1, META_FPS_25_P, 1, 16, "as above, 16 bits",
       META_FPS_25_P},
      {{"D-10 picture", 8, Area::kVideo}, 3, MEHF_HI_ERR_HPS_EC, 0, 0, 0, 0, 0,
       "picture-only D-10 label (byte 15 0x7F) is not among the recognised containers"},
      {{"DV picture", 3, Area::kVideo}, 3, MEHF_HI_ERR_HPS_EC, 0, 0, 0, 0, 0, "maker's DV label is not recognised"},
      {{"MPEG-2 HD picture", 20, Area::kVideo}, 3, MEHF_HI_ERR_HPS_EC, 0, 0, 0, 0, 0,
       "MPEG-2 long GOP without a sound container"},
      {{"AVC-Intra picture", 29, Area::kVideo}, 3, MEHF_HI_ERR_HPS_IDXSIZE, 0, 0, 0, 0, 0,
       "AVC needs an IndexByteCount of 512; a picture file has none"},
      {{"proxy", 20, Area::kProxy}, 3, 0, -40907, 30, META_FPS_25_P, 4, 8,
       "proxy parses (codec 30, A-law 8 bits, no proxy of its own) and the judgement refuses 8-bit sound"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind.name);
    SCOPED_TRACE(c.reason);
    Imported r = importHeader(create(c.kind, true, META_FPS_50_I, c.audio_codec));
    EXPECT_EQ(r.pack, c.pack);
    EXPECT_EQ(r.metadata, c.metadata);
    if (c.pack < MEHF_HI_WARN_OTHER) continue;
    EXPECT_EQ(r.block->video_codec, c.codec);
    EXPECT_EQ(r.block->fps, c.fps);
    EXPECT_EQ(r.block->audio_essence_descriptor_count, c.count);
    EXPECT_EQ(r.block->audio_quantization_bits[0], c.bits);
    // The header record is marked valid when the metadata was not refused. In the proxy row codec,
    // rate and channel count are filled in although the judgement returns -40907, so filled fields
    // alone do not mean an accepted file; this flag does.
    EXPECT_EQ(r.block->hdr_data_valid, r.metadata >= MEHF_HI_WARN_OTHER ? 1 : 0);
    EXPECT_EQ(r.block->proxy_fps, c.proxy_fps);
    // The proxy values mirror the main ones in the sound rows, where proxy_fps is set, and are all
    // 0 for the proxy file, which has no proxy of its own.
    EXPECT_EQ(r.block->proxy_duration, c.proxy_fps == 0 ? 0 : r.block->duration);
    EXPECT_EQ(r.block->proxy_begin_offset_frame, c.proxy_fps == 0 ? 0 : r.block->begin_offset_frame);
  }
}


// ---- recordability judgement ----

struct JudgeCase {
  // One input of the judgement and the result it must give. The product decides the class whose
  // rules apply, mode 2 is MEHF_PUT_UNCHG, and a duration of -1 stands for an open one.
  const char *name;
  const char *product;
  int32_t mode;
  int32_t codec, fps, count, bits;
  int64_t begin, duration;
  int32_t result;
};

// Builds a record in which all channels share one bit depth and run at 48000. Tests that need
// channels to differ change single entries afterwards.
MxfImpModResult judged(const JudgeCase &c) {
  MxfImpModResult hm{};
  hm.video_codec = c.codec;
  hm.fps = c.fps;
  hm.audio_essence_descriptor_count = c.count;
  for (int k = 0; k < MEHF_AUDIO_MAX; ++k) {
    hm.audio_quantization_bits[k] = c.bits;
    hm.audio_sampling_rate[k] = 48000;
  }
  hm.begin_offset_frame = c.begin;
  hm.duration = c.duration;
  hm.single_aes_clip = 1;
  return hm;
}

TEST_F(MehfImport, RecordabilityJudgement) {
  // Going by the rows, the results are: -40902 frame rate, -40903 codec, -40904 codec with this
  // rate, -40905 begin offset, -40906 duration, -40907 bit depth, -40908 channel count, -40909
  // channel count with this codec, -40912 ANC data. The 50p rows show the even-frame rule: offset
  // 3 and duration 7 are refused, offset 2 passes, and -1 passes although it is odd because it
  // means open.
  const JudgeCase cases[] = {
      {"MPEG-2 1440x540 at 23.98p, two 16-bit channels", "Tst ", 1, 10, META_FPS_23_98_P, 2, 16, 0, 100, 0},
      {"the same at 29.97p", "Tst ", 1, 10, META_FPS_29_97_P, 2, 16, 0, 100, 0},
      {"the same at 50i", "Tst ", 1, 10, META_FPS_50_I, 2, 16, 0, 100, -40904},
      {"AVC 50 at 59.94i, four channels", "Tst ", 1, 28, META_FPS_59_94_I, 4, 24, 0, 100, -40909},
      {"AVC 50 at 59.94i, eight 24-bit channels", "Tst ", 1, 28, META_FPS_59_94_I, 8, 24, 0, 100, 0},
      {"AVC 50 four channels on a class 2 product", "Opt ", 1, 28, META_FPS_59_94_I, 4, 24, 0, 100, 0},
      {"class 2 product under MEHF_PUT_UNCHG judges as class 1", "Opt ", 2, 28, META_FPS_59_94_I, 4, 24, 0, 100,
       -40909},
      {"begin offset 17 at 50i", "Tst ", 1, 29, META_FPS_50_I, 8, 24, 17, 100, -40905},
      {"begin offset 17 at 59.94p", "Tst ", 1, 33, META_FPS_59_94_P, 8, 24, 17, 100, -40905},
      {"50p with an odd begin offset", "Tst ", 1, 33, META_FPS_50_P, 8, 24, 3, 100, -40905},
      {"50p with an odd duration", "Tst ", 1, 33, META_FPS_50_P, 8, 24, 2, 7, -40906},
      {"50p with an open duration", "Tst ", 1, 33, META_FPS_50_P, 8, 24, 2, -1, 0},
      {"frame rate outside 50i to 60p", "Tst ", 1, 29, META_FPS_NONE, 8, 24, 0, 100, -40902},
      {"codec the product cannot record", "Tst ", 1, 12, META_FPS_50_I, 2, 16, 0, 100, -40903},
      {"three channels on class 1", "Tst ", 1, 9, META_FPS_50_I, 3, 16, 0, 100, -40908},
      {"D-10 with eight 16-bit channels", "Tst ", 1, 8, META_FPS_50_I, 8, 16, 0, 100, 0},
      {"D-10 with ANC data on a Mem product", "Mem ", 1, 8, META_FPS_50_I, 8, 16, 0, 100, -40912},
  };
  for (const JudgeCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Registered again for each row, because the same record can pass or fail by product: four
    // channels of AVC 50 give -40909 on "Tst " and 0 on "Opt ".
    registerProduct(c.product);
    MxfImpModResult hm = judged(c);
    // The D-10 rows are otherwise alike, so the ANC flag together with the Mem product has to
    // account for -40912.
    if (std::strcmp(c.product, "Mem ") == 0) hm.anc_ditem_valid = 1;
    // With all masks zero no sampling rate counts as read, so these rows do not exercise the rate
    // check. SoundChecksOfTheJudgement does that with the masks set.
    MxfImpKept kept{};
    EXPECT_EQ(mxfImpJudgeRecordable(&hm, &kept, c.mode), c.result);
  }
}

TEST_F(MehfImport, SoundChecksOfTheJudgement) {
  const JudgeCase base{"", "Tst ", 1, 29, META_FPS_50_I, 8, 24, 0, 100, 0};
  MxfImpKept kept{};
  // One mask bit per channel, so 0xFF says that the sampling rate and channel status of all eight
  // channels were read from the file.
  kept.sampling_rate_kept = kept.channel_status_kept = 0xFF;
  // This record passes the judgement unchanged. The variants below are copies of it with a small
  // change each, so a refusal can be traced to that change.
  MxfImpModResult hm = judged(base);
  EXPECT_EQ(mxfImpJudgeRecordable(&hm, &kept, 1), 0);

  MxfImpModResult alternating = hm;
  // Channels 1, 3, 5 and 7 become 16-bit while the even ones stay at 24. Both depths are accepted
  // on their own, so it is the mixture that gives -40907.
  for (int k = 1; k < 8; k += 2) alternating.audio_quantization_bits[k] = 16;
  EXPECT_EQ(mxfImpJudgeRecordable(&alternating, &kept, 1), -40907);

  MxfImpModResult rate = hm;
  rate.audio_sampling_rate[5] = 44100;
  EXPECT_EQ(mxfImpJudgeRecordable(&rate, &kept, 1), -40910);
  MxfImpKept rate_not_kept = kept;
  // 0xDF is 0xFF without bit 5 (0x20), the bit of the channel whose rate was set to 44100 above.
  // The wrong value is still in the record but is passed over.
  rate_not_kept.sampling_rate_kept = 0xDF;
  EXPECT_EQ(mxfImpJudgeRecordable(&rate, &rate_not_kept, 1), 0) << "a rate that was not read is not judged";

  MxfImpModResult pair = hm;
  // Channels 2 and 3 form one pair. Giving its two halves different types, 2 and 1, is what -40911
  // reports.
  pair.audio_type[2] = 2;
  pair.audio_type[3] = 1;
  EXPECT_EQ(mxfImpJudgeRecordable(&pair, &kept, 1), -40911);

  MxfImpModResult sound_only = hm;
  // Without a picture codec and at 25p the record looks like what the import makes of a sound
  // file. The picture checks on codec and rate do not apply to it, but its sound is still judged.
  sound_only.video_codec = META_VC_NONE;
  sound_only.single_aes_clip = 2;
  sound_only.fps = META_FPS_25_P;
  EXPECT_EQ(mxfImpJudgeRecordable(&sound_only, &kept, 1), 0) << "a sound-only file passes after its sound checks";
}

// ---- damaged and truncated headers ----

const Kind kSoundKind{"sound", 0, Area::kSound};

TEST_F(MehfImport, EveryTruncationOfAHeaderIsRefused) {
  const Bytes header = create(kSoundKind, true);
  const Imported whole = importHeader(header);
  ASSERT_EQ(whole.metadata, 0);
  // The first byte behind the header metadata and index bytes, and so the length of the shortest
  // complete file. Each cut below it must be refused.
  const size_t end = 512 + whole.block->header_byte_count + whole.block->index_byte_count;
  // Every length up to 1200 covers the pack, its fill and the start of the metadata. Steps of 211
  // sample the long middle, and the last 40 bytes are again cut one by one, to catch an end that
  // is missed by a few bytes.
  std::vector<size_t> cuts;
  for (size_t cut = 0; cut < 1200; ++cut) cuts.push_back(cut);
  for (size_t cut = 1200; cut < end; cut += 211) cuts.push_back(cut);
  for (size_t cut = end - 40; cut < end; ++cut) cuts.push_back(cut);
  // One object serves all cuts, so this also relies on the pack parse clearing what the previous
  // round left in the import module.
  Imported r;
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    r.run(Bytes(header.begin(), header.begin() + static_cast<long>(cut)));
    // Below 512 bytes the pack and its fill are incomplete and the pack parse refuses. From 512 on
    // the pack is whole and the metadata parse has to refuse; a cut at exactly 512 gives it an
    // area of zero bytes.
    if (cut < 512) EXPECT_LE(r.pack, MEHF_HI_ERR_KLV_STRUCT);
    else EXPECT_LE(r.metadata, MEHF_HI_ERR_KLV_STRUCT);
  }
}

TEST_F(MehfImport, MetadataCutWhereThePackSaysItEndsIsRefused) {
  // The pack announces fewer header bytes than the metadata holds: the walk meets a set cut short,
  // or misses the end, at every length.
  const Bytes header = create(kSoundKind, true);
  Imported r = importHeader(header);
  ASSERT_EQ(r.metadata, 0);
  const uint32_t full = r.block->header_byte_count;
  auto block = zeroBlock();
  Bytes pack(header.begin(), header.begin() + 512);
  Bytes metadata;
  // Steps by single bytes up to 1600, so that cuts fall inside keys, lengths and values of the
  // first sets, then by 211 to keep the run short.
  for (uint32_t count = 0; count < full; count += (count < 1600 ? 1 : 211)) {
    SCOPED_TRACE(count);
    block->hd_ft_area = _MetaArea{pack.data(), 512};
    // Parsed anew in each round, because the next line overwrites the byte count in the record
    // that this call fills.
    ASSERT_GE(mehfAsImportParseHpp(1, block.get()), MEHF_HI_WARN_OTHER);
    // The record and the area below get the same count. The two agree, so the refusal has to come
    // from the contents ending too early and not from an area shorter than announced.
    block->unimod.strmod.mxf_imp_mod.data[0].result_hp.header_byte_count = count;
    metadata.assign(header.begin() + 512, header.begin() + 512 + count);
    metadata.shrink_to_fit();
    block->hd_ft_area = _MetaArea{metadata.data(), static_cast<int32_t>(count)};
    EXPECT_LT(mehfAsImportParseHdrMtdIdx(1, block.get()), MEHF_HI_WARN_OTHER);
  }
}

TEST_F(MehfImport, DamagedBytesNeverReadPastTheirArea) {
  // Every byte of the pack and the first metadata sets inverted in turn: whatever the result, the
  // parse stays within the exact-size buffers (the sanitizers watch).
  const Bytes header = create(kSoundKind, true);
  Imported r;
  Bytes damaged = header;
  // Covers the 512 bytes of pack and fill and the first 5488 bytes of metadata. The results are
  // left unchecked, since some inverted bytes, such as those in a fill's value, need not matter to
  // the import.
  for (size_t at = 0; at < 6000; ++at) {
    damaged[at] ^= 0xFF;
    r.run(damaged);
    // A second XOR with 0xFF restores the byte, so one byte is wrong at a time and the buffer need
    // not be copied for each position.
    damaged[at] ^= 0xFF;
  }
  SUCCEED();
}

// Value offsets of a set with key byte 14 `kind` and of its property `tag` in a created header.
struct Found {
  // Offsets count from the start of the file. The search begins at 512, so 0 can serve as "not
  // found": set 0 means no such set, and item 0 with a non-zero set means that the set lacks the
  // tag.
  size_t set = 0;
  size_t item = 0;
  size_t length = 0;
};

// Walks the header metadata as key, length and value triplets from byte 512 on and looks into the
// matching set for the tag. An occurrence of 1 would pick the second set of that kind. The walk
// ends without a result at a length that cannot be decoded or at the end of the buffer.
Found findItem(const Bytes &bytes, uint8_t kind, uint16_t tag, int occurrence = 0) {
  size_t at = 512;
  while (at + 20 <= bytes.size()) {
    int32_t field = 0;
    uint32_t length = 0;
    if (mxfDecBER(bytes.data() + at + 16, &field, &length) != 0) break;
    const size_t value = at + 16 + static_cast<size_t>(field);
    // Bytes 4 and 5 of the key mark a local set with two-byte tags and two-byte lengths, the
    // layout that the inner loop relies on. The occurrence counter comes last in the condition, so
    // it goes down for matching sets and not for the ones skipped.
    if (bytes[at + 4] == 0x02 && bytes[at + 5] == 0x53 && bytes[at + 13] == 0x01 && bytes[at + 14] == kind &&
        occurrence-- == 0) {
      for (size_t p = value; p + 4 <= value + length;) {
        // An item is a two-byte tag, a two-byte big-endian length and the value. With length
        // 0x0010 at p, the value starts at p + 4 and the next item at p + 20.
        const size_t size = static_cast<size_t>(bytes[p + 2] << 8 | bytes[p + 3]);
        if ((bytes[p] << 8 | bytes[p + 1]) == tag) return Found{value, p + 4, size};
        p += 4 + size;
      }
      return Found{value, 0, 0};
    }
    at = value + length;
  }
  return Found{};
}

TEST_F(MehfImport, CyclicAndSharedReferencesAreRefused) {
  const Bytes header = create(kSoundKind, true);
  // The three properties are the Preface's InstanceUID (3C0A), Packages of the content storage
  // (1901) and Tracks of the material package (4403). Together they give a UID to point at and two
  // batches to redirect.
  const Found preface_uid = findItem(header, 0x2f, 0x3c0a);
  const Found packages = findItem(header, 0x18, 0x1901);
  const Found tracks = findItem(header, 0x36, 0x4403);
  ASSERT_EQ(preface_uid.length, 16u);
  // A batch starts with a four-byte count and a four-byte element size, followed by the 16-byte
  // references: two packages make 8 + 32 = 40 bytes. The + 8 in the patches below skips this head.
  ASSERT_EQ(packages.length, 8u + 2 * 16);
  ASSERT_GE(tracks.length, 8u + 16);

  Bytes cyclic = header;  // the material package's first track is the Preface
  std::memcpy(&cyclic[tracks.item + 8], &header[preface_uid.item], 16);
  EXPECT_LE(importHeader(cyclic).metadata, MEHF_HI_ERR_KLV_STRUCT);

  Bytes shared = header;  // both entries of Packages name the material package
  std::memcpy(&shared[packages.item + 8 + 16], &header[packages.item + 8], 16);
  EXPECT_LE(importHeader(shared).metadata, MEHF_HI_ERR_KLV_STRUCT);

  Bytes batch = header;  // a reference batch announcing more entries than its property holds
  // The lowest byte of the big-endian count. Three entries would need 8 + 3 * 16 = 56 bytes, but
  // the property still holds 40.
  batch[packages.item + 3] = 3;
  EXPECT_LE(importHeader(batch).metadata, MEHF_HI_ERR_KLV_STRUCT);

  Bytes no_preface = header;  // the Preface's key names another set: the tree has no root
  ASSERT_GE(preface_uid.set, 512u + 20u);
  // The Preface's value starts behind its 16-byte key and the length field. With a four-byte field
  // the key lies 20 bytes back; the loop steps further back if the field is longer.
  size_t key = preface_uid.set - 20;
  while (key > 512 && !(no_preface[key] == 0x06 && no_preface[key + 1] == 0x0e && no_preface[key + 14] == 0x2f)) --key;
  ASSERT_EQ(no_preface[key + 14], 0x2f);
  no_preface[key + 14] = 0x5c;  // an ANC data descriptor, which the import never reads
  EXPECT_EQ(importHeader(no_preface).metadata, MEHF_HI_ERR_KLV_STRUCT);
}

TEST_F(MehfImport, RunInBeforeThePackIsFoundAndCounted) {
  const Bytes header = create(kSoundKind, true);
  const Imported plain = importHeader(header);
  ASSERT_EQ(plain.metadata, 0);
  int32_t field = 0;
  uint32_t length = 0;
  ASSERT_EQ(mxfDecBER(header.data() + 16, &field, &length), 0);
  // Offset of the fill item that follows the pack: 16 key bytes, the length field and the pack's
  // value.
  const size_t fill = 16 + static_cast<size_t>(field) + length;
  uint32_t fill_length = 0;
  ASSERT_EQ(mxfDecBER(header.data() + fill + 16, &field, &fill_length), 0);
  // The new fill length is written over the old one in place, which works only if the field keeps
  // its four bytes.
  ASSERT_EQ(field, 4);
  for (const size_t run_in : {1u, 8u, 100u}) {
    SCOPED_TRACE(run_in);
    // The run-in shortens the fill so that pack and fill still end at byte 512 of the area.
    Bytes file(run_in, 0x55);
    file.insert(file.end(), header.begin(), header.begin() + static_cast<long>(512 - run_in));
    // With a run-in of 8 the pack moves 8 bytes back and the fill loses 8, so the metadata still
    // starts at byte 512 and can be appended unchanged.
    ASSERT_EQ(mxfEncBER(file.data() + run_in + fill + 16, 4, fill_length - static_cast<uint32_t>(run_in)), 0);
    file.insert(file.end(), header.begin() + 512, header.end());
    const Imported r = importHeader(file);
    EXPECT_GE(r.pack, MEHF_HI_WARN_OTHER);
    EXPECT_EQ(r.metadata, 0);
    EXPECT_EQ(r.block->run_in, static_cast<int32_t>(run_in));
    // The position does not take in the run-in: it equals that of the plain file, and the run-in
    // is reported separately.
    EXPECT_EQ(r.block->body_start_position, plain.block->body_start_position);
    // Offset 19 from the fill's start is the last of the four length bytes, behind the 16 key
    // bytes.
    file[run_in + fill + 19] = static_cast<uint8_t>(file[run_in + fill + 19] + 1);  // ends past byte 512
    EXPECT_EQ(importHeader(file).pack, MEHF_HI_ERR_KLV_STRUCT);
  }
}

TEST_F(MehfImport, AReferenceUnderADynamicTagLeavesAWarning) {
  // Two primer entries of properties that are no references become LowDelay under the dynamic tag
  // 8003 and a strong reference under the same tag.
  const Bytes header = create(kSoundKind, true);
  int32_t field = 0;
  uint32_t length = 0;
  ASSERT_EQ(mxfDecBER(header.data() + 512 + 16, &field, &length), 0);
  // The primer's value is a batch: an 8-byte head, then entries of 18 bytes, each a two-byte local
  // tag and the 16-byte label it stands for.
  const size_t entries = 512 + 16 + static_cast<size_t>(field) + 8;
  const size_t count = (length - 8) / 18;
  auto entryOf = [&](uint8_t high, uint8_t low) {
    for (size_t e = 0; e < count; ++e)
      if (header[entries + 18 * e] == high && header[entries + 18 * e + 1] == low) return entries + 18 * e;
    // 0 cannot be the offset of an entry, since the entries start behind byte 512, so the
    // assertions below can use it to detect a missing tag.
    return size_t{0};
  };
  const size_t low_delay = entryOf(0x3b, 0x0b);  // DMSchemes
  const size_t reference = entryOf(0x3c, 0x09);  // ThisGenerationUID
  ASSERT_NE(low_delay, 0u);
  ASSERT_NE(reference, 0u);
  Bytes damaged = header;
  const uint8_t low_delay_tail[8] = {0x04, 0x01, 0x06, 0x02, 0x01, 0x05, 0x00, 0x00};
  const uint8_t strong_reference_tail[8] = {0x06, 0x01, 0x01, 0x04, 0x02, 0x01, 0x00, 0x00};
  // Both entries end up with the tag 80 03, so one local tag now stands for two different
  // properties.
  for (size_t at : {low_delay, reference}) {
    damaged[at] = 0x80;
    damaged[at + 1] = 0x03;
  }
  // Skips the two tag bytes and the first 8 bytes of the label. Only the second half of each label
  // is replaced, so the entry keeps the label prefix it had.
  std::memcpy(&damaged[low_delay + 2 + 8], low_delay_tail, 8);
  std::memcpy(&damaged[reference + 2 + 8], strong_reference_tail, 8);
  EXPECT_EQ(importHeader(header).metadata, 0);
  EXPECT_EQ(importHeader(damaged).metadata, MEHF_HI_WARN_OTHER);
  Bytes dynamic_only = damaged;  // the dynamic tag alone changes nothing
  // Puts back the whole 18-byte entry with its tag and label, which leaves LowDelay as the one
  // property under tag 8003 and makes the warning disappear.
  std::memcpy(&dynamic_only[reference], &header[reference], 18);
  EXPECT_EQ(importHeader(dynamic_only).metadata, 0);
}

// Global because the log writer is a plain function pointer and has no argument through which a
// test could pass its own storage. A test has to clear it before use.
std::vector<std::pair<std::string, unsigned long>> g_area_lines;  // text and second number
int keepAreaLines(const char *text, unsigned long, unsigned long size, unsigned long, unsigned long, unsigned long,
                  const char *, int) {
  // Keeps the lines that announce an area on entry and drops all others, so further log output
  // does not disturb the comparison.
  if (std::strstr(text, "-f hd_ft_area.adrs : hd_ft_area.size ::") != nullptr) g_area_lines.emplace_back(text, size);
  return 0;
}

TEST_F(MehfImport, EntryLinesGiveTheAreaTheyName) {
  const Bytes header = create(kSoundKind, true);
  g_area_lines.clear();
  metacSetDbgLogWriteFunc(keepAreaLines);
  Imported r = importHeader(header);
  Bytes footer = create(kSoundKind, false);
  footer.resize(512);
  // The announced size of 300 differs from the buffer's 512 on purpose: the log must show the size
  // given in the area.
  r.block->hd_ft_area = _MetaArea{footer.data(), 300};
  (void)mehfAsImportParseFpp(1, r.block.get());
  // The quiet writer is put back before the comparison, so the collecting one is gone whether or
  // not the expectation holds.
  metacSetDbgLogWriteFunc(quietDbg);
  const std::vector<std::pair<std::string, unsigned long>> expected = {
      {"mxfImpParseHpp()-f hd_ft_area.adrs : hd_ft_area.size ::", 512},
      {"mxfImpParseHdrMtdIdx()-f hd_ft_area.adrs : hd_ft_area.size ::", r.metadata_bytes.size()},
      {"mxfImpParseFpp()-f hd_ft_area.adrs : hd_ft_area.size ::", 300},
  };
  EXPECT_EQ(g_area_lines, expected);
}

TEST_F(MehfImport, DamageGivesTheResultOfItsCheck) {
  const Bytes header = create(kSoundKind, true);
  ASSERT_EQ(importHeader(header).metadata, 0);
  int32_t field = 0;
  uint32_t length = 0;
  ASSERT_EQ(mxfDecBER(header.data() + 16, &field, &length), 0);
  const size_t pack = 16 + static_cast<size_t>(field);  // MajorVersion, MinorVersion, KAGSize, ...
  // The operational pattern lies 64 bytes into the pack's value: two 2-byte versions and the
  // 4-byte KAGSize (8), five 8-byte fields (40), then fields of 4, 8 and 4 bytes (16).
  const size_t pattern = pack + 2 + 2 + 4 + 8 * 5 + 4 + 8 + 4;
  const Found version = findItem(header, 0x2f, 0x3b05);
  ASSERT_EQ(version.length, 2u);
  struct Case {
    const char *name;
    size_t at;
    uint8_t value;
    bool pack_result;
    int32_t result;
    // -1 marks "unchanged" because 0 is a real value here, as in the row that turns a local tag
    // into 00 00.
    int next = -1;  // the byte behind, when it changes too
  };
  // Subtracting 4 from version.item gives the first byte of that property's tag, in front of its
  // two-byte length. The last two rows change both tag bytes and expect a warning: the unknown
  // property is skipped and the file is still accepted.
  const Case cases[] = {
      {"major version 2", pack + 1, 2, true, MEHF_HI_ERR_HPS_VER},
      {"another operational pattern", pattern + 13, 0x02, true, MEHF_HI_ERR_HPS_OP},
      {"fill behind the pack is no known key", pack + length + 5, 0x77, true, MEHF_HI_ERR_KLV_STRUCT},
      {"metadata not starting with the primer", 512 + 13, 0x04, false, MEHF_HI_ERR_PP_UL},
      {"a property whose local tag is 00 00", version.item - 4, 0x00, false, MEHF_HI_WARN_LTAG_LACK, 0x00},
      {"a property under 3D0D, which nothing imports", version.item - 4, 0x3D, false, MEHF_HI_WARN_LTAG_LACK, 0x0D},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = header;
    damaged[c.at] = c.value;
    if (c.next >= 0) damaged[c.at + 1] = static_cast<uint8_t>(c.next);
    const Imported r = importHeader(damaged);
    EXPECT_EQ(c.pack_result ? r.pack : r.metadata, c.result);
  }
}

// ---- footers ----

TEST_F(MehfImport, FooterFillIsRewrittenToEndAtTheFirst512Bytes) {
  const Bytes header = create(kSoundKind, true);
  // The footer is parsed with the block that has already imported its header, so the header's
  // results are in place when the footer arrives.
  Imported r = importHeader(header);
  ASSERT_EQ(r.metadata, 0);
  Bytes footer = create(kSoundKind, false);
  int32_t field = 0;
  uint32_t pack_length = 0;
  ASSERT_EQ(mxfDecBER(footer.data() + 16, &field, &pack_length), 0);
  const uint32_t pack = 16 + static_cast<uint32_t>(field) + pack_length;
  // A separate copy of 512 bytes, since the footer parse writes into the area it is given.
  Bytes first(footer.begin(), footer.begin() + 512);
  r.block->hd_ft_area = _MetaArea{first.data(), 512};
  EXPECT_GE(mehfAsImportParseFpp(1, r.block.get()), MEHF_HI_WARN_OTHER);
  // The fill's own head takes 16 key bytes and 4 length bytes, so its value must be 512 - 20 -
  // pack bytes long. A pack ending at 136 leaves 356 (0x164), written as 83 00 01 64, where 83
  // announces three length bytes.
  const uint32_t rest = 492 - pack;
  EXPECT_EQ(Bytes(first.begin() + pack + 16, first.begin() + pack + 20),
            (Bytes{0x83, static_cast<uint8_t>(rest >> 16), static_cast<uint8_t>(rest >> 8), static_cast<uint8_t>(rest)}));

  Bytes short_area(footer.begin(), footer.begin() + pack + 10);  // the fill's key cut
  r.block->hd_ft_area = _MetaArea{short_area.data(), static_cast<int32_t>(short_area.size())};
  EXPECT_LE(mehfAsImportParseFpp(1, r.block.get()), MEHF_HI_ERR_KLV_STRUCT);
}

// ---- general metadata ----

TEST_F(MehfImport, GeneralMetadataIsComparedWithTheClip) {
  Bytes header = create(kSoundKind, true);
  const Found index_sid = findItem(header, 0x23, 0x3f06);
  const Found body_sid = findItem(header, 0x23, 0x3f07);
  ASSERT_EQ(index_sid.length, 4u);
  ASSERT_EQ(body_sid.length, 4u);
  // Both stream ids are four-byte big-endian numbers, so patching the last byte is enough to set a
  // small value.
  header[index_sid.item + 3] = 1;  // the stream ids of kept general metadata
  header[body_sid.item + 3] = 2;
  const Imported h = importHeader(header);
  ASSERT_EQ(h.metadata, 0);
  const uint32_t size = h.block->header_byte_count;
  // Filled from the import of the same header, so that clip and metadata agree and a row fails
  // through its patch alone. The duration is left open with -1.
  MehfClipInfo clip{};
  std::memcpy(clip.umid, h.block->umid, 32);
  clip.duration = -1;
  clip.fps = h.block->fps;
  clip.video_codec = h.block->video_codec;
  clip.video_aspect_ratio = h.block->video_aspect_ratio;
  clip.audio_count = 1;
  clip.audio_codec[0] = 3;  // LPCM24
  clip.rt_type = META_RMK_BASIC;

  struct Case {
    const char *name;
    int32_t mode;
    size_t patch_at;  // byte of the metadata set to patch_value (0: none)
    uint8_t patch_value;
    int32_t result;
  };
  // findItem() counts from the start of the file, while the general metadata is passed without the
  // first 512 bytes. The + 3 again picks the lowest byte of the id.
  const size_t body = body_sid.item + 3 - 512;
  const Case cases[] = {
      {"agrees with the clip", MEHF_PUT_CHG, 0, 0, 0},
      {"BodySID 3", MEHF_PUT_CHG, body, 3, MEHF_HI_ERR_OTHER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes metadata(header.begin() + 512, header.begin() + 512 + size);
    if (c.patch_at != 0) metadata[c.patch_at] = c.patch_value;
    auto block = zeroBlock();
    block->mehf_mode = c.mode;
    block->gmeta_area = _MetaArea{metadata.data(), static_cast<int32_t>(size)};
    EXPECT_EQ(mehfAsImportParseGenMtd(1, block.get(), clip), c.result);
    // On success the region points at the caller's own bytes, not at a copy, so the caller must
    // keep the buffer alive while the region is in use. On refusal it stays null.
    EXPECT_EQ(block->gmeta_region_area.adrs, c.result == 0 ? metadata.data() : nullptr);
  }

  // Mode 21 writes the clip's UMID over the material package PackageUID in the caller's bytes.
  Bytes metadata(header.begin() + 512, header.begin() + 512 + size);
  const Found package_uid = findItem(header, 0x36, 0x4401);
  ASSERT_EQ(package_uid.length, 32u);
  MehfClipInfo renamed = clip;
  // Flips bits in the last byte so that the clip's UMID differs from the one in the metadata.
  // Otherwise the comparison below would hold without anything having been written.
  renamed.umid[31] ^= 0x5A;
  auto block = zeroBlock();
  block->mehf_mode = MEHF_MODE_21;
  block->gmeta_area = _MetaArea{metadata.data(), static_cast<int32_t>(size)};
  EXPECT_EQ(mehfAsImportParseGenMtd(1, block.get(), renamed), 0);
  EXPECT_EQ(0, std::memcmp(&metadata[package_uid.item - 512], renamed.umid, 32));

  // 1 MiB is 1048576 bytes, so this buffer is one byte above the limit.
  Bytes huge(1048577, 0);
  block->gmeta_area = _MetaArea{huge.data(), static_cast<int32_t>(huge.size())};
  EXPECT_EQ(mehfAsImportParseGenMtd(1, block.get(), clip), MEHF_HI_ERR_OTHER) << "above 1 MiB, nothing is read";
}

TEST_F(MehfImport, KeptUmidsAreInspectedWhenTheClipKeepsItsUmid) {
  // A sound-only file's material package must carry a UMID of material type 8 under MEHF_PUT_UNCHG.
  Bytes header = create(kSoundKind, true);
  const Found package_uid = findItem(header, 0x36, 0x4401);
  ASSERT_EQ(package_uid.length, 32u);
  // The checks act one after another: first the material package UMID, then the file package UMID.
  // Each correction below lets the import get one step further, and both failures give the same
  // result code.
  EXPECT_EQ(importHeader(header, MEHF_PUT_UNCHG).metadata, MEHF_HI_ERR_MPUMID);
  EXPECT_EQ(importHeader(header, MEHF_PUT_CHG).metadata, 0) << "no UMID checks when the UMID changes";
  // Byte 10 of a UMID holds its material type.
  header[package_uid.item + 10] = 0x08;
  EXPECT_EQ(importHeader(header, MEHF_PUT_UNCHG).metadata, MEHF_HI_ERR_MPUMID)
      << "the facade inspects the file package UMID as one of material type 13";
  const Found file_uid = findItem(header, 0x37, 0x4401);
  ASSERT_EQ(file_uid.length, 32u);
  header[file_uid.item + 10] = 0x0D;
  const Imported kept = importHeader(header, MEHF_PUT_UNCHG);
  EXPECT_EQ(kept.metadata, 0);
  EXPECT_EQ(kept.block->hdr_data_valid, 1);
  EXPECT_EQ(kept.block->umid[10], 0x0D) << "the judged UMID of a sound-only file";
  EXPECT_EQ(kept.block->single_umid[10], 0x08);
  // The check works on the module of the same block and repeats the judgement from what the import
  // kept there.
  EXPECT_EQ(mehfAsImportParseCheckHearderHmdPh3(&kept.block->unimod.strmod.mxf_imp_mod), 0);
}

// ---- facades ----

TEST_F(MehfImport, FacadesRefuseAMissingBlockOrAreaWithoutTouchingIt) {
  const MehfClipInfo clip{};
  auto block = zeroBlock();
  // A marker value. The refused calls must leave the block alone, so it has to be unchanged after
  // all of them.
  block->last_result = 12345;
  const int32_t results[] = {
      mehfAsImportParseHpp(1, nullptr),           mehfAsImportParseHpp(1, block.get()),
      mehfAsImportParseFpp(1, block.get()),       mehfAsImportParseHdrMtdIdx(1, block.get()),
      mehfAsImportParseFtrMtdIdx(1, block.get(), clip), mehfAsImportParseGenMtd(1, block.get(), clip),
      mehfAsImportParseProxyHdrMtdIdx(1, block.get()),  mehfAsImportParseProxyFtrMtdIdx(1, block.get(), clip),
  };
  for (int32_t result : results) EXPECT_EQ(result, MEHF_HI_PAR);
  // One error line for each of the eight refused calls, the one without a block included.
  EXPECT_EQ(g_err_lines, 8);
  EXPECT_EQ(block->last_result, 12345);
  uint8_t byte = 0;
  // A non-null area gets past the check that stopped the earlier calls, which leaves the mode as
  // the reason for the refusal.
  block->hd_ft_area = _MetaArea{&byte, 1};
  block->mehf_mode = MEHF_PUT_CHG;
  EXPECT_EQ(mehfAsImportParseProxyHdrMtdIdx(1, block.get()), MEHF_HI_PAR) << "proxy imports need MEHF_PUT_UNCHG";
}

TEST_F(MehfImport, HeaderPackParseForgetsTheEarlierFile) {
  const Bytes header = create(kSoundKind, true);
  Imported r = importHeader(header);
  ASSERT_EQ(r.metadata, 0);
  // Holds no partition pack key anywhere, so the search that would otherwise skip a run-in finds
  // nothing.
  Bytes garbage(512, 0x11);
  r.block->hd_ft_area = _MetaArea{garbage.data(), 512};
  EXPECT_EQ(mehfAsImportParseHpp(1, r.block.get()), MEHF_HI_ERR_KLV_STRUCT);
  const _MxfImpModInfo &imp = r.block->unimod.strmod.mxf_imp_mod;
  // The refused parse has still cleared the module: the kept values and the set tree of the first
  // file are gone, so they cannot be mixed into a later import.
  EXPECT_EQ(imp.data[0].kept.mp_package_uid.valid, 0);
  EXPECT_EQ(imp.work.setuid_tree_count, 0);
  EXPECT_EQ(r.block->hdr_data_valid, 1) << "the saved header record outlives later imports";
}

// ---- steps of the metadata parse on a prepared record ----

// An import module as the traversal of a proxy header (codec 30, 50i) leaves it: every required
// set and property read, one Identification set met, one material package timecode component and
// a complete picture descriptor.
struct PreparedImport {
  std::unique_ptr<_MxfImpModInfo> imp = std::make_unique<_MxfImpModInfo>();
  // Points into the module owned by imp. The module is on the heap, so these pointers do not
  // depend on where the PreparedImport itself lies.
  mehf_imp::Ctx c{};

  // Fills a slot the way a property is stored: two tag bytes, a two-byte length and the value. A
  // value of 8 gives length 00 04 and value 00 00 00 08; the tag stays zero.
  static void set(MxfImpItem &slot, uint32_t value) {
    slot.valid = 1;
    slot.item[2] = 0;
    slot.item[3] = 4;
    for (int i = 0; i < 4; ++i) slot.item[4 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
  PreparedImport() {
    std::memset(imp.get(), 0, sizeof *imp);
    c = mehf_imp::Ctx{imp.get(), &imp->data[0], &imp->work};
    MxfImpModData &rec = imp->data[0];
    MxfImpModWork &w = imp->work;
    rec.result_hp.video_codec = rec.result_hm.video_codec = META_VC_RV_PROXY;
    for (int32_t type = 5; type <= 11; ++type) w.set_count[type] = 1;
    MxfImpKept &k = rec.kept;
    for (MxfImpItem *item : {&k.preface_last_modified_date, &k.company_name, &k.product_name, &k.version_string,
                             &k.product_uid, &k.identification_modification_date, &k.mp_package_uid,
                             &k.mp_creation_date, &k.mp_modified_date, &k.fp_package_uid, &k.fp_creation_date,
                             &k.fp_modified_date, &k.start_timecode, &k.drop_frame})
      set(*item, 0);
    // All picture slots become valid with value 0 first. The component depth and subsampling are
    // set after the loop, which would otherwise overwrite them.
    for (MxfImpItem &slot : k.picture) set(slot, 0);
    set(k.picture[MXF_IMP_PD_COMPONENT_DEPTH], 8);
    set(k.picture[MXF_IMP_PD_HORIZONTAL_SUBSAMPLING], 2);
    k.audio_total_ch = 8;
    w.edit_rate_index = 4;  // 25/1
    w.frame_layout = 1;     // separated fields: 50i
    addNode(MXF_SK_IDENTIFICATION, false);
    addNode(MXF_SK_MP_TIMECODE_COMPONENT, true);
  }
  // Appends a node to the set tree. Every node counts as met; read decides whether it also counts
  // as done.
  void addNode(int32_t type, bool read) {
    MxfSetUidTreeTbl &node = imp->work.setuid_tree[imp->work.setuid_tree_count++];
    node.skey_type = node.sub_skey_type = static_cast<MxfSetKeyType>(type);
    node.through = 1;
    node.done = read ? 1 : 0;
  }
  // Returns a reference so that a test can both plant a result from an earlier step and read the
  // final one.
  int32_t &result() { return imp->data[0].result_api; }
};

TEST_F(MehfImport, ChecksAfterTheTraversalReachEveryStep) {
  // A warning left by the traversal (-40021 for a Preface naming two Identification sets) does
  // not stand in for the count of Identification sets met: the later steps still warn.
  struct Case {
    const char *name;
    int32_t earlier;
    int identifications, timecode_components;
    bool complete;
    int32_t result;
  };
  // The rows fix the order of the steps: Identification count, timecode components, then the
  // picture descriptor. Where several are wrong the earliest is reported, but a warning that was
  // there before the call is replaced by that of a later step.
  const Case cases[] = {
      {"all in order", 0, 1, 1, true, 0},
      {"Preface names two, one met", MEHF_HI_WARN_PS_IDSIZE, 1, 1, true, MEHF_HI_WARN_PS_IDSIZE},
      {"Preface names two, one met, incomplete picture", MEHF_HI_WARN_PS_IDSIZE, 1, 1, false, MEHF_HI_WARN_PEDS_ITEM},
      {"Preface names two, one met, two timecode components", MEHF_HI_WARN_PS_IDSIZE, 1, 2, true,
       MEHF_HI_WARN_TCS_TCSIZ},
      {"two Identification sets met", 0, 2, 2, false, MEHF_HI_WARN_PS_IDSIZE},
      {"two timecode components, incomplete picture", 0, 1, 2, false, MEHF_HI_WARN_TCS_TCSIZ},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PreparedImport p;
    // Starts at 1 because PreparedImport has already added one node of each type.
    for (int i = 1; i < c.identifications; ++i) p.addNode(MXF_SK_IDENTIFICATION, false);
    for (int i = 1; i < c.timecode_components; ++i) p.addNode(MXF_SK_MP_TIMECODE_COMPONENT, true);
    if (!c.complete) p.imp->data[0].kept.picture[MXF_IMP_PD_VIDEO_LINE_MAP].valid = 0;
    p.result() = c.earlier;
    mehf_imp::checkAndSetResults(p.c);
    EXPECT_EQ(p.result(), c.result);
    // The frame rate must be set in every row, also when a step has warned.
    EXPECT_EQ(p.imp->data[0].result_hm.fps, META_FPS_50_I);
  }
}

TEST_F(MehfImport, ALongDecSpecificInfoWarnsForCdciOnly) {
  uint8_t value[19] = {};
  struct Case {
    int32_t set_type;
    int32_t length;
    int32_t result;
  };
  const Case cases[] = {
      {MXF_SK_CDCI_DESCRIPTOR, 18, 0},
      {MXF_SK_CDCI_DESCRIPTOR, 19, MEHF_HI_WARN_ITEM_LACK},
      {MXF_SK_MPEG_VIDEO_DESCRIPTOR, 19, 0},
      {MXF_SK_PICTURE_DESCRIPTOR, 19, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.set_type) + " " + std::to_string(c.length));
    PreparedImport p;
    // Marked as missing first, because PreparedImport makes all picture slots valid. The final
    // expectation then shows that the call itself stored the property.
    p.imp->data[0].kept.picture[MXF_IMP_PD_DEC_SPECIFIC_INFO].valid = 0;
    // The return value is the number of bytes consumed, which equals the item's length even when
    // the value is longer than expected and a warning is left.
    EXPECT_EQ(mehf_imp::importProperty(p.c, value, c.length, c.set_type, MXF_LTAG_DEC_SPECIFIC_INFO), c.length);
    EXPECT_EQ(p.result(), c.result);
    EXPECT_EQ(p.imp->data[0].kept.picture[MXF_IMP_PD_DEC_SPECIFIC_INFO].valid, 1) << "kept either way";
  }
}

// ---- files of a foreign writer ----

TEST_F(MehfImport, FfmpegFilesImportWithRecordedResults) {
  struct Case {
    const char *name;
    std::string arguments;
    int32_t pack, metadata, codec, fps, count, bits;
    const char *reason;
  };
  // 0.04 seconds is one frame at 25 frames per second, which keeps the generated files small.
  const std::string sine = " -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 0.04 ";
  const Case cases[] = {
      {"d10.mxf", klvmxf_testing::d10Arguments("0.04"), MEHF_HI_WARN_HPS_PM, -40908, 8, META_FPS_50_I, 1, 16,
       "minor version 3 warns; one generic sound descriptor of one channel, and the product takes 2, 4 or 8"},
      {"dv.mxf", "-f lavfi -i testsrc=size=720x576:rate=25" + sine + "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le",
       MEHF_HI_WARN_HPS_PM, -40908, 5, META_FPS_50_I, 1, 16,
       "DV 4:2:0 with AES3 sound is codec 5; a single sound descriptor, and the product takes 2, 4 or 8"},
      {"hd422.mxf",
       "-f lavfi -i testsrc=size=1920x1080:rate=25" + sine +
           "-c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize 17825792 -g 12 -bf 2 "
           "-flags +ilme+ildct -top 1 -c:a pcm_s24le",
       0, MEHF_HI_ERR_MEDS_ITEM, 69, 0, 0, 0, "the MPEG video descriptor's MaxGOP lies outside 1 to 15"},
      {"avci100.mxf",
       "-f lavfi -i testsrc=size=1920x1080:rate=25" + sine +
           "-c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le -flags +ildct+ilme -x264opts tff=1 -c:a pcm_s24le",
       0, MEHF_HI_ERR_MEDS_ITEM, 70, 0, 1, 24, "the AVC picture descriptor has no SignalStandard"},
  };
  klvmxf_testing::TemporaryFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content =
        klvmxf_testing::readFile(klvmxf_testing::writeFfmpegFile(folder, c.name, c.arguments));
    const Bytes file(content.begin(), content.end());
    const Imported first = importHeader(file);
    // Imported a second time with a fresh block: the results must not depend on anything the first
    // import left behind.
    const Imported again = importHeader(file);
    EXPECT_EQ(first.pack, again.pack);
    EXPECT_EQ(first.metadata, again.metadata);
    EXPECT_EQ(first.pack, c.pack);
    EXPECT_EQ(first.metadata, c.metadata);
    // These fields are compared even when the metadata was refused, so the rows also record how
    // far the import got. In the hd422 row rate, channel count and bits are still 0, while the
    // avci100 row already has one channel at 24 bits.
    EXPECT_EQ(first.block->video_codec, c.codec);
    EXPECT_EQ(first.block->fps, c.fps);
    EXPECT_EQ(first.block->audio_essence_descriptor_count, c.count);
    EXPECT_EQ(first.block->audio_quantization_bits[0], c.bits);
  }
}

}  // namespace
