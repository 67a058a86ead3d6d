// Property writers and set tables of created headers, checked against the sizes and values that the
// created files must carry.
#include "mehf/mxf_crt_ltag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/TamoKeys.h>

#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "mehf/mxf_common.h"

namespace {

// Written by the error hook, which has no context argument. Each new SetWriter resets it, so a
// test reads the count of its latest writer.
int g_errorLines = 0;
int countErrorLine(const char *, unsigned long, unsigned long, unsigned long, const char *, int) {
  ++g_errorLines;
  return 0;
}

using Bytes = std::vector<uint8_t>;

// Writes the lowest width bytes, most significant first. Width must not exceed 8, since the shift
// would otherwise reach 64.
Bytes be(uint64_t value, int width) {
  Bytes out(width);
  for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds sets the way the creation engine lays them out (key, 4-byte BER length, then local-tag items
// or, for packs, bare values) so that a test reads each property back by its id.
class SetWriter {
 public:
  // Spare bytes behind the partition, so that a writer that goes past the end given to it still
  // lands inside the vector.
  static constexpr int32_t kGuard = 64;

  SetWriter() : buffer_(MEHF_PARTITION_SIZE + kGuard, 0xA5) {
    // Gives each slot a UID of its own: the slot number in byte 0 and a common tail from byte 4.
    // Bytes 1 to 3 stay zero, which leaves room for the offset that mxfCrtSlotUid adds to the
    // first four bytes.
    for (int slot = 0; slot < MEHF_INSTANCE_UID_COUNT; ++slot) {
      crt_.instance_uid_table[slot][0] = static_cast<uint8_t>(slot);
      for (int i = 4; i < 16; ++i) crt_.instance_uid_table[slot][i] = static_cast<uint8_t>(0x40 + i);
    }
    // The hook is process-wide and the destructor clears it, so two writers should not be alive
    // together: the end of one would silence the other.
    metacSetErrLogWriteFunc(countErrorLine);
    g_errorLines = 0;
  }
  ~SetWriter() { metacSetErrLogWriteFunc(nullptr); }

  // Handed out by reference: tests set codec, rates and UMIDs here before calling write, and the
  // property writers read them through the item parameters.
  _MxfCrtModParam &param() { return crt_.param; }
  _MxfCrtModInfo &crt() { return crt_; }

  // Writes one set at the cursor: its KLV size, or -1 when a writer failed.
  int32_t write(const MxfSetTbl &set, MxfType type, int32_t index = 0) {
    // Holds the values of one set at a time. After a failure the map has the items written before
    // the failing one, and the cursor has not moved.
    values_.clear();
    uint8_t *start = buffer_.data() + cursor_;
    uint8_t *end = buffer_.data() + MEHF_PARTITION_SIZE;
    const MxfSetKeyCollect *key = mxfVocabSetKeyByType(set.type);
    if (key) std::memcpy(start, key->key, 16);
    // Skips the 16-byte key and reserves 4 bytes for the length. This method does not fill in that
    // length; tests take the size from the return value.
    uint8_t *pos = start + 20;
    // The partition packs and the primer form one range of set types; their items follow each
    // other without tag and length. An item that has no local tag is written the same way in other
    // sets.
    const bool bare = set.type >= MXF_SK_HEADER_PARTITION && set.type <= MXF_SK_PRIMER_PACK;
    for (int32_t i = 0; i < set.item_count; ++i) {
      const MxfSetItem &item = set.items[i];
      const int32_t tag = mxfVocabLocalTag(item.id);
      const bool tagged = !bare && tag >= 0;
      uint8_t *value = tagged ? pos + 4 : pos;
      int32_t length = 0;
      if (item.writer) {
        // Fills in what a property writer may look at: the start of the set, where the value goes,
        // the file kind, the index and the end of the area. The import side is null, as these sets
        // are being created.
        _MxfSetItemParam p{};
        p.part_start = buffer_.data();
        p.item_pos = pos;
        p.index = index;
        p.buffer_start = buffer_.data();
        p.set_start = start;
        p.value_pos = value;
        p.mxf_type = type;
        p.set_type = set.type;
        // One state is shared by all the sets of this writer. Running numbers kept in it let the
        // same table, written again, describe the next track.
        p.crt = &crt_;
        p.imp = nullptr;
        p.buffer_end = end;
        // The writer returns the length of its value, or a negative number to give up on the set.
        // An item without a writer is kept with length zero.
        length = item.writer(&p, &set, tagged ? pos + 2 : nullptr);
        if (length < 0) return -1;
      }
      // Tag and length are written after the value, because the length is known only then.
      if (tagged) {
        pos[0] = static_cast<uint8_t>(tag >> 8);
        pos[1] = static_cast<uint8_t>(tag);
        pos[2] = static_cast<uint8_t>(length >> 8);
        pos[3] = static_cast<uint8_t>(length);
      }
      // Copied out of the buffer under the item's id; if a set named an id twice, the later value
      // would remain.
      values_[item.id] = Bytes(value, value + length);
      pos = value + length;
    }
    const int32_t size = static_cast<int32_t>(pos - start);
    // The next set follows directly behind this one. The sets of one writer therefore have to fit
    // into a single partition together.
    cursor_ += size;
    return size;
  }

  // The reference becomes invalid with the next write, which clears the map; tests that compare
  // across sets copy the value first. An id that was not written gives an empty value.
  const Bytes &value(MxfLTagType id) {
    static const Bytes none;
    auto it = values_.find(id);
    return it == values_.end() ? none : it->second;
  }
  // Reads the value as a big-endian number. An absent item gives 0 as well, so an expected 0 does
  // not prove that the item was written.
  uint64_t number(MxfLTagType id) {
    uint64_t out = 0;
    for (uint8_t b : value(id)) out = (out << 8) | b;
    return out;
  }
  // The instance UID of a slot in a file of the kind, as written.
  Bytes uid(MxfType type, int32_t slot, int32_t channel = 0) {
    uint8_t out[16];
    EXPECT_EQ(mxfCrtSlotUid(&crt_, type, channel, slot, out), 0);
    return Bytes(out, out + 16);
  }

 private:
  _MxfCrtModInfo crt_{};
  Bytes buffer_;
  int32_t cursor_ = 0;
  std::map<MxfLTagType, Bytes> values_;
};

// Codec and fps are code numbers, not rates: 2 stands for 25/1 and 3 for 30000/1001. Just channel
// 0 gets a sound codec; a test of another channel has to set its own.
void fillPicture(_MxfCrtModParam &p, int32_t codec, int32_t fps) {
  p.video_codec = codec;
  p.fps = fps;
  p.video_aspect_ratio = 3;
  p.proxy_fps = fps;
  p.proxy_aspect_ratio = 3;
  p.audio_codec[0] = 2;
}

// KLV sizes of every set of the created files in the normal mode.
TEST(MxfCrtLTag, SetSizesOfTheCreatedFiles) {
  struct Row {
    const char *name;
    MxfType type;
    int32_t codec;
    const MxfSetTbl *set;
    int32_t size;
  };
  // Sizes include the 20 bytes of key and length. A primer adds 8 bytes of batch header and 18 for
  // each tag, so 1324 is 28 + 72 * 18, and the DV primer, with two tags more, is 1360. A proxy
  // package is 64 bytes longer than a QDT one, which is four more 16-byte track references.
  const Row rows[] = {
      {"qdt pack", MXF_TYPE_QDT, 8, &mxf_header_partition_set, 124},
      {"proxy pack", MXF_TYPE_PROXY, 8, &mxf_header_partition_set, 140},
      {"sound footer pack", MXF_TYPE_SOUND, 8, &mxf_footer_partition_set, 124},
      {"qdt primer", MXF_TYPE_QDT, 8, &mxf_primer_set, 1324},
      {"dv primer", MXF_TYPE_DV, 5, &mxf_primer_set, 1360},
      {"hd primer", MXF_TYPE_MPEGHD, 17, &mxf_primer_set, 1504},
      {"avc primer", MXF_TYPE_AVC, 33, &mxf_primer_set, 1324},
      {"sound primer", MXF_TYPE_SOUND, 8, &mxf_primer_set, 928},
      {"proxy primer", MXF_TYPE_PROXY, 8, &mxf_primer_set, 1162},
      {"preface", MXF_TYPE_QDT, 8, &mxf_preface_set, 166},
      {"proxy preface", MXF_TYPE_PROXY, 8, &mxf_preface_set, 182},
      {"identification", MXF_TYPE_SOUND, 8, &mxf_identification_set, 128},
      {"content storage", MXF_TYPE_QDT, 8, &mxf_content_strage_set, 112},
      {"essence container data", MXF_TYPE_SOUND, 8, &mxf_essence_container_set, 92},
      {"material package", MXF_TYPE_QDT, 8, &mxf_material_package_set, 144},
      {"dv material package", MXF_TYPE_DV, 5, &mxf_material_package_set, 160},
      {"proxy material package", MXF_TYPE_PROXY, 8, &mxf_material_package_set, 208},
      {"file package", MXF_TYPE_SOUND, 8, &mxf_file_package_set, 164},
      {"dv file package", MXF_TYPE_DV, 5, &mxf_file_package_set, 180},
      {"proxy file package", MXF_TYPE_PROXY, 8, &mxf_file_package_set, 228},
      {"timecode track", MXF_TYPE_QDT, 8, &mxf_mate_timecode_track_set, 100},
      {"picture track", MXF_TYPE_QDT, 8, &mxf_file_picture_track_set, 100},
      {"data track", MXF_TYPE_DV, 5, &mxf_file_data_track_set, 100},
      {"sound sequence", MXF_TYPE_SOUND, 8, &mxf_file_sound_sequence_set, 100},
      {"timecode component", MXF_TYPE_QDT, 8, &mxf_mate_timecode_12m_componet_set, 95},
      {"picture source clip", MXF_TYPE_QDT, 8, &mxf_mate_picture_source_clip_set, 128},
      {"data source clip", MXF_TYPE_DV, 5, &mxf_file_data_source_clip_set, 128},
      {"dv multiple descriptor", MXF_TYPE_DV, 5, &mxf_multiple_descriptor_set, 116},
      {"proxy multiple descriptor", MXF_TYPE_PROXY, 8, &mxf_multiple_descriptor_set, 164},
      {"qdt cdci", MXF_TYPE_QDT, 8, &mxf_cdci_essence_descriptor_set, 351},
      {"dv cdci", MXF_TYPE_DV, 5, &mxf_cdci_essence_descriptor_set, 351},
      {"hd mpeg", MXF_TYPE_MPEGHD, 17, &mxf_mpeg_video_descriptor_set, 406},
      {"avc mpeg", MXF_TYPE_AVC, 33, &mxf_avc_mpeg_video_descriptor_set, 351},
      {"dv data descriptor", MXF_TYPE_DV, 5, &mxf_data_essence_descriptor_set, 100},
      {"aes3", MXF_TYPE_SOUND, 8, &mxf_aes3_audio_essence_descriptor_set, 181},
      {"proxy picture", MXF_TYPE_PROXY, 8, &mxf_cdci_file_essence_descriptor_set, 191},
      {"proxy sound", MXF_TYPE_PROXY, 8, &mxf_sound_essence_descriptor_set, 133},
      {"proxy index", MXF_TYPE_PROXY, 8, &mxf_index_table_set, 165},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SetWriter w;
    fillPicture(w.param(), r.codec, 3);
    // A row writes its set alone, so the running track numbers that earlier sets would have left
    // are set by hand.
    w.crt().curr_track_no = 2;
    w.crt().curr_snd_track_no = 1;
    EXPECT_EQ(w.write(*r.set, r.type), r.size);
  }
}

TEST(MxfCrtLTag, QdtAt50iPictureDescriptor) {
  SetWriter w;
  fillPicture(w.param(), 8, 2);
  ASSERT_EQ(w.write(mxf_cdci_essence_descriptor_set, MXF_TYPE_QDT), 351);
  const uint8_t coding[16] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                              0x04, 0x01, 0x02, 0x02, 0x01, 0x02, 0x01, 0x01};
  EXPECT_EQ(w.value(MXF_LTAG_PICTURE_ESSENCE_CODING), Bytes(coding, coding + 16));
  // Heights belong to one field, in line with the frame layout of 1 below. The 304 stored lines
  // contain the 288 displayed ones after an offset of 16.
  EXPECT_EQ(w.number(MXF_LTAG_STORED_HEIGHT), 304u);
  EXPECT_EQ(w.number(MXF_LTAG_SAMPLED_HEIGHT), 304u);
  EXPECT_EQ(w.number(MXF_LTAG_DISPLAY_HEIGHT), 288u);
  EXPECT_EQ(w.number(MXF_LTAG_DISPLAY_Y_OFFSET), 16u);
  // An array value starts with a count and an element size, here 2 and 4, followed by the first
  // line of each field.
  EXPECT_EQ(w.value(MXF_LTAG_VIDEO_LINE_MAP), cat({be(2, 4), be(4, 4), be(7, 4), be(320, 4)}));
  EXPECT_EQ(w.value(MXF_LTAG_SAMPLE_RATE), cat({be(25, 4), be(1, 4)}));
  EXPECT_EQ(w.number(MXF_LTAG_FRAME_LAYOUT), 1u);
  // The picture descriptor uses slot 74, and the picture file adds no offset to it.
  EXPECT_EQ(w.value(MXF_LTAG_INSTANCE_UID), w.uid(MXF_TYPE_QDT, 74));
}

TEST(MxfCrtLTag, DvSubsamplingFollowsTheFrameRate) {
  struct Row {
    int32_t fps;
    uint64_t horizontal, vertical, siting, height, line1, line2;
  };
  // The rate decides the sampling: at 59.94i colour is thinned by 4 across and kept on each line,
  // at 50i it is halved in both directions. Height and second line follow the 525 or 625 line
  // system, and the rest of the set keeps its size.
  const Row rows[] = {{3, 4, 1, 0x00, 240, 23, 285}, {2, 2, 2, 0xFF, 288, 23, 335}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.fps);
    SetWriter w;
    fillPicture(w.param(), 5, r.fps);
    ASSERT_EQ(w.write(mxf_cdci_essence_descriptor_set, MXF_TYPE_DV), 351);
    EXPECT_EQ(w.number(MXF_LTAG_HORIZONTAL_SUB_SAMPLING), r.horizontal);
    EXPECT_EQ(w.number(MXF_LTAG_VERTICAL_SUB_SAMPLING), r.vertical);
    EXPECT_EQ(w.number(MXF_LTAG_COLOR_SITING), r.siting);
    EXPECT_EQ(w.number(MXF_LTAG_STORED_HEIGHT), r.height);
    EXPECT_EQ(w.value(MXF_LTAG_VIDEO_LINE_MAP), cat({be(2, 4), be(4, 4), be(r.line1, 4), be(r.line2, 4)}));
  }
}

TEST(MxfCrtLTag, MpegHdAt5994iVideoDescriptor) {
  SetWriter w;
  fillPicture(w.param(), 17, 3);
  ASSERT_EQ(w.write(mxf_mpeg_video_descriptor_set, MXF_TYPE_MPEGHD), 406);
  EXPECT_EQ(w.number(MXF_LTAG_STORED_WIDTH), 1920u);
  // 544 lines a field make 1088 a frame, a whole number of 16-line macroblocks; the sampled height
  // leaves out the 4 extra lines of each field.
  EXPECT_EQ(w.number(MXF_LTAG_STORED_HEIGHT), 544u);
  EXPECT_EQ(w.number(MXF_LTAG_SAMPLED_HEIGHT), 540u);
  EXPECT_EQ(w.number(MXF_LTAG_FRAME_LAYOUT), 1u);
  EXPECT_EQ(w.number(MXF_LTAG_CODED_CONTENT_TYPE), 2u);
  EXPECT_EQ(w.number(MXF_LTAG_MAX_GOP), 15u);
  EXPECT_EQ(w.number(MXF_LTAG_BIT_RATE), 35000000u);
  EXPECT_EQ(w.number(MXF_LTAG_PROFILE_AND_LEVEL), 0x82u);
  EXPECT_EQ(w.number(MXF_LTAG_SIGNAL_STANDARD), 0x04u);
  // An interlaced rate of 59.94 fields is written as its frame rate, 30000/1001.
  EXPECT_EQ(w.value(MXF_LTAG_SAMPLE_RATE), cat({be(30000, 4), be(1001, 4)}));
}

TEST(MxfCrtLTag, AvcIntra4228At5994pVideoDescriptor) {
  SetWriter w;
  fillPicture(w.param(), 33, 6);
  ASSERT_EQ(w.write(mxf_avc_mpeg_video_descriptor_set, MXF_TYPE_AVC), 351);
  const Bytes coding = w.value(MXF_LTAG_PICTURE_ESSENCE_CODING);
  ASSERT_EQ(coding.size(), 16u);
  EXPECT_EQ(coding[7], 0x0A);
  // Byte 7, checked before, is the registry version; the last four bytes single out the coding for
  // this codec and rate.
  EXPECT_EQ(Bytes(coding.begin() + 12, coding.end()), (Bytes{0x01, 0x32, 0x31, 0x03}));
  EXPECT_EQ(w.number(MXF_LTAG_COMPONENT_DEPTH), 10u);
  // With 10-bit samples black and white lie at 64 and 940, which is four times the 8-bit levels 16
  // and 235.
  EXPECT_EQ(w.number(MXF_LTAG_BLACK_REF_LEVEL), 64u);
  EXPECT_EQ(w.number(MXF_LTAG_WHITE_REF_LEVEL), 940u);
  // A progressive picture has no second field, so the second line number is 0 while the array
  // keeps two entries.
  EXPECT_EQ(w.value(MXF_LTAG_VIDEO_LINE_MAP), cat({be(2, 4), be(4, 4), be(26, 4), be(0, 4)}));
  // This descriptor table has no bit rate item, unlike the one for MPEG HD.
  EXPECT_TRUE(w.value(MXF_LTAG_BIT_RATE).empty());
}

TEST(MxfCrtLTag, SoundDescriptorFollowsTheChannelCodec) {
  struct Row {
    int32_t codec;
    uint64_t bits, align, bps;
    uint8_t status;
  };
  // Bytes per second are the block size times 48000: 2 * 48000 = 96000 for 16 bits and 3 * 48000 =
  // 144000 for 24. Codecs 4 and 5 repeat the sizes of 2 and 3 and differ in the channel status
  // byte.
  const Row rows[] = {{2, 16, 2, 96000, 0x85}, {3, 24, 3, 144000, 0x85}, {4, 16, 2, 96000, 0x87},
                      {5, 24, 3, 144000, 0x87}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.codec);
    SetWriter w;
    fillPicture(w.param(), 8, 3);
    // Channel 0 keeps codec 2 from fillPicture. A writer that ignored the index would report 16
    // bits in the 24-bit rows and fail them.
    w.param().audio_codec[5] = r.codec;
    ASSERT_EQ(w.write(mxf_aes3_audio_essence_descriptor_set, MXF_TYPE_SOUND, 5), 181);
    EXPECT_EQ(w.number(MXF_LTAG_QUANTIZATION_BITS), r.bits);
    EXPECT_EQ(w.number(MXF_LTAG_BLOCK_ALIGN), r.align);
    EXPECT_EQ(w.number(MXF_LTAG_AVERAGE_BPS), r.bps);
    const Bytes status = w.value(MXF_LTAG_CHANNEL_STATUS_DATA);
    // 8 bytes of array header, one entry of 24 bytes; the checked byte 8 is therefore the first
    // byte of the status itself.
    ASSERT_EQ(status.size(), 32u);
    EXPECT_EQ(Bytes(status.begin(), status.begin() + 8), cat({be(1, 4), be(24, 4)}));
    EXPECT_EQ(status[8], r.status);
    // Count 1, element size 1 and then the single mode byte.
    EXPECT_EQ(w.value(MXF_LTAG_CHANNEL_STATUS_MODE), (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 1}));
    // Channel 5's descriptor carries the UID of its own file.
    EXPECT_EQ(w.value(MXF_LTAG_INSTANCE_UID), w.uid(MXF_TYPE_SOUND, 76, 5));
  }
}

