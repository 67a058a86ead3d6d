// Namespace declarations, prefix resolution and document versions of the metadata kinds.
#include <metaxml/meta_namespace.h>

#include "WorkBufferTest.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// An attribute list over texts, as a start tag would give it.
class Attributes : public AttributeList {
 public:
  // Copies each pair into strings held at the same index in both vectors. The strings use pool
  // memory, so a list has to be made after SetUp and be gone before TearDown, as a local of the
  // test is.
  explicit Attributes(const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [name, value] : pairs) {
      names_.push_back(std::make_unique<XMLString>(name.c_str(), true));
      values_.push_back(std::make_unique<XMLString>(value.c_str(), true));
    }
  }
  unsigned getLength() override { return static_cast<unsigned>(names_.size()); }
  // An index past the end gives null instead of reading outside the vector.
  XMLString* getName(unsigned i) override { return i < names_.size() ? names_[i].get() : nullptr; }
  XMLString* getType(unsigned) override { return nullptr; }
  XMLString* getType(XMLString*) override { return nullptr; }
  XMLString* getValue(unsigned i) override { return i < values_.size() ? values_[i].get() : nullptr; }
  // Lookups by name find nothing in this list, so code under test has to go through the attributes
  // by index.
  XMLString* getValue(XMLString*) override { return nullptr; }

 private:
  std::vector<std::unique_ptr<XMLString>> names_;
  std::vector<std::unique_ptr<XMLString>> values_;
};

using MetaNamespaceTest = WorkBufferTest;

const std::string kNrt = "urn:schemas-merid:nonRealTimeMeta";

TEST_F(MetaNamespaceTest, RecognisesUrisByKind) {
  struct Row {
    _MetaXmlTypeNo kind;
    std::string uri;
    int type;
    int version;  // -1: untouched
  };
  // A version is read as hundredths: 2.20 gives 220, 1.5 gives 150 and v1.01 gives 101. A third
  // part, as in 2.20.1, makes the URI unknown. The kind matters too: the same takeInfo URI is 13
  // for META_XML_TAKEINFO and 0 for META_XML_CLIPINFO.
  const Row rows[] = {
      {META_XML_NRT, kNrt + ":ver.2.20", 3, 220},
      {META_XML_NRT, kNrt + ":ver.2.20.1", 0, -1},
      {META_XML_NRT, kNrt, 3, -1},
      {META_XML_INDEX, kNrt + ":ver.2.00", 0, -1},
      {META_XML_INDEX, "urn:schemas-merid:lib:ver.1.5", 1, 150},
      {META_XML_DISCMETA, "urn:schemas-merid:discMeta", 5, 0},
      {META_XML_EDITLIST, "urn:schemas-merid:edl:ver.2.00:editList", 8, 200},
      {META_XML_TAKEINFO, "urn:schemas-merid:edl:ver.1.10:takeInfo", 13, 110},
      {META_XML_CLIPINFO, "urn:schemas-merid:edl:ver.1.10:takeInfo", 0, -1},
      {META_XML_MEDIAPROFILE, "http://xmlns.merid.com/pro/metadata/mediaprofile", 12, -1},
      {META_XML_ALIASLIST, "urn:ASC:CDL:v1.01", 16, 101},
      {META_XML_ALIASLIST, "http://www.w3.org/2001/XMLSchema-instance", 15, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uri);
    // Starting from -1 tells a version that was left alone from one that was set to 0, as the
    // discMeta row expects.
    int version = -1;
    EXPECT_EQ(metaScanNameSpaceString(row.kind, row.uri.c_str(), static_cast<unsigned>(row.uri.size()), &version),
              row.type);
    EXPECT_EQ(version, row.version);
  }
  int version = 0;
  // Each kind of bad argument has its own negative code: the kind -1, a null text -2, a length of
  // zero -3.
  EXPECT_EQ(metaScanNameSpaceString(static_cast<_MetaXmlTypeNo>(13), "x", 1, &version), -1);
  EXPECT_EQ(metaScanNameSpaceString(META_XML_NRT, nullptr, 1, &version), -2);
  EXPECT_EQ(metaScanNameSpaceString(META_XML_NRT, "x", 0, &version), -3);
}

