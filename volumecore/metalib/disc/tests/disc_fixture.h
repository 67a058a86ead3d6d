// Shared set-up of the disc-level library tests: arena, versions, one parser handle.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "metalib/xml_memutils.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "metaxml/Parser.h"
#include "metaxml/meta_namespace.h"

namespace disctest {

class DiscArenaTest : public metalib_testing::MetaArenaTest {
 protected:
  void SetUp() override {
    MetaArenaTest::SetUp();
    std::memset(meta_PrsCmpVer, 0, sizeof meta_PrsCmpVer);
    metaSetPrsCmpVer();
    handle_ = xmlCreateParserHandler();
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    xmlDltParserHandler(handle_);
    std::memset(meta_PrsCmpVer, 0, sizeof meta_PrsCmpVer);
  }
  _XmlParserHandler *handle_ = nullptr;
};

// Every proper prefix of a document, through parse(text, length); each must give a clean result.
template <class Parse>
void everyTruncation(const std::string &doc, Parse parse) {
  for (size_t n = 0; n < doc.size(); ++n) parse(doc.data(), static_cast<int>(n));
}

}  // namespace disctest