// Writers that have no value for the codec or frame rate fail the partition; the picture dimension
// writers also write an error line.
TEST(MxfCrtLTag, RefusedCombinationsFail) {
  struct Row {
    const char *name;
    MxfType type;
    int32_t codec;
    int32_t fps;
    const MxfSetTbl *set;
    bool logged;
  };
  // Some rows combine a valid codec with a rate it does not have, as 24p for QDT or 59.94i for a
  // 720-line codec. The others use 7, which none of these writers has a value for, to reach the
  // branch for an unknown file kind.
  const Row rows[] = {
      {"codec none", MXF_TYPE_QDT, 1, 2, &mxf_cdci_essence_descriptor_set, true},
      {"dv at 23.98p", MXF_TYPE_DV, 5, 4, &mxf_cdci_essence_descriptor_set, true},
      {"qdt at 24p", MXF_TYPE_QDT, 6, 9, &mxf_cdci_essence_descriptor_set, true},
      {"720-line at 59.94i", MXF_TYPE_MPEGHD, 22, 3, &mxf_mpeg_video_descriptor_set, true},
      {"avc at 24p", MXF_TYPE_AVC, 28, 9, &mxf_avc_mpeg_video_descriptor_set, true},
      {"avc 720 at 25p", MXF_TYPE_AVC, 68, 7, &mxf_avc_mpeg_video_descriptor_set, true},
      {"qdt at an unknown rate", MXF_TYPE_QDT, 7, 12, &mxf_cdci_essence_descriptor_set, true},
      {"proxy of dv at 24p", MXF_TYPE_PROXY, 5, 9, &mxf_cdci_file_essence_descriptor_set, true},
      {"pack of kind 7", 7, 8, 2, &mxf_header_partition_set, false},
      {"preface of kind 7", 7, 8, 2, &mxf_preface_set, false},
      {"primer of kind 7", 7, 8, 2, &mxf_primer_set, false},
      {"essence container data of kind 7", 7, 8, 2, &mxf_essence_container_set, false},
      {"material package of kind 7", 7, 8, 2, &mxf_material_package_set, false},
      {"file package of kind 7", 7, 8, 2, &mxf_file_package_set, false},
      {"picture track number of kind 7", 7, 8, 2, &mxf_file_picture_track_set, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SetWriter w;
    fillPicture(w.param(), r.codec, r.fps);
    // write stops at the first writer that fails, so -1 shows that some item refused but not which
    // one.
    EXPECT_EQ(w.write(*r.set, r.type), -1);
    if (r.logged) {
      // A lower bound, because one refusal may log more than one line. Rows marked false make no
      // statement about logging.
      EXPECT_GE(g_errorLines, 1);
    }
  }
  // A sound codec outside 2 to 5 has no channel status.
  SetWriter w;
  fillPicture(w.param(), 8, 2);
  w.param().audio_codec[0] = 6;
  EXPECT_EQ(w.write(mxf_aes3_audio_essence_descriptor_set, MXF_TYPE_SOUND, 0), -1);
  EXPECT_EQ(g_errorLines, 1);
}

TEST(MxfCrtLTag, EditRatesAndTimecodeBases) {
  struct Row {
    int32_t fps;
    uint32_t numerator, denominator;
    int32_t base, proxyBase;
  };
  // The base is the frame rate rounded up to a whole number. The proxy halves it for 50p and 60p,
  // giving 25 and 30, and agrees with the main file otherwise. Unknown codes give a rate of 0/0
  // but a base of 60.
  const Row rows[] = {
      {2, 25, 1, 25, 25},          {3, 30000, 1001, 30, 30}, {4, 24000, 1001, 24, 24}, {5, 50, 1, 50, 25},
      {6, 60000, 1001, 60, 30},    {7, 25, 1, 25, 25},       {8, 30000, 1001, 30, 30},
      {9, 24000, 1001, 24, 24},  // 24p written as 24000/1001, kept as the recorders write it
      {1, 0, 0, 60, 60},           {12, 0, 0, 60, 60},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.fps);
    // Left without a value, so the comparison with 0/0 shows that unknown codes are written too.
    uint32_t rate[2];
    mxfCrtEditRate(r.fps, rate);
    EXPECT_EQ(rate[0], r.numerator);
    EXPECT_EQ(rate[1], r.denominator);
    EXPECT_EQ(mxfCrtRoundedTimecodeBase(r.fps), r.base);
    EXPECT_EQ(mxfCrtProxyRoundedTimecodeBase(r.fps), r.proxyBase);
  }
  // A 24p picture file's track and timecode component.
  SetWriter w;
  fillPicture(w.param(), 8, 9);
  ASSERT_GT(w.write(mxf_file_picture_track_set, MXF_TYPE_QDT), 0);
  EXPECT_EQ(w.value(MXF_LTAG_EDIT_RATE), cat({be(24000, 4), be(1001, 4)}));
  // The base of 24 has to match the edit rate of the track before it, or timecode and picture
  // would count differently.
  ASSERT_GT(w.write(mxf_mate_timecode_12m_componet_set, MXF_TYPE_QDT), 0);
  EXPECT_EQ(w.number(MXF_LTAG_ROUNDED_TIMECODE_BASE), 24u);
}

