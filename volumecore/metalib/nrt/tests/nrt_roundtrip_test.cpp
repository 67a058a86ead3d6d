// Written documents read back into equal records, at every version the writer serves.
#include <string>
#include <vector>

#include "metalib_testing/EscapingText.h"
#include "metaxml/meta_namespace.h"
#include "nrt/nrt_copy.h"
#include "nrt/nrt_parse.h"
#include "nrt/nrt_serializer.h"
#include "nrt_fixture.h"
#include "nrt_golden.h"

namespace nrt_testing {
namespace {

// Reads stored documents into records, writes the records out again and compares either the bytes
// or the records. The helpers read() and write() wrap the parser and the serializer, and
// expectEqualRecords() walks two records side by side through small helpers for texts, lists,
// devices and change tables. Records returned by read() belong to the test, which frees them with
// nrtFreeNrtMeta. The last test parses one document in memory arenas of growing size until the
// record fits.
class NrtRoundTripTest : public NrtTest {
 protected:
  void SetUp() override {
    NrtTest::SetUp();
    metaSetPrsCmpVer();
  }

  // Each call starts with a zeroed handler, so no parser state passes from one document to the
  // next. The result code goes back unchecked, since the arena test expects failures.
  static int32_t parse(const std::string &doc, _NrtMeta **out, _NrtErrInfo *err) {
    _XmlParserHandler handle{};
    return nrtParseNrtMeta(doc.data(), static_cast<int>(doc.size()), out, 11100, &handle, err);
  }

  // Reports a failed parse with its line and error number but still returns, because a gtest
  // ASSERT cannot be used in a function that returns a value. The result is null when the parser
  // gave no record, so callers check it before using it.
  static _NrtMeta *read(const std::string &doc) {
    _NrtMeta *nrt = nullptr;
    _NrtErrInfo err{};
    EXPECT_EQ(0, parse(doc, &nrt, &err)) << "line " << err.line << " error " << err.err_no;
    return nrt;
  }

