// Test support of the header and footer library's tests: the engine's log lines, the product
// registration, big-endian reads and partitions read back by klvmxf's partial reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFPartialReader.h>

#include "mehf/mehf_api.h"
#include "mehf/mxf_common.h"
#include "metalib/meta_platform.h"
#include "metalib_testing/MetaTestEnvironment.h"

namespace mehf_testing {

using Bytes = std::vector<uint8_t>;

// "MetaErr" lines the engine wrote since the fixture's SetUp.
inline int g_err_lines = 0;
inline int countErr(const char *message, unsigned long, unsigned long, unsigned long, const char *, int) {
  if (std::strcmp(message, "MetaErr") == 0) ++g_err_lines;
  return 0;
}
inline int quietDbg(const char *, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long,
                    const char *, int) {
  return 0;
}

// Registers a product of class 1 with the given four-character name and version "2.00".
inline void registerProduct(const char name[5]) {
  const int32_t type = 1, uid = 0x0305;
  const uint8_t wide[8] = {0, static_cast<uint8_t>(name[0]), 0, static_cast<uint8_t>(name[1]),
                           0, static_cast<uint8_t>(name[2]), 0, static_cast<uint8_t>(name[3])};
  const uint8_t version[8] = {0, '2', 0, '.', 0, '0', 0, '0'};
  ASSERT_EQ(mxfCommonPlatSetProduct(&type, &uid, wide, version), 0);
}

// A fresh arena, the engine's error lines counted and its debug lines dropped, product "Opt ".
class MehfEngineTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    g_err_lines = 0;
    metacSetErrLogWriteFunc(countErr);
    metacSetDbgLogWriteFunc(quietDbg);
    registerProduct("Opt ");
  }
  void TearDown() override {
    metacSetErrLogWriteFunc(nullptr);
    metacSetDbgLogWriteFunc(nullptr);
  }
};

// The header partition pack and header metadata of a whole file through the import facades, their
// two results in results; false when the file is too short for its header.
inline bool importHeader(std::vector<uint8_t> &bytes, _MehfInfo &b, int32_t results[2]) {
  if (bytes.size() < 512) return false;
  b.hd_ft_area = _MetaArea{bytes.data(), 512};
  results[0] = mehfAsImportParseHpp(1, &b);
  const uint64_t header_end = 512 + uint64_t{b.header_byte_count} + b.index_byte_count;
  if (header_end > bytes.size()) return false;
  b.hd_ft_area = _MetaArea{bytes.data() + 512, static_cast<int32_t>(header_end - 512)};
  results[1] = mehfAsImportParseHdrMtdIdx(1, &b);
  return true;
}

inline uint64_t readBE(const uint8_t *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

inline KLVKey keyOf(std::initializer_list<uint8_t> bytes) {
  Bytes b(bytes);
  return KLVKey(b.data());
}

// ---- partitions read back by klvmxf ----

struct ParseErrors : ErrorHandler {
  std::vector<std::string> texts;
  void setLocator(Locator const &) override {}
  void startStream() override {}
  void endStream() override {}
  void warning(util::uuid const &, std::string const &text) override { texts.push_back("warning " + text); }
  void error(util::uuid const &, std::string const &text) override { texts.push_back("error " + text); }
  void fatalError(util::uuid const &, std::string const &text) override { texts.push_back("fatal " + text); }
};

struct Partition : DullMXFStructureHandler {
  bool seen = false;
  KLVKey key;
  MXFPartitionValue value;
  void startPartition(KLVKey const &k, MXFPartitionValue const &v, unsigned long long) override {
    seen = true;
    key = k;
    value = v;
  }
};

struct Sets : MXFMetadataHandler {
  std::vector<MXFPrimedSet> sets;
  void startMetadata() override {}
  void endMetadata() override {}
  void primer(MXFPrimer const &) override {}
  bool canHandle(KLVKey const &) override { return true; }
  void handle(MXFPrimedSet const &set) override { sets.push_back(set); }
};

struct Parsed {
  Partition partition;
  Sets sets;
  ParseErrors errors;
  bool read = false;

  // The item of the nth set with the key; null when there is no such set or item.
  const Bytes *item(const KLVKey &set_key, const KLVKey &label, size_t nth = 0) const {
    for (const MXFPrimedSet &set : sets.sets) {
      if (!(set.key == set_key)) continue;
      if (nth-- > 0) continue;
      auto it = set.items.find(label);
      return it == set.items.end() ? nullptr : &it->second;
    }
    return nullptr;
  }
};

// The partition at offset with its header metadata.
inline std::unique_ptr<Parsed> parse(const Bytes &bytes, long long offset = 0) {
  auto parsed = std::make_unique<Parsed>();
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  MXFMetadataParser metadata(parsed->sets);
  metadata.setErrorHandler(parsed->errors);
  MXFPartialReader reader;
  reader.setStream(in);
  reader.setStructureHandler(parsed->partition);
  reader.setMetadataHandler(metadata);
  reader.setErrorHandler(parsed->errors);
  parsed->read = reader.readPartition(offset);
  return parsed;
}

}  // namespace mehf_testing
