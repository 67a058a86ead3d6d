// InstanceUIDs of header metadata sets and the instance-UID reference tree of a metadata region.
#include "mehf/mehf_uuid.h"

#include <cstring>
#include <ctime>

#include "mehf/mxf_common.h"
#include "mehf/umid_gen.h"
#include "metalib/meta_platform.h"

namespace {

constexpr const char *kUidGen = "mxf_uid_gen";
constexpr const char *kMisc = "mxf_common_misc";

// 100-ns intervals from 1582-10-15 to 1970-01-01.
constexpr uint64_t kGregorianOffset = 0x01B21DD213814000ull;
// The count restarts at 0 with each new clock value, so counts 0 to 9999998 yield UUIDs and
// 9999999 is refused.
constexpr int64_t kMaxPerSecond = 9999999;

constexpr int32_t kStatusNoPrimer = -40121;
constexpr int32_t kStatusBadSet = -40101;
constexpr int32_t kStatusBrokenTree = -40200;
constexpr int32_t kStatusLostRef = -40100;
// Returned by itemOfTag for a tag that neither the vocabulary nor the file's dynamic tags resolve.
// The link is still stored with it.
constexpr MxfLTagType kUnknownItem = 101;

int64_t wallClock() { return static_cast<int64_t>(time(nullptr)); }

// Null selects wallClock(). A replacement must return whole seconds since 1970, because
// mxfCreateUUID4122 scales the value to 100-ns units and adds the Gregorian offset.
MxfUidClockFunc uid_clock = nullptr;
// Last second used and the number of UUIDs already made in it, both shared by all callers under
// META_MUTEX_UUID. The start value -1 makes the first call with a normal clock open a new second.
int64_t uid_prev_clock_of_day = -1;
int64_t uid_clock_count = 0;

uint32_t be32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t le32(const uint8_t *p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Low byte first, as the frame count in mxfCreateUUID and mxfRenewUUID is stored. MXF lengths and
// the RFC 4122 timestamp are big-endian and use be16, be32 and putTimestamp.
void putLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes 0-7 of a UUID from a 60-bit timestamp and a version.
void putTimestamp(uint8_t *out, uint64_t t, uint8_t version) {
  // The low 32 bits come first, then the middle 16, then the version with the top 12. Timestamp
  // 0x0123456789ABCDEF with version 1 gives 89 AB CD EF 45 67 11 23. Bits above the 60th are
  // dropped.
  out[0] = static_cast<uint8_t>(t >> 24);
  out[1] = static_cast<uint8_t>(t >> 16);
  out[2] = static_cast<uint8_t>(t >> 8);
  out[3] = static_cast<uint8_t>(t);
  out[4] = static_cast<uint8_t>(t >> 40);
  out[5] = static_cast<uint8_t>(t >> 32);
  out[6] = static_cast<uint8_t>(version << 4 | ((t >> 56) & 0x0F));
  out[7] = static_cast<uint8_t>(t >> 48);
}

// Reverses putTimestamp. The mask removes the version nibble, which would otherwise land in the
// top bits of the timestamp.
uint64_t timestampOf(const uint8_t *uuid) {
  const uint64_t low = be32(uuid);
  const uint64_t mid = be16(uuid + 4);
  const uint64_t high = static_cast<uint64_t>(uuid[6] & 0x0F) << 8 | uuid[7];
  return high << 48 | mid << 32 | low;
}

// ---- Tree ----

constexpr uint8_t primer_setkey[16] = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01,
                                       0x0d, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};

// Describes a primer label by its second half. A zero mask byte accepts any label byte, which
// requires the value byte to be zero there too.
struct LabelTag {
  uint8_t value[8];  // label bytes 8-15
  uint8_t mask[8];
  int32_t kind;
};
constexpr LabelTag ref_tag[3] = {
    {{0x06, 0x01, 0x01, 0x04, 0x02, 0, 0, 0}, {0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0}, MXF_REF_STRONG},
    {{0x06, 0x01, 0x01, 0x04, 0x05, 0, 0, 0}, {0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0}, MXF_REF_STRONG_BATCH},
    {{0x06, 0x01, 0x01, 0x04, 0x06, 0, 0, 0}, {0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0}, MXF_REF_STRONG_ARRAY},
};
constexpr LabelTag ins_tag = {{0x01, 0x01, 0x15, 0x02, 0, 0, 0, 0}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
                              MXF_REF_STRONG};

// Ids of the MPEG video descriptor properties that files carry under dynamic tags.
constexpr MxfLTagType kFirstDynamicId = MXF_LTAG_SINGLE_SEQUENCE;
// Ids in this range must stay consecutive and in step with MXF_UIDTREE_DEFAULT_DYN_TAGS, because
// they are computed as kFirstDynamicId + d.
constexpr MxfLTagType kLastDynamicId = MXF_LTAG_DEC_SPECIFIC_INFO;

bool matchesLabel(const uint8_t *label, const LabelTag &tag) {
  for (int i = 0; i < 8; ++i) {
    if ((label[8 + i] & tag.mask[i]) != tag.value[i]) return false;
  }
  return true;
}

// Byte 7 is left out because it holds the registry version of a SMPTE label, and the same key may
// be written with different versions.
bool sameKey(const uint8_t *a, const uint8_t *b) {
  return std::memcmp(a, b, 7) == 0 && std::memcmp(a + 8, b + 8, 8) == 0;
}

bool sameTag(const uint8_t *a, const uint8_t *b) { return a[0] == b[0] && a[1] == b[1]; }

// Logs every failure but keeps the more serious status. A status of 0 or -40100 is replaced, while
// -40101 and anything lower stays.
void fail(int32_t *status, int32_t code, unsigned long a, unsigned long b, int line) {
  _metacErrWriteLog("MetaErr", a, b, 0, kMisc, line);
  if (*status == 0 || *status > kStatusBadSet) *status = code;
}

// A BER length field at offset that lies wholly inside the region: 1 decoded, 0 when the field
// reaches past the end, -1 when it does not decode.
int32_t readLength(const uint8_t *region, int64_t offset, int64_t length, int32_t *field_size, uint32_t *value) {
  if (offset >= length) return 0;
  const uint8_t first = region[offset];
  // Below 0x80 the byte is the length itself. Otherwise its low seven bits count the bytes that
  // follow, so 0x83 means a field of 4 bytes.
  const int64_t size = first < 0x80 ? 1 : 1 + (first & 0x7F);
  if (offset + size > length) return 0;
  // A result of 1 covers the length field alone. Whether the value itself fits in the region is
  // left to the caller.
  return mxfDecBER(region + offset, field_size, value) == 0 ? 1 : -1;
}

// The properties {tag, length, value} of a local set, bounded by its value.
struct PropertyWalk {
  // Start of the next property. It moves forward to at most end, and the pointers handed out point
  // into the caller's region.
  const uint8_t *at;
  const uint8_t *end;