// A sound file's packages: channel 3 (index 2) names its own UMIDs and track numbers.
TEST(MxfCrtLTag, SoundFilePackagesOfChannelThree) {
  SetWriter w;
  fillPicture(w.param(), 8, 3);
  // Fills each UMID with a byte that tells its index, so a wrong index shows up in the comparison:
  // 0x12 is entry 2 of the sound UMIDs and 0x83 entry 3 of the file package UMIDs.
  for (int i = 0; i < MEHF_AUDIO_MAX; ++i) std::memset(w.param().audio_umid[i], 0x10 + i, MEHF_UMID_SIZE);
  for (int i = 0; i < MEHF_FP_UMID_COUNT; ++i) std::memset(w.param().fp_umid[i], 0x80 + i, MEHF_UMID_SIZE);
  const int32_t channel = 2;
  ASSERT_EQ(w.write(mxf_material_package_set, MXF_TYPE_SOUND, channel), 144);
  EXPECT_EQ(w.value(MXF_LTAG_PACKAGE_UID), Bytes(MEHF_UMID_SIZE, 0x12));
  // The timecode track has to come first: it takes Track ID 1, and the sound track checked below
  // gets 2.
  ASSERT_EQ(w.write(mxf_mate_timecode_track_set, MXF_TYPE_SOUND, channel), 100);
  ASSERT_EQ(w.write(mxf_mate_sound_track_set, MXF_TYPE_SOUND, channel), 100);
  EXPECT_EQ(w.number(MXF_LTAG_TRACK_ID), 2u);
  // Material package tracks have no element key to point to, so their track number is 0; the file
  // package's sound track carries a real one.
  EXPECT_EQ(w.number(MXF_LTAG_TRACK_NUMBER), 0u);
  ASSERT_EQ(w.write(mxf_mate_sound_source_clip_set, MXF_TYPE_SOUND, channel), 128);
  // The clip points to the UMID of the file package, entry channel + 1, which is the value checked
  // as that package's own UID below.
  EXPECT_EQ(w.value(MXF_LTAG_SOURCE_PACKAGE_UID), Bytes(MEHF_UMID_SIZE, 0x83));
  EXPECT_EQ(w.number(MXF_LTAG_SOURCE_TRACK_ID), 2u);

  ASSERT_EQ(w.write(mxf_file_package_set, MXF_TYPE_SOUND, channel), 164);
  EXPECT_EQ(w.value(MXF_LTAG_PACKAGE_UID), Bytes(MEHF_UMID_SIZE, 0x83));
  EXPECT_EQ(w.value(MXF_LTAG_DESCRIPTOR), w.uid(MXF_TYPE_SOUND, 76, channel));
  ASSERT_EQ(w.write(mxf_file_timecode_track_set, MXF_TYPE_SOUND, channel), 100);
  ASSERT_EQ(w.write(mxf_file_sound_track_set, MXF_TYPE_SOUND, channel), 100);
  EXPECT_EQ(w.number(MXF_LTAG_TRACK_NUMBER), 0x16010400u);
  // Track and sequence sit in neighbouring slots, 46 and 47, and both are offset for the channel.
  // The reference to the sequence must use the same offset as the sequence's own UID.
  EXPECT_EQ(w.value(MXF_LTAG_INSTANCE_UID), w.uid(MXF_TYPE_SOUND, 46, channel));
  EXPECT_EQ(w.value(MXF_LTAG_SEQUENCE), w.uid(MXF_TYPE_SOUND, 47, channel));
}

