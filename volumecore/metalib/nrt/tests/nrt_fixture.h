// A fully populated non-real-time metadata record for the tests of the model, writers and copy.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "metalib_testing/MetaTestEnvironment.h"
#include "nrt/nrt_check.h"
#include "nrt/nrt_meta.h"

namespace nrt_testing {

// Builds one metadata record with known contents and walks such a record to gather the addresses
// of its separate blocks. Small helpers write predictable bytes and strings, so expected output
// can be worked out by hand: fill counts up from its seed and wraps past 0xFF, so seed 0x10 over
// 32 bytes gives 10, 11 and so on up to 2F. makeFullRecord allocates a parent before the children
// that hang on it and hands the record to its caller. collectPointers follows the same tree, so a
// newly added owned block needs a line there too. The test class resets state before each case.
inline void fill(unsigned char *bytes, size_t count, unsigned char seed) {
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
}

inline char *text(const char *value) {
  const size_t length = std::strlen(value);
  // The extra byte holds the terminator, which the memcpy below brings along with the text.
  auto *copy = static_cast<char *>(xmlMemAlloc(length + 1));
  std::memcpy(copy, value, length + 1);
  return copy;
}

// Clears the whole field, then copies at most size - 1 bytes, so a terminator is left whatever the
// length. "front" in a 4-byte field becomes "fro", while "abc" fits whole. The size must be at
// least 1.
inline void set(char *field, size_t size, const char *value) {
  std::memset(field, 0, size);
  const size_t length = std::strlen(value);
  std::memcpy(field, value, length < size ? length : size - 1);
}
// The field must be a real array: for a pointer, sizeof would give the size of the pointer instead
// of the buffer. Members such as creator or desc are pointers and take text() instead.
#define NRT_SET(field, value) ::nrt_testing::set(field, sizeof field, value)

// Passing the table's current last entry as the predecessor appends, so calls must come in frame
// order. ASSERT_EQ returns from this helper only; the caller carries on after a failure.
inline void addLtc(_NrtMeta *nrt, uint32_t frame, uint32_t tc, int32_t status) {
  _NrtLtcChange *entry = nullptr;
  ASSERT_EQ(0, nrtAllocLtcChg(&nrt->ltc_table, nrt->ltc_table.last, &entry));
  entry->frameCount = frame;
  entry->tc = tc;
  entry->status = status;
}

// Walks to the tail because the new element is linked after a given predecessor. On a device
// without elements the walk ends at null, which asks for the first one.
inline void addElement(_NrtDevice *device, const char *hardware, const char *software) {
  _NrtElement *last = device->element;
  while (last && last->next) last = last->next;
  _NrtElement *element = nullptr;
  ASSERT_EQ(0, nrtAllocDevElm(device, last, &element));
  NRT_SET(element->hardware, hardware);
  NRT_SET(element->software, software);
}

// The model goes into the member called name, which the expected documents show as modelName.
inline void fillDevice(_NrtDevice *device, const char *maker, const char *model, const char *serial) {
  NRT_SET(device->manufacturer, maker);
  NRT_SET(device->name, model);
  NRT_SET(device->serialno, serial);
}

// The second value is the number of decimals to print, not a precision of the float: 1.0 with 4
// gives 1.0000, 1.5 with 2 gives 1.50 and 2.0 with 0 gives 2.
inline _CdlFloat cdlFloat(float value, uint32_t digits) { return _CdlFloat{value, digits}; }

// Every member and table of the record set; nothing the writer leaves out at version 200.
inline _NrtMeta *makeFullRecord() {
  // The checks here are EXPECT, since ASSERT can only be used in a function that returns void.
  _NrtMeta *nrt = nullptr;
  EXPECT_EQ(0, nrtAllocNrtMeta(&nrt));
  // This becomes the lastUpdate attribute of the root element. The separately allocated
  // last_update further down becomes the LastUpdate element, and the two dates differ so that a
  // mix-up shows.
  NRT_SET(nrt->nrt_last_update.value, "2026-01-02T03:04:05+09:00");
  fill(nrt->target_material.umidRef, 32, 0x10);
  nrt->target_material.status = 2;
  nrt->duration = 300;
  nrt->ltc_table.tcfps = 25;
  // Flags of this kind are not plain booleans: 2 is written as "true" here, and the 1 in cache_rec
  // below as "false".
  nrt->ltc_table.half_step = 2;
  addLtc(nrt, 0, 0x00000010, NRT_TIME_INCREMENT);
  // Frame 299 is the last one of a duration of 300, as frames count from 0.
  addLtc(nrt, 299, 0x24590010, NRT_TIME_END);
  NRT_SET(nrt->creation_date.value, "2026-01-02T03:04:05Z");
  EXPECT_EQ(0, nrtAllocLastUpdate(&nrt->last_update));
  NRT_SET(nrt->last_update->value, "2026-01-03T00:00:00-05:30");
  nrt->ubit = static_cast<_NrtUbit331m *>(xmlMemAlloc(sizeof(_NrtUbit331m)));
  fill(nrt->ubit->value, 8, 0xA0);
  nrt->keyframe = static_cast<uint32_t *>(xmlMemAlloc(sizeof(uint32_t)));
  *nrt->keyframe = 12;

  EXPECT_EQ(0, nrtAllocChgTable(&nrt->umid_basic, NRT_CHG_BASIC));
  _NrtBasicChange *basic = nullptr;
  // A null predecessor makes the first entry of a table. Its frameCount is not set here, yet the
  // expected documents show 0, so the tests rely on the allocator to supply that.
  EXPECT_EQ(0, nrtAllocBasicChg(nrt->umid_basic, nullptr, &basic));
  fill(basic->value, 32, 0x20);
  basic->status = NRT_TRIGGER_START;
  // The old pointer is passed by value as the predecessor while its address receives the new
  // entry, so from here on basic means the second entry. The first must be complete before this
  // call.
  EXPECT_EQ(0, nrtAllocBasicChg(nrt->umid_basic, basic, &basic));
  basic->frameCount = 150;
  fill(basic->value, 32, 0x40);
  basic->status = NRT_TRIGGER_OVER;

  EXPECT_EQ(0, nrtAllocChgTable(&nrt->umid_when, NRT_CHG_WHEN));
  _NrtWhenChange *when = nullptr;
  EXPECT_EQ(0, nrtAllocWhenChg(nrt->umid_when, nullptr, &when));
  fill(when->value, 8, 0x01);
  when->status = NRT_WHEN_INCREMENT;
  EXPECT_EQ(0, nrtAllocWhenChg(nrt->umid_when, when, &when));
  when->frameCount = 299;
  fill(when->value, 8, 0x11);
  when->status = NRT_WHEN_END;

  EXPECT_EQ(0, nrtAllocChgTable(&nrt->umid_where, NRT_CHG_WHERE));
  _NrtWreWhoChange *where = nullptr;
  // Where and who entries share one type, so the last argument tells the allocator which is meant.
  // It has to agree with the kind given to the table.
  EXPECT_EQ(0, nrtAllocWreWhoChg(nrt->umid_where, nullptr, &where, NRT_WREWHO_WHERE));
  fill(where->value, 12, 0x31);
  where->status = NRT_TRIGGER_START;
  EXPECT_EQ(0, nrtAllocChgTable(&nrt->umid_who, NRT_CHG_WHO));
  _NrtWreWhoChange *who = nullptr;
  EXPECT_EQ(0, nrtAllocWreWhoChg(nrt->umid_who, nullptr, &who, NRT_WREWHO_WHO));
  fill(who->value, 12, 0x51);
  who->status = NRT_TRIGGER_START;

  EXPECT_EQ(0, nrtAllocChgTable(&nrt->klv_pack, NRT_CHG_KLV));
  _NrtKlvChange *klv = nullptr;
  EXPECT_EQ(0, nrtAllocKlvChg(nrt->klv_pack, nullptr, &klv));
  klv->frameCount = 10;
  fill(klv->key, 16, 0x60);
  klv->len_val = static_cast<unsigned char *>(xmlMemAlloc(6));
  // The first byte is the length of the value: 03 covers AB CD EF. The two zeros after it lie
  // outside that length, and the expected text is 03ABCDEF, so a writer that ran on to the end of
  // the block would be caught.
  const unsigned char first[] = {0x03, 0xAB, 0xCD, 0xEF, 0, 0};
  std::memcpy(klv->len_val, first, sizeof first);
  klv->status = NRT_KLV_START;
  EXPECT_EQ(0, nrtAllocKlvChg(nrt->klv_pack, klv, &klv));
  klv->frameCount = 20;
  fill(klv->key, 16, 0x70);
  klv->len_val = static_cast<unsigned char *>(xmlMemAlloc(4));
  // Same layout with a length of 1, so the expected text is 015A and the two zeros stay out.
  const unsigned char second[] = {0x01, 0x5A, 0, 0};
  std::memcpy(klv->len_val, second, sizeof second);
  klv->status = NRT_KLV_SPOT;

  EXPECT_EQ(0, nrtAllocVideoFormat(nrt));
  _NrtVideoRecPort *port = nullptr;
  EXPECT_EQ(0, nrtAllocVideoRecPort(&nrt->video->rec_port, &port));
  port->port = 5;
  port->track_dst = 10;
  NRT_SET(port->angle, "front");
  // The second port gets no angle, which covers the case where the attribute is left out.
  EXPECT_EQ(0, nrtAllocVideoRecPort(&nrt->video->rec_port, &port));
  port->port = 6;
  port->track_dst = 11;
  _NrtVideoFrame &frame = nrt->video->frame;
  frame.codec = 18;
  frame.capture_fps = static_cast<_NrtCaptureFps *>(xmlMemAlloc(sizeof(_NrtCaptureFps)));
  // Cleared first because only some members are set by hand afterwards, and NRT_SET clears no more
  // than its own field.
  std::memset(frame.capture_fps, 0, sizeof(_NrtCaptureFps));
  NRT_SET(frame.capture_fps->value, "59.94");
  // The scan value supplies the suffix: rate "59.94" with scan 1 is expected as 59.94i, while
  // rec_fps below is a plain string that stays 59.94.
  frame.capture_fps->scan = 1;
  frame.capture_fps->kind = NRT_CAPTURE_FPS_RATE;
  frame.rec_fps = text("59.94");
  frame.rec_fps_kind = 1;
  frame.format_fps = 3;
  EXPECT_EQ(0, nrtAllocVideoLayout(&nrt->video->layout));
  _NrtVideoLayout *layout = nrt->video->layout;
  layout->aspect_ratio = 3;
  EXPECT_EQ(0, nrtAllocPullDownSetting(&layout->pd_setting));
  layout->pd_setting->pd_kind = 3;
  NRT_SET(layout->pd_setting->a_frame_phase, "01");
  layout->pixel = 1920;
  layout->numOfVerticalLine = 1080;
  layout->pixelAspect = text("1:1");
  layout->flip = 1;

  EXPECT_EQ(0, nrtAllocAudioFormat(nrt));
  nrt->audio->num_achannel = 2;
  // The two ports differ only in the third value, the track destination: 2 is written as CH1 and 3
  // as CH2. The count above has to match the ports filled here.
  nrt->audio->port[0] = _NrtAudioPort{3, 3, 2, 2};
  nrt->audio->port[1] = _NrtAudioPort{3, 3, 3, 2};

  _NrtSubStream *sub = nullptr;
  EXPECT_EQ(0, nrtAllocSubStream(nrt, nullptr, &sub));
  sub->codec = 67;

  EXPECT_EQ(0, nrtAllocTamoCamera(nrt));
  // In order: image reversal (2 is written as "true"), pixels, lines and black set-up level.
  nrt->tamo_camera->layout = _NrtCamLayout{2, 1920, 1080, 7};
  NRT_SET(nrt->tamo_camera->lenz, "L-100");
  _NrtElement *cam = nullptr;
  // This camera is not a _NrtDevice, so addElement cannot serve it and its element is allocated
  // directly.
  EXPECT_EQ(0, nrtAllocTamoCamElm(nrt->tamo_camera, nullptr, &cam));
  NRT_SET(cam->hardware, "CamHw");
  NRT_SET(cam->software, "1.0");

  EXPECT_EQ(0, nrtAllocDevice(nrt));
  fillDevice(nrt->device, "Maker", "Model-X", "SN001");
  addElement(nrt->device, "HW1", "SW1");
  // A second element makes addElement walk past an existing one and fixes the output order, HW1
  // before HW2.
  addElement(nrt->device, "HW2", "SW2");
  EXPECT_EQ(0, nrtAllocCamera(nrt));
  fillDevice(nrt->camera, "CamMaker", "CamModel", "CS01");
  addElement(nrt->camera, "CH", "CS");
  EXPECT_EQ(0, nrtAllocLens(nrt));
  fillDevice(nrt->lens, "LensMaker", "LensModel", "LS01");
  addElement(nrt->lens, "LH", "LSW");

  // Holds characters that XML must escape: the expected name is A &amp; B &lt;1&gt;. The alias
  // below does the same for double quotes.
  nrt->creator = text("A & B <1>");
  EXPECT_EQ(0, nrtAllocTitle(nrt));
  NRT_SET(nrt->title->alias.lang_type, "en");
  NRT_SET(nrt->title->alias.lang, "Alias \"Title\"");
  NRT_SET(nrt->title->usascii, "Title");
  nrt->desc = text("Description text");
  nrt->gps_path = text("gps/track.gpx");
  EXPECT_EQ(0, nrtAllocRecordingMode(nrt));
  nrt->r_mode->type = 1;
  nrt->r_mode->cache_rec = 1;

  EXPECT_EQ(0, nrtAllocAcquisitionRecord(nrt));
  _NrtAcquisitionRecord *acq = nrt->acquisition_record;
  _NrtPackage *package = nullptr;
  EXPECT_EQ(0, nrtAllocPackage(&acq->package, 0, &package));
  NRT_SET(package->type, "T");
  NRT_SET(package->file, "F");
  NRT_SET(package->name, "N");
  _NrtGroup *group = nullptr;
  EXPECT_EQ(0, nrtAllocGroup(&acq->group, 0, &group));
  NRT_SET(group->name, "G");
  _NrtItem *item = nullptr;
  EXPECT_EQ(0, nrtAllocItem(&group->item, 0, &item));
  NRT_SET(item->name, "I1");
  NRT_SET(item->value, "V1");
  // The index is the position in the list, so the second item passes 1. The variable item is
  // reused, which is fine because the group's list already holds the first.
  EXPECT_EQ(0, nrtAllocItem(&group->item, 1, &item));
  NRT_SET(item->name, "I2");
  NRT_SET(item->value, "V2");
  // Counted by hand; it must follow the number of items added above.
  acq->item_count = 2;

  nrt->stereoscopic3d = static_cast<_NrtStereoscopic3D *>(xmlMemAlloc(sizeof(_NrtStereoscopic3D)));
  std::memset(nrt->stereoscopic3d, 0, sizeof(_NrtStereoscopic3D));
  NRT_SET(nrt->stereoscopic3d->eye, "left");
  fill(nrt->stereoscopic3d->pairWith, 32, 0x80);
  nrt->original_material = static_cast<_NrtOriginalMaterial *>(xmlMemAlloc(sizeof(_NrtOriginalMaterial)));
  fill(nrt->original_material->umidRef, 32, 0x90);
  nrt->original_material->clipBegin = 5;

  EXPECT_EQ(0, nrtAllocRelevantFiles(nrt));
  _NrtRelatedTo *related = nullptr;
  EXPECT_EQ(0, nrtAllocRelatedTo(nrt->relevant_files, 0, &related));
  fill(related->umid, 32, 0xB0);
  NRT_SET(related->file, "A.MXF");
  NRT_SET(related->rel, "proxy");

  nrt->planning_metadata_ref =
      static_cast<_NrtPlanningMetadataRef *>(xmlMemAlloc(sizeof(_NrtPlanningMetadataRef)));
  std::memset(nrt->planning_metadata_ref, 0, sizeof(_NrtPlanningMetadataRef));
  NRT_SET(nrt->planning_metadata_ref->file, "P.XML");
  NRT_SET(nrt->planning_metadata_ref->assignId, "ID1");

  EXPECT_EQ(0, nrtAllocUserDescMeta(nrt));
  _NrtUDMeta *meta = nullptr;
  EXPECT_EQ(0, nrtAllocUDMeta(nrt->user_desc_meta, 0, &meta));
  NRT_SET(meta->name, "k");
  NRT_SET(meta->content, "v");

  EXPECT_EQ(0, nrtAllocExtendedContents(nrt));
  _NrtExtXml *ext = nullptr;
  EXPECT_EQ(0, nrtAllocExtXml(nrt->ext_contents, 0, &ext));
  ext->kind = NRT_EXT_KIND_ASC_CDL;
  // This prefix appears on the elements of the collection in the expected document, as in
  // cdl:ColorCorrection.
  NRT_SET(ext->prefix, "cdl");
  EXPECT_EQ(0, cdlAllocColorCorrectionCollection(&ext->collection));
  _CdlColorCorrectionCollection *coll = ext->collection;
  coll->description[0] = text("Coll");
  coll->input_description = text("in");
  coll->viewing_description = text("view");
  _CdlColorCorrection *cc = nullptr;
  EXPECT_EQ(0, cdlAllocColorCorrection(coll, &cc));
  cc->id = text("cc1");
  cc->description[0] = text("d1");
  _CdlSopNode *sop = nullptr;
  EXPECT_EQ(0, cdlAllocSOPNode(cc, &sop));
  // Selects between two element names: 1 is expected to give SOPNode here, and the 2 in the
  // saturation node gives ASC_SAT, so both forms are covered.
  sop->is_alias = 1;
  sop->slope[0] = cdlFloat(1.0f, 4);
  sop->slope[1] = cdlFloat(0.5f, 1);
  sop->slope[2] = cdlFloat(2.0f, 0);
  // The numbers in these nodes are exact in binary floating point, so the printed decimals do not
  // depend on rounding.
  sop->offset[0] = cdlFloat(-0.125f, 3);
  sop->offset[1] = cdlFloat(0.0f, 1);
  sop->offset[2] = cdlFloat(0.25f, 2);
  sop->power[0] = cdlFloat(1.5f, 2);
  sop->power[1] = cdlFloat(1.0f, 1);
  sop->power[2] = cdlFloat(0.75f, 2);
  _CdlSatNode *sat = nullptr;
  EXPECT_EQ(0, cdlAllocSatNode(cc, &sat));
  sat->is_alias = 2;
  sat->saturation = cdlFloat(1.25f, 2);
  return nrt;
}

// Every block the record owns, for the tests that nothing is shared.
inline void collectPointers(const _NrtMeta *nrt, std::set<const void *> &out) {
  // Null is left out because two records with the same member unset would otherwise seem to share
  // a block. The set is added to, not cleared, and a block reached twice counts once.
  auto add = [&out](const void *p) {
    if (p) out.insert(p);
  };
  // A node and the object it carries are separate blocks. The list header is not added, as it may
  // be embedded in its parent; where it is a block of its own the caller adds it. Pointers inside
  // the objects are also left to the caller.
  auto addList = [&](const _MetaLinkedList *list) {
    for (const _MetaLinkedListNode *node = list->start; node; node = node->next) {
      add(node);
      add(node->obj);
    }
  };
  auto addDescriptions = [&](char *const *description) {
    // Looks at every slot instead of stopping at the first null, so a gap in the array hides
    // nothing.
    for (int i = 0; i < CDL_DESCRIPTION_NUM; ++i) add(description[i]);
  };
  add(nrt);
  // The table itself is embedded in the record and has no address of its own to add; only its
  // entries do. The same holds for rec_port and frame in the video format.
  for (const _NrtLtcChange *e = nrt->ltc_table.ltc; e; e = e->next) add(e);
  add(nrt->last_update);
  add(nrt->ubit);
  add(nrt->keyframe);
  const _NrtChgTable *tables[] = {nrt->umid_basic, nrt->umid_when, nrt->umid_where, nrt->umid_who, nrt->klv_pack};
  for (const _NrtChgTable *t : tables) {
    if (!t) continue;
    add(t);
    add(t->klv_chg_status);
  }
  // The change member has to be cast to the entry type of its table before next can be followed,
  // hence one loop per table. The conditional turns a missing table into an empty walk.
  for (auto *e = nrt->umid_basic ? static_cast<_NrtBasicChange *>(nrt->umid_basic->change) : nullptr; e; e = e->next) add(e);
  for (auto *e = nrt->umid_when ? static_cast<_NrtWhenChange *>(nrt->umid_when->change) : nullptr; e; e = e->next) add(e);
  for (auto *e = nrt->umid_where ? static_cast<_NrtWreWhoChange *>(nrt->umid_where->change) : nullptr; e; e = e->next) add(e);
  for (auto *e = nrt->umid_who ? static_cast<_NrtWreWhoChange *>(nrt->umid_who->change) : nullptr; e; e = e->next) add(e);
  for (auto *e = nrt->klv_pack ? static_cast<_NrtKlvChange *>(nrt->klv_pack->change) : nullptr; e; e = e->next) {
    add(e);
    // The KLV entries are the only ones here with a further block of their own.
    add(e->len_val);
  }
  for (const _NrtEmArea &index : nrt->em_area) {
    add(index.prev);
    add(index.entry);
  }
  if (const _NrtVideoFormat *video = nrt->video) {
    add(video);
    addList(&video->rec_port);
    add(video->frame.capture_fps);
    add(video->frame.rec_fps);
    if (video->layout) {
      add(video->layout);
      add(video->layout->pd_setting);
      add(video->layout->pixelAspect);
    }
  }
  add(nrt->audio);
  for (const _NrtSubStream *s = nrt->sub; s; s = s->next) add(s);
  if (nrt->tamo_camera) {
    add(nrt->tamo_camera);
    for (const _NrtElement *e = nrt->tamo_camera->element; e; e = e->next) add(e);
  }
  for (const _NrtDevice *d : {nrt->device, nrt->camera, nrt->lens}) {
    if (!d) continue;
    add(d);
    for (const _NrtElement *e = d->element; e; e = e->next) add(e);
  }
  add(nrt->creator);
  add(nrt->title);
  add(nrt->desc);
  add(nrt->gps_path);
  add(nrt->r_mode);
  if (const _NrtAcquisitionRecord *acq = nrt->acquisition_record) {
    add(acq);
    addList(&acq->package);
    addList(&acq->group);
    // addList has recorded the groups but not what is inside them, so a second walk takes the item
    // list embedded in each group.
    for (const _MetaLinkedListNode *node = acq->group.start; node; node = node->next) {
      addList(&static_cast<const _NrtGroup *>(node->obj)->item);
    }
  }
  add(nrt->stereoscopic3d);
  add(nrt->original_material);
  if (nrt->relevant_files) {
    add(nrt->relevant_files);
    addList(nrt->relevant_files);
  }
  add(nrt->planning_metadata_ref);
  if (nrt->user_desc_meta) {
    add(nrt->user_desc_meta);
    addList(nrt->user_desc_meta);
  }
  add(nrt->frame_info_grp);
  add(nrt->tcinsert);
  if (nrt->ext_contents) {
    add(nrt->ext_contents);
    addList(nrt->ext_contents);
    for (const _MetaLinkedListNode *node = nrt->ext_contents->start; node; node = node->next) {
      const auto *entry = static_cast<const _NrtExtXml *>(node->obj);
      const _CdlColorCorrectionCollection *coll = entry->collection;
      // An entry without a collection has nothing below it to follow; its node and object were
      // already added by addList.
      if (!coll) continue;
      add(coll);
      addDescriptions(coll->description);
      add(coll->input_description);
      add(coll->viewing_description);
      addList(&coll->correction);
      for (const _MetaLinkedListNode *c = coll->correction.start; c; c = c->next) {
        const auto *cc = static_cast<const _CdlColorCorrection *>(c->obj);
        addDescriptions(cc->description);
        add(cc->input_description);
        add(cc->viewing_description);
        add(cc->id);
        addList(&cc->sop_node);
        addList(&cc->sat_node);
        // The nodes are already in the set; this walk adds just the description strings they own.
        for (const _MetaLinkedListNode *n = cc->sop_node.start; n; n = n->next) {
          addDescriptions(static_cast<const _CdlSopNode *>(n->obj)->description);
        }
        for (const _MetaLinkedListNode *n = cc->sat_node.start; n; n = n->next) {
          addDescriptions(static_cast<const _CdlSatNode *>(n->obj)->description);
        }
      }
    }
  }
}

// Arena, hooks and check switches back to their initial state for every case.
class NrtTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, then the check switches are reset. A test class derived from
    // this one that overrides SetUp must call this version, or it loses both steps.
    MetaArenaTest::SetUp();
    metaResetChkStat();
  }
};

}  // namespace nrt_testing