  // False at the end; broken is set when a property reaches past the value.
  bool next(const uint8_t **tag, const uint8_t **value, uint16_t *size, bool *broken) {
    *broken = false;
    // One to three leftover bytes cannot hold a tag and a length. They end the walk without
    // setting broken.
    if (end - at < 4) return false;
    const uint16_t n = be16(at + 2);
    // Compares with the bytes that remain, so no pointer past the end is ever formed.
    if (end - at - 4 < n) {
      *broken = true;
      return false;
    }
    *tag = at;
    *value = at + 4;
    *size = n;
    at += 4 + n;
    return true;
  }
};

PropertyWalk walkOf(const MxfSetUidTreeTbl &node) {
  // A negative size gives an empty walk instead of an end before the start.
  return PropertyWalk{node.items_data, node.items_data + (node.items_size > 0 ? node.items_size : 0)};
}

const MxfLinkRefTagTbl *findTag(const MxfLinkRefTagTbl *list, int32_t count, const uint8_t *tag) {
  for (int32_t i = 0; i < count; ++i) {
    if (sameTag(list[i].tag, tag)) return &list[i];
  }
  return nullptr;
}

// A vocabulary id inside the dynamic range is not accepted directly, since the file's primer
// decides which tag carries such a property. For those ids the pairs collected by readPrimer are
// searched.
MxfLTagType itemOfTag(const uint8_t *tag, const MxfLTagPrimerCollection *dyn, uint32_t dyn_count) {
  const MxfLTagType id = mxfVocabIdOfLocalTag(be16(tag));
  if (id >= 0 && (id < kFirstDynamicId || id > kLastDynamicId)) return id;
  for (uint32_t i = 0; i < dyn_count; ++i) {
    if (sameTag(dyn[i].tag, tag)) return dyn[i].item_id;
  }
  return kUnknownItem;
}

const MxfSetKeyFuncTbl *callbacksOf(MxfSetKeyType type) {
  for (int32_t i = 0; i < mxf_setkey_func_tbl_count; ++i) {
    if (mxf_setkey_func_tbl[i].skey_type == type) return &mxf_setkey_func_tbl[i];
  }
  return nullptr;
}

int32_t firstPreface(const MxfSetUidTreeTbl *nodes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (nodes[i].skey_type == MXF_SK_PREFACE) return i;
  }
  return -1;
}

// traverse refuses a node whose mark is set, so the marks have to be cleared before each walk.
void clearThrough(MxfSetUidTreeTbl *nodes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) nodes[i].through = 0;
}

bool isPackage(MxfSetKeyType type) { return type == MXF_SK_MATERIAL_PACKAGE || type == MXF_SK_FILE_PACKAGE; }

// The count arguments carry the array capacity on entry. With a maximum of 100, an entry value of
// 40 is kept, while 0, -5 or 500 become 100.
int32_t capacityOf(const int32_t *count, int32_t max) { return *count > 0 && *count < max ? *count : max; }

