// Header metadata vocabulary checked against the MXF dictionary of klvmxf and the sizes of created partitions.
#include "mehf/mxf_hm_vocab.h"

#include <gtest/gtest.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFFormatKeys.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFSDTICPKeys.h>
#include <klvmxf/labels/MXFD10Keys.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

struct DictProperty {
  const char *name;
  uint16_t tag;  // 0: dynamic or none
  KLVKey key;
};

#define VOCAB_TEST_PROPERTY(name, tag, ...) DictProperty{#name, tag, KLVKey{__VA_ARGS__}},
const std::vector<DictProperty> &dictionaryProperties() {
  static const std::vector<DictProperty> rows = {
      KLVMXF_METADATA_PROPERTIES(VOCAB_TEST_PROPERTY) KLVMXF_DESCRIPTOR_PROPERTIES(VOCAB_TEST_PROPERTY)};
  return rows;
}
#undef VOCAB_TEST_PROPERTY

#define VOCAB_TEST_SET(name, ...) KLVKey{__VA_ARGS__},
const std::vector<KLVKey> &dictionarySets() {
  static const std::vector<KLVKey> rows = {KLVMXF_METADATA_SETS(VOCAB_TEST_SET)
                                               KLVMXF_DESCRIPTOR_SETS(VOCAB_TEST_SET) INDEX_TABLE_SEGMENT};
  return rows;
}
#undef VOCAB_TEST_SET

// Static tags of the index table segment, which klvmxf keeps apart from the primer tags.
#define VOCAB_TEST_INDEX_TAG(tag, key) DictProperty{#key, tag, key},
const std::vector<DictProperty> &indexTags() {
  static const std::vector<DictProperty> rows = {KLVMXF_INDEX_TABLE_SEGMENT_TAGS(VOCAB_TEST_INDEX_TAG)};
  return rows;
}
#undef VOCAB_TEST_INDEX_TAG

