// vnt_meta's disc-level kinds, one reader and one writer each.
#include "vnt_meta_disc.h"
#include "vnt_meta_read.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "disc/alst.h"
#include "disc/cui.h"
#include "disc/dinf.h"
#include "disc/dmt.h"
#include "disc/pm.h"
#include "idx/idx_parse.h"
#include "metaxml/Parser.h"

namespace {

// Runs one metadata kind from start to finish: parse the text, print the result and some counts,
// and write the model back if an output path was given. vntMetaDiscRun owns the output buffer and
// the parser handle, lends them to the chosen function through DiscRun, and returns that
// function's exit code. The run functions free the model they parsed and leave the file writing to
// discSave. The buffer size is 16 << 20, or 16,777,216 bytes, and is the upper limit for a written
// document.
constexpr int kDiscOutSize = 16 << 20;

// Follows the next pointers until null, so an empty list counts as 0.
template <class T>
int discCount(const T *first) {
  int n = 0;
  for (; first; first = first->next) ++n;
  return n;
}


// The parse's result and where it failed; errNo and line are read after the parse that fills them.
void discResult(int32_t result, uint32_t errNo, uint32_t line) {
  std::printf("result=%d errno=%u line=%u\n", result, errNo, line);
}

// Holds references and borrowed pointers and owns nothing, so it must not outlive the arguments
// and locals of vntMetaDiscRun.
struct DiscRun {
  const std::vector<char> &text;
  const std::string &out;
  const std::string &indexPath;
  char *buf;
  _XmlParserHandler *handle;
  // The readers take an int, so the text has to stay within INT_MAX bytes.
  [[nodiscard]] int length() const { return static_cast<int>(text.size()); }
};

int runDiscmeta(DiscRun &r) {
  _DmtDiscMeta *m = nullptr;
  _DmtErrInfo err{};
  const int32_t parsed = dmtParseDiscMeta(r.text.data(), r.length(), &m, r.handle, &err);
  discResult(parsed, err.err_no, err.line);
  std::printf("subtitles=%d\n", m ? discCount(m->sub_title) : 0);
  int code = 0;
  // A model can exist even when the parse reported a problem, so the decision to write rests on m
  // and not on the result.
  if (m && !r.out.empty()) {
    int n = 0;
    const int32_t result = dmtSrlzDiscmetaWithVersion(r.buf, kDiscOutSize, m, &n, INT_MAX, INT_MAX);
    code = discSave(r.out, r.buf, n, result);
  }
  if (m) dmtFreeDiscMeta(m);
  return code;
}

int runDiscinfo(DiscRun &r, bool binary) {
  _DinfDiscInfo *d = nullptr;
  _DinfErrInfo err{};
  // The binary reader takes neither the handle nor err. For discinfo-bin the record therefore
  // stays zeroed, and errno=0 line=0 is printed whatever the result is.
  const int32_t result = binary ? dinfBinParseDiscinfo(r.text.data(), r.length(), &d)
                                : dinfParseDiscInfo(r.text.data(), r.length(), &d, r.handle, &err);
  discResult(result, static_cast<uint32_t>(err.err_no), static_cast<uint32_t>(err.line));
  std::printf("history=%d\nlastframeltc=%d\n", d ? discCount(d->history) : 0, d ? discCount(d->last_frame_ltc) : 0);
  int code = 0;
  if (d && !r.out.empty()) {
    int n = 0;
    const int32_t written = binary ? dinfBinSrlzDiscinfo(r.buf, kDiscOutSize, d, &n)
                                   : dinfSrlzDiscinfo(r.buf, kDiscOutSize, d, &n);
    code = discSave(r.out, r.buf, n, written);
  }
  if (d) dinfFreeDiscInfo(d);
  return code;
}

// Aliases have no model of their own. The alias reader fills the index, and both the counts and
// the writer take them from there, so the index has to be parsed first.
int runAlias(DiscRun &r) {
  std::vector<char> indexText;
  _IdxIndexFile *index = nullptr;
  _IdxParseErrInfo indexErr{};
  // The result of this parse is ignored; what counts is whether an index came back. A file that
  // cannot be read leaves the pointer null and ends in the same message.
  if (vntMetaReadFile(r.indexPath, &indexText)) {
    (void)idxParseIndex(indexText.data(), static_cast<int32_t>(indexText.size()), &index, r.handle, &indexErr);
  }
  if (!index) {
    std::fprintf(stderr, "vnt_meta: no index from %s\n", r.indexPath.c_str());
    return 1;
  }
  _AlstErrInfo err{};
  const int32_t parsed = alstParseAliasList(r.text.data(), r.length(), index, r.handle, &err);
  discResult(parsed, static_cast<uint32_t>(err.errNo), static_cast<uint32_t>(err.line));
  std::printf("aliases=%d\n", index->clip_alias_num + index->edl_alias_num + index->cmpt_alias_num);
  int code = 0;
  // The index exists at this point, so with an output path the list is written even after a failed
  // alias parse.
  if (!r.out.empty()) {
    int n = 0;
    const int32_t result = alstSrlzAliasList(r.buf, kDiscOutSize, index, &n);
    code = discSave(r.out, r.buf, n, result);
  }
  idxFreeIndex(index);
  return code;
}

int runPlanning(DiscRun &r) {
  _PmPlanMeta *m = nullptr;
  _PmErrInfo err{};
  const int32_t parsed = pmParsePlanMeta(r.text.data(), r.length(), &m, r.handle, &err);
  discResult(parsed, err.err_no, err.line);
  std::printf("properties=%d\nmaterials=%d\n", m ? metaLLGetSize(&m->propertiesList) : 0,
              m ? metaLLGetSize(&m->materialList) : 0);
  int code = 0;
  if (m && !r.out.empty()) {
    int n = 0;
    // The last argument, 2, includes the MaterialGroup; with 1 the writer leaves it out.
    const int32_t result = pmSrlzPlanMeta(r.buf, kDiscOutSize, m, &n, 2);
    code = discSave(r.out, r.buf, n, result);
  }
  if (m) pmFreePlanMeta(m);
  return code;
}

int runCueup(DiscRun &r) {
  _CuiCueupInfo *m = nullptr;
  _CuiErrInfo err{};
  const int32_t parsed = cuiParseCueupInfo(r.text.data(), r.length(), &m, r.handle, &err);
  discResult(parsed, err.err_no, err.line);
  std::printf("entries=%d\n", m ? metaLLGetSize(&m->historyList) : 0);
  int code = 0;
  if (m && !r.out.empty()) {
    int n = 0;
    const int32_t result = cuiSrlzCueupInfoWithVersion(r.buf, kDiscOutSize, m, &n, INT_MAX);
    code = discSave(r.out, r.buf, n, result);
  }
  if (m) cuiFreeCueupInfo(m);
  return code;
}

}  // namespace