// Primer pairs: dynamic tags, then the reference and instance-UID tag lists.
bool readPrimer(const uint8_t *value, uint32_t size, MxfRefUserLocalTag *defaults, const uint8_t (*default_labels)[8],
                MxfLinkRefTagTbl *ins_tags, int32_t *ins_count, MxfLinkRefTagTbl *ref_tags, int32_t *ref_count,
                MxfLTagPrimerCollection *dyn, uint32_t *dyn_count, int32_t *status) {
  if (size < 8) return false;
  const uint64_t count = be32(value);
  const uint64_t entry = be32(value + 4);
  // An entry holds a 2-byte tag and a 16-byte label, hence at least 18 bytes, and longer entries
  // are stepped over by their stated size. The 64-bit product of two 32-bit values cannot
  // overflow, so a huge count fails the size test.
  if (entry < 18 || count * entry > size - 8) return false;
  const uint8_t *first = value + 8;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t *pair = first + i * entry;
    // Tags from 0x8000 up are assigned per file, and lower ones are fixed and need no lookup here.
    if (be16(pair) < 0x8000) continue;
    for (int d = 0; d < MXF_UIDTREE_DEFAULT_DYN_TAGS; ++d) {
      // The first pair with a given label claims the slot, and later duplicates are passed over.
      if (defaults[d].found || std::memcmp(pair + 2 + 8, default_labels[d], 8) != 0) continue;
      defaults[d].found = 1;
      defaults[d].tag[0] = pair[0];
      defaults[d].tag[1] = pair[1];
      if (*dyn_count < MXF_UIDTREE_MAX_DYN_TAGS) {
        dyn[*dyn_count].item_id = kFirstDynamicId + d;
        dyn[*dyn_count].tag[0] = pair[0];
        dyn[*dyn_count].tag[1] = pair[1];
        ++*dyn_count;
      }
      break;
    }
  }
  // A second pass is needed because the test below relies on the dynamic tags of the whole primer,
  // including pairs that come after the one at hand.
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t *pair = first + i * entry;
    const uint8_t *label = pair + 2;
    MxfLinkRefTagTbl *list = nullptr;
    int32_t *listCount = nullptr;
    int32_t max = 0;
    int32_t kind = 0;
    // The three reference labels differ in their fifth masked byte, so at most one of them
    // matches.
    for (const LabelTag &ref : ref_tag) {
      if (matchesLabel(label, ref)) {
        list = ref_tags;
        listCount = ref_count;
        max = MXF_UIDTREE_MAX_REF_TAGS;
        kind = ref.kind;
      }
    }
    if (!list && matchesLabel(label, ins_tag)) {
      list = ins_tags;
      listCount = ins_count;
      max = MXF_UIDTREE_MAX_INS_TAGS;
      kind = ins_tag.kind;
    }
    // Pairs that are neither references nor InstanceUIDs are ignored, and so are those that no
    // longer fit in their list.
    if (!list || *listCount >= max) continue;
    // A result of 0 means the tag has already been claimed as a dynamic descriptor tag. Using it
    // as a reference as well would read descriptor data as UUIDs, so the pair is skipped and the
    // status notes the loss.
    if (mxfLTagPrimerPairCollectionEntryTest(defaults, pair) == 0) {
      if (*status == 0) *status = kStatusLostRef;
      continue;
    }
    list[*listCount].tag[0] = pair[0];
    list[*listCount].tag[1] = pair[1];
    list[*listCount].kind = kind;
    ++*listCount;
  }
  return true;
}

// Working state while the sets are scanned. The arrays belong to the caller. The links of all
// nodes share one array, and the tag counts are filled in once the primer has been read.
struct TreeBuild {
  MxfSetUidTreeTbl *nodes;
  int32_t nodeCap;
  MxfSetUidLinkTbl *links;
  int32_t linkCap;
  int32_t linkCount;
  bool linksDropped;
  const MxfLinkRefTagTbl *ins;
  int32_t insCount;
  const MxfLinkRefTagTbl *refs;
  int32_t refCount;
  const MxfLTagPrimerCollection *dyn;
  uint32_t dynCount;
};

// Appends to the shared link array, so all links of a node must be added before the next node
// starts. That keeps the run from nlink_start unbroken.
void addLink(TreeBuild &b, MxfSetUidTreeTbl &node, const uint8_t *tag, uint8_t *uuid, uint32_t size) {
  if (b.linkCount >= b.linkCap) {
    if (!b.linksDropped) _metacErrWriteLog("MetaErr", static_cast<unsigned long>(b.linkCount), 0, 0, kMisc, __LINE__);
    // A full array drops further links and logs this once. The build goes on with the links it
    // has.
    b.linksDropped = true;
    return;
  }
  if (size > MXF_UIDTREE_MAX_UID) {
    _metacErrWriteLog("MetaErr", size, 0, 0, kMisc, __LINE__);
    size = MXF_UIDTREE_MAX_UID;
  }
  MxfSetUidLinkTbl &link = b.links[b.linkCount++];
  link.tag_type = itemOfTag(tag, b.dyn, b.dynCount);
  link.tag_code[0] = tag[0];
  link.tag_code[1] = tag[1];
  link.uuid = uuid;
  link.uuid_size = static_cast<uint16_t>(size);
  // No target yet. resolveLinks fills this in after all sets are known, because a reference may
  // point to a later set.
  link.index = -1;
  ++node.nlink_cnt;
}

// InstanceUID and strong references of a local set; false when a property reaches past the set.
bool readSetProperties(TreeBuild &b, MxfSetUidTreeTbl &node) {
  PropertyWalk walk = walkOf(node);
  const uint8_t *tag = nullptr;
  const uint8_t *constValue = nullptr;
  uint16_t size = 0;
  bool broken = false;
  while (walk.next(&tag, &constValue, &size, &broken)) {
    uint8_t *value = const_cast<uint8_t *>(constValue);
    // The first InstanceUID property wins. The stored pointer leads into the region, so nothing is
    // copied and the region must outlive the nodes.
    if (!node.uuid && findTag(b.ins, b.insCount, tag)) {
      if (size > MXF_UIDTREE_MAX_UID) _metacErrWriteLog("MetaErr", size, 0, 0, kMisc, __LINE__);
      node.uuid = value;
      node.uuid_size = size > MXF_UIDTREE_MAX_UID ? MXF_UIDTREE_MAX_UID : size;
      continue;
    }
    const MxfLinkRefTagTbl *ref = findTag(b.refs, b.refCount, tag);
    if (!ref) continue;
    if (ref->kind == MXF_REF_STRONG) {
      addLink(b, node, tag, value, size);
      continue;
    }
    // Batches and arrays begin with a 4-byte count and a 4-byte element size. A shorter property
    // carries no references and is skipped.
    if (size < 8) continue;
    const uint64_t count = be32(value);
    const uint64_t element = be32(value + 4);
    if (element == 0) continue;
    // For a property of 40 bytes with 16-byte elements, (40 - 8) / 16 gives room for 2, so a count
    // of 3 fails the set. A zero element size was skipped above, which keeps the division valid.
    const uint64_t fits = (size - 8) / element;
    if (count > fits) {  // a batch running past its property breaks the set
      _metacErrWriteLog("MetaErr", static_cast<unsigned long>(count), size, 0, kMisc, __LINE__);
      return false;
    }
    const uint64_t n = count;
    for (uint64_t i = 0; i < n; ++i) addLink(b, node, tag, value + 8 + i * element, static_cast<uint32_t>(element));
  }
  // Links added before the broken property stay in the array, but the caller gives up the whole
  // tree on false.
  return !broken;
}

