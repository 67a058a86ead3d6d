// idxParseIndex: one parse of an INDEX.XML document under the work buffer and a recovery frame.
#include <metalib/XMLMMObject.h>
#include <metalib/XMLRecoveryFrame.h>
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>

#include <cstring>

#include "idx_builder.h"

namespace {

void dropIndex(_IdxIndexFile **out) {
  if (*out) {
    idxFreeIndex(*out);
    *out = nullptr;
  }
}

// The result of the kept finding; frees the index where the finding leaves none.
int32_t indexResult(int32_t err, bool stopped, bool newer, _IdxIndexFile **out) {
  if (err == 0) return META_OK;
  if (err == META_E_UKNWN_NS || err == META_E_EQUIP_LMT_DATA) return META_EQUIP_LMT;
  if (err == META_E_MEMOVER || err == META_E_UPPER_VER) {
    if (stopped) dropIndex(out);
    return err == META_E_MEMOVER ? META_OUTOFMEMORY : META_UPPER_VER;
  }
  if (stopped) {
    dropIndex(out);
    return META_FAIL;
  }
  if (newer && (err == 2 || err == META_E_EXST_UKNWN_ELM || err == META_E_EXST_UKNWN_ATTR)) return META_UPPER_VER;
  return META_WARNING;
}

}  // namespace

extern "C" int32_t idxParseIndex(const char *text, int32_t length, _IdxIndexFile **index, _XmlParserHandler *handle,
                                 _IdxParseErrInfo *err) {
  if (!text || !index || !handle || !err) return META_INVALIDARG;
  if (xmlEntryWorkBuf() != 0) {
    _metacErrWriteLog("ParseIndex xmlEntryWorkBuf error", 0, 0, 0, __FILE__, __LINE__);
    return META_OUTOFMEMORY;
  }
  std::memset(err, 0, sizeof *err);
  handle->parser = nullptr;
  handle->builder = nullptr;
  handle->locator = nullptr;
  *index = nullptr;

  IndexBuilder *builder = nullptr;
  auto teardown = [&]() {
    DestroyXMLParser(handle->parser);
    handle->parser = nullptr;
    delete builder;
    builder = nullptr;
    handle->builder = nullptr;
    handle->locator = nullptr;
  };
  const int32_t result = xmlRecoveryFrame(
      XMLMMObject::workManager(),
      [&]() -> int32_t {
        handle->parser = CreateXMLParser();
        if (!handle->parser) {
          teardown();
          return META_OUTOFMEMORY;
        }
        builder = new IndexBuilder();
        handle->builder = builder;
        handle->parser->setDocumentHandler(builder);
        handle->parser->setDTDHandler(builder);
        handle->parser->setEntityResolver(builder);
        handle->parser->setErrorHandler(builder);
        if (idxAllocateIndex(index) != META_OK) {
          *index = nullptr;
          teardown();
          return META_OUTOFMEMORY;
        }
        builder->SetData(*index, err, &handle->locator);
        if (!builder->stopped()) {
          handle->parser->parseMemBuffer(const_cast<char *>(text), length, XMLCODE_UTF8, &handle->locator);
        }
        const bool stopped = builder->stopped();
        const bool newer = builder->newerVersion();
        teardown();
        return indexResult(err->err_no, stopped, newer, index);
      },
      [&](int) -> int32_t {
        dropIndex(index);
        teardown();
        return META_OUTOFMEMORY;
      });
  (void)xmlReleaseWorkBuf();
  return result;
}
