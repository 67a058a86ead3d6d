// One parse of a disc-level document: the work buffer, the recovery frame, the parser and the
// builder. make() allocates the model into *out (false: out of memory); free() releases it.
#pragma once

#include <metalib/XMLMMObject.h>
#include <metalib/XMLRecoveryFrame.h>
#include <metalib/meta_platform.h>
#include <metalib/xml_memutils.h>

#include "disc_builder.h"

template <class Builder, class Model, class Make, class Free, class Connect>
int32_t discParseRun(const char* who, const char* text, int32_t length, Model** out, _XmlParserHandler* handle,
                     Make make, Free release, Connect connect) {
  if (xmlEntryWorkBuf() != 0) {
    _metacErrWriteLog(who, 0, 0, 0, __FILE__, __LINE__);
    return META_OUTOFMEMORY;
  }
  handle->parser = nullptr;
  handle->builder = nullptr;
  handle->locator = nullptr;
  *out = nullptr;
  Builder* builder = nullptr;
  auto drop = [&]() {
    if (*out) release(*out);
    *out = nullptr;
  };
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
        builder = new Builder();
        handle->builder = builder;
        handle->parser->setDocumentHandler(builder);
        handle->parser->setDTDHandler(builder);
        handle->parser->setEntityResolver(builder);
        handle->parser->setErrorHandler(builder);
        if (!make(out)) {
          drop();
          teardown();
          return META_OUTOFMEMORY;
        }
        connect(*builder, *out, &handle->locator);
        handle->parser->parseMemBuffer(const_cast<char*>(text), length, XMLCODE_UTF8, &handle->locator);
        bool freeModel = false;
        const int32_t r = builder->result(&freeModel);
        teardown();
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
