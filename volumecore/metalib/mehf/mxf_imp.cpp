// Import module: partition packs, the KLV walk, the primer, the reference-tree traversal and the
// index table segments. Every read stays inside the area the caller gives.
#include "mehf/mxf_imp.h"

#include <cstring>

#include "mehf/mehf_uuid.h"
#include "mehf/mxf_common.h"
#include "metalib/meta_platform.h"
#include "mxf_imp_work.h"

namespace mehf_imp {

// Parses MXF partition packs, header metadata and index segments into the records of an importer:
// 0 for the header, 1 for the footer, 2 for general metadata. mxfImpParseHpp and mxfImpParseFpp
// clear their record and the shared work area and read the pack; the matching metadata call then
// continues on that state and takes its byte counts from it. So a pack parse must directly precede
// its own metadata parse, and the header pack must come before the footer pack, which is compared
// with it. Inner functions return -2 on failure and leave the reason in the record's result_api.
constexpr int32_t kPackArea = 512;
constexpr int32_t kFooterFillLimit = 65536;
constexpr int32_t kGeneralMax = 1048576;

// The run-in search compares these 11 bytes in full, while parseHppFpp leaves out byte 7, the
// label's version byte.
const uint8_t kPackKeyFamily[11] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02};
const uint8_t kPrimerKey[16] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01,
                                0x0d, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};
const uint8_t kIndexKey[16] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                               0x0d, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};

// Label bytes 8-11 of the strong references (byte 12: 02 single, 05 batch, 06 array) and bytes
// 8-15 of InstanceUID.
const uint8_t kReferenceTail[4] = {0x06, 0x01, 0x01, 0x04};
const uint8_t kInstanceUidTail[8] = {0x01, 0x01, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00};

// Labels of the MPEG video descriptor's dynamic tags, bytes 8-15, with their mandatory flag.
struct DynamicLabel {
  int32_t id;
  uint8_t tail[8];
  bool mandatory;
};
const DynamicLabel kDynamicLabels[MXF_UIDTREE_DEFAULT_DYN_TAGS] = {
    {MXF_LTAG_SINGLE_SEQUENCE, {0x04, 0x01, 0x06, 0x02, 0x01, 0x02, 0x00, 0x00}, false},
    {MXF_LTAG_CONSTANT_B_FRAME, {0x04, 0x01, 0x06, 0x02, 0x01, 0x03, 0x00, 0x00}, false},
    {MXF_LTAG_CODED_CONTENT_TYPE, {0x04, 0x01, 0x06, 0x02, 0x01, 0x04, 0x00, 0x00}, false},
    {MXF_LTAG_LOW_DELAY, {0x04, 0x01, 0x06, 0x02, 0x01, 0x05, 0x00, 0x00}, true},
    {MXF_LTAG_CLOSED_GOP, {0x04, 0x01, 0x06, 0x02, 0x01, 0x06, 0x00, 0x00}, true},
    {MXF_LTAG_IDENTICAL_GOP, {0x04, 0x01, 0x06, 0x02, 0x01, 0x07, 0x00, 0x00}, false},
    {MXF_LTAG_MAX_GOP, {0x04, 0x01, 0x06, 0x02, 0x01, 0x08, 0x00, 0x00}, true},
    {MXF_LTAG_B_PICTURE_COUNT, {0x04, 0x01, 0x06, 0x02, 0x01, 0x09, 0x00, 0x00}, true},
    {MXF_LTAG_BIT_RATE, {0x04, 0x01, 0x06, 0x02, 0x01, 0x0b, 0x00, 0x00}, true},
    {MXF_LTAG_PROFILE_AND_LEVEL, {0x04, 0x01, 0x06, 0x02, 0x01, 0x0a, 0x00, 0x00}, false},
};

