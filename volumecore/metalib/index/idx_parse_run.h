// One parse of a document of the library under the work buffer and a recovery frame, shared by the
// index and SMIL readers.
#pragma once

#include <metalib/XMLMMObject.h>
#include <metalib/XMLRecoveryFrame.h>
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>
#include <metaxml/Parser.h>

#include <cstdint>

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
// hands the builder its model; errNo() reads the kept finding; release frees the model.
template <class Builder, class Model, class Alloc, class Bind, class ErrNo, class Release>
int32_t idxRunParse(const char *logText, const char *text, int32_t length, Model **out, _XmlParserHandler *handle,
                    Alloc alloc, Bind bind, ErrNo errNo, Release release) {
  if (xmlEntryWorkBuf() != 0) {
    _metacErrWriteLog(logText, 0, 0, 0, __FILE__, __LINE__);
    return META_OUTOFMEMORY;
  }
  handle->parser = nullptr;
  handle->builder = nullptr;
  handle->locator = nullptr;
  *out = nullptr;

  Builder *builder = nullptr;
  auto teardown = [&]() {
    DestroyXMLParser(handle->parser);
    handle->parser = nullptr;
    delete builder;
    builder = nullptr;
    handle->builder = nullptr;
    handle->locator = nullptr;
  };
  auto drop = [&]() {
    if (*out) release(*out);
    *out = nullptr;
  };
  const int32_t result = xmlRecoveryFrame(
      XMLMMObject::workManager(),
      [&]() -> int32_t {
        handle->parser = CreateXMLParser();
        if (!handle->parser) {
          teardown();
          return META_OUTOFMEMORY;
        }
        builder = new Builder();
        handle->builder = builder;
        handle->parser->setDocumentHandler(builder);
        handle->parser->setDTDHandler(builder);
        handle->parser->setEntityResolver(builder);
        handle->parser->setErrorHandler(builder);
        if (!alloc(out)) {
          *out = nullptr;
          teardown();
          return META_OUTOFMEMORY;
        }
        bind(builder, *out);
        if (!builder->stopped()) {
          handle->parser->parseMemBuffer(const_cast<char *>(text), length, XMLCODE_UTF8, &handle->locator);
        }
        const bool stopped = builder->stopped();
        const bool newer = builder->newerVersion();
        teardown();
        bool freeModel = false;
        const int32_t r = idxBuilderResult(errNo(), stopped, newer, &freeModel);
        if (freeModel) drop();
        return r;
      },
      [&](int) -> int32_t {
        drop();
        teardown();
        return META_OUTOFMEMORY;
      });
  (void)xmlReleaseWorkBuf();
  return result;
}
