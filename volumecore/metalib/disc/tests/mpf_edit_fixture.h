// Media profile editing tests: a profile in the arena, materials built through the interface, and
// the reports of the error and debug logs.
#pragma once

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "disc/mpf.h"
#include "disc_fixture.h"
#include "idx/idx_model.h"

namespace mpftest {

inline std::vector<std::string> &reports() {
  static std::vector<std::string> texts;
  return texts;
}
inline int errHook(const char *message, unsigned long, unsigned long, unsigned long, const char *, int) {
  reports().emplace_back(message);
  return 0;
}
inline int dbgHook(const char *message, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long,
                   const char *, int) {
  reports().emplace_back(message);
  return 0;
}
inline int monHook(const char *format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  reports().emplace_back(text);
  return 0;
}

// A 32-byte UMID: the universal label and 22 bytes numbered by seed.
inline std::vector<uint8_t> umid(uint8_t seed) {
  std::vector<uint8_t> u(MpfUmidUl, MpfUmidUl + 10);
  for (int i = 0; i < 22; ++i) u.push_back(static_cast<uint8_t>(seed + i));
  return u;
}

class MpfEditTest : public disctest::DiscArenaTest {
 protected:
  void SetUp() override {
    DiscArenaTest::SetUp();
    reports().clear();
    metacSetErrLogWriteFunc(errHook);
    metacSetDbgLogWriteFunc(dbgHook);
    metacSetDbgMonWriteFunc(monHook);
    ASSERT_EQ(mpfCreateMediaProfile(&p_, nullptr, 0, nullptr), META_OK);
  }
  void TearDown() override {
    // Edit lists first, last first: their items point into the clips and earlier edit lists.
    for (int32_t n = mpfGetEditMaterialNum(p_); n > 0; --n) mpfDltEditMaterial(p_, n - 1);
    EXPECT_EQ(mpfFreeMediaProfile(p_), META_OK);
    metacSetErrLogWriteFunc(nullptr);
    metacSetDbgLogWriteFunc(nullptr);
    metacSetDbgMonWriteFunc(nullptr);
    DiscArenaTest::TearDown();
  }

  // Starts over with an empty profile in a new arena of the given size.
  void freshProfile(std::size_t arenaSize) {
    resetArena(arenaSize);
    handle_ = xmlCreateParserHandler();
    ASSERT_EQ(mpfCreateMediaProfile(&p_, nullptr, 0, nullptr), META_OK);
  }

  static bool reported(const std::string &text) {
    for (const std::string &r : reports()) {
      if (r == text) return true;
    }
    return false;
  }

  // A clip (or any material) appended to the clip list.
  _MpfMaterial *clip(const char *uri, uint8_t seed, _MetaFps fps, uint32_t dur, uint32_t ch = 2,
                     _MetaVideoCodec video = META_VC_MPEG2HD50_1920_1080_422PHL) {
    _MpfMaterial *m = nullptr;
    EXPECT_EQ(mpfAddMaterial(p_, mpfGetMaterialNum(p_), &m), META_OK);
    EXPECT_EQ(mpfSetMaterialUri(m, uri), META_OK);
    const std::vector<uint8_t> u = umid(seed);
    mpfSetMaterialUmid(m, u.data());
    _MetaFps fpsList[MPF_MAX_FPS] = {fps};
    EXPECT_EQ(mpfSetMaterialFps(m, fpsList), META_OK);
    _MetaVideoCodec videoList[MPF_MAX_VIDEO_TYPE] = {video};
    EXPECT_EQ(mpfSetMaterialVideoType(m, videoList), META_OK);
    _MetaAudioCodec audioList[MPF_MAX_AUDIO_TYPE] = {3};
    EXPECT_EQ(mpfSetMaterialAudioType(m, audioList), META_OK);
    mpfSetMaterialDur(m, dur);
    mpfSetMaterialCh(m, ch);
    return m;
  }

  _MpfMaterial *editList(const char *uri = "./Edit/E0001E01.SMI") {
    _MpfMaterial *e = nullptr;
    EXPECT_EQ(mpfAppendEditMaterial(p_, &e), META_OK);
    EXPECT_EQ(mpfSetMaterialUri(e, uri), META_OK);
    return e;
  }

  _MpfMediaProfile *p_ = nullptr;
};

// A SMIL table with its items, freed with the test.
class SmiTable {
 public:
  SmiTable() { _smiAllocateEditItemTable(&table_); }
  ~SmiTable() {
    if (table_) _smiFreeEditItemTable(&table_);
  }
  SmiTable(const SmiTable &) = delete;
  SmiTable &operator=(const SmiTable &) = delete;

  _SmiEditItem *add(uint8_t seed, _SmiTtype type, uint32_t in, uint32_t out, uint32_t begin, uint64_t component) {
    _SmiEditItem *last = table_->head;
    while (last && last->next) last = last->next;
    _SmiEditItem *item = nullptr;
    _smiAllocateEditItem(&table_->head, last, &item);
    const std::vector<uint8_t> u = umid(seed);
    std::memcpy(item->umid, u.data() + 10, IDX_UMID_SIZE);
    item->clip_begin = {type, in};
    item->clip_end = {type, out};
    item->duration = out - in;
    item->begin = {type, begin};
    item->component = component;
    return item;
  }
  _SmiEditItemTable *get() { return table_; }

 private:
  _SmiEditItemTable *table_ = nullptr;
};

}  // namespace mpftest