// Reads n big-endian bytes, so 01 02 gives 258. n may be at most 4, or the leading bytes are
// shifted out.
uint32_t be(const uint8_t *p, int32_t n) {
  uint32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// Byte 7, the registry version of a SMPTE label, is left out, so labels that differ only there
// count as the same.
bool sameLabel(const uint8_t *a, const uint8_t *b) {
  return std::memcmp(a, b, 7) == 0 && std::memcmp(a + 8, b + 8, 8) == 0;
}

// Codes below MEHF_HI_WARN_OTHER are errors. 0 and the codes from that value upwards let the parse
// go on.
bool isError(int32_t result) { return result < MEHF_HI_WARN_OTHER; }

// Overwrites whatever result is stored, so the last failure reported wins. The -2 it returns is
// the failure value of the inner functions, which lets them end with "return fail(...)".
int32_t fail(Ctx &c, int32_t result, unsigned long a, unsigned long b, int line) {
  (void)_metacErrWriteLog("MetaErr", a, b, static_cast<unsigned long>(-result), kUnit, line);
  c.rec->result_api = result;
  return -2;
}

// A warning may replace an earlier warning or 0 but not an error, so later findings cannot hide a
// failure.
void warn(Ctx &c, int32_t result) {
  if (!isError(c.rec->result_api)) c.rec->result_api = result;
}

namespace {

// The local-tag table has one row per importer: item ids 102 to 226 without 207 to 209, which
// nothing imports.
constexpr int32_t kLtagGap = MXF_LTAG_DATA_ESSENCE_CODING - MXF_LTAG_TAG_3D0D;
// Rows are dense while the ids have a gap of three: row 104 is id 206, and row 105 would be 207,
// so 3 is added and it becomes 210.
int32_t ltagRowId(int32_t row) {
  const int32_t id = MXF_LTAG_PP_MAJOR_VERSION + row;
  return id < MXF_LTAG_TAG_3D0D ? id : id + kLtagGap;
}
// The inverse of ltagRowId: id 210 gives 210 - 102 - 3 = row 105. An id inside the gap must not be
// passed, as 207 would land on row 102, which belongs to id 204.
uint8_t *ltagSlot(MxfImpModWork &w, int32_t id) {
  return w.local_tags[id < MXF_LTAG_TAG_3D0D ? id - MXF_LTAG_PP_MAJOR_VERSION
                                             : id - MXF_LTAG_PP_MAJOR_VERSION - kLtagGap];
}
static_assert(MXF_LTAG_END - MXF_LTAG_PP_MAJOR_VERSION - kLtagGap == MXF_IMP_LTAG_COUNT, "one row per importer");

// The vocabulary's tag of every row; the dynamic tags wait for the primer when asked.
void fillLocalTags(MxfImpModWork &w, bool dynamic_from_primer) {
  for (int32_t row = 0; row < MXF_IMP_LTAG_COUNT; ++row) {
    const int32_t id = ltagRowId(row);
    // The range test needs the ten dynamic ids to stay contiguous in the vocabulary's numbering.
    const bool dynamic = id >= MXF_LTAG_SINGLE_SEQUENCE && id <= MXF_LTAG_PROFILE_AND_LEVEL;
    const int32_t tag = dynamic && dynamic_from_primer ? -1 : mxfVocabLocalTag(id);
    // 00 00 marks a row without a tag; parseSetInAllLTag does not look that tag up, so such a row
    // cannot match.
    w.local_tags[row][0] = tag < 0 ? 0 : static_cast<uint8_t>(tag >> 8);
    w.local_tags[row][1] = tag < 0 ? 0 : static_cast<uint8_t>(tag);
  }
}

// Start of a partition pack or general metadata parse.
Ctx start(_MxfImpModInfo *imp, int32_t index, int32_t seq_id, int32_t mode) {
  Ctx c{imp, &imp->data[index], &imp->work};
  // Clearing has to come before the assignments below, which would be wiped otherwise. This is
  // also where the set and fill counts of an earlier parse are dropped.
  std::memset(c.rec, 0, sizeof *c.rec);
  std::memset(c.w, 0, sizeof *c.w);
  c.rec->seq_id = seq_id;
  if (mode == kModeGen) c.w->pattern_pending = c.w->containers_pending = -1;
  fillLocalTags(*c.w, true);
  c.rec->param = imp->param;
  c.w->parse_mode = mode;
  return c;
}

// Clears nothing: the record's byte counts and codec, and the work area's counts and tags, are
// needed from the pack parse before it.
Ctx resume(_MxfImpModInfo *imp, int32_t index) { return Ctx{imp, &imp->data[index], &imp->work}; }

// last_set_type keeps the kind as it was given, while the counters merge kinds: a footer pack
// counts as a header pack, so parseHppFpp checks one counter for both, and two descriptor kinds
// count as picture descriptors. Fill items go to a counter per parse mode instead.
void markSetKey(Ctx &c, int32_t type) {
  MxfImpModWork &w = *c.w;
  w.last_set_type = type;
  if (type == MXF_SK_FILL_ITEM) {
    const int32_t mode = w.parse_mode;
    if (mode == kModeHpp) ++w.fill_count[0];
    else if (mode == kModeFpp) ++w.fill_count[1];
    else if (mode >= 1 && mode <= 5) ++w.fill_count[2];
    return;
  }
  if (type == MXF_SK_FOOTER_PARTITION) type = MXF_SK_HEADER_PARTITION;
  if (type == MXF_SK_CDCI_DESCRIPTOR || type == MXF_SK_MPEG_VIDEO_DESCRIPTOR) type = MXF_SK_PICTURE_DESCRIPTOR;
  if (type > 0 && type <= MXF_SK_END) ++w.set_count[type];
}

// BER length of the KLV at bytes within remaining: its whole size, or -1.
int64_t klvSize(const uint8_t *bytes, int64_t remaining) {
  // A KLV needs at least its 16-byte key and one length byte.
  if (remaining < 17) return -1;
  // A first byte below 0x80 is the length itself; otherwise its low seven bits say how many length
  // bytes follow. 83 00 01 70 is a 4-byte field with length 368, so the KLV takes 388 bytes. The
  // field must lie inside remaining before mxfDecBER may read it.
  const int64_t field = bytes[16] < 0x80 ? 1 : 1 + (bytes[16] & 0x7F);
  if (16 + field > remaining) return -1;
  int32_t field_size = 0;
  uint32_t length = 0;
  if (mxfDecBER(bytes + 16, &field_size, &length) != 0) return -1;
  // Summed in 64 bits, because a length near 4 GB would wrap a 32-bit size and pass the comparison
  // below.
  const int64_t size = 16 + int64_t{field_size} + length;
  return size <= remaining ? size : -1;
}

bool inSetKeyTable(const uint8_t *key) {
  const MxfSetKeyCollect *row = mxfVocabSetKeyByKey(key);
  return row != nullptr && row->type != MXF_SK_NONE;
}

// The walk of a partition pack area from its pack to the 512-byte boundary.
void parseHppFpp(Ctx &c, uint8_t *bytes, int32_t window, int32_t boundary, int32_t expected_type) {
  if (window < 16) {
    (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(window), 0, __LINE__);
    return;
  }
  const uint8_t which = expected_type == MXF_SK_HEADER_PARTITION ? 2 : 4;
  // Byte 13 tells a header pack (2) from a footer pack (4), and byte 14 is the partition status,
  // accepted from 1 to 4. Byte 7 is not looked at.
  if (std::memcmp(bytes, kPackKeyFamily, 7) != 0 || std::memcmp(bytes + 8, kPackKeyFamily + 8, 3) != 0 ||
      bytes[11] != 0x01 || bytes[12] != 0x01 || bytes[13] != which || bytes[14] < 1 || bytes[14] > 4 ||
      bytes[15] != 0) {
    (void)fail(c, MEHF_HI_ERR_HPS_UL, be(bytes + 12, 4), 0, __LINE__);
    return;
  }
  int64_t pos = 0;
  while (pos < window) {
    // A step is at least 17 bytes or negative, so the loop always moves on or ends.
    const int32_t step = selSetKey(c, bytes + pos, window - pos);
    if (step < 0) return;
    pos += step;
  }
  if (c.w->last_set_type != MXF_SK_FILL_ITEM) {
    (void)fail(c, MEHF_HI_ERR_HPS_UL, static_cast<unsigned long>(c.w->last_set_type), 0, __LINE__);
    return;
  }
  // klvSize refuses a KLV that runs past the window, so the walk can end only at the window's end.
  // A difference from boundary therefore means that the caller's area stopped before the 512-byte
  // mark.
  if (pos != boundary) {
    (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(pos), static_cast<unsigned long>(boundary),
               __LINE__);
    return;
  }
  if (c.w->set_count[MXF_SK_HEADER_PARTITION] < 1) {
    (void)fail(c, MEHF_HI_ERR_KLV_ITEM, 0, 0, __LINE__);
    return;
  }
  MxfImpModResultHp &hp = c.rec->result_hp;
  // Added in 64 bits and capped at 0xFFFFFFFF for the 32-bit field. With no run-in, 512 bytes of
  // pack and fill, 65000 of metadata and no index, the body starts at 65512.
  const uint64_t body = uint64_t{static_cast<uint32_t>(hp.run_in)} +
                        static_cast<uint32_t>(c.rec->partition.pack_fill_length) + hp.header_byte_count +
                        hp.index_byte_count;
  hp.body_start_position = body > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(body);
  delayedPartitionChecks(c, expected_type);
}

// The primer's dynamic tags into the local-tag table: true, or false with the result set.
bool readPrimer(Ctx &c, const uint8_t *value, int32_t length) {
  // The value opens with a 4-byte entry count and a 4-byte entry size, which must be 18: a 2-byte
  // tag and a 16-byte label.
  if (length < 8 || be(value + 4, 4) != 18) {
    (void)fail(c, MEHF_HI_ERR_KLV_ITEM, static_cast<unsigned long>(length), length >= 8 ? be(value + 4, 4) : 0,
               __LINE__);
    return false;
  }
  const int64_t announced = be(value, 4);
  // The announced count is trusted only as far as the value reaches: 188 bytes hold (188 - 8) / 18
  // = 10 entries, so an announced 12 is cut to 10.
  const int64_t fits = (length - 8) / 18;
  const int64_t count = announced < fits ? announced : fits;
  bool found[MXF_UIDTREE_DEFAULT_DYN_TAGS] = {};
  for (int64_t e = 0; e < count; ++e) {
    const uint8_t *entry = value + 8 + 18 * e;
    // Tags below 0x8000 are static and already come from the vocabulary. Only dynamic tags, which
    // a file assigns itself, are taken from the primer.
    if (entry[0] < 0x80) continue;
    for (int32_t d = 0; d < MXF_UIDTREE_DEFAULT_DYN_TAGS; ++d) {
      // Just label bytes 8 to 15 are compared. Once a label is found its later duplicates are
      // ignored, so the first entry decides the tag.
      if (found[d] || std::memcmp(entry + 2 + 8, kDynamicLabels[d].tail, 8) != 0) continue;
      uint8_t *slot = ltagSlot(*c.w, kDynamicLabels[d].id);
      slot[0] = entry[0];
      slot[1] = entry[1];
      found[d] = true;
      break;
    }
  }
  // A reference or InstanceUID announced under a dynamic tag is no reference (the tree builder
  // leaves it out of its tag lists); the primer is then only doubtful.
  for (int64_t e = 0; e < count; ++e) {
    const uint8_t *entry = value + 8 + 18 * e;
    const uint8_t *tail = entry + 2 + 8;
    const bool reference =
        std::memcmp(tail, kReferenceTail, 4) == 0 && (tail[4] == 0x02 || tail[4] == 0x05 || tail[4] == 0x06);
    if (!reference && std::memcmp(tail, kInstanceUidTail, 8) != 0) continue;
    for (int32_t d = 0; d < MXF_UIDTREE_DEFAULT_DYN_TAGS; ++d) {
      const uint8_t *slot = ltagSlot(*c.w, kDynamicLabels[d].id);
      if (found[d] && slot[0] == entry[0] && slot[1] == entry[1]) {
        warn(c, MEHF_HI_WARN_OTHER);
        break;
      }
    }
  }
  for (int32_t d = 0; d < MXF_UIDTREE_DEFAULT_DYN_TAGS; ++d) {
    if (found[d]) continue;
    uint8_t *slot = ltagSlot(*c.w, kDynamicLabels[d].id);
    // An absent label loses any tag an earlier primer gave it, as the table may survive from a
    // previous metadata parse.
    slot[0] = slot[1] = 0;
    // Missing labels matter only for MPEG2HD, where a mandatory one ends the parse and another one
    // warns. The codec must therefore be in the record before the primer is read.
    if (c.rec->result_hp.video_codec != META_VC_MPEG2HD) continue;
    if (kDynamicLabels[d].mandatory) {
      (void)fail(c, MEHF_HI_ERR_PP_ITEM, static_cast<unsigned long>(kDynamicLabels[d].id), 0, __LINE__);
      return false;
    }
    warn(c, MEHF_HI_WARN_PEDS_ITEM);
  }
  return true;
}

// The range tests depend on the order of the set key types, so a type inserted into one of these
// ranges gains a handler here.
bool hasHandler(int32_t type) {
  return (type >= MXF_SK_HEADER_PARTITION && type <= MXF_SK_TRACK) || type == MXF_SK_SEQUENCE ||
         type == MXF_SK_TIMECODE_COMPONENT || type == MXF_SK_SOURCE_CLIP ||
         (type >= MXF_SK_MULTIPLE_DESCRIPTOR && type <= MXF_SK_SOUND_DESCRIPTOR) ||
         type == MXF_SK_XML_TEXT_DOCUMENT || type == MXF_SK_INDEX_TABLE_SEGMENT ||
         (type >= MXF_SK_SYSTEM_METADATA_PACK && type <= MXF_SK_SOUND_ELEMENT) || type == MXF_SK_DATA_ELEMENT;
}

// Start handler of a tree node: 1 read its properties, 0 skip them.
int32_t startNode(Ctx &c, const MxfSetUidTreeTbl &node) {
  MxfImpModWork &w = *c.w;
  switch (node.skey_type) {
    case MXF_SK_IDENTIFICATION:
      // Only the first Identification is read. The counter rises in markSetKey after its
      // properties are done, so it is still 0 at that moment.
      return w.set_count[MXF_SK_IDENTIFICATION] == 0 ? 1 : 0;
    case MXF_SK_MATERIAL_PACKAGE:
      w.package_kind = MXF_PKG_MATERIAL;
      return 1;
    case MXF_SK_FILE_PACKAGE:
      w.package_kind = MXF_PKG_FILE;
      return 1;
    case MXF_SK_TRACK:
      if (w.package_kind == MXF_PKG_MATERIAL) ++w.mp_track_count;
      return 1;
    case MXF_SK_AES3_DESCRIPTOR:
      // Descriptors beyond MEHF_AUDIO_MAX are not read, but endNode still adds them to
      // audio_essence_descriptor_count.
      return c.rec->kept.aes3_count < MEHF_AUDIO_MAX ? 1 : 0;
    case MXF_SK_SOUND_DESCRIPTOR:
      return c.rec->kept.generic_sound_count < MEHF_AUDIO_MAX ? 1 : 0;
    default:
      return 1;
  }
}

void endNode(Ctx &c, const MxfSetUidTreeTbl &node) {
  MxfImpKept &k = c.rec->kept;
  switch (node.skey_type) {
    case MXF_SK_MATERIAL_PACKAGE:
    case MXF_SK_FILE_PACKAGE:
      // Leaving the package ends its scope, so a track met later outside a material package is not
      // counted in mp_track_count.
      c.w->package_kind = MXF_PKG_NONE;
      break;
    case MXF_SK_AES3_DESCRIPTOR:
      // The count rises only on leaving a descriptor that was read, so while its properties are
      // parsed it still gives the number of those finished before.
      if (node.done && k.aes3_count < MEHF_AUDIO_MAX) ++k.aes3_count;
      ++c.rec->result_hm.audio_essence_descriptor_count;
      break;
    case MXF_SK_SOUND_DESCRIPTOR:
      if (node.done && k.generic_sound_count < MEHF_AUDIO_MAX) ++k.generic_sound_count;
      ++c.rec->result_hm.audio_essence_descriptor_count;
      break;
    default:
      break;
  }
}

// Visit of one node on entering it: 0, or -2.
int32_t visitNode(Ctx &c, int32_t index) {
  MxfImpModWork &w = *c.w;
  MxfSetUidTreeTbl &node = w.setuid_tree[index];
  // A set may be entered once. Meeting it again means a reference loop or two references to one
  // set, and both end the parse instead of repeating the walk.
  if (node.through) return fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(index), 0, __LINE__);
  w.current_node = index;
  node.exec_flag = hasHandler(node.skey_type) ? 1 : 0;
  if (node.exec_flag) {
    const int32_t run = startNode(c, node);
    if (run > 0) {
      const int32_t type = node.skey_type;
      if (type == MXF_SK_FILL_ITEM || type == MXF_SK_XML_TEXT_DOCUMENT) {
        markSetKey(c, type);
      } else if (type != MXF_SK_PRIMER_PACK) {
        if (node.ltag_exist && parseSetInAllLTag(c, node.items_data, node.items_size, node.sub_skey_type) < 0)
          return -2;
        markSetKey(c, type);
      }
      node.done = 1;
    } else if (node.skey_type == MXF_SK_IDENTIFICATION) {
      warn(c, MEHF_HI_WARN_PS_IDSIZE);
    }
  }
  // Set for kinds without a handler too, so the check on entry covers them as well; done stays 0
  // for them, which the closing scan in parseMtdIdx uses.
  node.through = 1;
  node.seq = w.visit_seq++;
  if (node.sub_skey_type == MXF_SK_ANC_DATA_DESCRIPTOR) ++c.rec->kept.anc_data_descriptor_count;
  judgeSaveMetadata(c, node.sub_skey_type, node.items_size, node.items_data);
  return 0;
}

// Depth-first traversal from the first node of root_type: 0, 1 when there is none, or -2.
int32_t traverse(Ctx &c, int32_t root_type) {
  MxfImpModWork &w = *c.w;
  int32_t root = -1;
  for (int32_t i = 0; i < w.setuid_tree_count; ++i) {
    if (w.setuid_tree[i].skey_type == root_type) {
      root = i;
      break;
    }
  }
  if (root < 0) return 1;
  MxfSolTreeParam &t = w.tree_param;
  t.depth = 0;
  if (visitNode(c, root) < 0) return -2;
  // An explicit stack replaces recursion. An entry holds a node and its next link to follow; the
  // node is visited when pushed, and endNode runs when its links are used up, after its children.
  t.stack[0] = MxfSolTreeStack{root, 0};
  t.depth = 1;
  while (t.depth > 0) {
    MxfSolTreeStack &top = t.stack[t.depth - 1];
    MxfSetUidTreeTbl &node = w.setuid_tree[top.node];
    if (top.next_link < node.nlink_cnt) {
      const int32_t child = node.nlink_start[top.next_link++].index;
      // Reset before each child of a package, so that what one track's sets left in data_kind does
      // not carry over to the next track.
      if (node.skey_type == MXF_SK_MATERIAL_PACKAGE || node.skey_type == MXF_SK_FILE_PACKAGE) w.data_kind = 0;
      if (child < 0 || child >= w.setuid_tree_count) continue;  // a reference to no set
      // Here only the log is written and result_api is left alone; parseMtdIdx turns the -2 into
      // MEHF_HI_ERR_OTHER.
      if (t.depth >= MXF_UIDTREE_MAX_DEPTH) {
        (void)_metacErrWriteLog("MetaErr", static_cast<unsigned long>(t.depth), 0, 0, kUnit, __LINE__);
        return -2;
      }
      if (visitNode(c, child) < 0) return -2;
      t.stack[t.depth++] = MxfSolTreeStack{child, 0};
      continue;
    }
    // The children moved current_node, so it is set back before the end handler runs.
    w.current_node = top.node;
    endNode(c, node);
    --t.depth;
  }
  return 0;
}

// The index table segments behind the header metadata: the bytes walked, or -2.
int32_t parseIdxTbl(Ctx &c, uint8_t *bytes, int32_t length) {
  // The first KLV must be an index segment: byte 7 is ignored, byte 14 may be 0 or 1 and byte 15
  // must be 0.
  if (length < 16 || std::memcmp(bytes, kIndexKey, 7) != 0 || std::memcmp(bytes + 8, kIndexKey + 8, 6) != 0 ||
      bytes[14] >= 2 || bytes[15] != 0)
    return fail(c, MEHF_HI_ERR_IDX_UL, length >= 16 ? be(bytes + 12, 4) : 0, 0, __LINE__);
  int64_t pos = 0;
  while (pos < length) {
    const int32_t step = selSetKey(c, bytes + pos, length - pos);
    if (step < 0) return -2;
    pos += step;
  }
  return static_cast<int32_t>(pos);
}

// The metadata parse of a header, footer or general metadata record.
void parseMtdIdx(Ctx &c, uint8_t *bytes, uint32_t header_byte_count, uint32_t index_byte_count) {
  MxfImpModWork &w = *c.w;
  MxfImpModData &rec = *c.rec;
  // Both counts come from the file, so they are added in 64 bits and compared with the area before
  // a byte is read.
  const int64_t need = int64_t{header_byte_count} + index_byte_count;
  if (bytes == nullptr || need > rec.param.hd_ft_area.size || rec.param.hd_ft_area.size < 0) {
    (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(need),
               static_cast<unsigned long>(rec.param.hd_ft_area.size), __LINE__);
    return;
  }
  rec.param.hd_ft_area = _MetaArea{bytes, static_cast<int32_t>(need)};
  // These counters and flags belong to one metadata parse. set_count is not among them, so it
  // carries on from the pack parse.
  std::memset(w.judge_count, 0, sizeof w.judge_count);
  w.judge_variant = -1;
  w.judge_long_preface = 0;
  w.save_gmeta_flag = w.save_gmeta_flag_ber = w.save_gmeta_flag_val = w.save_gmeta_flag_over_set = 0;
  w.save_gmeta_flag_unknown = w.save_gmeta_flag_xml = w.save_gmeta_flag_umid = w.save_gmeta_flag_item_len = 0;
  w.tree_param = MxfSolTreeParam{};
  w.visit_seq = 1;
  const int32_t length = static_cast<int32_t>(header_byte_count);
  // The header metadata must begin with the primer, because the dynamic tags have to be known
  // before a set can be read.
  if (length < 17 || !sameLabel(bytes, kPrimerKey)) {
    (void)fail(c, MEHF_HI_ERR_PP_UL, length >= 4 ? be(bytes, 4) : 0, length >= 16 ? be(bytes + 12, 4) : 0,
               __LINE__);
    return;
  }
  const int64_t primer = klvSize(bytes, length);
  if (primer < 0) {
    (void)fail(c, MEHF_HI_ERR_PP_UL, static_cast<unsigned long>(length), 0, __LINE__);
    return;
  }
  _MetaArea primer_value{};
  const int32_t primer_length = mxfGetKLValuePos(bytes, &primer_value);
  if (primer_length < 0 || !readPrimer(c, primer_value.adrs, primer_length)) {
    // readPrimer has already stored its own error; this supplies one for the case where the value
    // could not be located.
    if (!isError(rec.result_api)) (void)fail(c, MEHF_HI_ERR_PP_UL, 0, 0, __LINE__);
    return;
  }
  markSetKey(c, MXF_SK_PRIMER_PACK);
  // Capacities on the way in: mxfCrtUuidRefTree receives pointers to them and leaves the numbers
  // of nodes and links there, which the loops below rely on.
  w.setuid_tree_count = MXF_UIDTREE_MAX_NODES;
  w.setuid_link_count = MXF_UIDTREE_MAX_LINKS;
  w.ins_tag_count = w.ref_tag_count = 0;
  w.dyn_tag_count = 0;
  int32_t status = 0;
  const int32_t walked = mxfCrtUuidRefTree(bytes, length, w.setuid_tree, &w.setuid_tree_count, w.setuid_link,
                                           &w.setuid_link_count, w.ins_tags, &w.ins_tag_count, w.ref_tags,
                                           &w.ref_tag_count, w.dyn_tags, &w.dyn_tag_count, &w.tree_param, &status);
  if (walked < 0) {
    (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(-status), 0, __LINE__);
    return;
  }
  if (walked != length) {
    (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(walked), static_cast<unsigned long>(length),
               __LINE__);
    return;
  }
  for (int32_t i = 0; i < w.setuid_tree_count; ++i) w.setuid_tree[i].through = w.setuid_tree[i].done = 0;
  // Node 0 is the primer, already read above. It is marked as visited here, and no traversal
  // starts from it.
  MxfSetUidTreeTbl &first = w.setuid_tree[0];
  first.exec_flag = first.done = first.through = 1;
  first.seq = w.visit_seq++;
  judgeSaveMetadata(c, MXF_SK_PRIMER_PACK, first.items_size, first.items_data);

  const int32_t from_preface = traverse(c, MXF_SK_PREFACE);
  if (from_preface < 0 || isError(rec.result_api)) {
    if (!isError(rec.result_api)) (void)fail(c, MEHF_HI_ERR_OTHER, 0, 0, __LINE__);
    return;
  }
  if (from_preface > 0) {
    (void)fail(c, MEHF_HI_ERR_KLV_ITEM, 0, 0, __LINE__);
    return;
  }
  // For these two kinds of clip, whatever result the XML document causes is put back to the one
  // before it. A traversal that breaks off still ends the parse with MEHF_HI_ERR_OTHER below.
  const int32_t before_xml = rec.result_api;
  const int32_t from_xml = traverse(c, MXF_SK_XML_TEXT_DOCUMENT);
  if (rec.result_hp.single_aes_clip == 2 || rec.result_hp.video_codec == META_VC_RV_PROXY)
    rec.result_api = before_xml;
  if (from_xml < 0) {
    if (!isError(rec.result_api)) (void)fail(c, MEHF_HI_ERR_OTHER, 0, 0, __LINE__);
    return;
  }
  for (int32_t i = 0; i < w.setuid_tree_count; ++i) {
    MxfSetUidTreeTbl &node = w.setuid_tree[i];
    // Fill items need not be referenced by a set, so they are marked done here and do not count as
    // unknown.
    if (node.skey_type == MXF_SK_FILL_ITEM && !node.done) {
      node.done = node.through = 1;
      node.seq = w.visit_seq++;
    }
    // What remains was not reached by a reference, has no handler, or was skipped by startNode,
    // such as a second Identification. It causes a warning only if no other result is stored.
    if (node.done) continue;
    if (rec.result_api == 0) rec.result_api = MEHF_HI_WARN_KLV_UNK;
    if (node.skey_type != MXF_SK_XML_TEXT_DOCUMENT) ++w.save_gmeta_flag_unknown;
  }

  const int32_t codec = rec.result_hp.video_codec;
  // Index segments are read for the header and for the listed codec values only; for others the
  // index bytes stay unread without a message.
  if (index_byte_count > 0 && w.parse_mode == kModeHdr &&
      (codec == 3 || (codec >= 5 && codec <= 8) || codec == 30 || codec == 70 || codec == 71)) {
    const int32_t index_walked = parseIdxTbl(c, bytes + length, static_cast<int32_t>(index_byte_count));
    if (index_walked < 0) {
      // The shared KLV walk reports a general structure error, which is renamed so that the caller
      // can tell that the index part caused it.
      if (rec.result_api == MEHF_HI_ERR_KLV_STRUCT) rec.result_api = MEHF_HI_ERR_IDX_KLV_S;
      return;
    }
    if (static_cast<uint32_t>(index_walked) != index_byte_count) {
      (void)fail(c, MEHF_HI_ERR_IDX_KLV_S, static_cast<unsigned long>(index_walked), index_byte_count, __LINE__);
      return;
    }
  }
  // Without an instance UID in the preface a new one is generated, so two parses of the same file
  // may give different values.
  if (!rec.preface_instance_uid_flag) (void)mxfCreateUUID4122(rec.preface_instance_uid);
  checkAndSetResults(c);
}

// Callers read the results from the importer, not from the record, so this must run after the last
// change to the record.
void copyOut(Ctx &c) {
  c.imp->result_hp = c.rec->result_hp;
  c.imp->result_hm = c.rec->result_hm;
  c.imp->result_api = c.rec->result_api;
}

void resultLines(const char *first, const char *second, const Ctx &c) {
  const MxfImpModResult &hm = c.rec->result_hm;
  (void)_metacDbgWriteLog(first, static_cast<unsigned long>(hm.video_codec), static_cast<unsigned long>(hm.fps),
                          reinterpret_cast<unsigned long>(hm.gmeta_region_area.adrs),
                          static_cast<unsigned long>(hm.gmeta_region_area.size),
                          static_cast<unsigned long>(c.w->save_gmeta_flag), kUnit, __LINE__);
  (void)_metacDbgWriteLog(second, reinterpret_cast<unsigned long>(hm.gmeta_nrt_klv_area.adrs),
                          reinterpret_cast<unsigned long>(hm.xml_adrs[0]),
                          reinterpret_cast<unsigned long>(hm.xml_adrs[1]),
                          reinterpret_cast<unsigned long>(hm.xml_adrs[2]), static_cast<unsigned long>(hm.xml_count),
                          kUnit, __LINE__);
}

void entryLines(const char *first, const char *second, const Ctx &c, const _MetaArea &area) {
  const MxfImpModResultHp &hp = c.rec->result_hp;
  if (first != nullptr)
    (void)_metacDbgWriteLog(first, static_cast<unsigned long>(c.rec->seq_id), hp.header_byte_count,
                            hp.index_byte_count, static_cast<unsigned long>(hp.video_codec),
                            reinterpret_cast<unsigned long>(c.imp), kUnit, __LINE__);
  if (second != nullptr)
    (void)_metacDbgWriteLog(second, reinterpret_cast<unsigned long>(area.adrs), static_cast<unsigned long>(area.size),
                            0, 0, 0, kUnit, __LINE__);
}

bool isFill(const uint8_t *key) {
  const MxfSetKeyCollect *row = mxfVocabSetKeyByKey(key);
  return row != nullptr && (row->type == MXF_SK_FILL_ITEM || row->type == MXF_SK_FILL_ITEM_V2);
}

}  // namespace

