// Change-table entries of NrtMetaBuilder: LtcChange, the body-UMID entries and KlvPacket.
#include "nrt_builder.h"

#include <metalib/meta_nrtsmi.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>

#include <cstdlib>
#include <cstring>

#include "nrt_reader_util.h"

using nrtreader::DEC_OK;
using nrtreader::DEC_TRAILING;
using nrtreader::readUnsigned;

namespace {

// Turns the start tag of a change-table entry into a linked record and checks its attributes. Each
// start method first calls appendTableEntry, which links a new entry behind the builder's
// last-entry pointer, then collectEntryAttrs, which gathers the raw attribute texts, and finally
// checks those texts while filling the fields. Because the entry is in the list before its checks
// run, a bad one is not unlinked here: it is marked through reject(), or the parse is stopped
// through stop_. LTC faults mostly stop the parse, while the checks on body-UMID and KLV values
// reject the entry.
constexpr int kStatusNone = 1;
constexpr int kLtcEnd = 3;
constexpr int kWhenIrregular = 5;
constexpr int kKlvStart = 2;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An empty text answers true, so callers have to check the length themselves.
bool allHex(const char* v, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    if (!isHexDigit(v[i])) return false;
  }
  return true;
}

// The fields of a body-UMID entry that the reader fills, and its predecessor's frame.
struct EntryView {
  uint32_t* frame;
  unsigned char* value;
  // Size of the value array inside the entry; the hex text must have exactly twice as many digits.
  unsigned bytes;
  int32_t* status;
  bool hasPrev;
  // Meaningful only when hasPrev is set; otherwise it is 0, which is also a real frame number.
  uint32_t prevFrame;
};

// Fills the view of a new entry (null: nothing) and answers the entry. The entry is appended
// before this is called, so that prev is its predecessor.
template <class Entry>
Entry* viewOf(Entry* entry, const Entry* prev, EntryView* view) {
  if (entry != nullptr) {
    *view = {&entry->frameCount, entry->value, sizeof entry->value, &entry->status, prev != nullptr,
             prev != nullptr ? prev->frameCount : 0u};
  }
  return entry;
}

}  // namespace

template <class Table, class Entry, class Alloc>
Entry* NrtMetaBuilder::appendTableEntry(Table* table, Entry*& last, bool* overflow, Alloc alloc, Entry** prev) {
  // With a limit of 10, the eleventh entry is refused here; the table and last stay as they were,
  // so later entries are refused the same way.
  if (table->size >= static_cast<uint32_t>(limit_)) {
    recIfClear(META_E_EQUIP_LMT_DATA);
    // LtcChange passes null, so an LTC overflow leaves no mark in overflow_.
    if (overflow != nullptr) *overflow = true;
    return nullptr;
  }
  // The mark belongs to the element kind, not to one entry, so it must be cleared before the new
  // entry is checked or it would inherit its predecessor's rejection.
  rejected_[cur_] = false;
  Entry* entry = nullptr;
  if (alloc(table, last, &entry) != 0 || entry == nullptr) {
    outOfMemory();
    return nullptr;
  }
  *prev = last;
  // Moves the builder's own pointer, since last is a reference; prev already holds the old value
  // for the order checks.
  last = entry;
  return entry;
}

void NrtMetaBuilder::readEntryFrame(const EntryAttrs& e, uint32_t* frameCount) {
  // A missing frameCount leaves the field alone; the caller reports it later with the other
  // missing attributes.
  if (e.frame == nullptr) return;
  uint64_t frame = 0;
  // Before any Duration the upper bound is not applied.
  const bool bounded = count_[E_DURATION] > 0 && meta_->duration > 0;
  // With a duration of 100 the highest frame accepted is 99. The subtraction cannot wrap, because
  // bounded requires a duration above 0.
  if (readUnsigned(e.frame, e.frameLen, &frame) != DEC_OK || frame > 0xFFFFFFFFu ||
      (bounded && frame > meta_->duration - 1u)) {
    malformedValue();
    reject();
  } else {
    *frameCount = static_cast<uint32_t>(frame);
  }
}

