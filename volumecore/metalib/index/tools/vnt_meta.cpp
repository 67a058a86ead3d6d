// vnt_meta: reads a metadata file with the library's reader, prints what it found, and writes the
// model back with a writer. Test support, not installed.
//
//   vnt_meta KIND IN [--out OUT] [--as KIND] [--version N] [--clip-limit N] [--index INDEX.XML]
//   vnt_meta KIND IN --writer [--out OUT] [--index INDEX.XML]
//
// KIND: index (INDEX.XML), index-bin (binary index image), smil (an edit list or take information;
// with --index it runs the edit-list stream writer's steps against that index), and the disc-level
// kinds discmeta, discinfo, discinfo-bin, alias (with --index INDEX.XML), planning, cueup, mediapro. Exit 0 when
// it ran through, 1 when IN cannot be read (what is not a regular file below 64 MiB is not read) or
// a step of smil against the index failed (nothing written then), 2 on wrong usage. With --writer IN goes through the stream writer of its kind instead (see
// vnt_meta_writer.h): exit 1 when the writer answers other than 0.
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "idx/idx_bin.h"
#include "idx/idx_edlproc.h"
#include "idx/idx_format.h"
#include "idx/idx_parse.h"
#include "idx/idx_serializer.h"
#include "idx/idx_smi.h"
#include "mehf/xds_meta_init.h"
#include "vnt_meta_disc.h"
#include "vnt_meta_mpf.h"
#include "vnt_meta_mpf_gen.h"
#include "vnt_meta_read.h"
#include "vnt_meta_writer.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "metaxml/Parser.h"
#include "metaxml/meta_namespace.h"

namespace {

constexpr size_t kArenaSize = size_t{128} << 20;  // the data pool the clip writer hands over
constexpr size_t kOutSize = size_t{64} << 20;

int usage() {
  std::fprintf(stderr,
               "usage: vnt_meta KIND IN [--out OUT] [--as KIND] [--version N] [--clip-limit N] [--index INDEX.XML]\n"
               "       vnt_meta KIND IN --writer [--out OUT] [--index INDEX.XML]\n"
               "       vnt_meta index INDEX.XML --writer [--mixed N] [--zorv 0|1] [--osko23] [--out OUT]\n"
               "KIND: index, index-bin, smil, discmeta, discinfo, discinfo-bin, alias (--index INDEX.XML), "
               "planning, cueup, mediapro\n");
  return 2;
}

// Reports of the libraries go to standard error, so standard output holds the findings only.
int errorLine(const char *message, unsigned long opt0, unsigned long, unsigned long, const char *file, int line) {
  return std::fprintf(stderr, "%s (%lu) %s:%d\n", message, opt0, file ? file : "", line) < 0 ? -1 : 0;
}

int debugLine(const char *message, unsigned long opt0, unsigned long, unsigned long, unsigned long, unsigned long,
              const char *file, int line) {
  return errorLine(message, opt0, 0, 0, file, line);
}

int monitorLine(const char *format, va_list args) {
  const int n = std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  return n < 0 ? -1 : 0;
}

bool knownKind(const std::string &kind) {
  return kind == "index" || kind == "index-bin" || kind == "smil" || vntMetaDiscKnows(kind) || vntMetaMpfKnows(kind) ||
         vntMetaMpfGenKnows(kind);
}

bool writeFile(const std::string &path, const char *data, int32_t length) {
  std::ofstream target(path, std::ios::binary | std::ios::trunc);
  target.write(data, length);
  if (target) return true;
  std::fprintf(stderr, "vnt_meta: cannot write %s\n", path.c_str());
  return false;
}

bool readNumber(const char *text, long *out) {
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
  *out = value;
  return true;
}

template <class T>
int count(const T *first) {
  int n = 0;
  for (; first; first = first->next) ++n;
  return n;
}

// The edit-list stream writer's steps: parse, (with an index) encode the index, allocate the edit
// list, post-process and merge, then write back. False when a step against the index failed (as
// the writer does, nothing is written then) or the output cannot be written.
bool runSmil(const std::vector<char> &text, const std::vector<char> &indexText, bool withIndex,
             const std::string &out) {
  _XmlParserHandler *handle = xmlCreateParserHandler();
  _SmiEditItemTable *table = nullptr;
  _SmiErrInfo err{};
  const int32_t result =
      smiParseEditlist(text.data(), static_cast<int32_t>(text.size()), &table, handle, &err);
  std::printf("result=%d errno=%d line=%d\n", result, err.errorno, err.line);
  std::printf("items=%d\n", table ? count(table->head) : 0);
  _IdxIndexFile *index = nullptr;
  bool processed = true;
  if (withIndex && table) {
    processed = false;
    _IdxParseErrInfo indexErr{};
    const int32_t r = idxParseIndex(indexText.data(), static_cast<int32_t>(indexText.size()), &index, handle, &indexErr);
    std::printf("index=%d\n", r);
    _IdxEditList *edl = nullptr;
    if (index) std::printf("encode=%d\n", idx720pEncodeFrame(index));
    if (index && idxCreateUmidHashTable(index) == META_OK && idxAllocateEditList(index, nullptr, &edl, 0) == META_OK) {
      const int32_t post = idxParseEditListPostProcess(index, edl, table);
      std::printf("postprocess=%d\n", post);
      processed = post == META_OK && idxMergeEditListComponent(table) == META_OK;
      edl->table = nullptr;  // freed below, before the index
    }
  }
  xmlDltParserHandler(handle);
  bool ok = processed;
  if (!out.empty() && table && processed) {
    std::vector<char> buf(kOutSize);
    int32_t written = 0;
    const int32_t r = smiSrlzEditlist(buf.data(), static_cast<int32_t>(buf.size()), table, table->umid + 10, &written);
    std::printf("written=%d result=%d\n", written, r);
    ok = writeFile(out, buf.data(), written);
  }
  if (table) _smiFreeEditItemTable(&table);
  if (index) idxFreeIndex(index);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return usage();
  const std::string kind = argv[1];
  const std::string in = argv[2];
  std::string out;
  std::string as = kind;
  std::string indexPath;
  long version = INT_MAX;
  long clipLimit = 1200;
  bool writer = false;
  bool writerOptions = false;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--writer") {
      writer = true;
      continue;
    }
    if (vntMetaWriterOption(kind, option, nullptr)) {
      writerOptions = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char *value = argv[++i];
    if (option == "--out") {
      out = value;
    } else if (option == "--as") {
      as = value;
    } else if (option == "--version") {
      if (!readNumber(value, &version)) return usage();
    } else if (option == "--index") {
      indexPath = value;
    } else if (option == "--clip-limit") {
      if (!readNumber(value, &clipLimit) || clipLimit < 0) return usage();
    } else if (vntMetaWriterOption(kind, option, value)) {
      writerOptions = true;
    } else if (vntMetaMpfGenOption(kind, option, value)) {
    } else {
      return usage();
    }
  }
  if (writerOptions && !writer) return usage();
  if (writer) {
    // The writer reads IN and the index itself.
    if (!vntMetaWriterKnows(kind) || as != kind) return usage();
  } else {
    if (!knownKind(kind) || !knownKind(as) || (kind == "smil") != (as == "smil")) return usage();
    if (!indexPath.empty() && kind != "smil" && kind != "alias") return usage();
  }