int32_t selSetKey(Ctx &c, uint8_t *bytes, int64_t remaining) {
  const int64_t size = klvSize(bytes, remaining);
  if (size < 0) return fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(remaining), 0, __LINE__);
  const MxfSetKeyCollect *row = mxfVocabSetKeyByKey(bytes);
  int32_t type = row != nullptr ? row->type : MXF_SK_NONE;
  if (type == MXF_SK_FILL_ITEM_V2) type = MXF_SK_FILL_ITEM;
  // An unknown key costs only a warning, and its whole size is returned so that the walk steps
  // over it.
  if (type == MXF_SK_NONE || !hasHandler(type)) {
    warn(c, MEHF_HI_WARN_KLV_UNK);
    return static_cast<int32_t>(size);
  }
  _MetaArea value{};
  const int32_t length = mxfGetKLValuePos(bytes, &value);
  // Kinds that are not parsed here count as fully read, so they pass the comparison with length
  // below.
  int32_t read = length;
  if (type == MXF_SK_HEADER_PARTITION || type == MXF_SK_FOOTER_PARTITION) {
    c.rec->partition.status = bytes[14];
    read = parsePartitionPack(c, value.adrs, length);
  } else if (type == MXF_SK_INDEX_TABLE_SEGMENT) {
    read = parseSetInAllLTag(c, value.adrs, length, MXF_SK_INDEX_TABLE_SEGMENT);
  }
  // A -2 normally comes with its error stored; MEHF_HI_ERR_OTHER fills in if nothing was recorded.
  if (read == -2) {
    if (c.rec->result_api == 0) c.rec->result_api = MEHF_HI_ERR_OTHER;
    return -2;
  }
  // The -1 of parsePartitionPack also ends here, as it differs from the length, and becomes a
  // structure error.
  if (read != length) return fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(read), length, __LINE__);
  markSetKey(c, type);
  return static_cast<int32_t>(size);
}

