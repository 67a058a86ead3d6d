// Editing of a record: creation for a recording, setters, sub streams and ports, joins of the
// change tables of several clips, and shortening.
#include <cstring>

#include "metalib/meta_time.h"
#include "metalib/xml_memutils.h"
#include "nrt/nrt_copy.h"
#include "nrt/nrt_edit.h"
#include "nrt_edit_internal.h"
#include "nrt/nrt_detect.h"
#include "nrt/nrt_em.h"
#include "nrt/nrt_tc_calc.h"
#include "nrt_internal.h"

using nrt_edit::isTrue;

namespace {

constexpr const char *kUnit = "nrt_wrapper";
// This limit is exclusive: nrtOverwriteDescription refuses a length of 2048 and accepts 2047, so a
// stored text with its closing zero fits in 2048 bytes.
constexpr uint32_t kDescMax = 2048;
constexpr _MetaVideoCodec kProxyCodec = 30;

void errLog(int line, const char *text, unsigned long a = 0, unsigned long b = 0, unsigned long c = 0) {
  nrt_edit::errLog(kUnit, line, text, a, b, c);
}
void dbgLog(int line, const char *text, unsigned long a = 0) { nrt_edit::dbgLog(kUnit, line, text, a); }

// The table in *slot, allocated with the type when absent.
int32_t ensureTable(_NrtChgTable **slot, int32_t type) {
  // A table that already exists is returned as it is and its type is not compared, so the caller
  // must pass the type that belongs to the slot.
  return *slot ? META_OK : nrtAllocChgTable(slot, type);
}

// A copy of entry at frameCount + offset after the table's last entry, or (null entry) an entry
// at offset with no value (all 0xFF) and the filler status; the table is made when absent.
template <typename E, typename Alloc>
int32_t appendUmid(_NrtChgTable **slot, int32_t type, Alloc alloc, const E *entry, uint32_t offset,
                   int32_t filler_status) {
  // The table is made before the entry. If the entry's allocation then fails, nothing here takes
  // the new table away again.
  int32_t result = ensureTable(slot, type);
  if (result != META_OK) return result;
  E *copy = nullptr;
  // The copy is linked behind the current last entry and no order is checked, so callers must
  // append in rising frame order.
  result = alloc(*slot, static_cast<E *>((*slot)->last), &copy);
  if (result != META_OK) return result;
  if (entry) {
    // An entry at frame 20 of a clip that joins at offset 500 lands on frame 520. A filler has no
    // frame of its own, so for it the offset is the absolute frame.
    copy->frameCount = entry->frameCount + offset;
    std::memcpy(copy->value, entry->value, sizeof copy->value);
    copy->status = entry->status;
  } else {
    copy->frameCount = offset;
    std::memset(copy->value, 0xFF, sizeof copy->value);
    copy->status = filler_status;
  }
  return META_OK;
}

// An absent table counts as mergeable: it holds no odd changes, and the joins treat it as a clip
// without values.
bool mergeable(const _NrtChgTable *table) { return !table || isTrue(table->pair_codable); }

// A source table with odd changes marks the destination's table so; answers true when it did.
bool markOdd(const _NrtChgTable *src, _NrtChgTable **dst_slot, int32_t type, const char *debug_text,
             const char *alloc_text, int32_t *result) {
  *result = META_OK;
  if (mergeable(src)) return false;
  dbgLog(__LINE__, debug_text);
  *result = ensureTable(dst_slot, type);
  if (*result != META_OK) {
    errLog(__LINE__, alloc_text, static_cast<unsigned long>(*result));
    // True tells the caller to return at once with *result, which is either this error or, after
    // the marking below, META_OK.
    return true;
  }
  (*dst_slot)->pair_codable = META_BOOL_FALSE;
  // Entries already in the destination stay, but the mark makes the later joins of this table stop
  // at their own mergeable test. One odd clip therefore ends the merging of this table for the
  // clips that follow.
  return true;
}

// Bit 30 of the time code is the drop-frame bit. The result is 1 when it is clear and 2 when it is
// set, so a word with 0x40000000 set gives 2.
int32_t ltcMode(uint32_t tc) { return static_cast<int32_t>((tc >> 30) & 1u) + 1; }

// Cuts a singly linked table after frame L; answers the release result (0 when nothing follows).
template <typename E>
int32_t cutAfter(_NrtChgTable *table, uint32_t last_frame, int32_t (*free_list)(_NrtChgTable *, E *, E *)) {
  // prev ends up as the last entry that is kept, or null when the whole list goes. The list has no
  // back links, so the release function needs it to close the list.
  E *prev = nullptr;
  E *from = nrt_edit::firstAfter<E>(table, last_frame, &prev);
  return from ? free_list(table, prev, from) : META_OK;
}

// Cuts the LTC table after last_frame and makes it finish with an end entry on exactly that frame.
// When called from nrtShortenDuration, makeEndEntries has already put an entry there, so the
// allocation below is not needed on that path.
int32_t shortenLtc(_NrtMeta *nrt, uint32_t last_frame, const _NrtFrameInfo *info) {
  _NrtLtcChgTable &table = nrt->ltc_table;
  _NrtLtcChange *from = table.ltc;
  while (from && from->frameCount <= last_frame) from = from->next;
  // LTC entries carry a prev link, so the release needs only the first entry to drop, unlike
  // cutAfter.
  if (from) {
    const int32_t result = nrtFreeLtcChgLst(&table, from);
    if (result != META_OK) {
      errLog(__LINE__, "free chg failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  _NrtLtcChange *end = table.last;
  if (!end || end->frameCount != last_frame) {
    const int32_t result = nrtAllocLtcChg(&table, table.last, &end);
    if (result != META_OK) {
      errLog(__LINE__, "alloc chg failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  end->frameCount = last_frame;
  // The time code and status are written even if an entry already stood on this frame, because
  // that entry may have been an ordinary change and must now close the table.
  nrtLTCDatatoInt(info->ltc, &end->tc);
  end->status = NRT_TIME_END;
  return META_OK;
}

int32_t shortenWhen(_NrtChgTable *table, uint32_t last_frame, const _NrtFrameInfo *info) {
  int32_t result = cutAfter<_NrtWhenChange>(table, last_frame, nrtFreeWhenChgLst);
  if (result != META_OK) {
    errLog(__LINE__, "free chg failed.", static_cast<unsigned long>(result));
    return result;
  }
  auto *last = static_cast<_NrtWhenChange *>(table->last);
  // A table whose last kept entry has the status NRT_WHEN_OVER before the cut gets no end entry.
  // With such an entry at 90 and a cut at 99 the table still finishes at 90; with a cut at 90 that
  // entry itself becomes the end.
  if (last && last->frameCount != last_frame && last->status == NRT_WHEN_OVER) return META_OK;
  if (!last || last->frameCount != last_frame) {
    result = nrtAllocWhenChg(table, last, &last);
    if (result != META_OK) {
      errLog(__LINE__, "alloc chg failed.", static_cast<unsigned long>(result));
      return result;
    }
    last->frameCount = last_frame;
  }
  // The first 32 bytes of an extended UMID are its basic part; the time and date of the source
  // pack follow, and that is the part this table stores.
  std::memcpy(last->value, info->umid + 32, sizeof last->value);
  last->status = NRT_WHEN_END;
  return META_OK;
}

// The end entries that cutting at last_frame needs in the LTC and when tables, made (at
// last_frame, where the cut keeps them) before anything changes, so that a record the pool has no
// room for stays as it was.
int32_t makeEndEntries(_NrtMeta *nrt, uint32_t last_frame) {
  _NrtChgTable *when = nrt->umid_when;
  _NrtWhenChange *when_keep = nullptr;
  _NrtWhenChange *when_end = nullptr;
  if (when) {
    // Only the by-product of the search is used: when_keep becomes the last entry at or before
    // last_frame, or stays null when there is none.
    nrt_edit::firstAfter<_NrtWhenChange>(when, last_frame, &when_keep);
    const bool at_end = when_keep && when_keep->frameCount == last_frame;
    // These two conditions mirror the tests in shortenWhen and must change together with them. If
    // an entry were missed here, shortenWhen would have to allocate after the record had already
    // been cut.
    const bool cut_over = when_keep && !at_end && when_keep->status == NRT_WHEN_OVER;
    if (!at_end && !cut_over) {
      const int32_t result = nrtAllocWhenChg(when, when_keep, &when_end);
      if (result != META_OK) {
        errLog(__LINE__, "alloc chg failed.", static_cast<unsigned long>(result));
        errLog(__LINE__, "shorten when chg failed.", static_cast<unsigned long>(result));
        return result;
      }
      // Only the frame and status are set here; shortenWhen fills in the value from the frame info
      // once the later entries are gone.
      when_end->frameCount = last_frame;
      when_end->status = NRT_WHEN_END;
    }
  }
  _NrtLtcChgTable &ltc = nrt->ltc_table;
  _NrtLtcChange *ltc_keep = nullptr;
  // Finds the entry that will be last once shortenLtc has cut the list. The new end entry goes
  // directly behind it, ahead of the entries still waiting to be released.
  for (_NrtLtcChange *e = ltc.ltc; e && e->frameCount <= last_frame; e = e->next) ltc_keep = e;
  if (!ltc_keep || ltc_keep->frameCount != last_frame) {
    _NrtLtcChange *ltc_end = nullptr;
    const int32_t result = nrtAllocLtcChg(&ltc, ltc_keep, &ltc_end);
    if (result != META_OK) {
      // At this point the when entry is the only change made, so taking it out again restores the
      // record. when_keep is still its predecessor, which the singly linked list needs.
      if (when_end) nrtFreeWhenChg(when, when_keep, when_end);
      errLog(__LINE__, "alloc chg failed.", static_cast<unsigned long>(result));
      return result;
    }
    ltc_end->frameCount = last_frame;
    ltc_end->status = NRT_TIME_END;
  }
  return META_OK;
}

int32_t appendWhenFiller(_NrtMeta *dst, _NrtWhenStatus status, uint32_t frame) {
  // With a null entry the last argument is used directly as the frame, and the value is filled
  // with 0xFF.
  return nrtAppendUmidWhen(dst, nullptr, status, frame);
}

}  // namespace

extern "C" {

// ---- creation and setters ------------------------------------------------------------------

int32_t nrtCreateNrtMeta(_NrtMeta **out, uint32_t video, uint32_t audio_channels) {
  // video acts as a flag, so values other than 0 and 1 are refused. When a step after
  // nrtAllocNrtMeta fails, the partly built record stays in *out and is not released here, so the
  // caller must free it.
  if (!out || video > 1 || audio_channels > NRT_AUDIO_PORT_MAX) return META_INVALIDARG;
  int32_t result = nrtAllocNrtMeta(out);
  if (result != META_OK) return result;
  _NrtMeta *nrt = *out;
  if (video == 1) {
    if ((result = nrtAllocVideoFormat(nrt)) != META_OK) return result;
    _NrtVideoRecPort *port = nullptr;
    if ((result = nrtAllocVideoRecPort(&nrt->video->rec_port, &port)) != META_OK) return result;
    if ((result = nrtAllocVideoLayout(&nrt->video->layout)) != META_OK) return result;
  }
  if (audio_channels > 0) {
    if ((result = nrtAllocAudioFormat(nrt)) != META_OK) return result;
    nrt->audio->num_achannel = audio_channels;
  }
  if (video == 1) {
    // Unlike nrtAddSubStream, this does not set the codec or clip_begin of the sub stream. A later
    // nrtAddSubStream call finds the sub stream present and leaves it as it is.
    _NrtSubStream *sub = nullptr;
    if ((result = nrtAllocSubStream(nrt, nullptr, &sub)) != META_OK) return result;
  }
  return META_OK;
}

int32_t nrtSetDuration(_NrtMeta *nrt, uint32_t duration) {
  if (!nrt) return META_INVALIDARG;
  nrt->duration = duration;
  return META_OK;
}

int32_t nrtSetUmid(_NrtMeta *nrt, const unsigned char *umid) {
  if (!nrt || !umid) return META_INVALIDARG;
  // The size of the destination decides how much is read, so the caller's buffer must hold at
  // least that many bytes.
  std::memcpy(nrt->target_material.umidRef, umid, sizeof nrt->target_material.umidRef);
  return META_OK;
}

int32_t nrtSetLastUpdate(_MetaDateTime *date, const struct tm *time, int32_t zone_minutes) {
  if (!date || !time) return META_INVALIDARG;
  metaWriteDateTime(date, time, zone_minutes);  // a refused date is written as the default
  return META_OK;
}

int32_t nrtSetCreDate(_NrtMeta *nrt, const struct tm *time, int32_t zone_minutes) {
  if (!nrt || !time) return META_INVALIDARG;
  nrtSetLastUpdate(&nrt->creation_date, time, zone_minutes);
  // nrt_last_update follows whichever date setter ran last. Calling this after nrtSetModDate puts
  // the creation date back there, so the creation date belongs first.
  nrt->nrt_last_update = nrt->creation_date;
  return META_OK;
}

int32_t nrtSetModDate(_NrtMeta *nrt, const struct tm *time, int32_t zone_minutes) {
  if (!nrt || !time) return META_INVALIDARG;
  // The modification date is optional in a record, so its storage is made on first use. A failed
  // allocation is reported as META_FAIL here, not as META_OUTOFMEMORY.
  if (!nrt->last_update && nrtAllocLastUpdate(&nrt->last_update) != META_OK) return META_FAIL;
  nrtSetLastUpdate(nrt->last_update, time, zone_minutes);
  nrt->nrt_last_update = *nrt->last_update;
  return META_OK;
}

int32_t nrtSetKeyFrame(_NrtMeta *nrt, uint32_t frame) {
  // The frame is checked against the current duration, so nrtSetDuration must come first: with a
  // duration of 0 no frame is accepted, and with 500 the highest is 499.
  if (!nrt || frame >= nrt->duration) return META_INVALIDARG;
  if (!nrt->keyframe) {
    nrt->keyframe = static_cast<uint32_t *>(nrtZalloc(sizeof(uint32_t)));
    if (!nrt->keyframe) return META_OUTOFMEMORY;
  }
  *nrt->keyframe = frame;
  return META_OK;
}

int32_t nrtSetClipTitle(_NrtMeta *nrt, const char *title) {
  if (!nrt || !title) return META_INVALIDARG;
  if (!nrt->title && nrtAllocTitle(nrt) != META_OK) return META_OUTOFMEMORY;
  // A title that is too long is cut without an error. One byte is held back, and the field is
  // cleared before the copy, so the text stays zero-terminated and nothing of a longer old title
  // remains.
  const size_t length = strnlen(title, sizeof nrt->title->usascii - 1);
  std::memset(nrt->title->usascii, 0, sizeof nrt->title->usascii);
  std::memcpy(nrt->title->usascii, title, length);
  return META_OK;
}

int32_t nrtSetAliasTitle(_NrtMeta *nrt, const char *alias) {
  if (!nrt) {
    errLog(__LINE__, "invld par.");
    return META_INVALIDARG;
  }
  // A null alias means removal. It clears both alias fields if a title exists and does not
  // allocate one just to empty it.
  if (!alias) {
    if (nrt->title) {
      std::memset(nrt->title->alias.lang_type, 0, sizeof nrt->title->alias.lang_type);
      std::memset(nrt->title->alias.lang, 0, sizeof nrt->title->alias.lang);
    }
    return META_OK;
  }
  // sizeof does not evaluate its operand, so this line is valid while nrt->title is still null.
  // strnlen returns the full field size when no terminator is found within it, and the next line
  // refuses that; an alias is never cut short as the title is.
  const size_t length = strnlen(alias, sizeof nrt->title->alias.lang);
  if (length >= sizeof nrt->title->alias.lang) return META_INVALIDARG;
  if (!nrt->title && nrtAllocTitle(nrt) != META_OK) {
    errLog(__LINE__, "xmlMemAlloc META_OUTOFMEMORY");
    return META_OUTOFMEMORY;
  }
  std::memset(nrt->title->alias.lang_type, 0, sizeof nrt->title->alias.lang_type);
  std::memset(nrt->title->alias.lang, 0, sizeof nrt->title->alias.lang);
  std::memcpy(nrt->title->alias.lang, alias, length);
  return META_OK;
}

int32_t nrtOverwriteDescription(_NrtMeta *nrt, const char *text, uint32_t length) {
  // A null text is accepted only with length 0, and then stores an empty string.
  if (!nrt || length >= kDescMax || (!text && length != 0)) {
    errLog(__LINE__, "par err", length);
    return META_INVALIDARG;
  }
  // Never read past the text's own end, whatever length the caller gives.
  const size_t count = text ? strnlen(text, length) : 0;
  // The extra byte stays zero and terminates the text. The copy is complete before the old
  // description is released, so running out of memory keeps the old text, and text may even point
  // into it.
  auto *copy = static_cast<char *>(nrtZalloc(count + 1));
  if (!copy) return META_OUTOFMEMORY;
  if (count) std::memcpy(copy, text, count);
  nrtMemFree(nrt->desc);
  nrt->desc = copy;
  return META_OK;
}

int32_t nrtSetAspectRatio(_NrtMeta *nrt, int32_t aspect_ratio) {
  if (!nrt) return META_INVALIDARG;
  // A record without video or without a layout has nowhere to keep the ratio; the call still
  // succeeds and changes nothing.
  if (nrt->video && nrt->video->layout) nrt->video->layout->aspect_ratio = aspect_ratio;
  return META_OK;
}

int32_t nrtSetAudioInfo(_NrtMeta *nrt, uint32_t count, const int32_t *codecs, const int32_t *ports) {
  if (!nrt || !codecs || !ports) return META_INVALIDARG;
  if (count > NRT_AUDIO_PORT_MAX) return META_FAIL;
  _NrtAudioFormat *audio = nrt->audio;
  if (!audio) return META_OK;
  // The stored channel number selects the work: a larger count adds ports, a smaller one drops
  // ports, and an equal one leaves the ports as they are.
  const uint32_t stored = audio->num_achannel;
  if (stored > NRT_AUDIO_PORT_MAX) return META_FAIL;
  if (count > stored) {
    for (uint32_t i = stored; i < count; ++i) {
      // Only the added channels are read from the arrays, at their own index. Going from 2 to 4
      // channels reads codecs[2], codecs[3], ports[2] and ports[3] and assigns destinations 4 and
      // 5, so both arrays must be count entries long.
      audio->port[i].rec_port = ports[i];
      audio->port[i].codec = codecs[i];
      audio->port[i].trackDst = static_cast<_MetaCast>(i + 2);  // CH(i+1)
    }
  } else if (count < stored) {
    // Keep the channels assigned to CH1..CHcount (trackDst count + 1 at most), in stored order.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < stored && kept < count; ++i) {
      const _NrtAudioPort &port = audio->port[i];
      if (port.trackDst > static_cast<_MetaCast>(count + 1)) continue;
      // kept never runs ahead of i, so packing the ports in place cannot overwrite one that has
      // not been looked at yet. With count 2, destinations up to 3 are kept.
      _NrtAudioPort &to = audio->port[kept++];
      const _NrtAudioPort from = port;
      to.rec_port = from.rec_port;
      to.codec = from.codec;
      to.trackDst = from.trackDst;
    }
    // Clearing starts at the number of ports really kept, which can be below count, so no dropped
    // port leaves old values behind.
    for (uint32_t i = kept; i < NRT_AUDIO_PORT_MAX; ++i) {
      audio->port[i].rec_port = 0;
      audio->port[i].codec = 0;
      audio->port[i].trackDst = 0;
    }
  }
  audio->num_achannel = count;
  return META_OK;
}

// ---- sub streams and video rec ports ---------------------------------------------------------

int32_t nrtAddSubStream(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  // A sub stream that is already there is left alone, codec included, so repeated calls do not add
  // a second one.
  if (nrt->sub) return META_OK;
  _NrtSubStream *sub = nullptr;
  const int32_t result = nrtAllocSubStream(nrt, nullptr, &sub);
  if (result != META_OK) return result;
  sub->codec = kProxyCodec;
  sub->clip_begin = 0;
  return META_OK;
}

// Passing null as the predecessor takes the head off the list, so the loop goes on until the list
// is empty. A record without sub streams is fine.
int32_t nrtDltSubStream(_NrtMeta *nrt) {
  if (!nrt) return META_INVALIDARG;
  while (nrt->sub) nrtFreeSubStream(nrt, nullptr);
  return META_OK;
}

int32_t nrtGetVideoRecPortNum(_MetaLinkedList *rec_port) { return rec_port ? rec_port->size : 0; }

// A null list and a bad index both answer 0, which a caller cannot tell from a stored port number
// of 0. The first number in the log line separates this getter (0) from nrtSetVideoRecPort (1).
int32_t nrtGetVideoRecPort(_MetaLinkedList *rec_port, int32_t index) {
  if (!rec_port) return 0;
  auto *port = index >= 0 && index < rec_port->size ? static_cast<_NrtVideoRecPort *>(metaLLGet(rec_port, index))
                                                    : nullptr;
  if (!port) {
    errLog(__LINE__, "invalid index. [err_type, index, port_num]", 0, static_cast<unsigned long>(index),
           static_cast<unsigned long>(rec_port->size));
    return 0;
  }
  return port->port;
}

int32_t nrtSetVideoRecPort(_MetaLinkedList *rec_port, int32_t index, int32_t port) {
  if (!rec_port) {
    errLog(__LINE__, "invalid arg.");
    return META_INVALIDARG;
  }
  auto *entry = index >= 0 && index < rec_port->size ? static_cast<_NrtVideoRecPort *>(metaLLGet(rec_port, index))
                                                     : nullptr;
  if (!entry) {
    errLog(__LINE__, "invalid index. [err_type, index, port_num]", 1, static_cast<unsigned long>(index),
           static_cast<unsigned long>(rec_port->size));
    return META_FAIL;
  }
  entry->port = port;
  return META_OK;
}

// The entry arrives untyped, so type must match the table it came from or the wrong layout is
// read. Where and who entries share one structure. A null entry or another type gives 0, which is
// also a valid frame.
uint32_t nrtGetChgFrameCount(_NrtChgTableType type, const void *entry) {
  if (!entry) return 0;
  switch (type) {
    case NRT_CHG_BASIC: return static_cast<const _NrtBasicChange *>(entry)->frameCount;
    case NRT_CHG_WHEN: return static_cast<const _NrtWhenChange *>(entry)->frameCount;
    case NRT_CHG_WHERE:
    case NRT_CHG_WHO: return static_cast<const _NrtWreWhoChange *>(entry)->frameCount;
    case NRT_CHG_KLV: return static_cast<const _NrtKlvChange *>(entry)->frameCount;
    default: return 0;
  }
}

// ---- entry helpers of the joins ----------------------------------------------------------------

int32_t nrtAppendLtcChg(_NrtMeta *dst, const _NrtLtcChange *entry, uint32_t offset) {
  // The destination must already have a last entry to append to. An empty LTC table is filled
  // through metaCpyLtcChg in nrtAppendLtcChangeTable instead.
  if (!dst || !entry || !dst->ltc_table.last) return META_INVALIDARG;
  _NrtLtcChange *copy = nullptr;
  const int32_t result = nrtAllocLtcChg(&dst->ltc_table, dst->ltc_table.last, &copy);
  if (result != META_OK) return result;
  copy->frameCount = entry->frameCount + offset;
  copy->tc = entry->tc;
  copy->status = entry->status;
  return META_OK;
}

int32_t nrtAppendUmidBasic(_NrtMeta *dst, const _NrtBasicChange *entry, uint32_t offset) {
  if (!dst) return META_INVALIDARG;
  return appendUmid(&dst->umid_basic, NRT_CHG_BASIC, nrtAllocBasicChg, entry, offset, NRT_TRIGGER_NONE);
}

int32_t nrtAppendUmidWhen(_NrtMeta *dst, const _NrtWhenChange *entry, _NrtWhenStatus status, uint32_t offset) {
  if (!dst) return META_INVALIDARG;
  // status is used only for a filler; when an entry is given, its own status is copied.
  return appendUmid(&dst->umid_when, NRT_CHG_WHEN, nrtAllocWhenChg, entry, offset, status);
}

int32_t nrtAppendUmidWreWho(_NrtMeta *dst, const _NrtWreWhoChange *entry, uint32_t offset, _NrtWreWhoType type) {
  if (!dst) return META_INVALIDARG;
  _NrtChgTable **slot = nrt_edit::wreWhoSlot(dst, type);
  if (!slot) {
    errLog(__LINE__, "parameter err", static_cast<unsigned long>(type));
    return META_INVALIDARG;
  }
  // The where/who allocator needs the type as a fourth argument, so this wrapper gives it the
  // three-argument form that appendUmid calls.
  auto alloc = [type](_NrtChgTable *table, _NrtWreWhoChange *after, _NrtWreWhoChange **out) {
    return nrtAllocWreWhoChg(table, after, out, type);
  };
  return appendUmid(slot, type == NRT_WREWHO_WHERE ? NRT_CHG_WHERE : NRT_CHG_WHO, alloc, entry, offset,
                    NRT_TRIGGER_NONE);
}

int32_t nrtAppendKlvPacket(_NrtMeta *dst, const _NrtKlvChange *entry, uint32_t offset) {
  if (!dst) return META_INVALIDARG;
  int32_t result = ensureTable(&dst->klv_pack, NRT_CHG_KLV);
  if (result != META_OK) return result;
  _NrtChgTable *table = dst->klv_pack;
  auto *prev = static_cast<_NrtKlvChange *>(table->last);
  _NrtKlvChange *copy = nullptr;
  result = nrtAllocKlvChg(table, prev, &copy);
  if (result != META_OK) return result;
  if (!entry) {
    copy->frameCount = offset;
    copy->status = NRT_KLV_NONE;
    return META_OK;
  }
  // KLV entries hold a payload of varying length, so they are copied by their own function and do
  // not go through appendUmid.
  result = metaCpyKlvChange(copy, entry);
  if (result != META_OK) {
    nrtFreeKlvChg(table, prev, copy);  // the table stays consistent without the failed copy
    return result;
  }
  // The frame is written after the copy, so the shifted number stands whatever the copy put there.
  copy->frameCount = entry->frameCount + offset;
  return META_OK;
}

// ---- joining clips ---------------------------------------------------------------------------

int32_t nrtAppendLtcChangeTable(_NrtMeta *dst, const _NrtMeta *src) {
  if (!dst || !src || !src->ltc_table.ltc || !src->ltc_table.last) {
    errLog(__LINE__, "invalid arg.");
    return META_INVALIDARG;
  }
  const _NrtLtcChgTable &from = src->ltc_table;
  _NrtLtcChgTable &to = dst->ltc_table;
  // An LTC table with odd changes is refused as an error. The UMID joins instead mark the
  // destination's table and answer META_OK.
  if (!isTrue(from.pair_codable)) {
    errLog(__LINE__, "invalid src_nrt ltctable.");
    return META_FAIL;
  }
  if (!to.ltc) {
    // For the first clip, the assignment takes over the rate, half-step and pairing settings. The
    // size and both pointers are reset straight away, since the destination would otherwise share
    // the source's entries; metaCpyLtcChg then makes its own copies.
    to = from;
    to.size = 0;
    to.ltc = to.last = nullptr;
    const int32_t result = metaCpyLtcChg(dst, src);
    if (result != META_OK) errLog(__LINE__, "metaCpyLtcChg failed.", static_cast<unsigned long>(result));
    return result;
  }
  // The LTC join counts on from its own last entry: an end at 499 puts the next clip at 500. The
  // UMID and KLV joins start at dst->duration instead, so the caller must raise the duration only
  // after all tables of a clip are joined.
  const uint32_t offset = to.last ? to.last->frameCount + 1 : 1;
  if (to.tcfps != from.tcfps) {
    errLog(__LINE__, "clip's fps mixed.", to.tcfps, from.tcfps);
    return META_FAIL;
  }
  if (isTrue(to.half_step) != isTrue(from.half_step)) {
    errLog(__LINE__, "clip's half step mixed.", static_cast<unsigned long>(to.half_step),
           static_cast<unsigned long>(from.half_step));
    return META_FAIL;
  }
  if (!to.last) {
    errLog(__LINE__, "invalid ltc table");
  } else {
    const int32_t base = static_cast<int32_t>(to.tcfps);
    // The former last entry is no longer the end of the table. Both time codes are turned into
    // frame numbers, and the status is worked out from how the new clip's first one follows on. If
    // either conversion fails, the old status stays.
    uint32_t last_frames = 0;
    uint32_t first_frames = 0;
    if (nrtCnvLtc2AbsltFTC(base, ltcMode(to.last->tc), to.last->tc, &last_frames) == META_OK &&
        nrtCnvLtc2AbsltFTC(base, ltcMode(from.ltc->tc), from.ltc->tc, &first_frames) == META_OK)
      to.last->status = nrtGetLTCStatusCore(last_frames, first_frames, ltcMode(to.last->tc), base);
  }
  for (const _NrtLtcChange *entry = from.ltc; entry; entry = entry->next) {
    const int32_t result = nrtAppendLtcChg(dst, entry, offset);
    if (result != META_OK) {
      errLog(__LINE__, "nrtAppendLtcChg failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  return META_OK;
}

int32_t nrtAppendUmidBasicChangeTable(_NrtMeta *dst, const _NrtMeta *src) {
  if (!dst || !src) {
    errLog(__LINE__, "invalid arg.");
    return META_INVALIDARG;
  }
  int32_t result = META_OK;
  if (markOdd(src->umid_basic, &dst->umid_basic, NRT_CHG_BASIC, "odd changes in src_nrt umid basic table.",
              "alloc umid basic table error.", &result))
    return result;
  // A destination marked by an earlier odd clip takes no more entries, and that is not an error.
  if (!mergeable(dst->umid_basic)) return META_OK;
  const uint32_t offset = dst->duration;
  const auto *first = src->umid_basic ? static_cast<const _NrtBasicChange *>(src->umid_basic->change) : nullptr;
  // Without a change at frame 0 the new clip would seem to continue the previous clip's value.
  // With 500 frames joined so far and a first change at 20, a filler without value goes to 500 and
  // the change to 520.
  if (!first || first->frameCount != 0) {
    if ((result = nrtAppendUmidBasic(dst, nullptr, offset)) != META_OK) {
      errLog(__LINE__, "nrtAppendUmidBasic failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  for (const _NrtBasicChange *entry = first; entry; entry = entry->next) {
    if ((result = nrtAppendUmidBasic(dst, entry, offset)) != META_OK) {
      errLog(__LINE__, "nrtAppendUmidBasic failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  nrtFixUmidBasicChangeTable(dst);
  return META_OK;
}

int32_t nrtAppendUmidWreWhoChangeTableCore(_NrtMeta *dst, const _NrtMeta *src, _NrtWreWhoType type) {
  if (!dst || !src) {
    errLog(__LINE__, "invalid arg.");
    return META_INVALIDARG;
  }
  _NrtChgTable **to = nrt_edit::wreWhoSlot(dst, type);
  if (!to) {
    errLog(__LINE__, "parameter err", static_cast<unsigned long>(type));
    return META_INVALIDARG;
  }
  // The cast is needed because wreWhoSlot takes a writable record; the source is only read. The
  // check of the destination's slot above has already ruled out an unknown type, so this result
  // can be dereferenced.
  const _NrtChgTable *from = *nrt_edit::wreWhoSlot(const_cast<_NrtMeta *>(src), type);
  const bool where = type == NRT_WREWHO_WHERE;
  int32_t result = META_OK;
  if (markOdd(from, to, where ? NRT_CHG_WHERE : NRT_CHG_WHO, "odd changes in src_nrt umid where/who table.",
              where ? "alloc umid where table error." : "alloc umid who table error.", &result))
    return result;
  if (!mergeable(*to)) return META_OK;
  const uint32_t offset = dst->duration;
  const auto *first = from ? static_cast<const _NrtWreWhoChange *>(from->change) : nullptr;
  if (!first || first->frameCount != 0) {
    if ((result = nrtAppendUmidWreWho(dst, nullptr, offset, type)) != META_OK) {
      errLog(__LINE__, "nrtAppendUmidWhere failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  for (const _NrtWreWhoChange *entry = first; entry; entry = entry->next) {
    if ((result = nrtAppendUmidWreWho(dst, entry, offset, type)) != META_OK) {
      errLog(__LINE__, "nrtAppendUmidWhere failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  nrtFixUmidWreWhoChangeTable(dst, type);
  return META_OK;
}

int32_t nrtAppendUmidWhereChangeTable(_NrtMeta *dst, const _NrtMeta *src) {
  return nrtAppendUmidWreWhoChangeTableCore(dst, src, NRT_WREWHO_WHERE);
}

int32_t nrtAppendUmidWhoChangeTable(_NrtMeta *dst, const _NrtMeta *src) {
  return nrtAppendUmidWreWhoChangeTableCore(dst, src, NRT_WREWHO_WHO);
}

int32_t nrtAppendUmidWhenChangeTable(_NrtMeta *dst, const _NrtMeta *src) {
  if (!dst || !src) {
    errLog(__LINE__, "invalid arg.");
    return META_INVALIDARG;
  }
  int32_t result = META_OK;
  if (markOdd(src->umid_when, &dst->umid_when, NRT_CHG_WHEN, "odd changes in src_nrt umid when table.",
              "alloc umid when table error.", &result))
    return result;
  if (!mergeable(dst->umid_when)) return META_OK;
  const uint32_t join = dst->duration;
  const auto *first = src->umid_when ? static_cast<const _NrtWhenChange *>(src->umid_when->change) : nullptr;
  // 0 stands both for a change at frame 0 and for no change at all, which is why the branch below
  // tests first as well.
  const uint32_t first_frame = first ? first->frameCount : 0;
  auto *last = dst->umid_when ? static_cast<_NrtWhenChange *>(dst->umid_when->last) : nullptr;
  // True when the earlier clips end with an end entry on the very frame before the join, such as
  // 499 for a join at 500. The test for join > 0 keeps join - 1 from wrapping around.
  const bool closed = last && join > 0 && last->frameCount == join - 1 && last->status == NRT_WHEN_END;
  if (!first || first_frame != 0) {
    if (closed) last->status = NRT_WHEN_IRREGULAR;
    // A gap before the first value is closed by an irregular entry on the frame just before it.
    // Joining at 500 with a first change at 20 gives none at 500, irregular at 519 and the change
    // at 520. With a first change at 1 both would fall on 500, so only the irregular one is
    // written. Without any change, only the none entry is added.
    if (first_frame == 1) {
      result = appendWhenFiller(dst, NRT_WHEN_IRREGULAR, join);
    } else {
      result = appendWhenFiller(dst, NRT_WHEN_NONE, join);
      if (result == META_OK && first_frame > 1)
        result = appendWhenFiller(dst, NRT_WHEN_IRREGULAR, join + first_frame - 1);
    }
  } else if (closed) {
    // Both sides have values that meet at the join, so the old end entry gets a status computed
    // from the two values. If that fails, the table is marked as not pair-codable, but the entries
    // are still appended.
    int32_t status = 0;
    if (nrtGetUmidWhenStatus(last->value, first->value, 0, &status) != META_OK)
      dst->umid_when->pair_codable = META_BOOL_FALSE;
    else
      last->status = status;
  } else if (last && last->status == NRT_WHEN_NONE && join > 0) {
    // The earlier clips end in a stretch without values and the new clip starts with one, so frame
    // join - 1 must carry the irregular status: the last entry is changed if it stands there,
    // otherwise a filler is added.
    if (last->frameCount == join - 1)
      last->status = NRT_WHEN_IRREGULAR;
    else
      result = appendWhenFiller(dst, NRT_WHEN_IRREGULAR, join - 1);
  }
  if (result != META_OK) {
    errLog(__LINE__, "nrtAppendUmidWhen failed.", static_cast<unsigned long>(result));
    return result;
  }
  for (const _NrtWhenChange *entry = first; entry; entry = entry->next) {
    if ((result = nrtAppendUmidWhen(dst, entry, entry->status, join)) != META_OK) {
      errLog(__LINE__, "nrtAppendUmidWhen failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  nrtFixUmidWhenChangeTable(dst);
  return META_OK;
}

int32_t nrtAppendKlvPacketTable(_NrtMeta *dst, const _NrtMeta *src) {
  if (!dst || !src) {
    errLog(__LINE__, "invalid arg.");
    return META_INVALIDARG;
  }
  const _NrtChgTable *from = src->klv_pack;
  if (!mergeable(from)) {
    errLog(__LINE__, "invalid src_nrt klvtable.", static_cast<unsigned long>(src->ltc_table.pair_codable));
    return META_FAIL;
  }
  const uint32_t offset = dst->duration;
  if (dst->klv_pack) {
    auto *last = static_cast<_NrtKlvChange *>(dst->klv_pack->last);
    // The last packet's "over" status cannot stay once another clip follows. It becomes a spot if
    // it has data and none if it is empty.
    if (last && last->status == NRT_KLV_OVER) last->status = last->len_val ? NRT_KLV_SPOT : NRT_KLV_NONE;
  }
  const auto *first = from ? static_cast<const _NrtKlvChange *>(from->change) : nullptr;
  int32_t result = META_OK;
  if (!first || first->frameCount != 0) {
    if ((result = nrtAppendKlvPacket(dst, nullptr, offset)) != META_OK) {
      errLog(__LINE__, "nrtAppendKlvPacket failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  for (const _NrtKlvChange *entry = first; entry; entry = entry->next) {
    if ((result = nrtAppendKlvPacket(dst, entry, offset)) != META_OK) {
      errLog(__LINE__, "nrtAppendKlvPacket failed.", static_cast<unsigned long>(result));
      return result;
    }
  }
  nrtOrderKlvChg(dst);
  return META_OK;
}

// ---- shortening ------------------------------------------------------------------------------

int32_t nrtShortenDuration(_NrtMeta *nrt, uint32_t new_duration, const _NrtFrameInfo *last_frame) {
  // A duration of 0 is refused, as is lengthening. An unchanged duration succeeds below without
  // touching the tables.
  if (!nrt || new_duration == 0 || new_duration > nrt->duration) return META_INVALIDARG;
  if (new_duration == nrt->duration) return META_OK;
  const uint32_t last = new_duration - 1;
  if (last_frame) {
    // The only step that adds entries runs before the duration or any list changes, so a full pool
    // is reported while the record is still whole. For a new duration of 500 the entries go to
    // frame 499.
    int32_t result = makeEndEntries(nrt, last);
    if (result != META_OK) return result;
  }
  nrt->duration = new_duration;
  // Without the info of the new last frame no end entry can be filled in, so the LTC and UMID
  // tables stay uncut; the duration, the KLV packets and the key frame are still adjusted.
  if (last_frame) {
    int32_t result = shortenLtc(nrt, last, last_frame);
    if (result != META_OK) return result;
    struct Step {
      _NrtChgTable *table;
      const char *text;
    };
    const Step steps[] = {{nrt->umid_basic, "shorten basic chg failed."},
                          {nrt->umid_when, "shorten when chg failed."},
                          {nrt->umid_where, "shorten where chg failed."},
                          {nrt->umid_who, "shorten who chg failed."}};
    for (const Step &step : steps) {
      if (!step.table) continue;
      switch (step.table->type) {
        case NRT_CHG_BASIC: result = cutAfter<_NrtBasicChange>(step.table, last, nrtFreeBasicChgLst); break;
        case NRT_CHG_WHEN: result = shortenWhen(step.table, last, last_frame); break;
        default: result = cutAfter<_NrtWreWhoChange>(step.table, last, nrtFreeWreWhoChgLst); break;
      }
      if (result != META_OK) {
        // shortenWhen logs its own failure, so the general message is added only for the tables
        // cut directly.
        if (step.table->type != NRT_CHG_WHEN) errLog(__LINE__, "free chg failed.", static_cast<unsigned long>(result));
        errLog(__LINE__, step.text, static_cast<unsigned long>(result));
        return result;
      }
    }
  }
  if (_NrtChgTable *klv = nrt->klv_pack) {
    const int32_t result = cutAfter<_NrtKlvChange>(klv, last, nrtFreeKlvChgLst);
    if (result != META_OK) errLog(__LINE__, "free chg failed.", static_cast<unsigned long>(result));
    // A KLV table that lost all its packets is removed from the record instead of being kept
    // empty.
    if (!klv->change) nrtFreeChgTable(nrt, klv);
    nrtSetNumOfEm(nrt);  // the index must not keep released packets
  }
  // A key frame beyond the new end is dropped, not moved. The pointer is set to null so that
  // nrtSetKeyFrame allocates a fresh one later.
  if (nrt->keyframe && *nrt->keyframe >= new_duration) {
    nrtMemFree(nrt->keyframe);
    nrt->keyframe = nullptr;
  }
  return META_OK;
}

}  // extern "C"