// The proxy's file package: Track IDs 1 (timecode), 2 (picture), 3 to 6 (sound), and the strong
// references of each track chain equal the InstanceUIDs of the sets they name.
TEST(MxfCrtLTag, ProxyFilePackageTracks) {
  SetWriter w;
  fillPicture(w.param(), 8, 3);
  ASSERT_EQ(w.write(mxf_file_package_set, MXF_TYPE_PROXY), 228);
  const Bytes tracks = w.value(MXF_LTAG_TRACKS);
  // 8 bytes of array header and six references of 16 bytes: timecode, picture and four sound
  // tracks.
  ASSERT_EQ(tracks.size(), 8u + 6 * 16);
  ASSERT_EQ(w.write(mxf_file_timecode_track_set, MXF_TYPE_PROXY), 100);
  EXPECT_EQ(w.number(MXF_LTAG_TRACK_ID), 1u);
  ASSERT_EQ(w.write(mxf_file_picture_track_set, MXF_TYPE_PROXY), 100);
  EXPECT_EQ(w.number(MXF_LTAG_TRACK_ID), 2u);
  EXPECT_EQ(w.number(MXF_LTAG_TRACK_NUMBER), 0x15010700u);
  // The same three tables are written four times in the order track, sequence, clip. Running
  // numbers in the shared state move on with them, so changing this order would connect the wrong
  // sets.
  for (uint32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(w.write(mxf_file_sound_track_set, MXF_TYPE_PROXY), 100);
    EXPECT_EQ(w.number(MXF_LTAG_TRACK_ID), 3u + n);
    EXPECT_EQ(w.number(MXF_LTAG_TRACK_NUMBER), 0x16040A00u + n);
    const Bytes trackUid = w.value(MXF_LTAG_INSTANCE_UID);
    // The first two references are timecode and picture, so sound track n is at 8 + 16 * (2 + n);
    // for n = 0 that is bytes 40 to 55.
    EXPECT_EQ(Bytes(tracks.begin() + 8 + 16 * (2 + n), tracks.begin() + 8 + 16 * (3 + n)), trackUid);
    // Copied, because the next write clears the values it is compared with.
    const Bytes sequenceRef = w.value(MXF_LTAG_SEQUENCE);
    ASSERT_EQ(w.write(mxf_file_sound_sequence_set, MXF_TYPE_PROXY), 100);
    EXPECT_EQ(w.value(MXF_LTAG_INSTANCE_UID), sequenceRef);
    const Bytes components = w.value(MXF_LTAG_COMPONENTS);
    ASSERT_EQ(w.write(mxf_file_sound_source_clip_set, MXF_TYPE_PROXY), 128);
    // The components hold an 8-byte array header and a single reference, so the remainder is the
    // UID of the clip.
    EXPECT_EQ(Bytes(components.begin() + 8, components.end()), w.value(MXF_LTAG_INSTANCE_UID));
  }
  // Its sound descriptors link to those tracks.
  ASSERT_EQ(w.write(mxf_multiple_descriptor_set, MXF_TYPE_PROXY), 164);
  // Five references behind the 8-byte header: the picture descriptor at 8 and the four sound
  // descriptors from 24 on.
  const Bytes subs = w.value(MXF_LTAG_SUB_DESCRIPTOR_UID);
  ASSERT_EQ(w.write(mxf_cdci_file_essence_descriptor_set, MXF_TYPE_PROXY), 191);
  EXPECT_EQ(Bytes(subs.begin() + 8, subs.begin() + 24), w.value(MXF_LTAG_INSTANCE_UID));
  for (uint32_t n = 0; n < 4; ++n) {
    ASSERT_EQ(w.write(mxf_sound_essence_descriptor_set, MXF_TYPE_PROXY), 133);
    // The descriptors move on with their own count: the first links to track 3 and the last to 6,
    // as the sound tracks above were numbered.
    EXPECT_EQ(w.number(MXF_LTAG_LINKED_TRACK_ID), 3u + n);
    EXPECT_EQ(Bytes(subs.begin() + 24 + 16 * n, subs.begin() + 40 + 16 * n), w.value(MXF_LTAG_INSTANCE_UID));
  }
}

