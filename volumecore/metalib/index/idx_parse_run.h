// One parse of a document of the library under the work buffer and a recovery frame, shared by the
// index and SMIL readers.
#pragma once

#include <metalib/meta_platform.h>
#include <metaxml/ParseRun.h>

#include <cstdint>
#include <cstring>

// The result of a builder's kept finding; *drop tells whether the model is to be freed.
inline int32_t idxBuilderResult(int32_t err, bool stopped, bool newer, bool *drop) {
  *drop = false;
  if (err == 0) return META_OK;
  if (err == 18 || err == 246) return META_EQUIP_LMT;
  if (err == 241 || err == 245) {
    *drop = stopped;
    return err == 241 ? META_OUTOFMEMORY : META_UPPER_VER;
  }
  if (stopped) {
    *drop = true;
    return META_FAIL;
  }
  if (newer && (err == 2 || err == 5 || err == 6)) return META_UPPER_VER;
  return META_WARNING;
}

// Runs Builder over text into a model made by alloc (false: out of memory); bind(builder, model)
// hands the builder its model; errNo() reads the kept finding; release frees the model. The
// caller's report is cleared once the work buffer is held: a busy buffer leaves it untouched.
template <class Builder, class Model, class Report, class Alloc, class Bind, class ErrNo, class Release>
int32_t idxRunParse(const char *logText, const char *text, int32_t length, Model **out, _XmlParserHandler *handle,
                    Report *report, Alloc alloc, Bind bind, ErrNo errNo, Release release) {
  return metaRunParse<Builder>(
      logText, text, length, out, handle,
      [&](Model **model) {
        std::memset(report, 0, sizeof *report);
        return alloc(model);
      },
      [&](Builder &builder, Model *model, Locator **) {
        bind(&builder, model);
        return !builder.stopped();
      },
      [&](Builder &builder, bool *drop) {
        return idxBuilderResult(errNo(), builder.stopped(), builder.newerVersion(), drop);
      },
      release);
}
