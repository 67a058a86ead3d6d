// One parse of a metadata document from memory under the XML work buffer and a recovery frame, shared
// by the readers of the metadata libraries.
#pragma once

#include <metalib/XMLMMObject.h>
#include <metalib/XMLRecoveryFrame.h>
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>
#include <metaxml/Parser.h>

#include <cstdint>

// Runs a new Builder over text into *out. alloc(out) makes the model (false: out of memory);
// bind(builder, model, locator) hands the builder its model and tells whether to parse; after the
// parse result(builder, &drop) gives the result and whether the model is to be freed; release frees
// a model. The work buffer taken by another parse gives META_OUTOFMEMORY at once.
template <class Builder, class Model, class Alloc, class Bind, class Result, class Release>
int32_t metaRunParse(const char* logText, const char* text, int32_t length, Model** out, _XmlParserHandler* handle,
                     Alloc alloc, Bind bind, Result result, Release release) {
  if (xmlEntryWorkBuf() != 0) {
    _metacErrWriteLog(logText, 0, 0, 0, __FILE__, __LINE__);
    return META_OUTOFMEMORY;
  }
  handle->parser = nullptr;
  handle->builder = nullptr;
  handle->locator = nullptr;
  *out = nullptr;

  Builder* builder = nullptr;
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
  const int32_t r = xmlRecoveryFrame(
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
          drop();
          teardown();
          return META_OUTOFMEMORY;
        }
        if (bind(*builder, *out, &handle->locator))
          handle->parser->parseMemBuffer(const_cast<char*>(text), length, XMLCODE_UTF8, &handle->locator);
        bool freeModel = false;
        const int32_t kept = result(*builder, &freeModel);
        teardown();
        if (freeModel) drop();
        return kept;
      },
      [&](int) -> int32_t {
        drop();
        teardown();
        return META_OUTOFMEMORY;
      });
  (void)xmlReleaseWorkBuf();
  return r;
}
