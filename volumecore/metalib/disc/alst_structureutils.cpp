// Alias look-ups and edits over the index's alias fields.
#include <cctype>
#include <cstring>

#include "disc/alst.h"

namespace {

// One table seen uniformly: the alias field of an item (null for an item without clip
// information) and the next item.
template <class Item>
struct AlstTable;

// Finds, sets and clears alias names stored directly in the items of an index. AlstTable gives the
// templates one way to reach the alias field, and the exported functions pair each item chain with
// its counter. A counter tells how many fields of its chain hold text: alstSet adjusts it with
// each name added or removed, and alstRslv and alstSet use it to end a walk early. Code that fills
// or empties a field directly must therefore keep the counter in step.
template <>
struct AlstTable<_SmiEditItem> {
  static char* alias(_SmiEditItem* item) { return item->clip ? item->clip->alias : nullptr; }
};

template <>
struct AlstTable<_IdxEditList> {
  static char* alias(_IdxEditList* item) { return item->alias; }
};

// Builds the form in which names are compared; out needs ALST_ALIAS_MAX + 1 bytes. With matchMode
// 1 take1 and TAKE1 give the same key, while other modes keep the case.
void alstKey(char* out, const char* text, int matchMode) {
  const size_t n = strnlen(text, ALST_ALIAS_MAX);
  std::memcpy(out, text, n);
  out[n] = '\0';
  if (matchMode != 1) return;
  // toupper accepts only unsigned char values and EOF, so a char that may be negative has to be
  // cast first.
  for (char* c = out; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
}

template <class Item>
_MetaResult alstRslv(Item* head, int32_t count, Item** outItem, const char* name, int matchMode) {
  if (!outItem || !name) return META_INVALIDARG;
  if (!name[0]) return META_FAIL;
  char key[ALST_ALIAS_MAX + 1];
  alstKey(key, name, matchMode);
  if (count == 0) return ALST_NOT_FOUND;
  if (count < 0) {
    *outItem = nullptr;
    return ALST_NOT_FOUND;
  }
  int32_t seen = 0;
  // seen counts names, not items: with a count of 2 the walk ends after the second name that does
  // not match, however many items follow.
  for (Item* item = head; item && seen < count; item = item->next) {
    const char* alias = AlstTable<Item>::alias(item);
    if (!alias) return META_FAIL;
    if (!alias[0]) continue;
    char candidate[ALST_ALIAS_MAX + 1];
    alstKey(candidate, alias, matchMode);
    if (std::strcmp(candidate, key) == 0) {
      *outItem = item;
      return META_OK;
    }
    ++seen;
  }
  *outItem = nullptr;
  return ALST_NOT_FOUND;
}

// A null or empty alias removes the name; other text sets or replaces it. The checks come before
// the field or the counter is touched, so a refused call changes nothing.
template <class Item>
_MetaResult alstSet(Item* head, int32_t* count, Item* item, const char* alias) {
  char* field = AlstTable<Item>::alias(item);
  if (!field) return META_FAIL;  // an item without clip information carries no alias
  if (alias && std::strlen(alias) > ALST_ALIAS_MAX) return META_FAIL;
  if (!alias || !alias[0]) {
    if (*count <= 0 || !field[0]) return META_WARNING;
    --*count;
    field[0] = '\0';
    return META_OK;
  }
  int32_t seen = 0;
  for (Item* other = head; other && seen < *count; other = other->next) {
    const char* a = AlstTable<Item>::alias(other);
    if (!a || !a[0]) continue;
    // The item itself is left out, so setting its present name again succeeds. The comparison is
    // exact, unlike a look-up with matchMode 1.
    if (other != item && std::strcmp(a, alias) == 0) return META_FAIL;
    ++seen;
  }
  // Only an empty field raises the counter; replacing a name keeps it and is possible even in a
  // full table.
  if (!field[0]) {
    if (*count >= ALST_TABLE_MAX) return META_WARNING;
    ++*count;
  }
  // strncpy fills the rest of the field with zeros, so nothing of a longer old name remains.
  std::strncpy(field, alias, IDX_ALIAS_SIZE - 1);
  field[IDX_ALIAS_SIZE - 1] = '\0';
  return META_OK;
}

template <class Item>
bool alstClear(Item* head) {
  for (Item* item = head; item; item = item->next) {
    char* field = AlstTable<Item>::alias(item);
    if (!field) return false;
    field[0] = '\0';
  }
  return true;
}

}  // namespace

extern "C" _MetaResult alstRslvClipAliasName(const _IdxIndexFile* index, _SmiEditItem** outItem, const char* name,
                                             int matchMode) {
  if (!index) return META_INVALIDARG;
  return alstRslv(index->ctable.head, index->clip_alias_num, outItem, name, matchMode);
}

extern "C" _MetaResult alstRslvEdlAliasName(const _IdxIndexFile* index, _IdxEditList** outItem, const char* name,
                                            int matchMode) {
  if (!index) return META_INVALIDARG;
  return alstRslv(index->etable, index->edl_alias_num, outItem, name, matchMode);
}

extern "C" _MetaResult alstRslvCmptAliasName(const _IdxIndexFile* index, _SmiEditItem** outItem, const char* name,
                                             int matchMode) {
  if (!index) return META_INVALIDARG;
  return alstRslv(index->ptable.head, index->cmpt_alias_num, outItem, name, matchMode);
}

extern "C" _MetaResult alstSetClipAlias(_IdxIndexFile* index, _SmiEditItem* item, const char* alias) {
  if (!index || !item) return META_INVALIDARG;
  return alstSet(index->ctable.head, &index->clip_alias_num, item, alias);
}

extern "C" _MetaResult alstSetEdlAlias(_IdxIndexFile* index, _IdxEditList* item, const char* alias) {
  if (!index || !item) return META_INVALIDARG;
  return alstSet(index->etable, &index->edl_alias_num, item, alias);
}

extern "C" _MetaResult alstSetCmptAlias(_IdxIndexFile* index, _SmiEditItem* item, const char* alias) {
  if (!index || !item) return META_INVALIDARG;
  return alstSet(index->ptable.head, &index->cmpt_alias_num, item, alias);
}

extern "C" _MetaResult alstClearAliasAll(_IdxIndexFile* index) {
  if (!index) return META_INVALIDARG;
  if (!alstClear(index->ctable.head) || !alstClear(index->etable) || !alstClear(index->ptable.head)) return META_FAIL;
  // Reached only when all three chains were emptied, so each counter again equals the number of
  // names in its chain.
  index->clip_alias_num = 0;
  index->edl_alias_num = 0;
  index->cmpt_alias_num = 0;
  return META_OK;
}
