// nrtParseNrtMeta: one parse of an M01.XML document under the work buffer and a recovery frame.
#include "nrt/nrt_parse.h"

#include <metalib/XMLMMObject.h>
#include <metalib/XMLRecoveryFrame.h>
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>

#include "nrt_builder.h"

namespace {

constexpr int kOk = 0;
constexpr int kFail = -30001;
constexpr int kInvalidArg = -30002;
constexpr int kOutOfMemory = -30003;
constexpr int kWarning = -30004;
constexpr int kEquipLimit = -30005;
constexpr int kNewerVersion = -30006;

void dropRecord(_NrtMeta **out) {
  if (*out != nullptr) {
    nrtFreeNrtMeta(*out);
    *out = nullptr;
  }
}

// The result of the kept finding; frees the record where the finding leaves none.
int mapResult(int err, bool stopped, bool newer, _NrtMeta **out) {
  if (err == 0) return kOk;
  if (err == META_E_UKNWN_NS || err == META_E_EQUIP_LMT_DATA) return kEquipLimit;
  if (err == META_E_UPPER_VER) {
    if (stopped) dropRecord(out);
    return kNewerVersion;
  }
  if (err == META_E_MEMOVER) {
    dropRecord(out);
    return kOutOfMemory;
  }
  if (stopped) {
    dropRecord(out);
    return kFail;
  }
  if (err == META_E_EXST_UKNWN_ELM || err == META_E_EXST_UKNWN_ATTR || err == META_E_INVLD_ELM_N) {
    return newer ? kNewerVersion : kWarning;
  }
  return kWarning;
}

}  // namespace

extern "C" int nrtParseNrtMeta(const char *text, int length, _NrtMeta **out, int limit, _XmlParserHandler *handle,
                               _NrtErrInfo *err) {
  if (text == nullptr || out == nullptr || limit < 0 || handle == nullptr || err == nullptr) {
    return kInvalidArg;
  }
  if (xmlEntryWorkBuf() != 0) {
    _metacErrWriteLog("ParseNrtMeta xmlEntryWorkBuf error", 0, 0, 0, __FILE__, __LINE__);
    return kOutOfMemory;
  }
  err->line = 0;
  err->err_no = 0;
  err->reserved = 0;
  handle->parser = nullptr;
  handle->builder = nullptr;
  handle->locator = nullptr;
  *out = nullptr;

  XMLMemoryManager &work = XMLMMObject::workManager();
  NrtMetaBuilder *builder = nullptr;
  auto teardown = [&]() {
    DestroyXMLParser(handle->parser);
    handle->parser = nullptr;
    delete builder;
    builder = nullptr;
    handle->builder = nullptr;
    handle->locator = nullptr;
  };
  const int result = xmlRecoveryFrame(
      work,
      [&]() -> int {
        handle->parser = CreateXMLParser();
        if (handle->parser == nullptr) {
          teardown();
          return kOutOfMemory;
        }
        builder = new NrtMetaBuilder();
        handle->builder = builder;
        handle->parser->setDocumentHandler(builder);
        handle->parser->setDTDHandler(builder);
        handle->parser->setEntityResolver(builder);
        handle->parser->setErrorHandler(builder);
        if (nrtAllocNrtMeta(out) != 0 || *out == nullptr) {
          *out = nullptr;
          teardown();
          return kOutOfMemory;
        }
        builder->SetData(*out, limit, err, &handle->locator);
        handle->parser->parseMemBuffer(const_cast<char *>(text), length, XMLCODE_UTF8, &handle->locator);
        const bool stopped = builder->stopped();
        const bool newer = builder->newerVersion();
        teardown();
        return mapResult(static_cast<int>(err->err_no), stopped, newer, out);
      },
      [&](int) -> int {
        dropRecord(out);
        teardown();
        return kOutOfMemory;
      });
  (void)xmlReleaseWorkBuf();
  return result;
}