int32_t parseSetInAllLTag(Ctx &c, uint8_t *value, int32_t length, int32_t set_type) {
  int32_t pos = 0;
  while (pos < length) {
    // An item is a 2-byte tag, a 2-byte length and the value, so a 16-byte UID takes 20 bytes.
    // Fewer than 4 bytes left over is an error, not padding.
    if (length - pos < 4) return fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(pos), 0, __LINE__);
    const uint8_t *tag = value + pos;
    const int32_t size = static_cast<int32_t>(be(value + pos + 2, 2));
    if (size > length - pos - 4)
      return fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(pos), static_cast<unsigned long>(size),
                  __LINE__);
    int32_t id = -1;
    if (tag[0] != 0 || tag[1] != 0) {
      for (int32_t i = 0; i < MXF_IMP_LTAG_COUNT; ++i) {
        if (c.w->local_tags[i][0] == tag[0] && c.w->local_tags[i][1] == tag[1]) {
          id = ltagRowId(i);
          break;
        }
      }
    }
    if (id < 0) {
      // An unknown tag is skipped with a warning, since its length still leads to the next item.
      warn(c, MEHF_HI_WARN_LTAG_LACK);
    } else {
      const int32_t read = importProperty(c, value + pos + 4, size, set_type, id);
      if (read == -2) return -2;
      // importProperty must consume exactly the announced size; a fixed-size property with a
      // different length ends the parse here.
      if (read != size) return fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(id), size, __LINE__);
    }
    pos += 4 + size;
  }
  return length;
}