TEST(MxfCrtLTag, PartitionPackPositions) {
  struct Row {
    const char *name;
    MxfType type;
    const MxfSetTbl *set;
    int64_t body;
    int32_t openFlag;
    uint64_t thisPartition, footer, headerBytes, indexBytes, kag, bodySid;
  };
  // A picture footer starts after the 65536-byte header partition and the body: 65536 + 1000 =
  // 66536. The header byte count is 65024 because the pack takes the first 512 bytes. In the proxy
  // 7168 + 57856 gives the same 65024, split between header metadata and index. A proxy opened
  // without essence has no footer yet and writes 0.
  const Row rows[] = {
      {"picture header", MXF_TYPE_QDT, &mxf_header_partition_set, 1000, 1, 0, 66536, 65024, 0, 512, 1},
      {"sound footer", MXF_TYPE_SOUND, &mxf_footer_partition_set, 1000000, 0, 1065536, 1065536, 0, 0, 0, 0},
      {"proxy header", MXF_TYPE_PROXY, &mxf_header_partition_set, 100, 1, 0, 65628, 7168, 57856, 0, 2},
      {"open proxy without essence", MXF_TYPE_PROXY, &mxf_header_partition_set, 0, 2, 0, 0, 7168, 57856, 0, 2},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SetWriter w;
    fillPicture(w.param(), 8, 2);
    w.param().video_body_length = r.body;
    // Sound lengths are kept for each channel, so this goes to entry 2, the channel that is
    // written below.
    w.param().audio_body_value_length[2] = r.body;
    w.param().proxy_body_length = r.body;
    w.param().open_flag = r.openFlag;
    w.crt().curr_audio_no = 2;
    ASSERT_GT(w.write(*r.set, r.type, 2), 0);
    EXPECT_EQ(w.number(MXF_LTAG_PP_THIS_PARTITION), r.thisPartition);
    EXPECT_EQ(w.number(MXF_LTAG_PP_FOOTER_PARTITION), r.footer);
    EXPECT_EQ(w.number(MXF_LTAG_PP_HEADER_BYTE_COUNT), r.headerBytes);
    EXPECT_EQ(w.number(MXF_LTAG_PP_INDEX_BYTE_COUNT), r.indexBytes);
    EXPECT_EQ(w.number(MXF_LTAG_PP_KAG_SIZE), r.kag);
    EXPECT_EQ(w.number(MXF_LTAG_PP_BODY_SID), r.bodySid);
    EXPECT_EQ(w.value(MXF_LTAG_PP_MAJOR_VERSION), (Bytes{0, 1}));
    EXPECT_EQ(w.value(MXF_LTAG_PP_MINOR_VERSION), (Bytes{0, 2}));
  }
}