// Returns the exit code, which depends on the file alone. The writer's result is printed but does
// not change it, so a run can end with 0 although the result shown is an error.
int discSave(const std::string &path, const char *buf, int n, int result) {
  // A negative count becomes 0, because the stream must not be given a negative length.
  if (n < 0) n = 0;
  std::printf("written=%d result=%d\n", n, result);
  std::ofstream target(path, std::ios::binary | std::ios::trunc);
  target.write(buf, n);
  if (target) return 0;
  std::fprintf(stderr, "vnt_meta: cannot write %s\n", path.c_str());
  return 1;
}

// Has to be kept in step with the dispatch in vntMetaDiscRun, where a kind that is not listed
// would be run as cueup.
bool vntMetaDiscKnows(const std::string &kind) {
  return kind == "discmeta" || kind == "discinfo" || kind == "discinfo-bin" || kind == "alias" ||
         kind == "planning" || kind == "cueup";
}

int vntMetaDiscRun(const std::string &kind, const std::vector<char> &text, const std::string &out,
                   const std::string &indexPath) {
  // Checked before the buffer and the handle are created, since an alias run without an index path
  // cannot go on.
  if (kind == "alias" && indexPath.empty()) {
    std::fprintf(stderr, "usage: vnt_meta alias ALIAS.XML --index INDEX.XML [--out OUT]\n");
    return 2;
  }
  // Held on the heap because 16 MB would overrun a usual stack.
  std::unique_ptr<char[]> buffer(new char[kDiscOutSize]);
  std::unique_ptr<_XmlParserHandler, void (*)(_XmlParserHandler *)> handle(xmlCreateParserHandler(),
                                                                           xmlDltParserHandler);
  // Declared after its owners, so the raw pointers in r stay valid until the run has returned.
  DiscRun r{text, out, indexPath, buffer.get(), handle.get()};
  if (kind == "discmeta") return runDiscmeta(r);
  if (kind == "discinfo" || kind == "discinfo-bin") return runDiscinfo(r, kind == "discinfo-bin");
  if (kind == "alias") return runAlias(r);
  if (kind == "planning") return runPlanning(r);
  // What remains is cueup, provided the caller has checked the kind with vntMetaDiscKnows.
  return runCueup(r);
}
