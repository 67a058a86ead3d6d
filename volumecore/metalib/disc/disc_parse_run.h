// One parse of a disc-level document: make() allocates the model into *out (false: out of memory);
// free() releases it; connect(builder, model, locator) hands the builder its model.
#pragma once

#include <metaxml/ParseRun.h>

#include "disc_builder.h"

template <class Builder, class Model, class Make, class Free, class Connect>
int32_t discParseRun(const char* who, const char* text, int32_t length, Model** out, _XmlParserHandler* handle,
                     Make make, Free release, Connect connect) {
  return metaRunParse<Builder>(
      who, text, length, out, handle, make,
      [&](Builder& builder, Model* model, Locator** locator) {
        connect(builder, model, locator);
        return true;
      },
      [](Builder& builder, bool* drop) { return builder.result(drop); }, release);
}
