// Creation of header and footer partitions through the engine's facades: layouts per file kind,
// parsing by klvmxf's partial reader, worked values, bounds of the caller's areas, and a sound file
// that a foreign reader accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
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
#include <klvmxf_testing/Ffmpeg.h>

#include "mehf/mehf_api.h"
#include "mehf/mxf_common.h"
#include "mehf/mxf_crt.h"
#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "mehf_test_support.h"

namespace {

using namespace mehf_testing;

// ---- blocks ----

struct Kind {
  const char *name;
  // Zero makes useArea leave the block's video_codec as it is.
  int32_t codec;  // picture codec of the clip, 0 for sound
  bool sound;
  bool proxy;
};

const Kind kQdt{"QDT", 8, false, false};
const Kind kDv{"DV", 3, false, false};
const Kind kMpegHd{"MPEG-2 HD", 17, false, false};
const Kind kAvc{"AVC-Intra", 29, false, false};
const Kind kSound{"sound", 0, true, false};
const Kind kProxy{"proxy", 17, false, true};  // the proxy of an HD clip

// A zeroed block with just enough filled in for a creation to succeed; tests then change the one
// field they are about. No output area is set, so useArea has to follow before anything is built.
std::unique_ptr<_MehfInfo> makeBlock(int32_t fps, int64_t duration) {
  auto block = std::make_unique<_MehfInfo>();
  std::memset(block.get(), 0, sizeof(_MehfInfo));
  block->mehf_mode = MEHF_NORMAL;
  block->fps = fps;
  block->proxy_fps = fps;
  block->duration = duration;
  block->proxy_duration = duration;
  block->tc12m_count = 1;
  block->tc12m_duration = duration;
  block->proxy_tc12m_duration = duration;
  block->video_aspect_ratio = META_AR_16_9;
  block->proxy_aspect_ratio = META_AR_16_9;
  block->audio_count = 4;
  for (int n = 0; n < MEHF_AUDIO_MAX; ++n) block->audio_codec[n] = 2;  // LPCM16
  // A basic UMID: SMPTE label, length 0x13, instance and a material number.
  const uint8_t label[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0D, 0x13};
  std::memcpy(block->umid, label, sizeof label);
  block->umid[12] = 0x13;
  // Gives bytes 16 to 31 the values 0x50 to 0x5F. All UMIDs of the block start out equal, so a
  // test that must tell two apart has to change one itself.
  for (int i = 16; i < 32; ++i) block->umid[i] = static_cast<uint8_t>(0x40 + i);
  std::memcpy(block->video_umid, block->umid, 32);
  for (auto &umid : block->audio_umid) std::memcpy(umid, block->umid, 32);
  std::memcpy(block->proxy_umid, block->umid, 32);
  for (int i = 0; i < 16; ++i) block->preface_instance_uid[i] = static_cast<uint8_t>(0x10 + i);
  const uint8_t date[8] = {0x07, 0xEA, 0x0C, 0x0D, 0x14, 0x00, 0x00, 0x00};
  std::memcpy(block->creation_date, date, 8);
  std::memcpy(block->modified_date, date, 8);
  std::memcpy(block->proxy_creation_date, date, 8);
  std::memcpy(block->proxy_modified_date, date, 8);
  return block;
}

// The engine reports address and size of what it built here, apart from the areas the caller hands
// in.
_MxfCrtModResult &resultOf(_MehfInfo &block) { return block.unimod.strmod.mxf_crt_mod.result; }

// Points the block's area of the kind at buffer (channel for sound) and returns its result entry.
_MetaArea &useArea(_MehfInfo &block, const Kind &kind, Bytes &buffer, int32_t size, int channel = 0) {
  // Clearing the other areas makes a call build this one file only, also when a block is used
  // again for another kind. The channel counts from 0.
  block.video_area = block.proxy_area = block.rt_area = _MetaArea{nullptr, 0};
  for (auto &area : block.audio_area) area = _MetaArea{nullptr, 0};
  if (kind.codec != 0) block.video_codec = kind.codec;
  if (kind.sound) {
    // The block keeps a bare pointer into buffer, so buffer must outlive the creation and must not
    // be resized before it.
    block.audio_area[channel] = _MetaArea{buffer.data(), size};
    return resultOf(block).audio_area[channel];
  }
  if (kind.proxy) {
    block.proxy_area = _MetaArea{buffer.data(), size};
    return resultOf(block).proxy_area;
  }
  block.video_area = _MetaArea{buffer.data(), size};
  return resultOf(block).video_area;
}

// ---- byte walking ----

size_t countOf(const Bytes &hay, const Bytes &needle) {
  size_t n = 0;
  // The search moves on by one byte after a match, so overlapping matches count too.
  for (auto it = hay.begin(); (it = std::search(it, hay.end(), needle.begin(), needle.end())) != hay.end(); ++it) ++n;
  return n;
}

// KLV sizes from offset to end.
std::vector<int64_t> klvSizes(const Bytes &bytes, size_t offset, size_t end) {
  std::vector<int64_t> sizes;
  // Seventeen bytes are a 16-byte key and the first length byte; with less left, or with a length
  // that cannot be decoded, the walk ends. A damaged packet therefore shows as a list that is too
  // short or has wrong sizes.
  while (offset + 17 <= end) {
    int32_t field = 0;
    uint32_t length = 0;
    if (mxfDecBER(bytes.data() + offset + 16, &field, &length) != 0) break;
    // Key, length field and value together: a 4-byte length field holding 368 gives 388.
    const int64_t size = 16 + field + int64_t{length};
    sizes.push_back(size);
    offset += static_cast<size_t>(size);
  }
  return sizes;
}

// Appends one group of 100, 100 and 128 bytes per track; triplets({}, 2) yields six sizes.
std::vector<int64_t> triplets(std::initializer_list<int64_t> head, int tracks) {
  std::vector<int64_t> v(head);
  for (int i = 0; i < tracks; ++i) v.insert(v.end(), {100, 100, 128});
  return v;
}

std::vector<int64_t> concat(std::initializer_list<std::vector<int64_t>> parts) {
  std::vector<int64_t> all;
  for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The timecode track's three sizes; in the layouts it comes ahead of the other tracks of a
// package.
const std::vector<int64_t> kTc{100, 100, 95};

// ---- parsing with klvmxf ----

const KLVKey kInstanceUid = keyOf({0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x02, 0, 0, 0, 0});
const KLVKey kPrefaceKey = keyOf({0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, 0x01,
                                  0x2f, 0x00});

// Sets not reachable from the Preface through strong references (16-byte values or batches of
// them that name another set's InstanceUID).
size_t unreachableSets(const std::vector<MXFPrimedSet> &sets) {
  std::map<std::string, size_t> by_uid;
  for (size_t i = 0; i < sets.size(); ++i) {
    // If two sets share an InstanceUID, the later one takes the entry and the earlier can no
    // longer be found. Unless that one is a Preface it counts as unreachable, so repeated UIDs
    // fail the test as well.
    auto it = sets[i].items.find(kInstanceUid);
    if (it != sets[i].items.end()) by_uid[std::string(it->second.begin(), it->second.end())] = i;
  }
  std::vector<size_t> todo;
  std::set<size_t> seen;
  for (size_t i = 0; i < sets.size(); ++i)
    if (sets[i].key == kPrefaceKey) todo.push_back(i), seen.insert(i);
  while (!todo.empty()) {
    const size_t i = todo.back();
    todo.pop_back();
    for (const auto &[label, value] : sets[i].items) {
      // This value names the set itself and is no reference.
      if (label == kInstanceUid) continue;
      std::vector<std::string> refs;
      // A 16-byte value that is no reference, such as a label, does no harm: it just finds no
      // entry in by_uid.
      if (value.size() == 16) refs.emplace_back(value.begin(), value.end());
      // A batch starts with a 4-byte count and a 4-byte item size, so three references take 8 + 48
      // = 56 bytes. The size check comes first because readBE needs those eight bytes.
      if (value.size() >= 8 && readBE(value.data() + 4, 4) == 16 && value.size() == 8 + 16 * readBE(value.data(), 4))
        for (size_t k = 8; k < value.size(); k += 16) refs.emplace_back(value.begin() + k, value.begin() + k + 16);
      for (const std::string &ref : refs) {
        auto found = by_uid.find(ref);
        // The insert into seen lets each set be queued once, so sets that refer to each other
        // cannot keep the loop running.
        if (found != by_uid.end() && seen.insert(found->second).second) todo.push_back(found->second);
      }
    }
  }
  return sets.size() - seen.size();
}

class MehfCreate : public MehfEngineTest {
 protected:

  // Header (footer) of the kind into a 65536-byte buffer: the bytes, the result size checked.
  Bytes create(_MehfInfo &block, const Kind &kind, bool header, int channel = 0) {
    // Prefilled with 0xEE, so a byte the engine skips shows up as 0xEE and does not pass for a
    // zero it wrote.
    Bytes buffer(MEHF_PARTITION_SIZE, 0xEE);
    _MetaArea &result = useArea(block, kind, buffer, MEHF_PARTITION_SIZE, channel);
    const int32_t rc = header ? mehfAsCreateHeader(1, &block) : mehfAsCreateFooter(1, &block);
    EXPECT_EQ(rc, 0) << kind.name;
    // The result must point at the caller's own buffer: the engine builds in place and hands back
    // no other memory.
    EXPECT_EQ(result.adrs, buffer.data()) << kind.name;
    EXPECT_EQ(result.size, MEHF_PARTITION_SIZE) << kind.name;
    return buffer;
  }
};

// ---- layouts ----

struct LayoutCase {
  const Kind *kind;
  std::vector<int64_t> header;
  int64_t footer_pack;
};

// The header sizes add up to what the file holds in packets. For QDT the sets take 4239 bytes and
// the fill 61297, together 65536. Sound ends at 65512, before its 24-byte element head, and the
// proxy's sizes sum to 65528 because eight bytes precede its pack. A set that changes size must be
// balanced by the last fill.
std::vector<LayoutCase> layoutCases() {
  return {
      {&kQdt,
       concat({{124, 388, 1324, 166, 128, 112, 92, 144}, kTc, triplets({}, 1), {164, 351}, kTc, triplets({}, 1),
               {61297}}),
       124},
      {&kAvc,
       concat({{124, 388, 1324, 166, 128, 112, 92, 144}, kTc, triplets({}, 1), {164, 351}, kTc, triplets({}, 1),
               {61297}}),
       124},
      {&kDv,
       concat({{124, 388, 1360, 166, 128, 112, 92, 160}, kTc, triplets({}, 2), {180, 116, 351, 100}, kTc,
               triplets({}, 2), {60357}}),
       124},
      {&kMpegHd,
       concat({{124, 388, 1504, 166, 128, 112, 92, 144}, kTc, triplets({}, 1), {164, 406}, kTc, triplets({}, 1),
               {61062}}),
       124},
      {&kSound,
       concat({{124, 388, 928, 166, 128, 112, 92, 144}, kTc, triplets({}, 1), {164, 181}, kTc, triplets({}, 1),
               {61839}}),
       124},
      {&kProxy,
       concat({{140, 364, 1162, 182, 128, 112, 92, 208}, kTc, triplets({}, 5), {228, 164, 191, 133, 133, 133, 133},
               kTc, triplets({}, 5), {299, 165, 57691}}),
       140},
  };
}

// Checks each kind twice, by walking the packets with the engine's own length decoder and by
// parsing with klvmxf, so that an error common to writer and walker does not go unnoticed.
TEST_F(MehfCreate, EveryKindHasItsLayoutAndParsesWithEverySetReachable) {
  for (const LayoutCase &c : layoutCases()) {
    SCOPED_TRACE(c.kind->name);
    auto block = makeBlock(META_FPS_50_I, 250);
    block->video_body_length = 123456;
    block->audio_body_value_length[0] = 480000;
    block->proxy_body_length = 7777;

    const Bytes header = create(*block, *c.kind, true);
    // The proxy's partition pack comes after eight zero bytes.
    const size_t start = c.kind->proxy ? 8 : 0;
    // The last 24 bytes of a sound header are the key and length of the essence element, whose
    // value is not in the buffer, so the walk has to stop before them.
    const size_t end = c.kind->sound ? 65512 : MEHF_PARTITION_SIZE;
    EXPECT_EQ(klvSizes(header, start, end), c.header);
    if (c.kind->proxy) {
      EXPECT_EQ(Bytes(header.begin(), header.begin() + 8), Bytes(8, 0));
    }

    // The reader stops where the essence begins; the sound file's element must be complete.
    Bytes file = header;
    // Offset 65528 holds the length's first byte, 0x87, and the seven bytes after it the value.
    // For 250 frames at 50i that is 250 * 3840 = 960000 zero bytes to append.
    if (c.kind->sound) file.resize(file.size() + readBE(header.data() + 65529, 7));
    auto parsed = parse(file, static_cast<long long>(start));
    ASSERT_TRUE(parsed->read);
    EXPECT_TRUE(parsed->errors.texts.empty()) << parsed->errors.texts.front();
    ASSERT_TRUE(parsed->partition.seen);
    EXPECT_FALSE(parsed->sets.sets.empty());
    EXPECT_EQ(unreachableSets(parsed->sets.sets), 0u);

    const Bytes footer = create(*block, *c.kind, false);
    EXPECT_EQ(klvSizes(footer, 0, MEHF_PARTITION_SIZE),
              (std::vector<int64_t>{c.footer_pack, MEHF_PARTITION_SIZE - c.footer_pack}));
    auto footer_parsed = parse(footer, 0);
    ASSERT_TRUE(footer_parsed->read);
    // A footer names its own position as the footer position, and its header byte count is 0
    // because it holds nothing but pack and fill.
    EXPECT_EQ(footer_parsed->partition.value.thisPartition, footer_parsed->partition.value.footerPartition);
    EXPECT_EQ(footer_parsed->partition.value.headerByteCount, 0u);
  }
}

TEST_F(MehfCreate, PartitionPackValuesOfTheHeaders) {
  struct Case {
    const Kind *kind;
    uint64_t header_byte_count, index_byte_count, footer;
    uint32_t kag, body_sid, index_sid;
  };
  // QDT's metadata runs from 512 to 65536, 65024 bytes; sound's stops at 65512, giving 65000. The
  // proxy's 7168 end at offset 7680 and the 57856 index bytes (165 + 57691) fill the rest. Its
  // footer position counts from the pack, so the eight leading bytes drop out and 65528 is added,
  // not 65536.
  const Case cases[] = {
      {&kQdt, 65024, 0, 123456 + 65536, 512, 1, 0},
      {&kSound, 65000, 0, 480000 + 65536, 0, 1, 0},
      {&kProxy, 7168, 57856, 7777 + 65528, 0, 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind->name);
    auto block = makeBlock(META_FPS_50_I, 250);
    block->video_body_length = 123456;
    block->audio_body_value_length[0] = 480000;
    block->proxy_body_length = 7777;
    Bytes header = create(*block, *c.kind, true);
    // The reader needs the whole sound element, so the file grows by the length its head
    // announces.
    if (c.kind->sound) header.resize(header.size() + readBE(header.data() + 65529, 7));
    auto parsed = parse(header, c.kind->proxy ? 8 : 0);
    ASSERT_TRUE(parsed->partition.seen);
    const MXFPartitionValue &v = parsed->partition.value;
    EXPECT_EQ(v.headerByteCount, c.header_byte_count);
    EXPECT_EQ(v.indexByteCount, c.index_byte_count);
    EXPECT_EQ(v.footerPartition, c.footer);
    EXPECT_EQ(v.thisPartition, 0u);
    EXPECT_EQ(v.kagSize, c.kag);
    EXPECT_EQ(v.bodySID, c.body_sid);
    EXPECT_EQ(v.indexSID, c.index_sid);
  }
}

// ---- worked values ----

TEST_F(MehfCreate, SoundHeaderEndsWithTheEssenceElementHead) {
  auto block = makeBlock(META_FPS_59_94_I, 7);
  const Bytes header = create(*block, kSound, true);
  const Bytes key{0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0d, 0x01, 0x03, 0x01, 0x16, 0x01, 0x04, 0x00};
  EXPECT_EQ(Bytes(header.begin() + 65512, header.begin() + 65528), key);
  // 0x87 announces seven length bytes. Seven frames at 59.94i with 16 bits make 22422 bytes,
  // 0x5796, the first value of the next test.
  EXPECT_EQ(Bytes(header.begin() + 65528, header.end()), (Bytes{0x87, 0, 0, 0, 0, 0, 0x57, 0x96}));
}

TEST_F(MehfCreate, SoundEssenceLengthPerRateAndCodec) {
  struct Case {
    int32_t fps, codec;
    int64_t frames, bytes;
  };
  // The NTSC totals agree with rounding all samples to the nearest. Seven frames of 1601.6 samples
  // are 11211.2, so 11211 samples or 22422 bytes; six are 9609.6, so 9610 samples or 28830 bytes
  // at three bytes each. The billion frames need a 64-bit result, and an unknown rate gives 0.
  const Case cases[] = {
      {META_FPS_59_94_I, 2, 7, 22422},
      {META_FPS_59_94_P, 3, 10, 24024},
      {META_FPS_59_94_P, 2, 3, 2402 * 2},
      {META_FPS_29_97_P, 5, 6, 24024 + 1602 * 3},
      {META_FPS_50_I, 2, 1, 3840},
      {META_FPS_24_P, 2, 1, 4004},  // 2002 samples per frame, as 23.98p
      {META_FPS_50_P, 4, 7, 7 * 1920},
      {META_FPS_59_94_I, 2, 0, 0},
      {META_FPS_59_94_I, 2, -3, 0},  // an open clip whose offsets do not make up for it
      {META_FPS_50_I, 3, 1000000000, 5760000000000},
      {META_FPS_NONE, 2, 5, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mxfCrtSoundEssenceLength(c.fps, c.codec, c.frames), c.bytes) << c.fps << " " << c.frames;
}

TEST_F(MehfCreate, OpenSoundClipCountsNoFrames) {
  auto block = makeBlock(META_FPS_59_94_I, -1);
  const Bytes header = create(*block, kSound, true);
  // The length is 0 but keeps its eight-byte form, so the head still ends at 65536.
  EXPECT_EQ(Bytes(header.begin() + 65528, header.end()), (Bytes{0x87, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(MehfCreate, SoundFooterOfChannelThreeSitsBehindItsBody) {
  auto block = makeBlock(META_FPS_50_I, 250);
  // Channel three is index 2. Its footer lies behind the 65536-byte header and its own body, at
  // 1000000 + 65536 = 1065536.
  block->audio_body_value_length[2] = 1000000;
  create(*block, kSound, true, 2);
  const Bytes footer = create(*block, kSound, false, 2);
  auto parsed = parse(footer, 0);
  ASSERT_TRUE(parsed->partition.seen);
  EXPECT_EQ(parsed->partition.value.thisPartition, 1065536u);
  EXPECT_EQ(parsed->partition.value.footerPartition, 1065536u);
  EXPECT_EQ(parsed->partition.value.kagSize, 0u);
  EXPECT_EQ(parsed->partition.value.headerByteCount, 0u);
  EXPECT_EQ(parsed->partition.value.bodySID, 0u);
}

const KLVKey kCdciKey = keyOf({0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, 0x28, 0x00});
const KLVKey kMpegKey = keyOf({0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, 0x51, 0x00});
const KLVKey kTrackKey = keyOf({0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, 0x01, 0x3b, 0x00});
// Item labels share their first eight bytes and differ from index 8 on; the arguments are named
// after those indices, and the last byte is 0.
KLVKey label(uint8_t b8, uint8_t b9, uint8_t b10, uint8_t b11, uint8_t b12, uint8_t b13, uint8_t b14 = 0) {
  return keyOf({0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, b8, b9, b10, b11, b12, b13, b14, 0x00});
}
const KLVKey kStoredHeight = label(0x04, 0x01, 0x05, 0x02, 0x01, 0x00);
const KLVKey kVideoLineMap = label(0x04, 0x01, 0x03, 0x02, 0x05, 0x00);
const KLVKey kBitRate = label(0x04, 0x01, 0x06, 0x02, 0x01, 0x0b);
const KLVKey kProfileAndLevel = label(0x04, 0x01, 0x06, 0x02, 0x01, 0x0a);
const KLVKey kEditRate = label(0x05, 0x30, 0x04, 0x05, 0x00, 0x00);

TEST_F(MehfCreate, DescriptorValuesOfQdtAndMpegHd) {
  {
    auto block = makeBlock(META_FPS_50_I, 25);
    auto parsed = parse(create(*block, kQdt, true), 0);
    const Bytes *height = parsed->item(kCdciKey, kStoredHeight);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(*height, (Bytes{0, 0, 0x01, 0x30}));  // 304
    const Bytes *map = parsed->item(kCdciKey, kVideoLineMap);
    ASSERT_NE(map, nullptr);
    // The first eight bytes are the batch head, two items of four bytes each; the values follow.
    EXPECT_EQ(*map, (Bytes{0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 7, 0, 0, 0x01, 0x40}));  // 7, 320
  }
  {
    auto block = makeBlock(META_FPS_59_94_I, 30);
    auto parsed = parse(create(*block, kMpegHd, true), 0);
    const Bytes *height = parsed->item(kMpegKey, kStoredHeight);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(*height, (Bytes{0, 0, 0x02, 0x20}));  // 544
    const Bytes *rate = parsed->item(kMpegKey, kBitRate);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(readBE(rate->data(), 4), 35000000u);
    const Bytes *profile = parsed->item(kMpegKey, kProfileAndLevel);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(*profile, Bytes{0x82});
  }
}

TEST_F(MehfCreate, TwentyFourPictureFileKeepsTheNtscRational) {
  auto block = makeBlock(META_FPS_24_P, 24);
  auto parsed = parse(create(*block, kMpegHd, true), 0);
  size_t tracks = 0;
  // Walks the track sets until there is no further one.
  for (size_t nth = 0; const Bytes *rate = parsed->item(kTrackKey, kEditRate, nth); ++nth) {
    EXPECT_EQ(*rate, (Bytes{0, 0, 0x5D, 0xC0, 0, 0, 0x03, 0xE9}));  // 24000/1001
    ++tracks;
  }
  // Without this count the loop would also pass on a header with no tracks. The two packages each
  // hold a timecode track and a picture track.
  EXPECT_EQ(tracks, 4u);
}

// ---- facades ----

TEST_F(MehfCreate, NullBlocksAreRefusedWithOneLineEach) {
  // A null block is refused although the block count is 1, and the log gets one line per call, not
  // one per area.
  EXPECT_EQ(mehfAsCreateHeader(1, nullptr), MEHF_HI_PAR);
  EXPECT_EQ(g_err_lines, 1);
  EXPECT_EQ(mehfAsCreateFooter(1, nullptr), MEHF_HI_PAR);
  EXPECT_EQ(g_err_lines, 2);
}

TEST_F(MehfCreate, NineSoundChannelsFailBeforeAnythingIsWritten) {
  auto block = makeBlock(META_FPS_50_I, 25);
  block->audio_count = 9;
  Bytes buffer(MEHF_PARTITION_SIZE, 0xEE);
  useArea(*block, kQdt, buffer, MEHF_PARTITION_SIZE);
  // The count is wrong for the block as a whole, so the call fails although the picture area is
  // usable, and the block keeps the result in last_result.
  EXPECT_EQ(mehfAsCreateHeader(1, block.get()), MEHF_HI_ERR_OTHER);
  EXPECT_EQ(block->last_result, MEHF_HI_ERR_OTHER);
  EXPECT_EQ(buffer, Bytes(MEHF_PARTITION_SIZE, 0xEE));
  EXPECT_GE(g_err_lines, 1);
}

TEST_F(MehfCreate, BreakModesCreateAsTheirBaseMode) {
  auto block = makeBlock(META_FPS_50_I, 25);
  block->mehf_mode = MEHF_PUT_UNCHG_BRK;
  Bytes buffer(MEHF_PARTITION_SIZE, 0xEE);
  useArea(*block, kQdt, buffer, MEHF_PARTITION_SIZE);
  EXPECT_EQ(mehfAsCreateHeader(1, block.get()), 0);
  // The call rewrites the mode in the caller's own block, so code that uses the block again sees
  // the base mode.
  EXPECT_EQ(block->mehf_mode, MEHF_PUT_CHG);
}

TEST_F(MehfCreate, SizeQueriesSetTheSelectedEntries) {
  struct Case {
    int32_t flags;
    std::vector<int> selected;
  };
  // Expected entries per flag value. 0x005 gives entries 1 and 3, while with 0x100 added the same
  // low bits no longer matter and 1 to 8 are all set. 0x1000 selects nothing and still succeeds.
  const Case cases[] = {
      {0x105, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x005, {1, 3}},
      {0x200 | 0x800, {0, 10}},
      {0x400, {9}},
      {0x8000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {0x1000, {}},
  };
  for (const Case &c : cases) {
    for (auto query : {mehfAsGetHeaderSize, mehfAsGetFooterSize}) {
      _MehfSizeInfo sizes;
      // The size -7 is a marker: entries that were not selected must come back with it, so a
      // caller can collect sizes over several queries.
      for (auto &area : sizes.area) area = _MetaArea{nullptr, -7};
      EXPECT_EQ(query(0, c.flags, &sizes), 0);
      for (int i = 0; i < MEHF_SIZE_COUNT; ++i) {
        const bool selected = std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end();
        EXPECT_EQ(sizes.area[i].size, selected ? MEHF_PARTITION_SIZE : -7) << c.flags << " entry " << i;
      }
    }
  }
}

TEST_F(MehfCreate, NothingGivenBuildsNothing) {
  auto block = makeBlock(META_FPS_50_I, 25);
  EXPECT_EQ(mehfAsCreateHeader(1, block.get()), 0);
  // Empty areas are no error: the call returns 0 and the result sizes stay 0, which tells a caller
  // that nothing was built.
  const _MxfCrtModResult &r = resultOf(*block);
  EXPECT_EQ(r.video_area.size, 0);
  EXPECT_EQ(r.proxy_area.size, 0);
  EXPECT_EQ(r.rt_area.size, 0);
  for (const _MetaArea &a : r.audio_area) EXPECT_EQ(a.size, 0);
}

TEST_F(MehfCreate, RejectedParametersWriteNothing) {
  struct Case {
    const char *what;
    void (*change)(_MehfInfo &);
    const Kind *kind;
  };
  const Case cases[] = {
      {"codec 1", [](_MehfInfo &b) { b.video_codec = 1; }, &kQdt},
      {"AVC 4:2:2 at 50i", [](_MehfInfo &b) { b.fps = META_FPS_50_I; }, nullptr},
      {"aspect ratio", [](_MehfInfo &b) { b.video_aspect_ratio = META_AR_MIXED; }, &kQdt},
      {"sound codec", [](_MehfInfo &b) { b.audio_codec[0] = 6; }, &kSound},
      {"timecode mode", [](_MehfInfo &b) { b.tc_mode = 2; }, &kQdt},
  };
  // Has its own kind because codec 33 is in none of the shared ones; the case with a null kind
  // uses it.
  const Kind avc33{"AVC 33", 33, false, false};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto block = makeBlock(META_FPS_50_I, 25);
    Bytes buffer(MEHF_PARTITION_SIZE, 0xEE);
    useArea(*block, c.kind ? *c.kind : avc33, buffer, MEHF_PARTITION_SIZE);
    // Has to come after useArea, which sets video_codec and would overwrite the codec 1 of the
    // first case.
    c.change(*block);
    EXPECT_EQ(mehfAsCreateHeader(1, block.get()), MEHF_HI_PAR);
    // The parameters are checked before the first write, so a refused call leaves the caller's
    // area as it was.
    EXPECT_EQ(buffer, Bytes(MEHF_PARTITION_SIZE, 0xEE));
  }
}


TEST_F(MehfCreate, HeaderDerivesFilePackageUmidsOfTheGivenChannelsOnly) {
  auto block = makeBlock(META_FPS_50_I, 25);
  block->audio_count = 2;
  // A pattern that no derived UMID is expected to equal, so an entry the engine leaves alone can
  // be recognised.
  for (auto &umid : block->fp_umid) std::memset(umid, 0x5A, 32);
  Bytes buffer(MEHF_PARTITION_SIZE);
  useArea(*block, kSound, buffer, MEHF_PARTITION_SIZE);
  ASSERT_EQ(mehfAsCreateHeader(1, block.get()), 0);
  const Bytes untouched(32, 0x5A);
  for (int i = 0; i < MEHF_FP_UMID_COUNT; ++i) {
    const Bytes umid(block->fp_umid[i], block->fp_umid[i] + 32);
    // With two sound channels entries 0 to 2 and 9 are derived; 3 to 8 must keep what the caller
    // had there.
    if (i <= 2 || i == 9)
      EXPECT_NE(umid, untouched) << i;
    else
      EXPECT_EQ(umid, untouched) << i;
  }
  // The sound file names its own file package.
  EXPECT_EQ(countOf(buffer, Bytes(block->fp_umid[1], block->fp_umid[1] + 32)), 3u);
}

TEST_F(MehfCreate, LiveProxyHeaderIsOpenAndItsFooterFollowsTheBody) {
  auto block = makeBlock(META_FPS_59_94_I, 30);
  block->mehf_mode = MEHF_PUT_PROXY;
  block->proxy_body_length = 5000;
  Bytes header = create(*block, kProxy, true);
  auto parsed = parse(header, 8);
  ASSERT_TRUE(parsed->partition.seen);
  // The last key bytes 02 01 00 mark an open, incomplete header, where a finished one has 02 04
  // 00. A reader then knows that the values may still change.
  EXPECT_EQ(Bytes(parsed->partition.key.data() + 13, parsed->partition.key.data() + 16), (Bytes{0x02, 0x01, 0x00}));
  EXPECT_EQ(parsed->partition.value.footerPartition, 0u);  // the live stream's length is unknown
  EXPECT_EQ(block->mehf_mode, MEHF_PUT_PROXY);

  // With an empty body the footer follows the header directly. Positions count from the pack,
  // eight bytes into the file, hence 65536 - 8 = 65528.
  block->proxy_body_length = 0;
  auto footer = parse(create(*block, kProxy, false), 0);
  ASSERT_TRUE(footer->partition.seen);
  EXPECT_EQ(footer->partition.value.thisPartition, 65528u);
  EXPECT_EQ(footer->partition.value.footerPartition, 65528u);
}

// ---- bounds ----

TEST_F(MehfCreate, TooSmallAreaGetsNothingAndNoBytePastIt) {
  for (const Kind *kind : {&kQdt, &kDv, &kMpegHd, &kAvc, &kSound, &kProxy}) {
    for (bool header : {true, false}) {
      SCOPED_TRACE(std::string(kind->name) + (header ? " header" : " footer"));
      auto block = makeBlock(META_FPS_50_I, 25);
      constexpr int32_t kSize = 1000;
      // The 64 bytes behind the stated size are the guard: the engine is told 1000, so a write
      // past that shows as a changed 0xEE.
      Bytes buffer(kSize + 64, 0xEE);
      _MetaArea &result = useArea(*block, *kind, buffer, kSize);
      // The counter runs on across calls, so it is cleared for each combination.
      g_err_lines = 0;
      // The facade returns 0 even though nothing was built. Callers have to look at the result
      // size to notice an area that is too small.
      EXPECT_EQ(header ? mehfAsCreateHeader(1, block.get()) : mehfAsCreateFooter(1, block.get()), 0);
      EXPECT_EQ(result.size, 0);
      EXPECT_EQ(g_err_lines, 1);
      EXPECT_EQ(Bytes(buffer.begin() + kSize, buffer.end()), Bytes(64, 0xEE));
    }
  }
}

TEST_F(MehfCreate, EngineGivesMinusOneForAnAreaTooSmall) {
  auto block = makeBlock(META_FPS_50_I, 25);
  _MxfCrtModInfo &crt = block->unimod.strmod.mxf_crt_mod;
  // This test calls the engine without the facade, so it sets rate and codec in the parameters
  // itself.
  crt.param.fps = META_FPS_50_I;
  crt.param.video_codec = 8;
  std::unique_ptr<uint8_t[]> exact(new uint8_t[1000]);  // the sanitizer sees any byte past it
  // Called directly, the engine reports the missing room as -1, which the facade turns into a
  // result of size 0.
  EXPECT_EQ(mxfCreateHeaderFooter(&mxf_qdt_pct_header, exact.get(), 1000, MXF_TYPE_QDT, 0, &crt, nullptr), -1);
  // A partition that just fits is built.
  Bytes whole(MEHF_PARTITION_SIZE);
  EXPECT_EQ(mxfCreateHeaderFooter(&mxf_qdt_pct_footer, whole.data(), MEHF_PARTITION_SIZE, MXF_TYPE_QDT, 0, &crt,
                                  nullptr),
            MEHF_PARTITION_SIZE);
}

TEST_F(MehfCreate, SoundAreaWithoutRoomForTheElementHeadIsEmpty) {
  auto block = makeBlock(META_FPS_50_I, 25);
  Bytes buffer(65512 + 8, 0xEE);  // the partition fits, its element head does not
  _MetaArea &result = useArea(*block, kSound, buffer, 65512);
  EXPECT_EQ(mehfAsCreateHeader(1, block.get()), 0);
  // A sound header without its element head is of no use, so it counts as not built, even though
  // the partition alone would have fitted.
  EXPECT_EQ(result.size, 0);
  EXPECT_EQ(Bytes(buffer.begin() + 65512, buffer.end()), Bytes(8, 0xEE));
}


// ---- the partition engine over small tables ----

int32_t writeAbc(_MxfSetItemParam *param, const MxfSetTbl *, uint8_t *) {
  const uint8_t abc[3] = {'a', 'b', 'c'};
  metaMemcpy(param->value_pos, static_cast<size_t>(mxfCrtRoomLeft(param, param->value_pos)), abc, 3);
  return 3;
}
// A negative result from a writer makes the whole creation fail.
int32_t writeFail(_MxfSetItemParam *, const MxfSetTbl *, uint8_t *) { return -1; }

// A pack: its two values follow each other without tag or length, so the order in the table is the
// order in the file.
const MxfSetTbl kPackSet = {MXF_SK_HEADER_PARTITION, nullptr, 2, {{MXF_LTAG_PP_MAJOR_VERSION, writeAbc}, {MXF_LTAG_PP_MINOR_VERSION, writeAbc}}};
// One item for each way a local item can be written: with a value, without a writer, with the end
// tag, and with tag 0.
const MxfSetTbl kLocalSet = {MXF_SK_PREFACE, nullptr, 4,
                             {{MXF_LTAG_INSTANCE_UID, writeAbc}, {MXF_LTAG_VERSION, nullptr}, {MXF_LTAG_END, writeAbc}, {0, nullptr}}};
const MxfSetTbl kFailSet = {MXF_SK_PREFACE, nullptr, 1, {{MXF_LTAG_INSTANCE_UID, writeFail}}};
const MxfSetTbl kFillSet = {MXF_SK_FILL_ITEM, nullptr, 1, {{MXF_LTAG_FILL_ITEM, mxfCrtLTagFillItemFooterPartition}}};
const MxfSetTbl kHpFillSet = {MXF_SK_FILL_ITEM, nullptr, 1, {{MXF_LTAG_FILL_ITEM, mxfCrtLTagFillItemHeaderPartition}}};
// The list of sets in a part and the list of parts in a table both end with a null pointer.
const MxfPartData kSmallPart = {512, {&kPackSet, &kLocalSet, nullptr}};
const MxfDataTbl kSmall = {{&kSmallPart, nullptr}};
const MxfPartData kFailPart = {512, {&kPackSet, &kFailSet, nullptr}};
const MxfDataTbl kFail = {{&kFailPart, nullptr}};
const MxfPartData kAlignedPart = {65536, {&kHpFillSet, &kFillSet, nullptr}};
const MxfDataTbl kAligned = {{&kAlignedPart, nullptr}};

TEST_F(MehfCreate, EngineWritesKeysLengthsAndLocalItems) {
  auto block = makeBlock(META_FPS_50_I, 25);
  _MxfCrtModInfo &crt = block->unimod.strmod.mxf_crt_mod;
  Bytes out(256, 0xEE);
  // The pack takes 16 + 4 + 6 = 26 bytes. The local set takes 16 + 4 + 14 = 34, its value being 7
  // bytes for InstanceUID, 4 for the empty Version and 3 for the bare end item.
  ASSERT_EQ(mxfCreateHeaderFooter(&kSmall, out.data(), 256, MXF_TYPE_QDT, 0, &crt, nullptr), 26 + 34);
  // Header pack (closed complete), 4-byte length, two values without tags.
  EXPECT_EQ(Bytes(out.begin() + 13, out.begin() + 26),
            (Bytes{0x02, 0x04, 0x00, 0x83, 0x00, 0x00, 0x06, 'a', 'b', 'c', 'a', 'b', 'c'}));
  // Preface: InstanceUID with tag and length, Version empty, the end id bare, id 0 nothing at all.
  EXPECT_EQ(out[26 + 14], 0x2f);
  // The length 0x0E is the 14 value bytes. The 0xEE at the end shows that the item with tag 0 left
  // no trace.
  EXPECT_EQ(Bytes(out.begin() + 42, out.begin() + 61),
            (Bytes{0x83, 0x00, 0x00, 0x0E, 0x3C, 0x0A, 0x00, 0x03, 'a', 'b', 'c', 0x3B, 0x05, 0x00, 0x00, 'a', 'b',
                   'c', 0xEE}));

  crt.param.open_flag = 2;  // open incomplete header pack
  ASSERT_GT(mxfCreateHeaderFooter(&kSmall, out.data(), 256, MXF_TYPE_QDT, 0, &crt, nullptr), 0);
  EXPECT_EQ(Bytes(out.begin() + 13, out.begin() + 16), (Bytes{0x02, 0x01, 0x00}));
}

TEST_F(MehfCreate, EngineFailsOnAWriterFailureAndSkipsReplacedFiles) {
  auto block = makeBlock(META_FPS_50_I, 25);
  _MxfCrtModInfo &crt = block->unimod.strmod.mxf_crt_mod;
  Bytes out(256, 0xEE);
  g_err_lines = 0;
  EXPECT_EQ(mxfCreateHeaderFooter(&kFail, out.data(), 256, MXF_TYPE_QDT, 0, &crt, nullptr), -1);
  EXPECT_EQ(g_err_lines, 1);

  // Mode 3 creates as mode 1 with the timecode kept; an import past its third record builds nothing.
  _MxfImpModInfo &imp = block->unimod.strmod.mxf_imp_mod;
  // The facade is left out here as well. The result is 0 and not -1, because skipping a replaced
  // file is no failure.
  imp.data_last_index = 3;
  crt.param.mehf_mode = MEHF_PUT_CHG_TC_PRST;
  Bytes untouched(256, 0xEE);
  EXPECT_EQ(mxfCreateHeaderFooter(&kSmall, untouched.data(), 256, MXF_TYPE_QDT, 0, &crt, &imp), 0);
  EXPECT_EQ(untouched, Bytes(256, 0xEE));
  // The mode has been rewritten although nothing was built, so the parameters are changed before
  // the engine decides to skip.
  EXPECT_EQ(crt.param.mehf_mode, MEHF_PUT_CHG);
  EXPECT_EQ(crt.param.tc_mode, MEHF_TC_MODE_ON);
}

TEST_F(MehfCreate, FillOnItsBoundaryIsAWholeUnit) {
  auto block = makeBlock(META_FPS_50_I, 25);
  _MxfCrtModInfo &crt = block->unimod.strmod.mxf_crt_mod;
  Bytes out(4 * MEHF_PARTITION_SIZE, 0xEE);
  // The header-pack fill starts at 20 and reaches 512; the next fill starts at 532 and reaches 65536.
  ASSERT_EQ(mxfCreateHeaderFooter(&kAligned, out.data(), MEHF_PARTITION_SIZE, MXF_TYPE_QDT, 0, &crt, nullptr),
            MEHF_PARTITION_SIZE);
  // Each fill counts its own 20 bytes of key and length: 20 + 492 = 512 and 20 + 65004 = 65024.
  EXPECT_EQ(klvSizes(out, 0, MEHF_PARTITION_SIZE), (std::vector<int64_t>{512, 65024}));
  // Starting with the value exactly on the grid: a whole 512-byte unit.
  _MxfSetItemParam item{};
  item.buffer_start = out.data();
  item.buffer_end = out.data() + MEHF_PARTITION_SIZE;
  item.value_pos = out.data() + 1024;
  item.mxf_type = MXF_TYPE_DV;
  EXPECT_EQ(mxfCrtLTagFillItemHeaderPartition(&item, nullptr, nullptr), 512);
  item.mxf_type = MXF_TYPE_PROXY;
  // The proxy's pack starts eight bytes into the file, so its boundaries lie eight bytes lower
  // here: 1024 + 504 = 1528, and with the eight bytes 1536.
  EXPECT_EQ(mxfCrtLTagFillItemHeaderPartition(&item, nullptr, nullptr), 504);
  // The footer has no leading bytes, so for the proxy too the fill reaches 65536.
  EXPECT_EQ(mxfCrtLTagFillItemFooterPartition(&item, nullptr, nullptr), 65536 - 1024);
  item.mxf_type = 7;
  EXPECT_LT(mxfCrtLTagFillItemHeaderPartition(&item, nullptr, nullptr), 0);
}

// ---- real-time metadata header ----

TEST_F(MehfCreate, RealTimeMetadataHeaderOfTheBasicKind) {
  uint8_t umid[32];
  for (int i = 0; i < 32; ++i) umid[i] = static_cast<uint8_t>(i);
  Bytes buffer(256, 0xEE);
  // Basic template: 00 1F 01, 30 name bytes, 23 location bytes, 00: L = 59.
  ASSERT_EQ(rtmCreateHeader(0, buffer.data(), 256, 0, META_RMK_BASIC, META_FPS_59_94_I, umid), 59 + 48);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0x00, 0x1F, 0x01, 30}));
  EXPECT_EQ(std::string(buffer.begin() + 4, buffer.begin() + 34), "urn:schemas-merid:realTimeMeta");
  // The numbers are written in groups of seven bits, with the high bit set on all but the last: 3
  // * 16384 + 127 * 128 + 66 = 65474. X counts on from behind its own field: 65474 - 1 - 3 =
  // 65470.
  EXPECT_EQ(Bytes(buffer.begin() + 59, buffer.begin() + 67),
            (Bytes{0x83, 0xFF, 0x42,          // F - h = 65474 in three groups
                   0x01,                      // N + 1
                   0x83, 0xFF, 0x3E,          // X = 65470
                   0x12}));
  EXPECT_EQ(Bytes(buffer.begin() + 71, buffer.begin() + 103), Bytes(umid, umid + 32));
  // The UMID starts at 59 + 8 + 3 + 1 = 71, so 8 * 71 = 568 comes off and leaves 523432. That is
  // below 2 to the power of 19, so the OR with the upper bits changes nothing in it.
  EXPECT_EQ(readBE(buffer.data() + 103, 4), (524000u - 8u * (59 + 8 + 3 + 1)) | 0x01E00000u);
  EXPECT_EQ(Bytes(buffer.begin() + 107, buffer.begin() + 130), Bytes(23, 0));  // zeroed up to 130
}

TEST_F(MehfCreate, RealTimeMetadataTemplatesAndLengthFields) {
  uint8_t umid[32] = {};
  struct Case {
    int32_t rt_type, fps;
    uint64_t frames;
    int32_t name_length, size_length;
  };
  const Case cases[] = {
      {META_RMK_CAMERA_META, META_FPS_50_I, 0, 41, 3},
      {17, META_FPS_50_I, 0, 30, 3},
      {META_RMK_S436M_ANC512, META_FPS_50_I, 0, 36, 3},
      {16, META_FPS_50_I, 0, 47, 3},
      {META_RMK_BASIC, META_FPS_50_I, 400, 30, 4},    // F above 2,097,154
      {META_RMK_BASIC, META_FPS_50_P, 400, 30, 3},    // half the unit per frame
  };
  for (const Case &c : cases) {
    Bytes buffer(512, 0xEE);
    const int32_t written = rtmCreateHeader(0, buffer.data(), 512, c.frames, c.rt_type, c.fps, umid);
    EXPECT_EQ(buffer[3], c.name_length) << c.rt_type;
    // The first 4 bytes end with the name's length; then come the name, the length byte of the
    // location, the location and a zero byte. For the basic kind that is 4 + 30 + 1 + 23 + 1 = 59.
    const int32_t template_length = 4 + c.name_length + 1 + buffer[4 + c.name_length] + 1;
    EXPECT_EQ(buffer[template_length] & 0x80, 0x80);
    // The high bit is clear only in the last group, so this byte proves the width of the size
    // field.
    EXPECT_EQ(buffer[template_length + c.size_length - 1] & 0x80, 0) << c.rt_type << " " << c.frames;
    // One group holds up to 127, and the field carries frames + 1, so 400 frames need two groups.
    const int32_t count_length = c.frames + 1 < 128 ? 1 : 2;
    EXPECT_EQ(written, template_length + c.size_length + count_length + 44);
  }
  Bytes small(100, 0xEE);
  EXPECT_EQ(rtmCreateHeader(0, small.data(), 100, 0, META_RMK_BASIC, META_FPS_50_I, umid), -1);
  // The room is checked before the first byte, so a refused buffer keeps its content.
  EXPECT_EQ(small, Bytes(100, 0xEE));
}


// ---- kept general metadata ----


TEST_F(MehfCreate, GeneralMetadataIsKeptOrPatchedForTheNewClip) {
  auto block = makeBlock(META_FPS_50_I, 25);
  block->audio_count = 0;
  block->rt_type = META_RMK_BASIC;
  const Bytes header = create(*block, kDv, true);
  const int32_t fill_start = 65536 - 60357;  // the region keeps the header metadata without its fill
  // Header bytes from 512 on serve as the metadata of an earlier clip, 65024 in all; the sets end
  // at 5179 in the header, so at 4667 here.
  Bytes region(header.begin() + 512, header.end());
  const int32_t size = static_cast<int32_t>(region.size());
  Bytes picture(MEHF_PARTITION_SIZE);

  // Unchanged in MEHF_NORMAL.
  block->gmeta_region_area = _MetaArea{region.data(), size};
  create(*block, kDv, true);
  EXPECT_EQ(block->gmeta_area.adrs, region.data());
  EXPECT_EQ(block->gmeta_area.size, size);

  // Mode 1: the imported header agrees with the clip; the material package takes the new UMID.
  Bytes new_umid(block->umid, block->umid + 32);
  // Differs from the old UMID in the last byte only, which is enough for countOf to tell them
  // apart.
  new_umid[31] ^= 0xFF;
  // The block's UMID still is the old one at this point. These three copies must be made before it
  // is replaced by the new one below, or the header would no longer match the clip.
  std::memcpy(block->hp_fp_umid, block->umid, 32);
  std::memcpy(block->hp_mp_umid, block->umid, 32);
  std::memcpy(block->new_umid, block->umid, 32);
  std::memcpy(block->umid, new_umid.data(), 32);
  block->mehf_mode = MEHF_PUT_CHG;
  _MxfImpModInfo &imp = block->unimod.strmod.mxf_imp_mod;
  imp.data_last_index = 0;
  // Equal to the audio_count of 0 set above; the metadata is kept only while the two agree.
  imp.data[0].result_hm.audio_essence_descriptor_count = 0;
  ASSERT_EQ(countOf(region, new_umid), 0u);
  create(*block, kDv, true);
  // The bytes are patched in the caller's own region and not in a copy, and the fill at their end
  // is no longer counted: 5179 - 512 = 4667.
  EXPECT_EQ(block->gmeta_area.adrs, region.data());
  EXPECT_EQ(block->gmeta_area.size, fill_start - 512);
  // Once, because only the material package changes its UMID; the file package keeps the old one.
  EXPECT_EQ(countOf(region, new_umid), 1u);
  EXPECT_EQ(countOf(region, Bytes{0x3F, 0x06, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01}), 1u);
  EXPECT_EQ(countOf(region, Bytes{0x3F, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02}), 1u);

  // The NRT packet (here: the last set, 128 bytes) is cut out of the kept bytes.
  const Bytes before = region;
  block->gmeta_nrt_klv_area = _MetaArea{region.data() + (fill_start - 512 - 128), 128};
  create(*block, kDv, true);
  // 4667 - 128 = 4539 bytes stay.
  EXPECT_EQ(block->gmeta_area.size, fill_start - 512 - 128);

  // A packet whose length runs past the kept bytes leaves nothing, with a line.
  region = before;
  // Ten bytes are less than a key, so the packet has no complete head inside the kept bytes.
  block->gmeta_nrt_klv_area = _MetaArea{region.data() + (fill_start - 512 - 10), 10};
  g_err_lines = 0;
  create(*block, kDv, true);
  EXPECT_EQ(block->gmeta_area.size, 0);
  EXPECT_EQ(g_err_lines, 1);

  // A packet whose length field claims more length bytes than are left: refused the same way.
  region = before;
  const size_t tail = static_cast<size_t>(fill_start - 512 - 17);  // its first length byte is the last kept
  // 0xFF announces 127 further length bytes where none are left, so the decoder has to be stopped
  // by the end of the kept bytes.
  region[tail + 16] = 0xFF;
  block->gmeta_nrt_klv_area = _MetaArea{region.data() + tail, 17};
  create(*block, kDv, true);
  EXPECT_EQ(block->gmeta_area.size, 0);

  // A clip with another number of sound channels is not comparable: nothing kept, no error.
  block->gmeta_nrt_klv_area = _MetaArea{nullptr, 0};
  imp.data[0].result_hm.audio_essence_descriptor_count = 2;
  g_err_lines = 0;
  create(*block, kDv, true);
  EXPECT_EQ(block->gmeta_area.size, 0);
  EXPECT_EQ(g_err_lines, 0);
}

// ---- values of the file being replaced ----

struct ImportedCase {
  const char *name;
  const Kind *kind;
  // Picks the import entry that a case fills; it may also set other import fields the case depends
  // on.
  MxfImpItem &(*slot)(_MxfImpModInfo &imp);
  Bytes kept;     // tag, length and value as the import keeps them
  Bytes written;  // what the replacing header carries (empty: the kept bytes appear nowhere)
  size_t count;   // how often it carries it
};

// Builds a local item with big-endian tag and length: tag 0x3D01 with the value 24 in four bytes
// becomes 3D 01 00 04 00 00 00 18.
Bytes item(uint16_t tag, const Bytes &value) {
  Bytes out{static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag), static_cast<uint8_t>(value.size() >> 8),
            static_cast<uint8_t>(value.size())};
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// A batch of one 24-byte entry, 8 + 24 = 32 bytes; first is the entry's leading byte, on which the
// two channel status cases differ.
Bytes channelStatus(uint8_t first) {
  Bytes value{0, 0, 0, 1, 0, 0, 0, 24, first, 0, 0x11};
  value.resize(32, 0);
  return value;
}

TEST_F(MehfCreate, ReplacingHeadersTakeTheImportedValues) {
  const Bytes date{0x07, 0xD9, 0x03, 0x01, 0x0C, 0x22, 0x38, 0x00};
  const Bytes name16{0, 'N', 0, 'a', 0, 'm', 0, 'e', 0, 'L', 0, 'o', 0, 'n', 0, 'g'};
  const Bytes uid(16, 0x5A);
  const Bytes timecode{0, 0, 0, 0, 0, 0, 0x12, 0x34};
  // Cases with an empty written value are those where the imported item must not get through,
  // because the creation's own value stands. The product name shows the third outcome: 16 bytes
  // are kept, 8 are written.
  const std::vector<ImportedCase> cases = {
      {"Preface date", &kDv, [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.preface_last_modified_date; },
       item(0x3B02, date), item(0x3B02, date), 1},
      {"product name cut to its width", &kDv, [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.product_name; },
       item(0x3C02, name16), item(0x3C02, Bytes(name16.begin(), name16.begin() + 8)), 1},
      {"material package date", &kSound, [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.mp_creation_date; },
       item(0x4405, date), item(0x4405, date), 1},
      {"picture StoredHeight", &kMpegHd,
       [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.picture[MXF_IMP_PD_STORED_HEIGHT]; },
       item(0x3202, {0, 0, 0x04, 0x42}), item(0x3202, {0, 0, 0x04, 0x42}), 1},
      {"picture InstanceUID stays the creation's", &kMpegHd,
       [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.picture[MXF_IMP_PD_INSTANCE_UID]; },
       item(0x3C0A, uid), {}, 0},
      {"sound QuantizationBits", &kSound,
       [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.aes3[0][MXF_IMP_SD_QUANTIZATION_BITS]; },
       item(0x3D01, {0, 0, 0, 24}), item(0x3D01, {0, 0, 0, 24}), 1},
      {"sound ChannelCount stays 1", &kSound,
       [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.aes3[0][MXF_IMP_SD_CHANNEL_COUNT]; },
       item(0x3D07, {0, 0, 0, 2}), {}, 0},
      {"channel status of the writer's kind", &kSound,
       [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.aes3[0][MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA]; },
       item(0x3D11, channelStatus(0x87)), item(0x3D11, channelStatus(0x87)), 1},
      {"channel status of another kind", &kSound,
       [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.aes3[0][MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA]; },
       item(0x3D11, channelStatus(0x05)), {}, 0},
      {"start timecode of a sound-only clip", &kSound,
       [](_MxfImpModInfo &i) -> MxfImpItem & {
         // The start timecode is taken over only with this import result set, so the case sets it
         // along with the entry.
         i.result_hm.single_aes_clip = 2;
         return i.data[0].kept.start_timecode;
       },
       item(0x1501, timecode), item(0x1501, timecode), 2},
      {"the proxy keeps its own date", &kProxy,
       [](_MxfImpModInfo &i) -> MxfImpItem & { return i.data[0].kept.preface_last_modified_date; },
       item(0x3B02, date), {}, 0},
  };
  for (const ImportedCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case also runs in MEHF_NORMAL, where no file is replaced and the imported value must
    // appear nowhere.
    for (const MehfMode mode : {MEHF_NORMAL, MEHF_PUT_CHG}) {
      auto block = makeBlock(META_FPS_50_I, 25);
      // With the UMIDs equal, the import counts as belonging to this clip.
      std::memcpy(block->hp_fp_umid, block->umid, 32);
      std::memcpy(block->new_umid, block->umid, 32);
      block->mehf_mode = mode;
      MxfImpItem &slot = c.slot(block->unimod.strmod.mxf_imp_mod);
      // Entries not marked valid are passed over, however they are filled.
      slot.valid = 1;
      std::memcpy(slot.item, c.kept.data(), c.kept.size());
      const Bytes header = create(*block, *c.kind, true);
      const bool replacing = mode != MEHF_NORMAL && !c.written.empty();
      // Where nothing is to be written, the search is for the kept bytes, with 0 as the expected
      // count.
      EXPECT_EQ(countOf(header, c.written.empty() ? c.kept : c.written), replacing ? c.count : 0u) << mode;
    }
  }
}

TEST_F(MehfCreate, GeneralMetadataAboveOneMebibyteIsRefused) {
  auto block = makeBlock(META_FPS_50_I, 25);
  // One byte more than 1048576, the smallest size that is refused. The header itself is still
  // built, as create checks; only the metadata is left out.
  Bytes region(1048577, 0);
  block->gmeta_region_area = _MetaArea{region.data(), static_cast<int32_t>(region.size())};
  create(*block, kQdt, true);
  EXPECT_EQ(block->gmeta_area.size, 0);
  EXPECT_EQ(g_err_lines, 1);
}

// ---- a foreign reader ----

std::string run(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  const int status = pclose(pipe);
  // A failing command adds its exit status to the text, so the comparison with the expected output
  // cannot pass by chance.
  if (status != 0) out += "\nexit " + std::to_string(status);
  return out;
}

TEST_F(MehfCreate, SoundFileReadsAsPcmOfItsFrames) {
  struct Case {
    int32_t fps, codec;
    int64_t frames;
    const char *codec_name;
  };
  const Case cases[] = {
      {META_FPS_50_I, 2, 10, "pcm_s16le"},
      {META_FPS_59_94_I, 3, 7, "pcm_s24le"},
  };
  klvmxf_testing::TemporaryFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.codec_name);
    auto block = makeBlock(c.fps, c.frames);
    block->audio_codec[0] = c.codec;
    const int64_t essence = mxfCrtSoundEssenceLength(c.fps, c.codec, c.frames);
    // The footer's position comes from this length, so it has to equal the bytes written between
    // header and footer.
    block->audio_body_value_length[0] = essence;
    const Bytes header = create(*block, kSound, true);
    const Bytes footer = create(*block, kSound, false);
    const std::string path = (folder.path() / (std::string(c.codec_name) + ".mxf")).string();
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char *>(header.data()), static_cast<std::streamsize>(header.size()));
      // Silence is enough: the reader takes format and duration from the header and the element
      // length.
      const std::string pcm(static_cast<size_t>(essence), '\0');
      out.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
      out.write(reinterpret_cast<const char *>(footer.data()), static_cast<std::streamsize>(footer.size()));
    }
    // Errors are merged into the same output, so any complaint of the reader makes the comparison
    // fail.
    const std::string shown = run("ffprobe -v error -threads 1 -show_entries stream=codec_name,sample_rate,channels,"
                                  "duration_ts -of default=nw=1 '" + path + "' 2>&1");
    // One channel with two or three bytes per sample: ten frames at 50i are 38400 / 2 = 19200
    // samples, seven at 59.94i are 33633 / 3 = 11211.
    const int64_t samples = essence / (c.codec == 2 ? 2 : 3);
    EXPECT_EQ(shown, std::string("codec_name=") + c.codec_name + "\nsample_rate=48000\nchannels=1\nduration_ts=" +
                         std::to_string(samples) + "\n");
  }
}

}  // namespace