TEST_F(MetaNamespaceTest, DeclarationsJoinTheStackAndSetTheVersion) {
  // Two of the six attributes are recorded. The unknown URI sets the error, while "xmlnsx",
  // "xmlns:" and "lastUpdate" add no entry.
  Attributes attributes({{"xmlns", kNrt + ":ver.2.20"},
                         {"xmlns:lib", "urn:schemas-merid:lib:ver.2.00"},
                         {"xmlns:bad", "urn:unknown"},
                         {"xmlnsx", kNrt},
                         {"xmlns:", kNrt},
                         {"lastUpdate", "2024"}});
  _MetaNmSpcPfx pfx{};
  _MetaErrno err = META_E_NONE;
  int version = 0;
  EXPECT_EQ(metaScanNameSpaceDefinition(META_XML_NRT, 1, attributes, attributes.getLength(), &err, &pfx, &version), 2);
  EXPECT_EQ(err, META_E_UKNWN_NS);
  // The version comes from the nonRealTimeMeta URI, not from the 2.00 of the lib URI.
  EXPECT_EQ(version, 220);
  ASSERT_EQ(pfx.count, 2);
  EXPECT_EQ(pfx.entry[1].pfx_len, 3);
  // The prefix is compared by its recorded length, so the test does not depend on a terminator in
  // the entry.
  EXPECT_EQ(std::string(pfx.entry[1].pfx, 3), "lib");

  _MetaNmSpcType type = META_NS_NONE;
  unsigned local = 0;
  const char* name = "lib:clip";
  EXPECT_STREQ(metaGetEleStrExceptPrefix(name, 8, &type, &local, &pfx), "clip");
  EXPECT_EQ(type, META_NS_LIB);
  // An undeclared prefix is still cut off, but the type is then META_NS_NONE.
  EXPECT_STREQ(metaGetEleStrExceptPrefix("p:clip", 6, &type, &local, &pfx), "clip");
  EXPECT_EQ(type, META_NS_NONE);
  // A name without a prefix takes the type of the default declaration.
  EXPECT_STREQ(metaGetEleStrExceptPrefix("clip", 4, &type, &local, &pfx), "clip");
  EXPECT_EQ(type, META_NS_NRT);
  // Nothing follows the colon, so there is no local name to return.
  EXPECT_EQ(metaGetEleStrExceptPrefix("p:", 2, &type, &local, &pfx), nullptr);
  // An attribute without a prefix takes the type passed in, here META_NS_LIB, and not that of the
  // default declaration.
  EXPECT_STREQ(metaGetAttStrExceptPrefix("value", 5, &type, &local, META_NS_LIB, &pfx), "value");
  EXPECT_EQ(type, META_NS_LIB);

  Attributes bare({{"xmlns", kNrt}});
  EXPECT_EQ(metaScanNameSpaceDefinition(META_XML_NRT, 2, bare, 1, &err, &pfx, &version), 1);
  // For a URI without a version this call reports 100, while the variant with the lib version
  // reports 0 for the same list.
  EXPECT_EQ(version, 100);
  int libVersion = -1;
  EXPECT_EQ(metaScanNameSpaceDefinitionWithLibVersion(META_XML_NRT, 2, bare, 1, &err, &pfx, &version, &libVersion), 1);
  EXPECT_EQ(version, 0);
  // Both calls above added an entry at level 2. Removing that level takes these two away and
  // leaves the two from level 1.
  EXPECT_EQ(metaChkAndDelNsDef(2, &pfx), 2);
  EXPECT_EQ(pfx.count, 2);
}