// Resolves every link to the node carrying its UUID; unresolved links are dropped.
void resolveLinks(MxfSetUidTreeTbl *nodes, int32_t count, int32_t *status) {
  for (int32_t n = 0; n < count; ++n) {
    MxfSetUidTreeTbl &node = nodes[n];
    uint16_t kept = 0;
    for (uint16_t l = 0; l < node.nlink_cnt; ++l) {
      // Works on a copy because the kept links are moved forward within the same array.
      MxfSetUidLinkTbl link = node.nlink_start[l];
      for (int32_t target = 0; target < count; ++target) {
        const MxfSetUidTreeTbl &candidate = nodes[target];
        // Size and bytes must both match. If two sets carry the same UUID, the one that comes
        // first in the region is taken.
        if (candidate.uuid && candidate.uuid_size == link.uuid_size &&
            std::memcmp(candidate.uuid, link.uuid, link.uuid_size) == 0) {
          link.index = static_cast<int16_t>(target);
          break;
        }
      }
      if (link.index < 0) continue;
      node.nlink_start[kept++] = link;
    }
    // With three links of which the second has no target, the third moves to slot 1 and the count
    // becomes 2. The status becomes -40100 unless something was recorded before.
    if (kept != node.nlink_cnt && *status == 0) *status = kStatusLostRef;
    node.nlink_cnt = kept;
  }
}

// DataDefinition properties of a set entered by the traversal; false when one reaches past the set.
bool readDataDefinitions(MxfSetUidTreeTbl &node, MxfSolTreeParam *param) {
  // These sets have no tagged properties to read or need none read, so they leave the current data
  // kind unchanged.
  if (node.skey_type == MXF_SK_FILL_ITEM || node.skey_type == MXF_SK_PRIMER_PACK ||
      node.skey_type == MXF_SK_XML_TEXT_DOCUMENT || node.items_size <= 0 || !node.ltag_exist) {
    return true;
  }
  PropertyWalk walk = walkOf(node);
  const uint8_t *tag = nullptr;
  const uint8_t *value = nullptr;
  uint16_t size = 0;
  bool broken = false;
  while (walk.next(&tag, &value, &size, &broken)) {
    // Tag 02.01 is DataDefinition. The kind goes into param and stays there for the sets that are
    // closed later.
    if (tag[0] == 0x02 && tag[1] == 0x01) mxfLTagDataDefinition(value, size, &node, param);
  }
  return !broken;
}

// Depth-first walk from the Preface. With callbacks it refines the kinds; visit is called on
// entering each node and ends the walk when it returns true. False when the walk breaks.
template <typename Visit>
bool traverse(MxfSetUidTreeTbl *nodes, int32_t count, int32_t root, MxfSolTreeParam *param, bool callbacks,
              Visit visit) {
  param->package_kind = MXF_PKG_NONE;
  param->data_kind = 0;
  param->depth = 0;
  auto enter = [&](int32_t index) {
    // A link back to an ancestor or to a set reached before makes the walk fail, as does nesting
    // beyond the stack. Each node is therefore entered at most once and the walk must end.
    if (index < 0 || index >= count || param->depth >= MXF_UIDTREE_MAX_DEPTH) return false;
    MxfSetUidTreeTbl &node = nodes[index];
    if (node.through) return false;
    if (callbacks) {
      const MxfSetKeyFuncTbl *row = callbacksOf(node.skey_type);
      if (row && row->start) row->start(&node, param);
      if (!readDataDefinitions(node, param)) return false;
    }
    node.through = 1;
    // The stack keeps the node and its next link index, so the walk needs no recursion and its
    // depth is bounded by the array.
    param->stack[param->depth].node = index;
    param->stack[param->depth].next_link = 0;
    ++param->depth;
    return true;
  };
  if (!enter(root)) return false;
  if (visit(nodes[root])) return true;
  while (param->depth > 0) {
    MxfSolTreeStack &top = param->stack[param->depth - 1];
    MxfSetUidTreeTbl &node = nodes[top.node];
    if (top.next_link < node.nlink_cnt) {
      const int32_t child = node.nlink_start[top.next_link++].index;
      // Each child of a package starts without a data kind. Otherwise a track lacking a
      // DataDefinition would inherit the kind of the track before it.
      if (callbacks && isPackage(node.skey_type)) param->data_kind = 0;
      if (!enter(child)) return false;
      if (visit(nodes[child])) return true;
      continue;
    }
    if (callbacks) {
      const MxfSetKeyFuncTbl *row = callbacksOf(node.skey_type);
      // End callbacks run after all children, so a track can be refined with the kind that its
      // sequence supplied further down.
      if (row && row->end && row->end(&node, param) < 0) return false;
    }
    --param->depth;
  }
  return true;
}

// The refined kind of a track-level set when the data kind is known.
void refine(MxfSetUidTreeTbl *node, const MxfSolTreeParam *param, int32_t material, int32_t file,
            int32_t unrefined, int32_t lowest_kind) {
  if (param->package_kind == MXF_PKG_NONE) return;
  const int32_t kind = param->data_kind;
  if (kind < lowest_kind || kind > MXF_DATA_KIND_DATA) {
    node->sub_skey_type = unrefined;
    return;
  }
  node->sub_skey_type = (param->package_kind == MXF_PKG_MATERIAL ? material : file) + 2 * kind;
}

}  // namespace