bool NrtMetaBuilder::collectEntryAttrs(AttributeList& attrs, unsigned count, bool klv, EntryAttrs* e) {
  struct Row {
    const char* name;
    const char** value;
    unsigned* length;
  };
  // Each row ties an attribute name to the two fields that receive its text and length. The last
  // row has a null name unless klv is set, so lengthValue counts as unknown elsewhere. Pointers
  // are stored, not copies of the text.
  const Row rows[] = {{"frameCount", &e->frame, &e->frameLen},
                      {"status", &e->status, &e->statusLen},
                      {klv ? "key" : "value", klv ? &e->key : &e->value, klv ? &e->keyLen : &e->valueLen},
                      {klv ? "lengthValue" : nullptr, &e->lv, &e->lvLen}};
  return eachAttr(attrs, count, [&](const Attr& a) {
    for (const Row& row : rows) {
      if (row.name != nullptr && is(a, row.name, META_NS_NRT)) {
        *row.value = a.value;
        *row.length = a.vlen;
        return true;
      }
    }
    // False makes eachAttr hand the attribute to unknownAttr.
    return false;
  });
}

void* NrtMetaBuilder::startLtcChange(AttributeList& attrs, unsigned count) {
  _NrtLtcChgTable* table = &meta_->ltc_table;
  _NrtLtcChange* prev = nullptr;
  _NrtLtcChange* entry = appendTableEntry(table, lastLtc_, nullptr, nrtAllocLtcChg, &prev);
  // Null means the table is full or memory ran out; both are already recorded.
  if (entry == nullptr) return nullptr;

  EntryAttrs e;
  if (!collectEntryAttrs(attrs, count, false, &e)) return entry;
  // A value this reader does not know is reported as a version matter when the document is marked
  // newer, and as an invalid type otherwise.
  auto badValue = [&]() {
    if (newer_ == 2) {
      recOverWarnings(META_E_UPPER_VER);
    } else {
      recStd(META_E_INVLD_TYPE);
    }
  };
  // The values given are checked before the missing attributes.
  if (e.value != nullptr) {
    if (e.valueLen != 8) {
      badValue();
      stop_ = true;
      return entry;
    }
    // Checked before strtoul, which would also take a sign, leading spaces or a 0x prefix. The
    // text 01020304 becomes 0x01020304.
    if (!allHex(e.value, 8)) {
      malformedValue();
      stop_ = true;
      return entry;
    }
    entry->tc = static_cast<uint32_t>(std::strtoul(e.value, nullptr, 16));
  }
  if (e.frame != nullptr) {
    uint64_t frame = 0;
    const auto rc = readUnsigned(e.frame, e.frameLen, &frame);
    // Trailing characters after the number stop the parse, while the other decoding failures below
    // only reject the entry.
    if (rc == DEC_TRAILING) {
      malformedValue();
      stop_ = true;
      return entry;
    }
    // The largest frame accepted is 2147483647, so the count also fits a signed 32-bit integer.
    // Unlike readEntryFrame, the duration is not consulted.
    if (rc != DEC_OK || frame >= 2147483648u) {
      malformedValue();
      reject();
    } else {
      entry->frameCount = static_cast<uint32_t>(frame);
    }
  }
  if (e.status != nullptr) {
    entry->status = nrtTimeStatusScan(e.status, e.statusLen);
    // The scan answers 0 for a status it does not recognise.
    if (entry->status == 0) {
      badValue();
      reject();
    }
  }
  if (e.frame == nullptr || e.value == nullptr || e.status == nullptr) {
    recExcept246(META_E_NEXST_F_ATTR);
    stop_ = true;
    return entry;
  }
  // The first entry has to sit on frame 0 unless it is an end entry. Later ones must rise
  // strictly: frames 0, 25, 25 stop the parse at the third.
  if (prev == nullptr) {
    if (entry->frameCount != 0 && entry->status != kLtcEnd) {
      malformedValue();
      stop_ = true;
      return entry;
    }
  } else if (entry->frameCount <= prev->frameCount) {
    malformedValue();
    stop_ = true;
    return entry;
  }
  // Needs the table's tcfps, so that must have been read before the entries. The time code is
  // passed by address.
  if (nrtChkTcFmt(static_cast<int32_t>(table->tcfps), &entry->tc) != 0) {
    badValue();
    stop_ = true;
  }
  return entry;
}

