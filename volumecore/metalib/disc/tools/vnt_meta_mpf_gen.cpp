// vnt_meta mediapro-from-index IN --discmeta DISCMETA.XML --alias 1|2 --zone MINUTES
//   --system-id HEX16 --time YYYY-MM-DDThh:mm:ss [--out F]
// The index is read as the file facade reads it; the disc meta as it is written to the disc.
#include "vnt_meta_mpf_gen.h"
#include "vnt_meta_read.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>

#include "disc/dmt.h"
#include "disc/mpf.h"
#include "mehf/meps_api_as_idx.h"
#include "metaxml/Parser.h"

namespace {

// Gathers the command's options one by one in a single static GenOptions and judges them together
// when the run starts, so the option calls must come before vntMetaMpfGenRun. The run reads the
// disc meta file, parses index and disc meta, and lets idxmpfSrlzMediaPro build the document in a
// 16 MiB buffer. The buffer goes to a file only when an output path is given.
constexpr const char kGenKind[] = "mediapro-from-index";
constexpr int kGenOutSize = 16 << 20;

struct GenOptions {
  std::string discMeta;
  long alias = 0;
  // LONG_MIN means no zone was given, since 0 is a valid one. Where long has 64 bits, genNumber
  // cannot produce it.
  long zone = LONG_MIN;
  std::string systemId;
  std::string time;
};

GenOptions &genOptions() {
  static GenOptions options;
  return options;
}

// The whole text must be a decimal number in the range of int: "60" passes, while "60x" and an
// empty text fail and leave *out as it was. The range lets the run cast the zone to int32_t
// without loss.
bool genNumber(const char *text, long *out) {
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
  *out = value;
  return true;
}

// "YYYY-MM-DDThh:mm:ss" exactly.
bool genTime(const std::string &text, struct tm *out) {
  *out = {};
  const char *end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", out);
  // strptime alone also takes short fields such as "2024-1-2T3:4:5", so the length of 19 enforces
  // the leading zeros, and the end check refuses a text that was not read to its last character.
  return text.size() == 19 && end == text.c_str() + text.size();
}

bool genHex16(const std::string &text) {
  if (text.size() != 16) return false;
  for (char c : text) {
    if (!std::strchr("0123456789ABCDEFabcdef", c)) return false;
  }
  return true;
}

int genUsage() {
  std::fprintf(stderr,
               "usage: vnt_meta mediapro-from-index INDEX.XML --discmeta DISCMETA.XML --alias 1|2 --zone MINUTES "
               "--system-id HEX16 --time YYYY-MM-DDThh:mm:ss [--out OUT]\n");
  return 2;
}

}  // namespace

bool vntMetaMpfGenKnows(const std::string &kind) { return kind == kGenKind; }

// Texts are stored as they come and checked only by the run; a bad number is refused here, with
// the same false as an unknown option. A repeated option replaces the earlier value.
bool vntMetaMpfGenOption(const std::string &kind, const std::string &option, const char *value) {
  if (kind != kGenKind) return false;
  GenOptions &o = genOptions();
  if (option == "--discmeta") {
    o.discMeta = value;
  } else if (option == "--alias") {
    return genNumber(value, &o.alias);
  } else if (option == "--zone") {
    return genNumber(value, &o.zone);
  } else if (option == "--system-id") {
    o.systemId = value;
  } else if (option == "--time") {
    o.time = value;
  } else {
    return false;
  }
  return true;
}

int vntMetaMpfGenRun(const std::vector<char> &indexText, const std::string &out) {
  const GenOptions &o = genOptions();
  struct tm date {};
  // The default alias 0 fails this test, which makes --alias mandatory. genTime also fills date,
  // which the serializer needs below.
  if (o.discMeta.empty() || (o.alias != 1 && o.alias != 2) || o.zone == LONG_MIN || !genHex16(o.systemId) ||
      !genTime(o.time, &date)) {
    return genUsage();
  }
  std::vector<char> discText;
  if (!vntMetaReadFile(o.discMeta, &discText)) {
    std::fprintf(stderr, "vnt_meta: cannot read %s\n", o.discMeta.c_str());
    return 1;
  }
  _IdxIndexFile *index = nullptr;
  const int32_t indexResult =
      mepsAsParseIndex(0, &index, indexText.data(), static_cast<int32_t>(indexText.size()));
  std::printf("index=%d\n", indexResult);
  _DmtDiscMeta *discMeta = nullptr;
  _DmtErrInfo err{};
  _XmlParserHandler *handle = xmlCreateParserHandler();
  std::printf("discmeta=%d\n",
              dmtParseDiscMeta(discText.data(), static_cast<int>(discText.size()), &discMeta, handle, &err));
  xmlDltParserHandler(handle);
  // Parse and serializer results are only printed; from here on just a failed write to out changes
  // the exit code.
  int code = 0;
  if (index) {
    std::unique_ptr<char[]> buf(new char[kGenOutSize]);
    int32_t length = 0;
    // Medium kind 1 and no system kind; the proxies are written.
    const int32_t result =
        idxmpfSrlzMediaPro(buf.get(), kGenOutSize, index, discMeta, &length, &date, static_cast<_MetaBool>(o.alias),
                           o.systemId.c_str(), "", static_cast<int32_t>(o.zone), 1, META_BOOL_FALSE);
    std::printf("written=%d result=%d\n", length, result);
    if (!out.empty()) {
      std::ofstream target(out, std::ios::binary | std::ios::trunc);
      target.write(buf.get(), length);
      if (!target) {
        std::fprintf(stderr, "vnt_meta: cannot write %s\n", out.c_str());
        code = 1;
      }
    }
  }
  if (discMeta) dmtFreeDiscMeta(discMeta);
  if (index) idxFreeIndex(index);
  return code;
}