extern "C" {

void mxfUidSetClock(MxfUidClockFunc clock) { uid_clock = clock; }

// Builds a time-based UUID: seconds from the clock, a per-second count as the 100-ns part, random
// clock sequence bits and a node from the EUI-64. Returns 1, or -1 when out is null or the second
// is used up, in which case out is not written.
int32_t mxfCreateUUID4122(uint8_t *out) {
  if (!out) return -1;
  if (_metaMutexLock(META_MUTEX_UUID, 0, 0, kUidGen, __LINE__) < 0) {
    _metacErrWriteLog("MetaErr", META_MUTEX_UUID, 0, 0, kUidGen, __LINE__);
  }
  const int64_t t = uid_clock ? uid_clock() : wallClock();
  bool exhausted = false;
  if (t == uid_prev_clock_of_day) {
    ++uid_clock_count;
    // At most 9,999,999 UUIDs a second, the limit callers are given: the 10,000,000th fails although
    // its count would still fit in the second.
    exhausted = uid_clock_count >= kMaxPerSecond;
  } else {
    uid_prev_clock_of_day = t;
    uid_clock_count = 0;
  }
  // Taken while the mutex is held, since another caller may change the shared count right after
  // the unlock.
  const int64_t count = uid_clock_count;
  if (_metaMutexUnlock(META_MUTEX_UUID, 0, 0, kUidGen, __LINE__) < 0) {
    _metacErrWriteLog("MetaErr", META_MUTEX_UUID, 0, 0, kUidGen, __LINE__);
  }
  if (exhausted) return -1;
  // One second is 10,000,000 units of 100 ns, so the count fills the part below a second. Count 5
  // gives a stamp 500 ns after count 0 of the same second.
  const uint64_t stamp = static_cast<uint64_t>(t) * 10000000ull + static_cast<uint64_t>(count) + kGregorianOffset;
  putTimestamp(out, stamp, 1);
  const uint32_t r = umidGenPlatPRS16(1, 0);
  // The top two bits are set to 10, the RFC 4122 variant, which leaves 14 random bits for the
  // clock sequence.
  out[8] = static_cast<uint8_t>(0x80 | ((r >> 8) & 0x3F));
  out[9] = static_cast<uint8_t>(r);
  uint8_t eui[8];
  if (umidGenPlatGetEUI64(eui) >= 0) {
    // The node has 6 bytes and the EUI-64 has 8, so the two middle bytes, 3 and 4, are left out.
    const int order[6] = {0, 1, 2, 5, 6, 7};
    for (int i = 0; i < 6; ++i) out[10 + i] = eui[order[i]];
    return 1;
  }
  // Without an EUI-64 the node is made of random bytes, seeded from the clock sequence bits and
  // the time.
  metaSRand(((r & 0x3FFF) | 0x8000) + static_cast<unsigned>(t));
  for (int i = 0; i < 3; ++i) {
    int v = 0;
    metaRand(&v);
    out[10 + 2 * i] = static_cast<uint8_t>(v >> 8);
    out[11 + 2 * i] = static_cast<uint8_t>(v);
  }
  // The multicast bit keeps a random node apart from real hardware addresses. The version then
  // changes from 1 to 4, so mxfCheckUUID4122 returns 1 for such a UUID.
  out[10] |= 0x01;
  out[6] = static_cast<uint8_t>(0x40 | (out[6] & 0x0F));
  return 1;
}

int32_t mxfCreateUUID4122CSL00(uint8_t *out) {
  if (!out) return -1;
  const int32_t result = mxfCreateUUID4122(out);
  if (result < 0) return result;
  // Clears the low byte of the clock sequence. The variant bits in byte 8 remain, so the UUID
  // keeps its form.
  out[9] = 0;
  return result;
}

// Writes count UUIDs of 16 bytes each to out, with consecutive timestamps and the tail of base.
// With add 10 and count 3 they carry T+10, T+11 and T+12, where T is the stamp of base.
void mxfRenewUUID4122(uint8_t *out, const uint8_t *base, int32_t add, int32_t count) {
  if (!out || !base || count <= 0) return;
  uint8_t tail[8];
  std::memcpy(tail, base + 8, 8);
  // Version 1 is kept for a base that has the RFC variant and version 1. Any other base yields
  // version 4, and its variant bits are forced to 10.
  const bool rfc = base[8] >= 0x80 && base[8] <= 0xBF && (base[6] >> 4) == 1;
  const uint8_t version = rfc ? 1 : 4;
  tail[0] = static_cast<uint8_t>((tail[0] | 0x80) & ~0x40);
  // The add is sign-extended first, so a negative value moves the stamp back. Base is fully read
  // before the loop writes, which allows out and base to be the same buffer.
  const uint64_t start = timestampOf(base) + static_cast<uint64_t>(static_cast<int64_t>(add));
  for (int32_t i = 0; i < count; ++i) {
    uint8_t *uuid = out + 16 * static_cast<size_t>(i);
    putTimestamp(uuid, start + static_cast<uint64_t>(i), version);
    std::memcpy(uuid + 8, tail, 8);
  }
}

// Returns 2 for a version 1 UUID with the RFC variant and 1 for everything else, null included.
int32_t mxfCheckUUID4122(const uint8_t *uuid) {
  if (!uuid) return 1;
  return (uuid[8] & 0xC0) == 0x80 && (uuid[6] >> 4) == 1 ? 2 : 1;
}

// Produces a layout other than RFC 4122: frame count, BCD day number, a counter byte, then the
// EUI-64 in changed order. The time argument has 8 bytes: the timecode in 0-3, then the date from
// its smallest unit up to the hundreds of years.
int32_t mxfCreateUUID(uint8_t *out, const uint8_t *time, _MetaFps fps, uint32_t extra) {
  if (!out || !time) return -1;
  UmidLocalTime local{};
  UmidZone zone{};
  umidGetLocaltimeAndTimezone(&local, &zone);
  const UmidTime tc = {time[0], time[1], time[2], time[3]};
  UmidTime utc{};
  const int32_t carry = umidConvLtcToUtc(&tc, &utc, zone.code);
  // extra is split in two: each full 64 adds one to the frame count and the low six bits go to
  // byte 7. An extra of 130 adds 2 and makes byte 7 0xC2.
  putLe32(out, umidConvUtcToFrameCount(&utc, fps) + extra / 64);
  const int32_t year = time[7] * 100 + time[6];
  // The conversion to UTC can move the time into a neighbouring day, and the returned carry
  // corrects the day number for that.
  const int32_t mjd = umidCalcMjd(year, time[5], time[4]) + carry;
  uint32_t bcd = 0;
  umidulHexToBcd(static_cast<uint32_t>(mjd), &bcd);
  out[4] = static_cast<uint8_t>(bcd);
  out[5] = static_cast<uint8_t>(bcd >> 8);
  out[6] = static_cast<uint8_t>(bcd >> 16);
  out[7] = static_cast<uint8_t>(extra | 0xC0);
  uint8_t eui[8];
  umidGenPlatGetEUI64(eui);
  const int order[8] = {3, 4, 0, 1, 2, 5, 6, 7};
  for (int i = 0; i < 8; ++i) out[8 + i] = eui[order[i]];
  return 1;
}

void mxfRenewUUID(uint8_t *out, const uint8_t *base, uint32_t add) {
  if (!out || !base) return;
  // memmove permits renewing a UUID in place, with out equal to base.
  std::memmove(out, base, 16);
  putLe32(out, le32(out) + add / 64);
  // With add 130 and byte 7 at 0xC1, the frame count grows by 2 and byte 7 becomes 0xC3. The OR
  // keeps the two marker bits set whatever the sum is.
  out[7] = static_cast<uint8_t>((add + out[7]) | 0xC0);
}

// ---- Tree ----

int32_t mxfSKeyGenericMaterialPackageS(MxfSetUidTreeTbl *, MxfSolTreeParam *param) {
  // Set on entry, so that the tracks, sequences and clips below know which kind of package they
  // belong to when they are closed.
  param->package_kind = MXF_PKG_MATERIAL;
  return 1;
}
int32_t mxfSKeyGenericMaterialPackageE(MxfSetUidTreeTbl *, MxfSolTreeParam *param) {
  // Reset on leaving the package, so that sets outside any package are not refined.
  param->package_kind = MXF_PKG_NONE;
  return 1;
}
int32_t mxfSKeyGenericFilePackageS(MxfSetUidTreeTbl *, MxfSolTreeParam *param) {
  param->package_kind = MXF_PKG_FILE;
  return 1;
}
int32_t mxfSKeyGenericFilePackageE(MxfSetUidTreeTbl *, MxfSolTreeParam *param) {
  param->package_kind = MXF_PKG_NONE;
  return 1;
}
int32_t mxfSKeyTrackE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param) {
  refine(node, param, 11, 12, MXF_SK_TRACK, MXF_DATA_KIND_TIMECODE);
  return 1;
}
int32_t mxfSKeySequenceE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param) {
  refine(node, param, 20, 21, MXF_SK_SEQUENCE, MXF_DATA_KIND_TIMECODE);
  return 1;
}
// Refined for the timecode data kind alone. Inside a package any other kind gives the plain type,
// and outside one the node is left as it is.
int32_t mxfSKeyTimecodeComponentE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param) {
  if (param->package_kind == MXF_PKG_NONE) return 1;
  if (param->data_kind == MXF_DATA_KIND_TIMECODE) {
    node->sub_skey_type = param->package_kind == MXF_PKG_MATERIAL ? MXF_SK_MP_TIMECODE_COMPONENT
                                                                  : MXF_SK_FP_TIMECODE_COMPONENT;
  } else {
    node->sub_skey_type = MXF_SK_TIMECODE_COMPONENT;
  }
  return 1;
}
int32_t mxfSKeySourceClipE(MxfSetUidTreeTbl *node, MxfSolTreeParam *param) {
  // The lowest kind is picture here, unlike for tracks and sequences, so a source clip with
  // timecode data keeps the unrefined type.
  refine(node, param, 30, 31, MXF_SK_SOURCE_CLIP, MXF_DATA_KIND_PICTURE);
  return 1;
}