void* NrtMetaBuilder::startUmidChange(int32_t tableKind, _NrtChgTable* table, AttributeList& attrs,
                                      unsigned count) {
  if (table == nullptr) return nullptr;
  // Indexed by the table's kind, not by the kind of the entry being read.
  bool* overflow = &overflow_[tableKind];
  void* entry = nullptr;
  // Hides the three entry types, so that the checks after the switch are written once.
  EntryView view{};
  switch (tableKind) {
    case E_UMID_BASIC_TABLE: {
      _NrtBasicChange* prev = nullptr;
      _NrtBasicChange* added = appendTableEntry(table, lastBasic_, overflow, nrtAllocBasicChg, &prev);
      entry = viewOf(added, prev, &view);
      break;
    }
    case E_UMID_WHEN_TABLE: {
      _NrtWhenChange* prev = nullptr;
      _NrtWhenChange* added = appendTableEntry(table, lastWhen_, overflow, nrtAllocWhenChg, &prev);
      entry = viewOf(added, prev, &view);
      break;
    }
    default: {
      const _NrtWreWhoType type = tableKind == E_UMID_WHERE_TABLE ? NRT_WREWHO_WHERE : NRT_WREWHO_WHO;
      // Binds the where/who type, because appendTableEntry calls its allocator with three
      // arguments.
      auto alloc = [type](_NrtChgTable* t, _NrtWreWhoChange* after, _NrtWreWhoChange** out) {
        return nrtAllocWreWhoChg(t, after, out, type);
      };
      _NrtWreWhoChange* prev = nullptr;
      // The conditional yields the member itself, not a copy, so the append advances lastWhere_ or
      // lastWho_ as fits the table.
      _NrtWreWhoChange* added =
          appendTableEntry(table, type == NRT_WREWHO_WHERE ? lastWhere_ : lastWho_, overflow, alloc, &prev);
      entry = viewOf(added, prev, &view);
      break;
    }
  }
  if (entry == nullptr) return nullptr;

  EntryAttrs e;
  if (!collectEntryAttrs(attrs, count, false, &e)) return entry;
  readEntryFrame(e, view.frame);
  if (e.status != nullptr) {
    *view.status = tableKind == E_UMID_WHEN_TABLE ? nrtWhenStatusScan(e.status, e.statusLen)
                                                 : nrtTriggerStatusScan(e.status, e.statusLen);
    if (*view.status == 0) {
      recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_TYPE);
      reject();
    }
  }
  if (e.value != nullptr) {
    // A field of n bytes needs 2n hex digits; the length is tested first, so a text of another
    // size is never converted.
    if (e.valueLen != view.bytes * 2 || meta_strtoubx(e.value, view.bytes, view.value) != 0) {
      malformedValue();
      reject();
    }
  }
  const bool none = *view.status == kStatusNone;
  // A NONE entry carries no value, and in the when table neither does an irregular one.
  const bool noValueNeeded = none || (tableKind == E_UMID_WHEN_TABLE && *view.status == kWhenIrregular);
  if (e.frame == nullptr || e.status == nullptr || (e.value == nullptr && !noValueNeeded)) {
    recExcept246(META_E_NEXST_F_ATTR);
    reject();
  }
  // Overwrites the value even if the document gave one, so these entries hold all 0xFF bytes in
  // each case.
  if (tableKind == E_UMID_WHEN_TABLE && noValueNeeded) std::memset(view.value, 0xFF, view.bytes);
  // Two entries on one frame are refused here, whereas KLV packets may share a frame.
  if (view.hasPrev && *view.frame <= view.prevFrame) {
    malformedValue();
    reject();
  }
  return entry;
}