int32_t parsePartitionPack(Ctx &c, uint8_t *value, int32_t length) {
  // Widths of the twelve fixed fields, 80 bytes together. Their item ids are consecutive from
  // MXF_LTAG_PP_MAJOR_VERSION, so the order here must follow the ids.
  static const int32_t kFixed[12] = {2, 2, 4, 8, 8, 8, 8, 8, 4, 8, 4, 16};
  int32_t pos = 0;
  for (int32_t i = 0; i < 12; ++i) {
    if (length - pos < kFixed[i]) return -1;
    const int32_t read = importProperty(c, value + pos, kFixed[i], 0, MXF_LTAG_PP_MAJOR_VERSION + i);
    if (read == -2) return -2;
    if (read != kFixed[i]) return -1;
    pos += kFixed[i];
  }
  if (length - pos < 8) return -1;
  // The container list is an 8-byte head plus count times size: one 16-byte label gives 24, and
  // the pack's value is then 80 + 24 = 104 bytes.
  const int64_t batch = 8 + int64_t{be(value + pos, 4)} * be(value + pos + 4, 4);
  if (batch > length - pos) return -1;
  const int32_t read = importProperty(c, value + pos, static_cast<int32_t>(batch), 0, MXF_LTAG_PP_ESSENCE_CONTAINERS);
  if (read == -2) return -2;
  if (read != batch) return -1;
  return pos + static_cast<int32_t>(batch);
}

}  // namespace mehf_imp