// Only a URI that is not recognised is error 18; a negative answer of the URI scan (an empty URI
// undeclaring the default namespace, a kind outside the table) is recorded with that type.
TEST_F(MetaNamespaceTest, OnlyAnUnrecognisedUriIsAnError) {
  struct Row {
    const char* name;
    _MetaXmlTypeNo kind;
    std::string uri;
    _MetaErrno err;
    int recorded;
    int type;  // of the recorded entry
  };
  const Row rows[] = {
      {"unknown URI", META_XML_NRT, "urn:unknown", META_E_UKNWN_NS, 0, 0},
      {"empty URI", META_XML_NRT, "", META_E_NONE, 1, -3},
      {"kind outside the table", static_cast<_MetaXmlTypeNo>(13), kNrt, META_E_NONE, 1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Attributes attributes({{"xmlns", row.uri}});
    // Each row starts with an empty stack, so the recorded entry is at index 0.
    _MetaNmSpcPfx pfx{};
    _MetaErrno err = META_E_NONE;
    int version = 0;
    EXPECT_EQ(metaScanNameSpaceDefinition(row.kind, 1, attributes, 1, &err, &pfx, &version), row.recorded);
    EXPECT_EQ(err, row.err);
    // Stops the test on a wrong count, because entry 0 is read next.
    ASSERT_EQ(pfx.count, row.recorded);
    if (row.recorded > 0) {
      EXPECT_EQ(pfx.entry[0].pfx_len, 0);
      EXPECT_EQ(pfx.entry[0].nmspc_type, row.type);
    }
  }

  // An inner xmlns="" takes unprefixed names out of the outer default namespace until its element ends.
  Attributes outer({{"xmlns", kNrt}});
  Attributes inner({{"xmlns", std::string()}});
  _MetaNmSpcPfx pfx{};
  _MetaErrno err = META_E_NONE;
  int version = 0;
  ASSERT_EQ(metaScanNameSpaceDefinition(META_XML_NRT, 1, outer, 1, &err, &pfx, &version), 1);
  // The inner declaration is recorded at level 2 above the outer one at level 1, so it is the one
  // that applies to unprefixed names.
  ASSERT_EQ(metaScanNameSpaceDefinition(META_XML_NRT, 2, inner, 1, &err, &pfx, &version), 1);
  EXPECT_EQ(err, META_E_NONE);
  _MetaNmSpcType type = META_NS_NONE;
  unsigned local = 0;
  EXPECT_STREQ(metaGetEleStrExceptPrefix("clip", 4, &type, &local, &pfx), "clip");
  EXPECT_NE(type, META_NS_NRT);
  // Dropping level 2 uncovers the outer declaration, and "clip" resolves to META_NS_NRT again.
  EXPECT_EQ(metaChkAndDelNsDef(2, &pfx), 1);
  EXPECT_STREQ(metaGetEleStrExceptPrefix("clip", 4, &type, &local, &pfx), "clip");
  EXPECT_EQ(type, META_NS_NRT);
}

TEST_F(MetaNamespaceTest, StackHoldsEightAndLongPrefixesAreRefused) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Nine prefixes, p0 to p8, are one more than the stack takes.
  for (int i = 0; i < 9; ++i) {
    pairs.emplace_back("xmlns:p" + std::to_string(i), "urn:schemas-merid:lib");
  }
  // This prefix of 32 characters is refused as well, so the count stays at 8.
  pairs.emplace_back("xmlns:" + std::string(32, 'q'), "urn:schemas-merid:lib");
  Attributes attributes(pairs);
  _MetaNmSpcPfx pfx{};
  _MetaErrno err = META_E_NONE;
  int version = 0;
  EXPECT_EQ(metaScanNameSpaceDefinition(META_XML_INDEX, 1, attributes, attributes.getLength(), &err, &pfx, &version),
            8);
  EXPECT_EQ(err, META_E_EQUIP_LMT_DATA);
  // The last entry is p7, so the first eight are kept in order and p8 is the one left out.
  EXPECT_EQ(std::string(pfx.entry[7].pfx, 2), "p7");
  // Without a place to store the error the call returns -1.
  EXPECT_EQ(metaScanNameSpaceDefinition(META_XML_INDEX, 1, attributes, 1, nullptr, &pfx, &version), -1);
}

TEST_F(MetaNamespaceTest, Versions) {
  // Fills meta_PrsCmpVer, which the version checks below compare with.
  metaSetPrsCmpVer();
  EXPECT_EQ(meta_PrsCmpVer[4], 110);
  EXPECT_EQ(meta_PrsCmpVer[7], 100);
  // 120 is above the 110 held at index 4 and gives 2; an equal version gives 1.
  EXPECT_EQ(metaIsUpperVer(4, 120), 2);
  EXPECT_EQ(metaIsUpperVer(4, 110), 1);
  EXPECT_EQ(metaIsUpperVer(12, 999), 1);
  // 150 lies between 100 and 200 and needs no suffix. In the next call 200 is above the upper
  // value 130, so the suffix is written out, while version 0 gives none.
  EXPECT_STREQ(metaGetNamespaceVersion(150, 100, 200), "");
  EXPECT_STREQ(metaGetNamespaceVersion(200, 100, 130), ":ver.2.00");
  EXPECT_STREQ(metaGetNamespaceVersion(0, 100, 200), "");
  // The leading v is passed over and 2.10 becomes 210; with zeros for both numbers the result is
  // 0.
  EXPECT_EQ(metaGetCurrentPrsVer("v2.10", 1, 5), 210);
  EXPECT_EQ(metaGetCurrentPrsVer("2.10", 0, 0), 0);
}

}  // namespace