  std::vector<char> text;
  std::vector<char> indexText;
  for (const std::string *path : {&in, static_cast<const std::string *>(&indexPath)}) {
    if (path->empty() || writer) continue;
    if (!vntMetaReadFile(*path, path == &in ? &text : &indexText)) {
      std::fprintf(stderr, "vnt_meta: cannot read %s\n", path->c_str());
      return 1;
    }
  }

  metacSetErrLogWriteFunc(errorLine);
  metacSetDbgLogWriteFunc(debugLine);
  metacSetDbgMonWriteFunc(monitorLine);
  // The metadata libraries as the clip writer starts them.
  // calloc: pages the pool never touches stay untouched.
  std::unique_ptr<void, void (*)(void *)> arena(std::calloc(1, kArenaSize), std::free);
  if (!arena) {
    std::fprintf(stderr, "vnt_meta: no memory for the data pool\n");
    return 1;
  }
  xdsXMLInit(arena.get(), kArenaSize);
  (void)xdsMetaPlatMetaComInit(nullptr);
  metaSetPrsCmpVer();
  idxEnableZorvRec(2);
  idxEnableZorv720Rec(1);
  OSKO_IDX_MAX_CLIP_NUM = static_cast<int32_t>(clipLimit);

  if (writer) return vntMetaWriterRun(kind, in, indexPath, out);

  if (vntMetaDiscKnows(kind)) return vntMetaDiscRun(kind, text, out, indexPath);
  if (vntMetaMpfKnows(kind)) return vntMetaMpfRun(kind, text, out);
  if (vntMetaMpfGenKnows(kind)) return vntMetaMpfGenRun(text, out);
  if (kind == "smil") return runSmil(text, indexText, !indexPath.empty(), out) ? 0 : 1;

  _IdxIndexFile *index = nullptr;
  const int32_t length = static_cast<int32_t>(text.size());
  if (kind == "index") {
    _XmlParserHandler *handle = xmlCreateParserHandler();
    _IdxParseErrInfo err{};
    const int32_t result = idxParseIndex(text.data(), length, &index, handle, &err);
    xmlDltParserHandler(handle);
    std::printf("result=%d errno=%d line=%d\n", result, err.err_no, err.line);
    if (index) {
      std::printf("encode=%d\n", idx720pEncodeFrame(index));
      std::printf("discformat=%d\n", idxCheckDiscFormat(index));
    }
  } else {
    int32_t imageVersion = 0;
    const int32_t result =
        idxBinParseIndex(reinterpret_cast<const uint8_t *>(text.data()), length, &index, &imageVersion);
    std::printf("result=%d errno=0 line=0\n", result);
  }
  std::printf("clips=%d\n", index ? count(index->ctable.head) : 0);
  std::printf("editlists=%d\n", index ? count(index->etable) : 0);
  std::printf("components=%d\n", index ? count(index->ptable.head) : 0);

  int exitCode = 0;
  if (!out.empty()) {
    std::unique_ptr<char, void (*)(void *)> outBuffer(static_cast<char *>(std::malloc(kOutSize)), std::free);
    if (!outBuffer) {
      std::fprintf(stderr, "vnt_meta: no memory for the output\n");
      return 1;
    }
    char *const buf = outBuffer.get();
    int32_t written = 0;
    int32_t result = 0;
    if (as == "index") {
      // Without --version the writer's own choice.
      result = version == INT_MAX ? idxSrlzIndexFile(buf, static_cast<int32_t>(kOutSize), index, &written)
                                  : idxSrlzIndexFileWithVersion(buf, static_cast<int32_t>(kOutSize), index,
                                                                &written, static_cast<int32_t>(version));
    } else {
      result = idxBinSrlzIndexFile(reinterpret_cast<uint8_t *>(buf), static_cast<int32_t>(kOutSize), index, &written);
    }
    if (written < 0) written = 0;
    std::printf("written=%d result=%d\n", written, result);
    if (!writeFile(out, buf, written)) exitCode = 1;
  }
  if (index) idxFreeIndex(index);
  return exitCode;
}