// Packages need a start callback because their children depend on package_kind. The other types
// have an end callback alone, since their data kind may come from a child. A type without a row is
// walked with no callback.
const MxfSetKeyFuncTbl mxf_setkey_func_tbl[] = {
    {MXF_SK_MATERIAL_PACKAGE, mxfSKeyGenericMaterialPackageS, mxfSKeyGenericMaterialPackageE},
    {MXF_SK_FILE_PACKAGE, mxfSKeyGenericFilePackageS, mxfSKeyGenericFilePackageE},
    {MXF_SK_TRACK, nullptr, mxfSKeyTrackE},
    {MXF_SK_SEQUENCE, nullptr, mxfSKeySequenceE},
    {MXF_SK_TIMECODE_COMPONENT, nullptr, mxfSKeyTimecodeComponentE},
    {MXF_SK_SOURCE_CLIP, nullptr, mxfSKeySourceClipE},
};
const int32_t mxf_setkey_func_tbl_count = sizeof mxf_setkey_func_tbl / sizeof mxf_setkey_func_tbl[0];

int32_t mxfLTagDataDefinition(const uint8_t *value, int32_t length, MxfSetUidTreeTbl *, MxfSolTreeParam *param) {
  int32_t kind = MXF_DATA_KIND_OTHER;
  if (value && length >= 16) {
    for (int32_t d = 0; d < MXF_DATADEF_COUNT; ++d) {
      if (sameKey(value, mxf_data_definition[d])) {
        // The order of mxf_data_definition must match the order of the data kinds, because the
        // index is added to the first kind. A short value or an unknown label gives
        // MXF_DATA_KIND_OTHER.
        kind = MXF_DATA_KIND_TIMECODE + d;
        break;
      }
    }
  }
  if (param) param->data_kind = kind;
  return length;
}