TEST(MxfCrtLTag, EssenceContainerLabels) {
  struct Row {
    MxfType type;
    int32_t codec, fps;
    uint8_t byte7, byte13, byte14, byte15;
  };
  // Codec and rate together select the label. QDT codec 6 at 59.94i ends in 06 7F and codec 8 at
  // 50i in 01 7F; DV has 01 at 59.94i and 02 at 50i in byte 14. Byte 7 is the registry version and
  // varies between the kinds.
  const Row rows[] = {
      {MXF_TYPE_QDT, 6, 3, 0x02, 0x01, 0x06, 0x7F}, {MXF_TYPE_QDT, 8, 2, 0x02, 0x01, 0x01, 0x7F},
      {MXF_TYPE_QDT, 7, 7, 0x02, 0x01, 0x03, 0x7F}, {MXF_TYPE_DV, 5, 3, 0x03, 0x40, 0x01, 0x01},
      {MXF_TYPE_DV, 3, 2, 0x03, 0x40, 0x02, 0x01},  {MXF_TYPE_MPEGHD, 17, 3, 0x02, 0x04, 0x60, 0x01},
      {MXF_TYPE_SOUND, 8, 3, 0x01, 0x06, 0x04, 0x00}, {MXF_TYPE_AVC, 33, 6, 0x0A, 0x10, 0x60, 0x01},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.type) + "/" + std::to_string(r.codec) + "/" + std::to_string(r.fps));
    SetWriter w;
    fillPicture(w.param(), r.codec, r.fps);
    ASSERT_EQ(w.write(mxf_preface_set, r.type), 166);
    const Bytes containers = w.value(MXF_LTAG_ESSENCE_CONTAINERS);
    ASSERT_EQ(containers.size(), 24u);
    EXPECT_EQ(Bytes(containers.begin(), containers.begin() + 8), cat({be(1, 4), be(16, 4)}));
    // The label follows an 8-byte array header, which is the 8 in these indices.
    EXPECT_EQ(containers[8 + 7], r.byte7);
    EXPECT_EQ(containers[8 + 13], r.byte13);
    EXPECT_EQ(containers[8 + 14], r.byte14);
    EXPECT_EQ(containers[8 + 15], r.byte15);
  }
}

// Slots take the file's offset on their first four bytes (little-endian, modulo 2^32).
TEST(MxfCrtLTag, InstanceUidOffsets) {
  _MxfCrtModInfo crt{};
  // The first four bytes read as 0xFFFFFFF0, just below 2^32, so that a small offset already wraps
  // around.
  const uint8_t base[16] = {0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::memcpy(crt.instance_uid_table[10], base, 16);
  struct Row {
    MxfType type;
    int32_t channel;
    uint8_t first[4];
  };
  // Offsets are multiples of 88: picture files take 0, sound channel n takes 88 * (n + 1), the
  // proxy 792 and the last kind 880. For channel 0, 0xFFFFFFF0 + 88 wraps to 0x48. Separate
  // offsets keep the UIDs of the files of one clip apart.
  const Row rows[] = {
      {MXF_TYPE_QDT, 0, {0xF0, 0xFF, 0xFF, 0xFF}},
      {MXF_TYPE_SOUND, 0, {0x48, 0x00, 0x00, 0x00}},   // + 88, wrapped
      {MXF_TYPE_SOUND, 7, {0xB0, 0x02, 0x00, 0x00}},   // + 704
      {MXF_TYPE_PROXY, 0, {0x08, 0x03, 0x00, 0x00}},   // + 792
      {MXF_TYPE_4096, 0, {0x60, 0x03, 0x00, 0x00}},    // + 880
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.type);
    uint8_t out[16];
    ASSERT_EQ(mxfCrtSlotUid(&crt, r.type, r.channel, 10, out), 0);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(r.first, r.first + 4));
    // The carry out of the fourth byte is dropped and does not reach the bytes after it.
    EXPECT_EQ(Bytes(out + 4, out + 16), Bytes(base + 4, base + 16));
  }
  uint8_t out[16];
  EXPECT_EQ(mxfCrtSlotUid(&crt, MXF_TYPE_QDT, 0, MEHF_INSTANCE_UID_COUNT, out), -1);
  // Channel 8 would get 88 * 9 = 792, the offset of the proxy, so its UIDs would collide with that
  // file's; the channel is refused instead.
  EXPECT_EQ(mxfCrtSlotUid(&crt, MXF_TYPE_SOUND, 8, 10, out), -1);
  EXPECT_EQ(mxfCrtSlotUid(nullptr, MXF_TYPE_QDT, 0, 0, out), -1);
}

