// The media profile generated from an index of one clip, one edit list and one component and a
// disc meta; kept apart from the checker's headers, whose handler names clash with the metadata
// parser's.
#include <cstring>
#include <string>

#include "disc/dmt.h"
#include "disc/mpf.h"
#include "idx_fixture.h"

namespace {

const char kGenCheckDiscMeta[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\" "
    "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">\n<KestoIdRef value=\"0123456789ABCDEF0123456789ABCDEF\"/>\n"
    "<InitializedDate value=\"2024-01-02T03:04:05Z\"/>\n<MainTitle usAscii=\"A &amp; B\"/>\n</DiscMeta>\n";

// The index fixture's UMIDs are arbitrary bytes; the schema wants those of a basic UMID.
void genCheckUmid(uint8_t *shortUmid, uint8_t seed) {
  const uint8_t head[3] = {0x0D, 0x43, 0x13};
  std::memcpy(shortUmid, head, sizeof head);
  shortUmid[IDX_UMID_SIZE - 1] = seed;
}

struct GenCheckArena : metalib_testing::MetaArenaTest {
  static void reset() { resetArena(kArenaSize); }
};

}  // namespace

// Empty when the generation fails.
std::string mpfGenCheckerDocument(int useAlias, const char *clipAlias) {
  GenCheckArena::reset();
  idxtest::resetProcessState();
  _XmlParserHandler *handle = xmlCreateParserHandler();
  const std::string doc = idxtest::indexXml(idxtest::clipXml(1), idxtest::editListXml(1), idxtest::componentXml(1));
  _IdxIndexFile *index = nullptr;
  _IdxParseErrInfo indexErr{};
  _DmtDiscMeta *disc = nullptr;
  _DmtErrInfo discErr{};
  std::string text;
  if (idxParseIndex(doc.data(), static_cast<int32_t>(doc.size()), &index, handle, &indexErr) == 0 &&
      dmtParseDiscMeta(kGenCheckDiscMeta, sizeof kGenCheckDiscMeta - 1, &disc, handle, &discErr) == 0) {
    genCheckUmid(index->ctable.head->umid, 1);
    genCheckUmid(index->ctable.head->clip->proxy->umid, 2);
    genCheckUmid(index->etable->umid, 3);
    genCheckUmid(index->ptable.head->umid, 4);
    std::strncpy(index->ctable.head->clip->alias, clipAlias, sizeof index->ctable.head->clip->alias - 1);
    struct tm date {};
    date.tm_year = 124;
    date.tm_mday = 2;
    char buf[16384];
    int length = 0;
    if (idxmpfSrlzMediaPro(buf, sizeof buf, index, disc, &length, &date, useAlias, "0011223344556677", "XDS", 540, 1,
                           1) == 0) {
      text.assign(buf, static_cast<size_t>(length));
    }
  }
  if (disc) dmtFreeDiscMeta(disc);
  if (index) idxFreeIndex(index);
  xmlDltParserHandler(handle);
  return text;
}