// Returns 0 when the tag is one of the dynamic tags already found, and 1 when it is free or an
// argument is null.
int32_t mxfLTagPrimerPairCollectionEntryTest(const MxfRefUserLocalTag *defaults, const uint8_t *tag) {
  if (!defaults || !tag) return 1;
  for (int i = 0; i < MXF_UIDTREE_DEFAULT_DYN_TAGS; ++i) {
    if (defaults[i].found && sameTag(defaults[i].tag, tag)) return 0;
  }
  return 1;
}

// Builds the node and link tables in stages: primer, sets, link resolution, then a walk that
// refines the kinds. Returns the number of bytes covered or -2, with the reason in status. The
// node and link counts give capacities on entry and totals on success. Nodes hold pointers into
// region, so it must stay in place as long as they are used.
int32_t mxfCrtUuidRefTree(uint8_t *region, int32_t length, MxfSetUidTreeTbl *nodes, int32_t *node_count,
                          MxfSetUidLinkTbl *links, int32_t *link_count, MxfLinkRefTagTbl *ins_tags,
                          int32_t *ins_tag_count, MxfLinkRefTagTbl *ref_tags, int32_t *ref_tag_count,
                          MxfLTagPrimerCollection *dyn_tags, uint32_t *dyn_tag_count, MxfSolTreeParam *param,
                          int32_t *status) {
  int32_t ignored = 0;
  if (!status) status = &ignored;
  if (!region || length <= 0 || !nodes || !node_count || !links || !link_count || !ins_tags || !ins_tag_count ||
      !ref_tags || !ref_tag_count || !dyn_tags || !dyn_tag_count || !param) {
    fail(status, kStatusBrokenTree, 0, 0, __LINE__);
    return -2;
  }
  TreeBuild b{nodes, capacityOf(node_count, MXF_UIDTREE_MAX_NODES), links, capacityOf(link_count, MXF_UIDTREE_MAX_LINKS),
              0, false, ins_tags, 0, ref_tags, 0, dyn_tags, 0};
  *node_count = 0;
  *link_count = 0;
  // A tag count within its range is kept and the primer's tags are appended behind it, so a caller
  // that wants a fresh list passes 0.
  if (*ins_tag_count < 0 || *ins_tag_count > MXF_UIDTREE_MAX_INS_TAGS) *ins_tag_count = 0;
  if (*ref_tag_count < 0 || *ref_tag_count > MXF_UIDTREE_MAX_REF_TAGS) *ref_tag_count = 0;
  if (*dyn_tag_count > MXF_UIDTREE_MAX_DYN_TAGS) *dyn_tag_count = 0;

  // Primer pack.
  int32_t fieldSize = 0;
  uint32_t valueSize = 0;
  // The region must begin with a primer pack, because the tags of all later sets are read through
  // it. 17 bytes are the key plus the shortest length field.
  if (length < 17 || !sameKey(region, primer_setkey)) {
    const uint64_t key = length >= 8 ? (static_cast<uint64_t>(be32(region)) << 32 | be32(region + 4)) : 0;
    _metacErrWriteLog("MetaErr", static_cast<unsigned long>(key >> 32), static_cast<unsigned long>(key & 0xFFFFFFFF),
                      0, kMisc, __LINE__);
    *status = kStatusNoPrimer;
    return -2;
  }
  if (readLength(region, 16, length, &fieldSize, &valueSize) != 1 ||
      static_cast<int64_t>(16) + fieldSize + valueSize > length) {
    _metacErrWriteLog("MetaErr", valueSize, static_cast<unsigned long>(fieldSize), 0, kMisc, __LINE__);
    *status = kStatusNoPrimer;
    return -2;
  }
  MxfRefUserLocalTag defaults[MXF_UIDTREE_DEFAULT_DYN_TAGS] = {};
  uint8_t defaultLabels[MXF_UIDTREE_DEFAULT_DYN_TAGS][8] = {};
  for (int d = 0; d < MXF_UIDTREE_DEFAULT_DYN_TAGS; ++d) {
    const uint8_t *label = mxfVocabPrimerLabel(kFirstDynamicId + d);
    if (label) std::memcpy(defaultLabels[d], label + 8, 8);
  }
  if (!readPrimer(region + 16 + fieldSize, valueSize, defaults, defaultLabels, ins_tags, ins_tag_count, ref_tags,
                  ref_tag_count, dyn_tags, dyn_tag_count, status)) {
    _metacErrWriteLog("MetaErr", valueSize, 0, 0, kMisc, __LINE__);
    *status = kStatusNoPrimer;
    return -2;
  }
  // Taken over after readPrimer has filled the lists and before the first set is searched for
  // tags.
  b.insCount = *ins_tag_count;
  b.refCount = *ref_tag_count;
  b.dynCount = *dyn_tag_count;

  // Sets.
  int32_t count = 0;
  int64_t offset = 0;
  while (offset < length) {
    if (offset + 16 >= length) break;  // a key without its length field
    const int32_t read = readLength(region, offset + 16, length, &fieldSize, &valueSize);
    if (read < 0) {
      fail(status, kStatusBadSet, static_cast<unsigned long>(offset), static_cast<unsigned long>(count), __LINE__);
      return -2;
    }
    const int64_t header = 16 + (read == 1 ? fieldSize : 0);
    // A set cut off within its key or length, or right behind them, ends the scan without an
    // error. A value that begins inside the region and runs past its end is an error, tested next.
    if (read == 0 || (offset + header >= length && valueSize > 0)) break;  // the key and length reach the end
    if (offset + header + valueSize > length) {
      fail(status, kStatusBadSet, static_cast<unsigned long>(offset), valueSize, __LINE__);
      return -2;
    }
    if (count >= b.nodeCap) {
      fail(status, kStatusBadSet, static_cast<unsigned long>(count), 0, __LINE__);
      return -2;
    }
    MxfSetUidTreeTbl &node = nodes[count];
    std::memset(&node, 0, sizeof node);
    // An unknown key still gets a node, with type MXF_SK_NONE and exec_flag 0, so the scan can
    // step over it by its size.
    const MxfSetKeyCollect *row = mxfVocabSetKeyByKey(region + offset);
    node.skey_type = row ? row->type : MXF_SK_NONE;
    node.sub_skey_type = node.skey_type;
    node.exec_flag = row && row->type != MXF_SK_NONE ? 1 : 0;
    node.ltag_exist = row && row->local_set ? 1 : 0;
    node.skey_code = region + offset;
    node.set_size = static_cast<int32_t>(header + valueSize);
    node.items_data = region + offset + header;
    node.items_size = static_cast<int32_t>(valueSize);
    node.nlink_start = links + b.linkCount;
    // Node 0 is the primer pack, whose value is a list of pairs and not a local set, so its
    // properties are not read.
    if (node.ltag_exist && count > 0 && !readSetProperties(b, node)) {
      fail(status, kStatusBadSet, static_cast<unsigned long>(offset), static_cast<unsigned long>(count), __LINE__);
      return -2;
    }
    offset += node.set_size;
    ++count;
  }
  if (count == 0) {
    _metacErrWriteLog("non item ?", 0, 0, 0, kMisc, __LINE__);
    _metacErrWriteLog(" -- ", static_cast<unsigned long>(offset), static_cast<unsigned long>(length), region[0],
                      kMisc, __LINE__);
    fail(status, kStatusBadSet, 0, 0, __LINE__);
    return -2;
  }
  *link_count = b.linkCount;

  resolveLinks(nodes, count, status);

  const int32_t root = firstPreface(nodes, count);
  clearThrough(nodes, count);
  // The visitor returns false for each node, so the walk covers all that the Preface reaches. Sets
  // it does not reach keep the plain type as sub_skey_type.
  const bool walked = root >= 0 && traverse(nodes, count, root, param, true, [](MxfSetUidTreeTbl &) { return false; });
  // Leaves the marks unset for whoever walks the tree next.
  clearThrough(nodes, count);
  if (!walked) {
    _metacErrWriteLog("MetaErr", static_cast<unsigned long>(root), static_cast<unsigned long>(param->depth), 0, kMisc,
                      __LINE__);
    // A lost reference, -40100, gives way to the broken tree status, while -40101 and lower codes
    // are kept.
    if (*status > -40101) *status = kStatusBrokenTree;
    return -2;
  }
  *node_count = count;
  return static_cast<int32_t>(offset < length ? offset : length);
}