void* NrtMetaBuilder::startKlvPacket(_NrtChgTable* table, AttributeList& attrs, unsigned count) {
  if (table == nullptr) return nullptr;
  _NrtKlvChange* prev = nullptr;
  _NrtKlvChange* entry = appendTableEntry(table, lastKlv_, &overflow_[E_KLV_TABLE], nrtAllocKlvChg, &prev);
  if (entry == nullptr) return nullptr;

  EntryAttrs e;
  if (!collectEntryAttrs(attrs, count, true, &e)) return entry;
  if (e.key != nullptr && (e.keyLen != 32 || meta_strtoubx(e.key, 16, entry->key) != 0)) {
    malformedValue();
    reject();
  }
  if (e.lv != nullptr) {
    // At most 1000 digits, so the result fits the 500-byte buffer below; an odd count would leave
    // half a byte.
    if (e.lvLen > 1000 || e.lvLen % 2 != 0 || e.lvLen == 0 || !allHex(e.lv, e.lvLen)) {
      malformedValue();
      reject();
    } else {
      unsigned char bytes[500];
      const unsigned n = e.lvLen / 2;
      (void)meta_strtoubx(e.lv, n, bytes);
      uint32_t fieldSize = 0;
      const uint64_t total = nrtGetKlvLength(bytes, n, &fieldSize);
      // The length stated in the data must account for exactly the bytes given, and the length
      // field must lie within them.
      if (total != n || fieldSize == 0 || fieldSize > n) {
        malformedValue();
        reject();
      } else {
        const uint64_t length = total - fieldSize;
        // The packet is stored again with a one-byte length, whatever size its length field had.
        // With n = 4 and a one-byte field, length is 3 and 5 bytes are allocated: the length,
        // three data bytes and a closing zero.
        if (length <= 127) {
          auto* lv = static_cast<unsigned char*>(xmlMemAlloc(length + 2));
          if (lv == nullptr) {
            outOfMemory();
            return entry;
          }
          lv[0] = static_cast<unsigned char>(length);
          std::memcpy(lv + 1, bytes + fieldSize, length);
          lv[length + 1] = 0;
          nrtreader::release(entry->len_val);
          entry->len_val = lv;
        } else if (length <= 236) {
          // Lengths from 128 to 236 are recorded as over the limit, but the entry is not rejected
          // and gets no len_val.
          recIfClear(META_E_EQUIP_LMT_DATA);
        } else {
          malformedValue();
          reject();
        }
      }
    }
  }
  readEntryFrame(e, &entry->frameCount);
  if (e.status != nullptr) {
    entry->status = nrtKlvStatusScan(e.status, e.statusLen);
    if (entry->status == 0) {
      recOverWarnings(newer_ == 2 ? META_E_UPPER_VER : META_E_INVLD_TYPE);
      reject();
    }
  }
  const bool none = entry->status == kStatusNone;
  if (e.frame == nullptr || e.status == nullptr || (!none && (e.key == nullptr || e.lv == nullptr))) {
    recExcept246(META_E_NEXST_F_ATTR);
    reject();
  }
  // Only a step backwards is a fault. Resetting the frame to 0 also keeps the entry out of the
  // conversion below.
  if (prev != nullptr && entry->frameCount < prev->frameCount) {
    malformedValue();
    reject();
    entry->frameCount = 0;
  }
  // Keeps the end of a started packet when the entry that follows is bad. After a START at frame
  // 10, a packet at 20 with a malformed key becomes a NONE at 20 and its rejection is withdrawn.
  if (rejected_[cur_] && entry->frameCount != 0 && prev != nullptr && prev->status == kKlvStart) {
    entry->status = kStatusNone;
    std::memset(entry->key, 0, sizeof entry->key);
    nrtreader::release(entry->len_val);
    entry->len_val = nullptr;
    rejected_[cur_] = false;
  }
  // Runs after the conversion, whose result passes because its predecessor is a START.
  if (entry->status == kStatusNone && (prev == nullptr || prev->status != kKlvStart)) {
    malformedValue();
    reject();
  }
  return entry;
}