// A writer near the end of the caller's area writes nothing past it and still reports the full value.
TEST(MxfCrtLTag, WritesStopAtTheAreaEnd) {
  std::vector<uint8_t> buffer(64, 0xA5);
  _MxfCrtModInfo crt{};
  fillPicture(crt.param, 8, 2);
  // Room for nothing, for a part of the 16-byte value and for exactly all of it.
  for (int room : {0, 5, 16}) {
    SCOPED_TRACE(room);
    std::fill(buffer.begin(), buffer.end(), 0xA5);
    _MxfSetItemParam p{};
    p.buffer_start = buffer.data();
    // The area ends in the middle of the vector, so bytes written past it can be seen in the
    // second half and do not leave the allocation.
    p.buffer_end = buffer.data() + 32;
    p.value_pos = p.buffer_end - room;
    p.mxf_type = MXF_TYPE_QDT;
    p.crt = &crt;
    // The full length comes back even when not all of it fitted, so a caller can tell the size
    // needed by comparing it with the room it had.
    EXPECT_EQ(mxfCrtLTagCdciPictureEssenceCoding(&p, &mxf_cdci_essence_descriptor_set, nullptr), 16);
    EXPECT_EQ(mxfCrtLTagCdciVideoLineMap(&p, &mxf_cdci_essence_descriptor_set, nullptr), 16);
    for (size_t i = 32; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << i;
  }
}

// Identification: the registered product, or zeros with an error line when none is registered.
TEST(MxfCrtLTag, IdentificationProduct) {
  metalib_testing::installHooks();
  {
    SetWriter w;
    fillPicture(w.param(), 8, 2);
    int32_t type = 0;
    int32_t uid = 0;
    uint8_t name[8];
    uint8_t version[8];
    // The registration lasts for the whole process. If another test has already made one, this
    // half is skipped, as there is no way here to undo it.
    if (mxfCommonPlatGetProduct(&type, &uid, name, version) == -1) {
      ASSERT_EQ(w.write(mxf_identification_set, MXF_TYPE_QDT), 128);
      EXPECT_EQ(w.value(MXF_LTAG_PRODUCT_NAME), Bytes(8, 0));
      // Two lines for one set: more than one of its items asks for the product.
      EXPECT_EQ(g_errorLines, 2);
    }
  }
  const int32_t type = 1;
  const int32_t uid = 0x0305;
  const uint8_t name[8] = {0, 'O', 0, 'p', 0, 't', 0, ' '};
  const uint8_t version[8] = {0, '2', 0, '.', 0, '0', 0, '0'};
  ASSERT_EQ(mxfCommonPlatSetProduct(&type, &uid, name, version), 0);
  // A new writer starts with no error lines, so the final check covers the registered case alone.
  SetWriter w;
  fillPicture(w.param(), 8, 2);
  ASSERT_EQ(w.write(mxf_identification_set, MXF_TYPE_QDT), 128);
  EXPECT_EQ(w.value(MXF_LTAG_COMPANY_NAME), (Bytes{0, 'T', 0, 'a', 0, 'm', 0, 'o'}));
  EXPECT_EQ(w.value(MXF_LTAG_PRODUCT_NAME), Bytes(name, name + 8));
  EXPECT_EQ(w.value(MXF_LTAG_VERSION_STRING), Bytes(version, version + 8));
  const Bytes product = w.value(MXF_LTAG_PRODUCT_UID);
  ASSERT_EQ(product.size(), 16u);
  EXPECT_EQ(Bytes(product.begin(), product.begin() + 4), (Bytes{0x06, 0x0E, 0x2B, 0x34}));
  // The registered product number ends up in the last two bytes of the UID, high byte first:
  // 0x0305 gives 03 05.
  EXPECT_EQ(product[14], 0x03);
  EXPECT_EQ(product[15], 0x05);
  EXPECT_EQ(g_errorLines, 0);
}

TEST(MxfCrtLTag, ProxyIndexTableSegment) {
  struct Row {
    int32_t fps;
    uint32_t numerator, denominator;
  };
  // One edit unit covers two seconds of picture. At 25 frames that is 50 frames and a rate of 1/2;
  // at 30000/1001 it is 60 frames lasting 1001/500 seconds, so the rate is 500/1001, and 48 frames
  // at 24000/1001 last equally long.
  for (const Row &r : {Row{2, 1, 2}, Row{7, 1, 2}, Row{3, 500, 1001}, Row{9, 500, 1001}}) {
    SCOPED_TRACE(r.fps);
    SetWriter w;
    fillPicture(w.param(), 8, r.fps);
    ASSERT_EQ(w.write(mxf_index_table_set, MXF_TYPE_PROXY), 165);
    EXPECT_EQ(w.value(MXF_LTAG_INDEX_EDIT_RATE), cat({be(r.numerator, 4), be(r.denominator, 4)}));
    // Each unit occupies the same 512 KiB, so a position is found by multiplication and the entry
    // array below stays empty: its 8 bytes are an array header of zeros.
    EXPECT_EQ(w.number(MXF_LTAG_EDIT_UNIT_BYTE_COUNT), 524288u);
    const Bytes deltas = w.value(MXF_LTAG_DELTA_ENTRY_ARRAY);
    ASSERT_EQ(deltas.size(), 44u);
    // Six entries of 6 bytes follow the 8-byte header. The last one starts at 8 + 30 = 38 and
    // gives the offset 0x00078000, which is 491520 bytes into the unit.
    EXPECT_EQ(Bytes(deltas.begin() + 8 + 6 * 5, deltas.end()), (Bytes{0, 0, 0x00, 0x07, 0x80, 0x00}));
    EXPECT_EQ(w.value(MXF_LTAG_INDEX_ENTRY_ARRAY), Bytes(8, 0));
  }
}

// Every local tag that a created header's sets carry is announced by the kind's primer pack.
TEST(MxfCrtLTag, PrimerListsAnnounceEveryTagOfTheirSets) {
  // Sets that occur in the header of each kind tested here; the groups below are added as a kind
  // needs them.
  const std::vector<const MxfSetTbl *> common = {
      &mxf_preface_set, &mxf_identification_set, &mxf_content_strage_set, &mxf_essence_container_set,
      &mxf_material_package_set, &mxf_file_package_set, &mxf_mate_timecode_track_set,
      &mxf_mate_timecode_sequence_set, &mxf_mate_timecode_12m_componet_set, &mxf_file_timecode_track_set,
      &mxf_file_timecode_sequence_set, &mxf_file_timecode_12m_componet_set};
  const std::vector<const MxfSetTbl *> picture = {
      &mxf_mate_picture_track_set, &mxf_mate_picture_sequence_set, &mxf_mate_picture_source_clip_set,
      &mxf_file_picture_track_set, &mxf_file_picture_sequence_set, &mxf_file_picture_source_clip_set};
  const std::vector<const MxfSetTbl *> sound = {
      &mxf_mate_sound_track_set, &mxf_mate_sound_sequence_set, &mxf_mate_sound_source_clip_set,
      &mxf_file_sound_track_set, &mxf_file_sound_sequence_set, &mxf_file_sound_source_clip_set};
  // Belongs to DV, the kind with a data track, and includes the multiple descriptor because its
  // picture and data descriptors need a common parent.
  const std::vector<const MxfSetTbl *> data = {
      &mxf_mate_data_track_set, &mxf_file_data_track_set, &mxf_mate_data_sequence_set,
      &mxf_file_data_sequence_set, &mxf_mate_data_source_clip_set, &mxf_file_data_source_clip_set,
      &mxf_multiple_descriptor_set, &mxf_data_essence_descriptor_set};
  struct Row {
    const char *name;
    const MxfLTagType *primer;
    std::vector<std::vector<const MxfSetTbl *>> groups;
  };
  const std::vector<const MxfSetTbl *> cdci = {&mxf_cdci_essence_descriptor_set};
  const std::vector<const MxfSetTbl *> mpeg = {&mxf_mpeg_video_descriptor_set};
  const std::vector<const MxfSetTbl *> avc = {&mxf_avc_mpeg_video_descriptor_set};
  const std::vector<const MxfSetTbl *> aes3 = {&mxf_aes3_audio_essence_descriptor_set};
  const std::vector<const MxfSetTbl *> proxy = {&mxf_multiple_descriptor_set, &mxf_cdci_file_essence_descriptor_set,
                                                &mxf_sound_essence_descriptor_set, &mxf_index_table_set};
  // When a set table gains an item with a local tag, the primer list of each kind that uses the
  // table has to gain it as well, or this test fails.
  const Row rows[] = {
      {"qdt", mxf_qdt_pct_primer_data, {common, picture, cdci}},
      {"dv", mxf_dv_pct_primer_data, {common, picture, data, cdci}},
      {"hd", mxf_hd_pct_primer_data, {common, picture, mpeg}},
      {"avc", mxf_avc_pct_primer_data, {common, picture, avc}},
      {"snd", mxf_snd_primer_data, {common, sound, aes3}},
      {"prx", mxf_prx_primer_data, {common, picture, sound, proxy}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<MxfLTagType> announced(r.primer, r.primer + mxfVocabListLength(r.primer));
    for (const auto &group : r.groups) {
      for (const MxfSetTbl *set : group) {
        for (int32_t i = 0; i < set->item_count; ++i) {
          const MxfLTagType id = set->items[i].id;
          // Items without a local tag are written bare and have nothing to announce.
          if (mxfVocabLocalTag(id) < 0) continue;
          // Checks one direction: a primer may list tags that none of these sets use.
          EXPECT_NE(std::find(announced.begin(), announced.end(), id), announced.end())
              << "set " << set->type << " id " << id;
        }
      }
    }
  }
}

// Labels that klvmxf also knows (registry version ignored); the QDT containers end in 7f (picture
// only) where klvmxf lists the D-10 containers with sound, so only their first 15 bytes are compared.
TEST(MxfCrtLTag, LabelsAgreeWithTheDictionary) {
  struct Row {
    const char *name;
    MxfType type;
    int32_t codec, fps;
    const MxfSetTbl *set;
    MxfLTagType id;
    // Container labels stand in an array behind 8 header bytes; an operational pattern or coding
    // label starts at 0.
    int32_t skip;  // leading batch header bytes
    KLVKey expected;
    int32_t bytes;
  };
  // Each label is read from a set written as for a real file, so the selection by codec and rate
  // is tested along with the bytes. Related rows, such as codec 28 at 50i and 59.94i, should
  // differ in the label they select.
  const Row rows[] = {
      {"op1a", MXF_TYPE_SOUND, 8, 3, &mxf_preface_set, MXF_LTAG_OPERATIONAL_PATTERN, 0,
       OP1A_INTERNAL_STREAMABLE_MULTITRACK, 16},
      {"d10 50 625", MXF_TYPE_QDT, 8, 2, &mxf_preface_set, MXF_LTAG_ESSENCE_CONTAINERS, 8,
       D10_50MBPS_625_50_NO_EXTENSIONS, 15},
      {"d10 40 525", MXF_TYPE_QDT, 7, 8, &mxf_preface_set, MXF_LTAG_ESSENCE_CONTAINERS, 8,
       D10_40MBPS_525_60_NO_EXTENSIONS, 15},
      {"d10 30 625", MXF_TYPE_QDT, 6, 7, &mxf_preface_set, MXF_LTAG_ESSENCE_CONTAINERS, 8,
       D10_30MBPS_625_50_NO_EXTENSIONS, 15},
      {"mpeg es", MXF_TYPE_MPEGHD, 17, 3, &mxf_preface_set, MXF_LTAG_ESSENCE_CONTAINERS, 8, MPEG_ES_FRAME_WRAP, 16},
      {"avc", MXF_TYPE_AVC, 28, 3, &mxf_preface_set, MXF_LTAG_ESSENCE_CONTAINERS, 8, AVC_BYTE_FRAME_WRAP, 16},
      {"aes3 clip", MXF_TYPE_SOUND, 8, 3, &mxf_preface_set, MXF_LTAG_ESSENCE_CONTAINERS, 8, AES3_CLIP_WRAP, 16},
      {"proxy mpeg", MXF_TYPE_PROXY, 8, 3, &mxf_preface_set, MXF_LTAG_ESSENCE_CONTAINERS, 8,
       MPEG_ES_CUSTOM_WRAP_CLOSED_GOP, 16},
      {"d10 coding 50 625", MXF_TYPE_QDT, 8, 2, &mxf_cdci_essence_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       D10_COMPRESSION_50MBPS_625_50, 16},
      {"d10 coding 30 525", MXF_TYPE_QDT, 6, 6, &mxf_cdci_essence_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       D10_COMPRESSION_30MBPS_525_60, 16},
      {"dv coding 525", MXF_TYPE_DV, 5, 3, &mxf_cdci_essence_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       DV_IEC_COMPRESSION_25MBPS_525_60, 16},
      {"dv coding 625", MXF_TYPE_DV, 3, 2, &mxf_cdci_essence_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       DV_IEC_COMPRESSION_25MBPS_625_50, 16},
      {"mpeg h14", MXF_TYPE_MPEGHD, 9, 3, &mxf_mpeg_video_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       MPEG2_MP_H14_LONG_GOP, 16},
      {"mpeg hl", MXF_TYPE_MPEGHD, 12, 2, &mxf_mpeg_video_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       MPEG2_MP_HL_LONG_GOP, 16},
      {"mpeg 422", MXF_TYPE_MPEGHD, 17, 3, &mxf_mpeg_video_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       MPEG2_422P_HL_LONG_GOP, 16},
      {"mpeg private h14", MXF_TYPE_MPEGHD, 10, 5, &mxf_mpeg_video_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       TAMO_MPEG2_MP_H14_LONG_GOP, 16},
      {"mpeg private hl", MXF_TYPE_MPEGHD, 15, 7, &mxf_mpeg_video_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       TAMO_MPEG2_MP_HL_LONG_GOP, 16},
      {"mpeg private 422", MXF_TYPE_MPEGHD, 21, 2, &mxf_mpeg_video_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       TAMO_MPEG2_422P_HL_LONG_GOP, 16},
      {"avc class 50 50i", MXF_TYPE_AVC, 28, 2, &mxf_avc_mpeg_video_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       AVC_HIGH_10_INTRA_CLASS50_1080_50I, 16},
      {"avc class 50 59.94i", MXF_TYPE_AVC, 28, 3, &mxf_avc_mpeg_video_descriptor_set,
       MXF_LTAG_PICTURE_ESSENCE_CODING, 0, AVC_HIGH_10_INTRA_CLASS50_1080_59_94I, 16},
      {"avc class 100 29.97p", MXF_TYPE_AVC, 29, 8, &mxf_avc_mpeg_video_descriptor_set,
       MXF_LTAG_PICTURE_ESSENCE_CODING, 0, AVC_HIGH_422_INTRA_CLASS100_1080_29_97P, 16},
      {"avc class 100 25p", MXF_TYPE_AVC, 33, 7, &mxf_avc_mpeg_video_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING,
       0, AVC_HIGH_422_INTRA_CLASS100_1080_25P, 16},
      {"avc class 100 720 50p", MXF_TYPE_AVC, 68, 5, &mxf_avc_mpeg_video_descriptor_set,
       MXF_LTAG_PICTURE_ESSENCE_CODING, 0, AVC_HIGH_422_INTRA_CLASS100_720_50P, 16},
      {"avc class 100 720 59.94p", MXF_TYPE_AVC, 68, 6, &mxf_avc_mpeg_video_descriptor_set,
       MXF_LTAG_PICTURE_ESSENCE_CODING, 0, AVC_HIGH_422_INTRA_CLASS100_720_59_94P, 16},
      {"proxy mpeg-4", MXF_TYPE_PROXY, 8, 3, &mxf_cdci_file_essence_descriptor_set, MXF_LTAG_PICTURE_ESSENCE_CODING, 0,
       MPEG4_VISUAL_2002_04, 16},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    SetWriter w;
    fillPicture(w.param(), r.codec, r.fps);
    ASSERT_GT(w.write(*r.set, r.type), 0);
    const Bytes value = w.value(r.id);
    // Makes sure that all 16 label bytes are there before they are indexed; a shorter value would
    // otherwise be read past its end.
    ASSERT_GE(static_cast<int32_t>(value.size()), r.skip + 16);
    for (int32_t i = 0; i < r.bytes; ++i) {
      // Byte 7 holds the registry version, which may differ between two lists that mean the same
      // label.
      if (i == 7) continue;
      EXPECT_EQ(value[r.skip + i], r.expected[i]) << "byte " << i;
    }
  }
  // The clip-wrapped sound element key that follows a sound header.
  const MxfSetKeyCollect *element = mxfVocabSetKeyByType(MXF_SK_AES3_CLIP_ELEMENT);
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(AES3_CLIP_WRAP_ELEMENT == KLVKey(element->key));
}

}  // namespace
