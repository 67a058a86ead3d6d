// Element and attribute pieces of the index and SMIL writers over the shared output cursor.
#pragma once

#include <cstring>

#include "nrt_srlz_util.h"

namespace idxw {

struct IdxWriter {
  NrtOut out;
  bool pretty;
  bool failed;  // a value that cannot be written: the whole output fails
};

inline void layout(IdxWriter &w, int32_t level) {
  if (w.pretty) nrtOutTabs(w.out, level);
}

inline void lineEnd(IdxWriter &w) {
  if (w.pretty) nrtOutPut(w.out, "\n", 1);
}

inline void startTag(IdxWriter &w, int32_t level, const char *name) {
  layout(w, level);
  nrtOutPut(w.out, "<", 1);
  nrtOutStr(w.out, name);
}

inline void endOpen(IdxWriter &w) {
  nrtOutPut(w.out, ">", 1);
  lineEnd(w);
}

inline void endEmpty(IdxWriter &w) {
  nrtOutPut(w.out, "/>", 2);
  lineEnd(w);
}

inline void endTag(IdxWriter &w, int32_t level, const char *name) {
  layout(w, level);
  nrtOutPut(w.out, "</", 2);
  nrtOutStr(w.out, name);
  endOpen(w);
}

inline void attrText(IdxWriter &w, const char *name, const char *value, size_t length) {
  nrtOutPut(w.out, " ", 1);
  nrtOutStr(w.out, name);
  nrtOutPut(w.out, "=\"", 2);
  nrtOutPut(w.out, value, length);
  nrtOutPut(w.out, "\"", 1);
}

inline void attr(IdxWriter &w, const char *name, const char *value) { attrText(w, name, value, std::strlen(value)); }

}  // namespace idxw