// Needs nodes built by mxfCrtUuidRefTree, because kind is compared with the refined sub_skey_type.
// Occurrence counts from 0 in depth-first order from the Preface, not in file order. The result
// points to the property's tag, with its value 4 bytes further on. param serves as scratch space
// and is overwritten.
uint8_t *mxfFindTagInUidTree(MxfSetKeyType kind, MxfLTagType id, int32_t occurrence, MxfSetUidTreeTbl *nodes,
                             int32_t node_count, MxfSolTreeParam *param) {
  const int32_t tag = mxfVocabLocalTag(id);
  if (tag < 0 || !nodes || !param || node_count <= 0) {
    _metacErrWriteLog("MetaErr", static_cast<unsigned long>(id), 0, 0, kMisc, __LINE__);
    return nullptr;
  }
  const int32_t root = firstPreface(nodes, node_count);
  if (root < 0) {
    _metacErrWriteLog("MetaErr", static_cast<unsigned long>(kind), 0, 0, kMisc, __LINE__);
    return nullptr;
  }
  const uint8_t wanted[2] = {static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag)};
  int32_t matches = 0;
  bool found = false;
  uint8_t *result = nullptr;
  clearThrough(nodes, node_count);
  const bool walked = traverse(nodes, node_count, root, param, false, [&](MxfSetUidTreeTbl &node) {
    // The count advances on nodes of the wanted kind alone, since the first test cuts off the
    // second. Occurrence 2 thus selects the third such node.
    if (node.sub_skey_type != kind || matches++ != occurrence) return false;
    found = true;
    PropertyWalk walk = walkOf(node);
    const uint8_t *at = nullptr;
    const uint8_t *value = nullptr;
    uint16_t size = 0;
    bool broken = false;
    while (walk.next(&at, &value, &size, &broken)) {
      if (sameTag(at, wanted)) {
        result = const_cast<uint8_t *>(at);
        break;
      }
    }
    // Ends the walk at the chosen set even if it lacks the tag. The result is then null without a
    // log entry, unlike when the set itself is not found.
    return true;
  });
  clearThrough(nodes, node_count);
  if (!walked || !found) {
    _metacErrWriteLog("MetaErr", static_cast<unsigned long>(kind), static_cast<unsigned long>(id),
                      static_cast<unsigned long>(occurrence), kMisc, __LINE__);
    return nullptr;
  }
  return result;
}

}  // extern "C"
