// Writer of ALIAS.XML from the alias fields of an index.
#include <metalib/meta_platform.h>
#include <metalib/meta_textutil.h>
#include <metalib/xml_memutils.h>

#include <climits>
#include <cstring>

#include "disc/alst.h"
#include "nrt_srlz_util.h"

namespace {

// Turns the alias fields of an index into XML text. AliasListSerialize writes the header, walks
// the clips, the edit lists and, if component aliases exist, the components, and
// AliasLineSerialize emits a line for an item that has a name and passes the checks. Output goes
// through one NrtOut, which carries the position, the stopped flag and a scratch area for
// escaping; flag and position are examined once, at the end. alstSrlzAliasList adds the terminator
// and hands out the length.
void alstReport(const char* text) { _metacErrWriteLog(text, 0, 0, 0, "alst_serializer", __LINE__); }

void alstPretty(NrtOut& out, bool pretty, const char* text) {
  if (pretty) nrtOutStr(out, text);
}

// One alias line; a line that cannot be written is left out with a report.
void AliasLineSerialize(NrtOut& out, bool pretty, const char* attribute, const uint8_t* umid, const char* file,
                        const char* value) {
  if (!value) return;
  if (!file) return alstReport("str null");
  // The file name must fill its field exactly, because its first five characters become the
  // identifier, the length that scanAlias demands.
  if (strnlen(file, IDX_FILE_SIZE) != IDX_FILE_SIZE - 1) return alstReport("invalid len");
  if (!umid) return alstReport("invalid umid");
  int32_t position = 0, written = 0;
  char alias[IDX_ALIAS_SIZE];
  std::strncpy(alias, value, IDX_ALIAS_SIZE - 1);
  alias[IDX_ALIAS_SIZE - 1] = '\0';
  const char* escaped = metaExtEntity(&position, alias, &written, out.work);
  // Tested before the first output call, so a name that cannot be escaped leaves no half-written
  // line.
  if (!escaped || written <= 0) return;
  alstPretty(out, pretty, "\t\t");
  nrtOutStr(out, "<alias ");
  nrtOutStr(out, attribute);
  nrtOutPut(out, "=\"", 2);
  nrtOutPut(out, file, 5);
  nrtOutStr(out, "\" umid=\"");
  nrtOutHex(out, umid, IDX_UMID_SIZE);
  nrtOutStr(out, "\" value=\"");
  nrtOutPut(out, escaped, static_cast<size_t>(written));
  nrtOutStr(out, "\"/>");
  alstPretty(out, pretty, "\n");
}

void alstTableOpen(NrtOut& out, bool pretty, const char* tag) {
  alstPretty(out, pretty, "\t");
  nrtOutStr(out, tag);
  alstPretty(out, pretty, "\n");
}

// Clip and component tables.
void AliasSerialize(NrtOut& out, bool pretty, const char* open, const char* close, const char* attribute,
                    const _SmiEditItem* head) {
  alstTableOpen(out, pretty, open);
  for (const _SmiEditItem* item = head; item; item = item->next) {
    if (!item->clip) {
      alstReport("cur_clip->clip null");
      continue;
    }
    // The cast also rejects negative numbers: -1 becomes 4294967295, which lies above
    // ALST_TABLE_MAX.
    if (item->clip->alias[0] && static_cast<uint32_t>(item->clip->id) <= ALST_TABLE_MAX) {
      AliasLineSerialize(out, pretty, attribute, item->umid, item->clip->file, item->clip->alias);
    }
  }
  alstTableOpen(out, pretty, close);
}

}  // namespace

extern "C" int AliasListSerialize(const _IdxIndexFile* index, char* buffer, int bufferSize, _MetaBool pretty) {
  if (!index) return META_INVALIDARG;
  if (strnlen(index->kesto_id, sizeof index->kesto_id) != 32) {
    _metacErrWriteLog("META_FAIL", 0, 0, 0, "alst_serializer", __LINE__);
    return META_FAIL;
  }
  char* work = static_cast<char*>(xmlMemAlloc(META_EXT_ENTITY_AREA));
  if (!work) return -1;
  const bool p = pretty == 2;
  NrtOut out{buffer && bufferSize > 0 ? buffer : nullptr, bufferSize, 0, false, work};
  nrtOutStr(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aliasList xmlns=\"urn:schemas-merid:aliasList");
  // The same counter decides below whether componentTable is written; both tests must agree, so
  // that a list with that table is marked 1.10.
  nrtOutStr(out, index->cmpt_alias_num != 0 ? ":ver.1.10" : ":ver.1.00");
  nrtOutStr(out, "\" kestoIdRef=\"");
  nrtOutPut(out, index->kesto_id, 32);
  nrtOutStr(out, "\">");
  alstPretty(out, p, "\n");
  AliasSerialize(out, p, "<clipTable>", "</clipTable>", "clipId", index->ctable.head);
  alstTableOpen(out, p, "<editlistTable>");
  for (const _IdxEditList* e = index->etable; e; e = e->next) {
    if (e->alias[0] && static_cast<uint32_t>(e->id) <= ALST_TABLE_MAX) {
      AliasLineSerialize(out, p, "editlistId", e->umid, e->file, e->alias);
    }
  }
  alstTableOpen(out, p, "</editlistTable>");
  if (index->cmpt_alias_num != 0) {
    AliasSerialize(out, p, "<componentTable>", "</componentTable>", "componentId", index->ptable.head);
  }
  nrtOutStr(out, "</aliasList>");
  alstPretty(out, p, "\n");
  xmlMemFree(work);
  // The limit keeps the cast to int in range and leaves room to count a terminator.
  if (out.stopped || out.pos > INT_MAX - 1) return -1;
  return static_cast<int>(out.pos);
}

extern "C" _MetaResult alstSrlzAliasList(char* buffer, int bufferSize, const _IdxIndexFile* index, int* outLength) {
  // Buffer and size must agree: a buffer needs a size of at least 1, and a null buffer a size of
  // 0.
  if (!index || !outLength || (buffer && bufferSize < 1) || (!buffer && bufferSize != 0)) return META_INVALIDARG;
  const int n = AliasListSerialize(index, buffer, bufferSize, 2);
  // A result below 1 is a failure, and the caller then gets an empty string and length 0 instead
  // of part of a document.
  if (n < 1) {
    if (buffer) buffer[0] = '\0';
    *outLength = 0;
    return n == META_FAIL ? META_FAIL : META_OUTOFMEMORY;
  }
  // The terminator follows the text and is not included in outLength.
  if (buffer) buffer[n] = '\0';
  *outLength = n;
  return META_OK;
}