using namespace mehf_imp;

extern "C" {

int32_t mxfImportHeaderFooterInit(void) { return 0; }
int32_t mxfImportHeaderFooterFinish(void) { return 0; }

int32_t mxfImpParseHpp(int32_t seq_id, _MxfImpModInfo *imp) {
  if (imp == nullptr) return MEHF_HI_PAR;
  Ctx c = start(imp, 0, seq_id, kModeHpp);
  const _MetaArea area = c.rec->param.hd_ft_area;
  entryLines(nullptr, "mxfImpParseHpp()-f hd_ft_area.adrs : hd_ft_area.size ::", c, area);
  // A null area or a negative size becomes 0, so the search below reads nothing and the call ends
  // with a structure error.
  const int32_t size = area.adrs == nullptr || area.size < 0 ? 0 : area.size;
  uint8_t *bytes = area.adrs;
  int32_t run_in = -1;
  // The pack may start behind a run-in, but its key has to begin within the first 512 bytes. The
  // run-in found shortens the boundary, since pack and fill still end at byte 512 of the area.
  for (int32_t p = 0; p + 11 <= size && p < kPackArea; ++p) {
    if (std::memcmp(bytes + p, kPackKeyFamily, 11) == 0) {
      run_in = p;
      break;
    }
  }
  if (run_in < 0) {
    (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(size), 0, __LINE__);
  } else {
    c.rec->result_hp.run_in = run_in;
    const int32_t boundary = kPackArea - run_in;
    const int32_t window = (size < kPackArea ? size : kPackArea) - run_in;
    uint8_t *pack = bytes + run_in;
    const int64_t pack_size = klvSize(pack, window);
    bool ok = true;
    // A pack that cannot be measured is left to parseHppFpp, which checks the key first and so can
    // report a wrong key instead of a wrong length.
    if (pack_size >= 0) {
      const int64_t next = klvSize(pack + pack_size, window - pack_size);
      if (pack_size > kPackArea || window - pack_size < 16 || !inSetKeyTable(pack + pack_size)) {
        ok = false;
      } else if (isFill(pack + pack_size)) {
        if (next < 0 || pack_size + next > kPackArea) ok = false;
        else c.rec->partition.pack_fill_length = static_cast<int32_t>(pack_size + next);
      }
    }
    if (!ok) (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(pack_size), 0, __LINE__);
    else parseHppFpp(c, pack, window, boundary, MXF_SK_HEADER_PARTITION);
  }
  entryLines("mxfImpParseHpp() seqid : header bytecount : index_byte_count: VCODEC: MxfImpModInfo*:", nullptr, c,
             area);
  copyOut(c);
  return c.rec->result_api;
}

int32_t mxfImpParseFpp(int32_t seq_id, _MxfImpModInfo *imp) {
  if (imp == nullptr) return MEHF_HI_PAR;
  Ctx c = start(imp, 1, seq_id, kModeFpp);
  const _MetaArea area = c.rec->param.hd_ft_area;
  entryLines(nullptr, "mxfImpParseFpp()-f hd_ft_area.adrs : hd_ft_area.size ::", c, area);
  const int32_t size = area.adrs == nullptr || area.size < 0 ? 0 : area.size;
  // Only the first 512 bytes are read (at most the area); a fill behind the pack may announce an
  // end up to 65,536 bytes, which is checked, not read.
  const int32_t window = size < kPackArea ? size : kPackArea;
  uint8_t *pack = area.adrs;
  // With a null area the window is 0, and klvSize returns -1 before it touches the pointer.
  const int64_t pack_size = klvSize(pack, window);
  bool ok = pack_size >= 0 && window - pack_size >= 17 && inSetKeyTable(pack + pack_size);
  if (ok && isFill(pack + pack_size)) {
    // The fill's length field must lie inside the window before it is decoded, because klvSize is
    // then given the larger 65,536-byte limit and would not stop at the bytes really present.
    const int64_t field_end = pack_size + 17 + (pack[pack_size + 16] < 0x80 ? 0 : (pack[pack_size + 16] & 0x7F));
    const int64_t fill = field_end > window ? -1 : klvSize(pack + pack_size, kFooterFillLimit - pack_size);
    if (fill < 0) {
      ok = false;
    } else if ((pack_size + fill) % kPackArea == 0) {
      // A fill ending on a 512-byte multiple is shortened for the walk: behind a 124-byte pack its
      // length becomes 492 - 124 = 368, and 124 + 20 + 368 = 512. It needs room for a 20-byte
      // head. pack_fill_length keeps the announced size, but a second parse of the same bytes
      // would find 512.
      if (pack_size + 20 > kPackArea) {
        ok = false;
      } else {
        // Caller bytes changed in place: pack and fill now end at byte 512.
        c.rec->partition.pack_fill_length = static_cast<int32_t>(pack_size + fill);
        (void)mxfEncBER(pack + pack_size + 16, 4, static_cast<uint32_t>(492 - pack_size));
      }
    }
  }
  if (!ok) {
    (void)fail(c, MEHF_HI_ERR_KLV_STRUCT, static_cast<unsigned long>(pack_size), static_cast<unsigned long>(window),
               __LINE__);
  } else {
    parseHppFpp(c, pack, window < kPackArea ? window : kPackArea, kPackArea, MXF_SK_FOOTER_PARTITION);
  }
  int32_t &result = c.rec->result_api;
  // Keeps the code as the shared walk reported it, before it is translated into the footer's
  // codes.
  c.rec->prev_result_api = result;
  switch (result) {
    case MEHF_HI_ERR_HPS_EC: result = MEHF_HI_WARN_FPP_ECNONE; break;
    case MEHF_HI_ERR_HPS_IDXSIZE: result = MEHF_HI_ERR_FPP_IDXSIZE; break;
    case MEHF_HI_ERR_HPS_HDRSIZE: result = MEHF_HI_ERR_FPP_HDRSIZE; break;
    case MEHF_HI_ERR_HPS_UL: result = MEHF_HI_ERR_FPP_UL; break;
    case MEHF_HI_WARN_HPS_PM: result = MEHF_HI_WARN_FPP_PM; break;
    case 0:
    case MEHF_HI_WARN_HPS_KAG:
    case MEHF_HI_ERR_FPP_IDXSIZE:
    case MEHF_HI_ERR_FPP_HDRSIZE:
    case MEHF_HI_ERR_FPP_UL:
    case MEHF_HI_PAR:
    case MEHF_HI_ERR_OTHER:
    case MEHF_HI_ERR_KLV_ITEM:
    case MEHF_HI_ERR_KLV_STRUCT:
    case MEHF_HI_WARN_FPP_ECHPP:
    case MEHF_HI_WARN_FPP_ECNONE:
    case MEHF_HI_WARN_FPP_PM:
      break;
    default:
      // Codes without a footer meaning shrink to a general error or a general warning, keeping
      // only their severity.
      result = isError(result) ? MEHF_HI_ERR_OTHER : MEHF_HI_WARN_OTHER;
      break;
  }
  const uint8_t *header_ec = imp->data[0].partition.essence_containers;
  const int64_t batch = 8 + int64_t{be(header_ec, 4)} * be(header_ec + 4, 4);
  // The batch size comes from the header's record, so it must fit the stored array before the
  // comparison; one label compares 24 bytes. Differing lists replace an earlier warning but not an
  // error.
  if (batch <= static_cast<int64_t>(sizeof imp->data[0].partition.essence_containers) &&
      std::memcmp(header_ec, c.rec->partition.essence_containers, static_cast<size_t>(batch)) != 0 && !isError(result)) {
    result = MEHF_HI_WARN_FPP_ECHPP;
    (void)_metacDbgWriteLog("mxfImpParseFpp() essence_containers difference", 0, 0, 0, 0, 0, kUnit, __LINE__);
  }
  entryLines("mxfImpParseFpp() seqid : header bytecount : index_byte_count: VCODEC: MxfImpModInfo*:", nullptr, c,
             area);
  copyOut(c);
  return result;
}

int32_t mxfImpParseHdrMtdIdx(int32_t seq_id, _MxfImpModInfo *imp) {
  if (imp == nullptr) return MEHF_HI_PAR;
  Ctx c = resume(imp, 0);
  c.rec->seq_id = seq_id;
  // param is copied again because the caller now supplies the area with the metadata; the byte
  // counts still come from the pack parse.
  c.rec->param = imp->param;
  c.rec->result_api = 0;
  // The header's record is the current one until a footer parse decides otherwise.
  imp->data_last_index = 0;
  c.w->parse_mode = kModeHdr;
  entryLines("mxfImpParseHdrMtdIdx()-f seqid : header bytecount : index_byte_count: VCODEC: MxfImpModInfo*:",
             "mxfImpParseHdrMtdIdx()-f hd_ft_area.adrs : hd_ft_area.size ::", c, c.rec->param.hd_ft_area);
  parseMtdIdx(c, c.rec->param.hd_ft_area.adrs, c.rec->result_hp.header_byte_count, c.rec->result_hp.index_byte_count);
  copyOut(c);
  if (!isError(c.rec->result_api))
    resultLines("mxfImpParseHdrMtdIdx()-r V-CODEC: fps: gmeta_reg_area: save_gmeta_flag:",
                "mxfImpParseHdrMtdIdx()-r gmeta_nrt_klv_area: xml1: xml2: xml3: xmlcount:", c);
  return c.rec->result_api;
}

int32_t mxfImpParseFtrMtdIdx(int32_t seq_id, _MxfImpModInfo *imp, const MehfClipInfo *clip_hm) {
  if (imp == nullptr) return MEHF_HI_PAR;
  Ctx c = resume(imp, 1);
  c.rec->seq_id = seq_id;
  c.rec->param = imp->param;
  c.rec->result_api = 0;
  if (clip_hm != nullptr) c.rec->clip_hm = *clip_hm;
  c.w->parse_mode = kModeFtr;
  entryLines("mxfImpParseFtrMtdIdx()-f seqid : header bytecount : index_byte_count: VCODEC: MxfImpModInfo*:", nullptr,
             c, c.rec->param.hd_ft_area);
  parseMtdIdx(c, c.rec->param.hd_ft_area.adrs, c.rec->result_hp.header_byte_count, c.rec->result_hp.index_byte_count);
  int32_t &result = c.rec->result_api;
  if (isError(result)) {
    c.rec->prev_result_api = result;
    // Four codes pass through and other errors become MEHF_HI_ERR_OTHER; prev_result_api keeps the
    // detail. The metadata areas are emptied so that a failed footer offers nothing to copy.
    if (result != MEHF_HI_PAR && result != MEHF_HI_ERR_OTHER && result != MEHF_HI_ERR_KLV_ITEM &&
        result != MEHF_HI_ERR_KLV_STRUCT)
      result = MEHF_HI_ERR_OTHER;
    c.rec->result_hm.gmeta_region_area = _MetaArea{nullptr, 0};
    c.rec->result_hm.gmeta_nrt_klv_area = _MetaArea{nullptr, 0};
  } else {
    // Warnings from a footer are dropped. data_last_index moves to the footer's record only if
    // decideSaveFlag leaves the save flag set.
    result = 0;
    decideSaveFlag(c);
    if (c.w->save_gmeta_flag) imp->data_last_index = 1;
  }
  copyOut(c);
  if (!isError(result))
    resultLines("mxfImpParseFtrMtdIdx()-r V-CODEC: fps: gmeta_reg_area: save_gmeta_flag:",
                "mxfImpParseFtrMtdIdx()-r gmeta_nrt_klv_area: xml1: xml2: xml3: xmlcount:", c);
  return result;
}

int32_t mxfImpParseGenMtdIdx(int32_t seq_id, _MxfImpModInfo *imp, const MehfClipInfo *clip_gm) {
  if (imp == nullptr) return MEHF_HI_PAR;
  Ctx c = start(imp, 2, seq_id, kModeGen);
  MxfImpModData &rec = *c.rec;
  const _MetaArea area = rec.param.gmeta_area;
  if (area.size > kGeneralMax || area.size < 0 || area.adrs == nullptr) {
    (void)fail(c, MEHF_HI_ERR_OTHER, static_cast<unsigned long>(area.size), 0, __LINE__);
    copyOut(c);
    return rec.result_api;
  }
  if (clip_gm != nullptr) rec.clip_gm = *clip_gm;
  // There is no partition pack to supply a codec, so it comes from the clip information, or stays
  // 0 without one. readPrimer and the XML step depend on it.
  rec.result_hp.video_codec = rec.clip_gm.video_codec;
  // parseMtdIdx checks its sizes against hd_ft_area, so the general area is put there; all of it
  // counts as header metadata, with no index part.
  rec.param.hd_ft_area = area;
  parseMtdIdx(c, area.adrs, static_cast<uint32_t>(area.size), 0);
  int32_t result = rec.result_api;
  if (!isError(result)) {
    const int32_t compared = compareGeneral(c);
    if (compared != 0) result = compared;
  }
  // Three groups: codes that stand, codes that are cleared to 0, and the rest, which become
  // MEHF_HI_ERR_OTHER. So -40032 is returned as it is and -40031 turns into success.
  const bool stands = result == 0 || result == MEHF_HI_PAR || result == MEHF_HI_ERR_OTHER ||
                      result == MEHF_HI_ERR_KLV_ITEM || result == MEHF_HI_ERR_KLV_STRUCT ||
                      (result <= -40032 && result >= -40043);
  const bool cleared = result == MEHF_HI_WARN_OTHER || (result <= -40021 && result >= -40031) ||
                       result == MEHF_HI_WARN_HPS_PM || result == MEHF_HI_WARN_KLV_UNK ||
                       result == MEHF_HI_WARN_KLV_NOV;
  if (cleared) result = 0;
  else if (!stands) result = MEHF_HI_ERR_OTHER;
  rec.result_api = result;
  if (result == 0) {
    rec.result_hm.gmeta_region_area = area;
  } else {
    rec.result_hm.gmeta_region_area = _MetaArea{nullptr, 0};
    rec.result_hm.gmeta_nrt_klv_area = _MetaArea{nullptr, 0};
  }
  if (!isError(result)) decideSaveFlag(c);
  copyOut(c);
  if (!isError(result))
    resultLines("mxfImpParseGenMtdIdx()-r V-CODEC: fps: gmeta_reg_area: save_gmeta_flag:",
                "mxfImpParseGenMtdIdx()-r gmeta_nrt_klv_area: xml1: xml2: xml3: xmlcount:", c);
  return c.rec->result_api;
}

int32_t mxfImpParseIdxTableSeg(int32_t, MxfImpModData *data) {
  if (data == nullptr || data->param.hd_ft_area.adrs == nullptr || data->param.hd_ft_area.size < 0) {
    (void)_metacErrWriteLog("MetaErr", 0, 0, 0, kUnit, __LINE__);
    return -2;
  }
  (void)_metacDbgWriteLog("mxfImpParseIdxTableSeg()-f hd_ft_area.adrs : hd_ft_area.size ::",
                          reinterpret_cast<unsigned long>(data->param.hd_ft_area.adrs),
                          static_cast<unsigned long>(data->param.hd_ft_area.size), 0, 0, 0, kUnit, __LINE__);
  // Only the work area of this scratch importer is used, and it is cleared on each call. Being per
  // thread, it lets calls with different data run side by side, while results go into the caller's
  // record.
  static thread_local _MxfImpModInfo scratch;
  std::memset(&scratch.work, 0, sizeof scratch.work);
  scratch.work.parse_mode = kModeHdr;
  Ctx c{&scratch, data, &scratch.work};
  // No primer is read on this path, so the dynamic tags take the vocabulary's values instead of
  // waiting for one.
  fillLocalTags(scratch.work, false);
  return parseIdxTbl(c, data->param.hd_ft_area.adrs, data->param.hd_ft_area.size);
}

}  // extern "C"