// Octet 7 (registry version) included: a created file carries the bytes as they are.
bool sameOctets(const uint8_t *a, const KLVKey &b) {
  for (int i = 0; i < 16; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

std::string hex(const uint8_t *bytes, int count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += '.';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

TEST(MxfHmVocab, TablesEndWithTheirEndRows) {
  EXPECT_EQ(mxf_setkey_collect_count, 111);
  EXPECT_EQ(mxf_setkey_collect[mxf_setkey_collect_count - 1].type, MXF_SK_END);
  EXPECT_EQ(mxf_localtag_collect[mxf_localtag_collect_count - 1].id, MXF_LTAG_END);
  EXPECT_EQ(mxf_primer_collect[mxf_primer_collect_count - 1].id, MXF_LTAG_END);
  // Every id from 117 to 225 has one tag row, in id order.
  for (int32_t row = 0; row + 1 < mxf_localtag_collect_count; ++row) EXPECT_EQ(mxf_localtag_collect[row].id, 117 + row);
}

// Every tag that klvmxf knows as a static tag names the same label in both dictionaries.
TEST(MxfHmVocab, StaticTagsAgreeWithTheDictionary) {
  int compared = 0;
  for (int32_t row = 0; row + 1 < mxf_localtag_collect_count; ++row) {
    const MxfLocalTagCollect &entry = mxf_localtag_collect[row];
    const uint16_t tag = static_cast<uint16_t>((entry.tag[0] << 8) | entry.tag[1]);
    const uint8_t *label = mxfVocabPrimerLabel(entry.id);
    if (!label) continue;
    std::vector<const DictProperty *> hits;
    for (const DictProperty &p : dictionaryProperties())
      if (p.tag == tag) hits.push_back(&p);
    for (const DictProperty &p : indexTags())
      if (p.tag == tag) hits.push_back(&p);
    for (const DictProperty *p : hits) {
      SCOPED_TRACE(std::string("id ") + std::to_string(entry.id) + " tag " + hex(entry.tag, 2) + " vs " + p->name);
      EXPECT_TRUE(sameOctets(label, p->key)) << hex(label, 16);
      ++compared;
    }
  }
  EXPECT_GT(compared, 80);
}

// Every label is a property key of the dictionary (except the private decoder configuration and the
// AES3 channel status mode, which klvmxf does not carry); where the dictionary gives that key a static
// tag, it is the tag of the row.
TEST(MxfHmVocab, LabelsAreDictionaryKeys) {
  for (int32_t row = 0; row + 1 < mxf_primer_collect_count; ++row) {
    const MxfPrimerCollect &entry = mxf_primer_collect[row];
    if (entry.id == MXF_LTAG_DEC_SPECIFIC_INFO || entry.id == MXF_LTAG_CHANNEL_STATUS_MODE) continue;
    SCOPED_TRACE(std::string("id ") + std::to_string(entry.id) + " label " + hex(entry.label, 16));
    bool found = false;
    for (const DictProperty &p : dictionaryProperties()) {
      if (!sameOctets(entry.label, p.key)) continue;
      found = true;
      if (p.tag != 0) {
        EXPECT_EQ(p.tag, mxfVocabLocalTag(entry.id)) << p.name;
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(MxfHmVocab, LocalSetKeysAreDictionarySets) {
  for (int32_t row = 0; row < mxf_setkey_collect_count; ++row) {
    const MxfSetKeyCollect &entry = mxf_setkey_collect[row];
    if (!entry.local_set) continue;
    SCOPED_TRACE(std::string("type ") + std::to_string(entry.type) + " key " + hex(entry.key, 16));
    bool found = false;
    for (const KLVKey &key : dictionarySets()) found = found || sameOctets(entry.key, key);
    EXPECT_TRUE(found);
  }
}

TEST(MxfHmVocab, PackKeysAgreeWithTheDictionary) {
  struct Row {
    MxfSetKeyType type;
    int skip;  // rows of the same type before the one compared
    KLVKey expected;
  };
  const Row rows[] = {
      {MXF_SK_HEADER_PARTITION, 0, CLOSED_COMPLETE_HEADER_PARTITION},
      {MXF_SK_HEADER_PARTITION, 1, OPEN_COMPLETE_HEADER_PARTITION},
      {MXF_SK_HEADER_PARTITION, 2, CLOSED_INCOMPLETE_HEADER_PARTITION},
      {MXF_SK_HEADER_PARTITION, 3, OPEN_INCOMPLETE_HEADER_PARTITION},
      {MXF_SK_FOOTER_PARTITION, 0, COMPLETE_FOOTER_PARTITION},
      {MXF_SK_FOOTER_PARTITION, 1, INCOMPLETE_FOOTER_PARTITION},
      {MXF_SK_BODY_PARTITION, 0, CLOSED_COMPLETE_BODY_PARTITION},
      {MXF_SK_PRIMER_PACK, 0, PRIMER},
      {MXF_SK_FILL_ITEM, 0, FILL_ITEM},
      {MXF_SK_INDEX_TABLE_SEGMENT, 0, INDEX_TABLE_SEGMENT},
      {MXF_SK_SYSTEM_METADATA_PACK, 0, SDTICP_SYSTEM_METADATA},
      {MXF_SK_PICTURE_ELEMENT, 0, D10_PICTURE_ELEMENT},
      {MXF_SK_SOUND_ELEMENT, 0, D10_SOUND_ELEMENT},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string("type ") + std::to_string(r.type) + " row " + std::to_string(r.skip));
    const MxfSetKeyCollect *first = mxfVocabSetKeyByType(r.type);
    ASSERT_NE(first, nullptr);
    const MxfSetKeyCollect *row = first + r.skip;
    ASSERT_EQ(row->type, r.type);
    EXPECT_TRUE(sameOctets(row->key, r.expected)) << hex(row->key, 16);
  }
}

TEST(MxfHmVocab, LookupsTakeTheFirstRowAndIgnoreTheVersionByte) {
  // The second fill key differs only in its version byte, so a search by key meets the first row.
  const MxfSetKeyCollect *fillV2 = mxfVocabSetKeyByType(MXF_SK_FILL_ITEM_V2);
  ASSERT_NE(fillV2, nullptr);
  EXPECT_EQ(fillV2->key[7], 0x02);
  EXPECT_EQ(mxfVocabSetKeyByKey(fillV2->key)->type, MXF_SK_FILL_ITEM);

  // Track kinds share one key: a search by key answers the unrefined kind.
  const MxfSetKeyCollect *soundTrack = mxfVocabSetKeyByType(MXF_SK_FP_SOUND_TRACK);
  ASSERT_NE(soundTrack, nullptr);
  EXPECT_EQ(mxfVocabSetKeyByKey(soundTrack->key)->type, MXF_SK_TRACK);
  EXPECT_EQ(soundTrack->local_set, 1);

  // The data descriptor's repeated row does not hide the first one.
  EXPECT_EQ(mxfVocabSetKeyByType(MXF_SK_DATA_DESCRIPTOR)->local_set, 1);
  // The generic sound descriptor stands before the AES3 one.
  EXPECT_LT(mxfVocabSetKeyByType(MXF_SK_SOUND_DESCRIPTOR), mxfVocabSetKeyByType(MXF_SK_AES3_DESCRIPTOR));

  // The index segment key of the older form is found only in the repeated rows.
  uint8_t olderIndex[16] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                            0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x00, 0x00};
  const MxfSetKeyCollect *older = mxfVocabSetKeyByKey(olderIndex);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->type, MXF_SK_INDEX_TABLE_SEGMENT);
  EXPECT_EQ(older->local_set, 0);

  const uint8_t zero[16] = {0};
  EXPECT_EQ(mxfVocabSetKeyByKey(zero)->type, MXF_SK_NONE);
  uint8_t unknown[16] = {0x06, 0x0E, 0x2B, 0x34, 0x7F};
  EXPECT_EQ(mxfVocabSetKeyByKey(unknown), nullptr);
  EXPECT_EQ(mxfVocabSetKeyByKey(nullptr), nullptr);
  EXPECT_EQ(mxfVocabSetKeyByType(MXF_SK_END), nullptr);
  EXPECT_EQ(mxfVocabSetKeyByType(99), nullptr);
}

TEST(MxfHmVocab, PropertyLookups) {
  struct Row {
    MxfLTagType id;
    int32_t tag;
    bool labelled;
  };
  const Row rows[] = {
      {MXF_LTAG_PP_KAG_SIZE, -1, false},       {MXF_LTAG_INSTANCE_UID, 0x3C0A, true},
      {MXF_LTAG_INDEX_SID, 0x3F06, true},      {MXF_LTAG_SINGLE_SEQUENCE, 0x8000, true},
      {MXF_LTAG_PROFILE_AND_LEVEL, 0x8009, true}, {MXF_LTAG_DEC_SPECIFIC_INFO, 0x8201, true},
      {MXF_LTAG_TAG_3D0D, 0x3D0D, false},      {MXF_LTAG_TAG_0102, 0x0102, false},
      {MXF_LTAG_SDK_MOD_VERSION, 0x3C07, false}, {MXF_LTAG_XML_TEXT_DATA, -1, false},
      {MXF_LTAG_END, -1, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(mxfVocabLocalTag(r.id), r.tag);
    EXPECT_EQ(mxfVocabPrimerLabel(r.id) != nullptr, r.labelled);
    if (r.tag >= 0) {
      EXPECT_EQ(mxfVocabIdOfLocalTag(static_cast<uint16_t>(r.tag)), r.id);
    }
  }
  EXPECT_EQ(mxfVocabIdOfLocalTag(0x1234), -1);
}

// The primer pack of a created header is {count, 18} and 18 bytes per tag behind a 16-byte key and a
// 4-byte length: its size in the created partitions follows from the list lengths.
TEST(MxfHmVocab, PrimerListsGiveThePrimerPackSizes) {
  struct Row {
    const char *name;
    const MxfLTagType *list;
    int32_t packSize;
  };
  const Row rows[] = {
      {"qdt", mxf_qdt_pct_primer_data, 1324}, {"avc", mxf_avc_pct_primer_data, 1324},
      {"dv", mxf_dv_pct_primer_data, 1360},   {"hd", mxf_hd_pct_primer_data, 1504},
      {"snd", mxf_snd_primer_data, 928},      {"prx", mxf_prx_primer_data, 1162},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    const int32_t count = mxfVocabListLength(r.list);
    EXPECT_EQ(16 + 4 + 8 + 18 * count, r.packSize);
    std::set<int32_t> tags;
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_NE(mxfVocabPrimerLabel(r.list[i]), nullptr) << r.list[i];
      EXPECT_TRUE(tags.insert(mxfVocabLocalTag(r.list[i])).second) << r.list[i];
    }
    EXPECT_EQ(tags.count(-1), 0u);
  }
  EXPECT_EQ(mxfVocabListLength(nullptr), -1);
}

TEST(MxfHmVocab, PrimerListsRelateAsTheFilesDo) {
  auto tagsOf = [](const MxfLTagType *list) {
    std::vector<int32_t> tags;
    for (; *list != MXF_LTAG_END; ++list) tags.push_back(mxfVocabLocalTag(*list));
    return tags;
  };
  auto setOf = [&](const MxfLTagType *list) {
    const std::vector<int32_t> tags = tagsOf(list);
    return std::set<int32_t>(tags.begin(), tags.end());
  };
  // QDT and AVC name the same tags (in a different order).
  EXPECT_EQ(setOf(mxf_qdt_pct_primer_data), setOf(mxf_avc_pct_primer_data));

  // The MPEG list is the CDCI list plus the ten MPEG tags.
  std::set<int32_t> expected = setOf(mxf_qdt_pct_primer_data);
  for (int32_t tag = 0x8000; tag <= 0x8009; ++tag) expected.insert(tag);
  EXPECT_EQ(setOf(mxf_hd_pct_primer_data), expected);

  // The DV list names its picture descriptor tags in ascending order.
  const std::vector<int32_t> dv = tagsOf(mxf_dv_pct_primer_data);
  std::vector<int32_t> picture;
  for (int32_t tag : dv)
    if (tag >= 0x3201 && tag <= 0x330B) picture.push_back(tag);
  EXPECT_EQ(picture.size(), 31u);  // the CDCI descriptor less InstanceUID, LinkedTrackID, SampleRate, EssenceContainer
  EXPECT_TRUE(std::is_sorted(picture.begin(), picture.end()));
}

TEST(MxfHmVocab, DataDefinitionsAreTheDictionaryLabels) {
  EXPECT_TRUE(sameOctets(mxf_data_definition[MXF_DATADEF_TIMECODE], TIMECODE12M_DATA_DEFINITION));
  EXPECT_TRUE(sameOctets(mxf_data_definition[MXF_DATADEF_PICTURE], PICTURE_DATA_DEFINITION));
  EXPECT_TRUE(sameOctets(mxf_data_definition[MXF_DATADEF_SOUND], SOUND_DATA_DEFINITION));
  EXPECT_TRUE(sameOctets(mxf_data_definition[MXF_DATADEF_DATA], DATA_DATA_DEFINITION));
}

}  // namespace