  // On failure the result code comes back as text, so a comparison with the expected document
  // fails and shows the code.
  static std::string write(_NrtMeta *nrt, int32_t nrt_ver, int32_t lib_ver) {
    // 64 KiB leaves room for the longest case: 2,047 characters written as six-character entities
    // take 12,282 bytes.
    std::vector<char> buf(1 << 16);
    int32_t length = 0;
    const int32_t result = nrtSrlzNrtMetaWithVersion(buf.data(), static_cast<int32_t>(buf.size()), nrt, &length,
                                                     META_FPS_59_94_I, nrt_ver, lib_ver);
    if (result != 0) return "result " + std::to_string(result);
    return std::string(buf.data(), static_cast<size_t>(length));
  }
};

#define EXPECT_BYTES(a, b, n) EXPECT_EQ(0, std::memcmp((a), (b), (n))) << #a
// Works on fixed char arrays only. Members that are char pointers go through expectTexts, which
// also copes with null.
#define EXPECT_FIELD(a, b) EXPECT_STREQ(Field(a).c_str(), Field(b).c_str()) << #a

// The array size is taken from the type and bounds the search for the terminator, so a field
// filled to its last byte is still read within its limits. Bytes after a terminator are ignored.
template <size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Null and an empty string count as different: one is an absent text, the other a present one.
void expectTexts(const char *a, const char *b, const char *what) {
  if (!a || !b) {
    EXPECT_EQ(a == nullptr, b == nullptr) << what;
    return;
  }
  EXPECT_STREQ(a, b) << what;
}

// Slots are compared by position, so the same descriptions in another order fail.
void expectDescriptions(char *const *a, char *const *b) {
  for (int i = 0; i < CDL_DESCRIPTION_NUM; ++i) expectTexts(a[i], b[i], "description");
}

// The number of decimals must match as well as the value, since it decides how the number is
// written out again.
void expectFloats(const _CdlFloat *a, const _CdlFloat *b, int n) {
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(a[i].value, b[i].value);
    EXPECT_EQ(a[i].decimals, b[i].decimals);
  }
}

// T must be the type the list really holds, because metaLLGet's result is simply cast to it.
// Elements are passed on as non-const references so that a comparison can call expectList again on
// a list inside them.
template <typename T, typename Compare>
void expectList(_MetaLinkedList *a, _MetaLinkedList *b, Compare compare) {
  // Stops before any element is fetched when the lengths differ. An ASSERT leaves only this
  // helper, so the caller goes on with the next member.
  ASSERT_EQ(a->size, b->size);
  for (int32_t i = 0; i < a->size; ++i) {
    auto *x = static_cast<T *>(metaLLGet(a, i));
    auto *y = static_cast<T *>(metaLLGet(b, i));
    ASSERT_TRUE(x && y);
    compare(*x, *y);
  }
}

// Fails when just one side is present and returns true only when both are, so the caller may then
// dereference. Two absent members give false without a failure.
template <typename T>
bool bothOrNeither(const T *a, const T *b, const char *what) {
  EXPECT_EQ(a == nullptr, b == nullptr) << what;
  return a && b;
}

void expectDevices(const _NrtDevice *a, const _NrtDevice *b, const char *what) {
  if (!bothOrNeither(a, b, what)) return;
  EXPECT_FIELD(a->manufacturer, b->manufacturer);
  EXPECT_FIELD(a->name, b->name);
  EXPECT_FIELD(a->serialno, b->serialno);
  const _NrtElement *x = a->element, *y = b->element;
  // Stops at the end of the shorter list. The check after the loop then fails unless both ended
  // together.
  for (; x && y; x = x->next, y = y->next) {
    EXPECT_FIELD(x->hardware, y->hardware);
    EXPECT_FIELD(x->software, y->software);
  }
  EXPECT_EQ(x == nullptr, y == nullptr) << what << " elements";
}

// Entry has to match the table's kind, as the chain is reached through an untyped pointer. Frame
// and status are compared here for every kind, and compare adds the value that is particular to
// one.
template <typename Entry, typename Compare>
void expectTable(const _NrtChgTable *a, const _NrtChgTable *b, Compare compare) {
  if (!bothOrNeither(a, b, "change table")) return;
  EXPECT_EQ(a->type, b->type);
  EXPECT_EQ(a->size, b->size);
  EXPECT_EQ(a->pair_codable, b->pair_codable);
  auto *x = static_cast<const Entry *>(a->change);
  auto *y = static_cast<const Entry *>(b->change);
  for (; x && y; x = x->next, y = y->next) {
    EXPECT_EQ(x->frameCount, y->frameCount);
    EXPECT_EQ(x->status, y->status);
    compare(*x, *y);
  }
  EXPECT_EQ(x == nullptr, y == nullptr) << "entries";
}

// Every member the document carries.
void expectEqualRecords(const _NrtMeta *a, const _NrtMeta *b) {
  // The version and lib_version members are not compared in this function; the tests check them
  // where they matter.
  ASSERT_TRUE(a && b);
  EXPECT_FIELD(a->nrt_last_update.value, b->nrt_last_update.value);
  EXPECT_BYTES(a->target_material.umidRef, b->target_material.umidRef, 32);
  EXPECT_EQ(a->target_material.status, b->target_material.status);
  EXPECT_EQ(a->duration, b->duration);
  EXPECT_EQ(a->ltc_table.tcfps, b->ltc_table.tcfps);
  EXPECT_EQ(a->ltc_table.half_step, b->ltc_table.half_step);
  EXPECT_EQ(a->ltc_table.pair_codable, b->ltc_table.pair_codable);
  EXPECT_EQ(a->ltc_table.size, b->ltc_table.size);
  // Walks both chains in step, so the first differing entry is reported along with those after it.
  // A longer chain on either side is caught after the loop.
  const _NrtLtcChange *x = a->ltc_table.ltc, *y = b->ltc_table.ltc;
  for (; x && y; x = x->next, y = y->next) {
    EXPECT_EQ(x->frameCount, y->frameCount);
    EXPECT_EQ(x->tc, y->tc);
    EXPECT_EQ(x->status, y->status);
  }
  EXPECT_EQ(x == nullptr, y == nullptr) << "LTC entries";
  EXPECT_FIELD(a->creation_date.value, b->creation_date.value);
  if (bothOrNeither(a->last_update, b->last_update, "last update")) {
    EXPECT_FIELD(a->last_update->value, b->last_update->value);
  }
  if (bothOrNeither(a->ubit, b->ubit, "user bits")) {
    EXPECT_BYTES(a->ubit->value, b->ubit->value, 8);
  }
  if (bothOrNeither(a->keyframe, b->keyframe, "key frame")) {
    EXPECT_EQ(*a->keyframe, *b->keyframe);
  }
  expectTable<_NrtBasicChange>(a->umid_basic, b->umid_basic, [](const auto &p, const auto &q) {
    EXPECT_BYTES(p.value, q.value, 32);
  });
  expectTable<_NrtWhenChange>(a->umid_when, b->umid_when, [](const auto &p, const auto &q) {
    EXPECT_BYTES(p.value, q.value, 8);
  });
  // The two tables share one entry type, and kind tells where from who.
  for (auto pair : {std::make_pair(a->umid_where, b->umid_where), std::make_pair(a->umid_who, b->umid_who)}) {
    expectTable<_NrtWreWhoChange>(pair.first, pair.second, [](const auto &p, const auto &q) {
      EXPECT_EQ(p.kind, q.kind);
      EXPECT_BYTES(p.value, q.value, 12);
    });
  }
  expectTable<_NrtKlvChange>(a->klv_pack, b->klv_pack, [](const auto &p, const auto &q) {
    EXPECT_BYTES(p.key, q.key, 16);
    EXPECT_EQ(p.em_kind, q.em_kind);
    if (bothOrNeither(p.len_val, q.len_val, "KLV value")) {
      // The first byte is the length of the value that follows, so a length byte of 4 means 5
      // bytes to compare. Including that byte makes values of different lengths fail.
      EXPECT_BYTES(p.len_val, q.len_val, p.len_val[0] + 1u);
    }
  });
  if (bothOrNeither(a->video, b->video, "video")) {
    expectList<_NrtVideoRecPort>(&a->video->rec_port, &b->video->rec_port, [](const auto &p, const auto &q) {
      EXPECT_EQ(p.port, q.port);
      EXPECT_EQ(p.track_dst, q.track_dst);
      EXPECT_FIELD(p.angle, q.angle);
    });
    const _NrtVideoFrame &f = a->video->frame, &g = b->video->frame;
    EXPECT_EQ(f.codec, g.codec);
    // An optional part of the frame, with its own presence check, unlike the plain members around
    // it.
    if (bothOrNeither(f.capture_fps, g.capture_fps, "capture rate")) {
      EXPECT_FIELD(f.capture_fps->value, g.capture_fps->value);
      EXPECT_EQ(f.capture_fps->scan, g.capture_fps->scan);
      EXPECT_EQ(f.capture_fps->kind, g.capture_fps->kind);
    }
    expectTexts(f.rec_fps, g.rec_fps, "rec fps");
    EXPECT_EQ(f.rec_fps_kind, g.rec_fps_kind);
    EXPECT_EQ(f.format_fps, g.format_fps);
    const _NrtVideoLayout *l = a->video->layout, *m = b->video->layout;
    if (bothOrNeither(l, m, "layout")) {
      EXPECT_EQ(l->aspect_ratio, m->aspect_ratio);
      EXPECT_EQ(l->pixel, m->pixel);
      EXPECT_EQ(l->numOfVerticalLine, m->numOfVerticalLine);
      expectTexts(l->pixelAspect, m->pixelAspect, "pixel aspect");
      EXPECT_EQ(l->flip, m->flip);
      if (bothOrNeither(l->pd_setting, m->pd_setting, "pull-down")) {
        EXPECT_EQ(l->pd_setting->pd_kind, m->pd_setting->pd_kind);
        EXPECT_FIELD(l->pd_setting->a_frame_phase, m->pd_setting->a_frame_phase);
      }
    }
  }
  if (bothOrNeither(a->audio, b->audio, "audio")) {
    EXPECT_EQ(a->audio->num_achannel, b->audio->num_achannel);
    // Compares the whole port array and not just the first num_achannel entries, so unused entries
    // must match as well.
    EXPECT_BYTES(a->audio->port, b->audio->port, sizeof a->audio->port);
  }
  if (bothOrNeither(a->sub, b->sub, "sub stream")) {
    EXPECT_EQ(a->sub->codec, b->sub->codec);
  }
  if (bothOrNeither(a->tamo_camera, b->tamo_camera, "maker camera")) {
    const _NrtCamLayout &p = a->tamo_camera->layout, &q = b->tamo_camera->layout;
    EXPECT_EQ(p.image_rev, q.image_rev);
    EXPECT_EQ(p.pixel, q.pixel);
    EXPECT_EQ(p.numOfVerticalLine, q.numOfVerticalLine);
    EXPECT_EQ(p.blackSetUpLevel, q.blackSetUpLevel);
    EXPECT_FIELD(a->tamo_camera->lenz, b->tamo_camera->lenz);
    // The camera has an element chain but is no device, so the chains are lent to two blank
    // devices to reuse expectDevices. The blank names compare equal, and the chains still belong
    // to the records.
    _NrtDevice da{}, db{};
    da.element = a->tamo_camera->element;
    db.element = b->tamo_camera->element;
    expectDevices(&da, &db, "camera elements");
  }
  expectDevices(a->device, b->device, "device");
  expectDevices(a->camera, b->camera, "camera");
  expectDevices(a->lens, b->lens, "lens");
  expectTexts(a->creator, b->creator, "creator");
  if (bothOrNeither(a->title, b->title, "title")) {
    EXPECT_FIELD(a->title->alias.lang_type, b->title->alias.lang_type);
    EXPECT_FIELD(a->title->alias.lang, b->title->alias.lang);
    EXPECT_FIELD(a->title->usascii, b->title->usascii);
  }
  expectTexts(a->desc, b->desc, "description");
  expectTexts(a->gps_path, b->gps_path, "gps");
  if (bothOrNeither(a->r_mode, b->r_mode, "recording mode")) {
    EXPECT_EQ(a->r_mode->type, b->r_mode->type);
    EXPECT_EQ(a->r_mode->cache_rec, b->r_mode->cache_rec);
  }
  if (bothOrNeither(a->acquisition_record, b->acquisition_record, "acquisition")) {
    expectList<_NrtPackage>(&a->acquisition_record->package, &b->acquisition_record->package,
                            [](const auto &p, const auto &q) {
                              EXPECT_FIELD(p.type, q.type);
                              EXPECT_FIELD(p.file, q.file);
                              EXPECT_FIELD(p.name, q.name);
                            });
    // The parameters are not const here because expectList takes the inner item list by non-const
    // pointer.
    expectList<_NrtGroup>(&a->acquisition_record->group, &b->acquisition_record->group, [](auto &p, auto &q) {
      EXPECT_FIELD(p.name, q.name);
      expectList<_NrtItem>(&p.item, &q.item, [](const auto &r, const auto &s) {
        EXPECT_FIELD(r.name, s.name);
        EXPECT_FIELD(r.value, s.value);
      });
    });
    // The total is kept apart from the lists, so it could be wrong even when every group matches.
    EXPECT_EQ(a->acquisition_record->item_count, b->acquisition_record->item_count);
  }
  if (bothOrNeither(a->stereoscopic3d, b->stereoscopic3d, "stereoscopic")) {
    EXPECT_FIELD(a->stereoscopic3d->eye, b->stereoscopic3d->eye);
    EXPECT_BYTES(a->stereoscopic3d->pairWith, b->stereoscopic3d->pairWith, 32);
  }
  if (bothOrNeither(a->original_material, b->original_material, "original material")) {
    EXPECT_BYTES(a->original_material->umidRef, b->original_material->umidRef, 32);
    EXPECT_EQ(a->original_material->clipBegin, b->original_material->clipBegin);
  }
  if (bothOrNeither(a->relevant_files, b->relevant_files, "relevant files")) {
    // This member is itself a pointer to a list, hence the presence check first and no address
    // operator.
    expectList<_NrtRelatedTo>(a->relevant_files, b->relevant_files, [](const auto &p, const auto &q) {
      EXPECT_BYTES(p.umid, q.umid, 32);
      EXPECT_FIELD(p.file, q.file);
      EXPECT_FIELD(p.rel, q.rel);
    });
  }
  if (bothOrNeither(a->planning_metadata_ref, b->planning_metadata_ref, "planning")) {
    EXPECT_FIELD(a->planning_metadata_ref->file, b->planning_metadata_ref->file);
    EXPECT_FIELD(a->planning_metadata_ref->assignId, b->planning_metadata_ref->assignId);
  }
  if (bothOrNeither(a->user_desc_meta, b->user_desc_meta, "user metadata")) {
    expectList<_NrtUDMeta>(a->user_desc_meta, b->user_desc_meta, [](const auto &p, const auto &q) {
      EXPECT_FIELD(p.name, q.name);
      EXPECT_FIELD(p.content, q.content);
    });
  }
  if (bothOrNeither(a->ext_contents, b->ext_contents, "extended contents")) {
    expectList<_NrtExtXml>(a->ext_contents, b->ext_contents, [](auto &p, auto &q) {
      EXPECT_EQ(p.kind, q.kind);
      EXPECT_FIELD(p.prefix, q.prefix);
      // Entries without a collection on both sides are equal once kind and prefix match.
      if (!bothOrNeither(p.collection, q.collection, "collection")) return;
      expectDescriptions(p.collection->description, q.collection->description);
      expectTexts(p.collection->input_description, q.collection->input_description, "input");
      expectTexts(p.collection->viewing_description, q.collection->viewing_description, "viewing");
      expectList<_CdlColorCorrection>(&p.collection->correction, &q.collection->correction, [](auto &r, auto &s) {
        expectTexts(r.id, s.id, "id");
        expectDescriptions(r.description, s.description);
        expectTexts(r.input_description, s.input_description, "input");
        expectTexts(r.viewing_description, s.viewing_description, "viewing");
        expectList<_CdlSopNode>(&r.sop_node, &s.sop_node, [](const auto &u, const auto &v) {
          // Only true or not true is compared, so two different values that both mean "not true"
          // still match.
          EXPECT_EQ(u.is_alias == META_BOOL_TRUE, v.is_alias == META_BOOL_TRUE);
          expectDescriptions(u.description, v.description);
          // Slope, offset and power each hold three numbers, one for each colour channel.
          expectFloats(u.slope, v.slope, 3);
          expectFloats(u.offset, v.offset, 3);
          expectFloats(u.power, v.power, 3);
        });
        expectList<_CdlSatNode>(&r.sat_node, &s.sat_node, [](const auto &u, const auto &v) {
          EXPECT_EQ(u.is_alias == META_BOOL_TRUE, v.is_alias == META_BOOL_TRUE);
          expectDescriptions(u.description, v.description);
          // Saturation is a single number, passed as an array of one.
          expectFloats(&u.saturation, &v.saturation, 1);
        });
      });
    });
  }
}

// Compares the parsed document with a record built in memory, so a mistake that reader and writer
// share cannot cancel out here.
TEST_F(NrtRoundTripTest, FullRecordReadsBackEqual) {
  _NrtMeta *full = makeFullRecord();
  _NrtMeta *read_back = read(kGolden200);
  expectEqualRecords(full, read_back);
  // The ASSERT in expectEqualRecords leaves only that function, so null has to be ruled out again
  // before the members are read.
  ASSERT_NE(nullptr, read_back);
  // The characters that XML escapes must come back as plain text.
  EXPECT_STREQ("A & B <1>", read_back->creator);
  EXPECT_EQ(200, read_back->version);
  EXPECT_EQ(200, read_back->lib_version);
  nrtFreeNrtMeta(read_back);
  nrtFreeNrtMeta(full);
}

TEST_F(NrtRoundTripTest, EachVersionRereadsToAnEqualRecord) {
  struct Case {
    int32_t nrt_ver;
    int32_t lib_ver;
    const char *golden;
    int32_t read_nrt_ver;  // the version the document declares
  };
  // The 139 document reads back with version 0, so the version to write is taken from this table
  // and not from the record. Its lib_version differs too, 130 against 139.
  const Case cases[] = {{200, 200, kGolden200, 200}, {140, 140, kGolden140, 140}, {139, 130, kGolden139, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nrt_ver);
    _NrtMeta *first = read(c.golden);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(c.read_nrt_ver, first->version);
    EXPECT_EQ(c.lib_ver, first->lib_version);
    const std::string again = write(first, c.nrt_ver, c.lib_ver);
    // The rewritten document must match byte for byte, which also covers order and layout that a
    // comparison of records cannot see.
    EXPECT_EQ(c.golden, again);
    _NrtMeta *second = read(again);
    expectEqualRecords(first, second);
    nrtFreeNrtMeta(first);
    nrtFreeNrtMeta(second);
  }
}

// The longest texts the reader keeps, of characters that all escape, are written whole: the
// Description (2,047 characters) and a colour correction's id and description (255 each).
TEST_F(NrtRoundTripTest, LongestEscapedTextsAreWrittenWhole) {
  using metalib_testing::asEntities;
  const std::string description = metalib_testing::escapingText(2047);
  const std::string cdl = metalib_testing::escapingText(255);
  std::string doc = kGolden200;
  // Replaces the first match only. The ASSERT makes a changed stored document fail here, since
  // otherwise the long text would never get in and the test would prove nothing.
  const auto replace = [&doc](const std::string &from, const std::string &to) {
    const size_t at = doc.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    doc.replace(at, from.size(), to);
  };
  // The closing bracket in the search text makes sure the whole content is replaced, not just its
  // beginning.
  replace("<Description>Description text<", "<Description>" + asEntities(description) + "<");
  replace("id=\"cc1\"", "id=\"" + asEntities(cdl) + "\"");
  replace("<cdl:Description>d1<", "<cdl:Description>" + asEntities(cdl) + "<");
  _NrtMeta *first = read(doc);
  ASSERT_NE(nullptr, first);
  // The texts pass through the reader, the writer and the reader again, so a cut at any of these
  // steps shows in the second record.
  _NrtMeta *second = read(write(first, 200, 200));
  ASSERT_NE(nullptr, second);
  ASSERT_NE(nullptr, second->desc);
  EXPECT_EQ(description, second->desc);
  // The replaced colour correction is the first one in the first extended entry.
  const auto *ext = static_cast<_NrtExtXml *>(metaLLGet(second->ext_contents, 0));
  ASSERT_TRUE(ext && ext->collection);
  const auto *cc = static_cast<_CdlColorCorrection *>(metaLLGet(&ext->collection->correction, 0));
  ASSERT_TRUE(cc && cc->id && cc->description[0]);
  EXPECT_EQ(cdl, cc->id);
  EXPECT_EQ(cdl, cc->description[0]);
  nrtFreeNrtMeta(first);
  nrtFreeNrtMeta(second);
}

TEST_F(NrtRoundTripTest, CopyWritesTheSameDocument) {
  _NrtMeta *read_back = read(kGolden200);
  _NrtMeta *copy = nullptr;
  ASSERT_EQ(0, metaCpyNrt(&copy, read_back));
  // The source is freed before the copy is written, so a copy that still pointed into it would be
  // caught.
  nrtFreeNrtMeta(read_back);
  EXPECT_EQ(kGolden200, write(copy, 200, 200));
  nrtFreeNrtMeta(copy);
}

// Data pools too small for the record: every size gives -30003 and no record until the record
// fits, and nothing stays allocated.
TEST_F(NrtRoundTripTest, SmallArenaGivesNoRecord) {
  const std::string doc = kGolden200;
  constexpr size_t kWorkRegion = 131072;
  int failures = 0;
  // Grows the data pool by 64 bytes a round, so the parse runs out of memory at a later allocation
  // as the pool gets bigger.
  for (size_t data = 0;; data += 64) {
    // Ends the loop after 512 KiB if no size is enough, so a parse that never succeeds cannot hang
    // the test.
    ASSERT_LT(data, size_t{1} << 19) << "the record never fitted";
    // Each round gets a new arena, so nothing from an earlier failure affects this one. The work
    // region stays at 128 KiB and only the data part varies.
    resetArena(kWorkRegion + data);
    const int64_t before = xmlGetMemoryUsed();
    _NrtMeta *nrt = nullptr;
    _NrtErrInfo err{};
    const int32_t result = parse(doc, &nrt, &err);
    if (result == 0) {
      ASSERT_NE(nullptr, nrt);
      nrtFreeNrtMeta(nrt);
      // The level is checked on success too: freeing the record must give back all that the parse
      // took.
      EXPECT_EQ(before, xmlGetMemoryUsed());
      break;
    }
    ASSERT_EQ(-30003, result) << "data pool of " << data << " bytes";
    ASSERT_EQ(nullptr, nrt);
    ASSERT_EQ(before, xmlGetMemoryUsed()) << "data pool of " << data << " bytes";
    ++failures;
  }
  // Guards against a test that passes without trying much: the record may fit at 1,344 bytes (21
  // steps of 64) at the earliest.
  EXPECT_GT(failures, 20);
}

}  // namespace
}  // namespace nrt_testing
