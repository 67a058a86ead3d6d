// Pieces shared by the library's document handlers: the element stack node, an attribute split into
// namespace and local name, and name tests.
#pragma once

#include <metalib/xml_memutils.h>
#include <metaxml/Parser.h>
#include <metaxml/meta_namespace.h>

#include <cstdint>
#include <cstring>

struct IdxSaxNode {
  void* data;
  int32_t kind;
  IdxSaxNode* next;
};

struct IdxSaxAttr {
  const char* qname;
  unsigned qlen;
  const char* local;
  unsigned llen;
  int32_t ns;
  const char* value;
  unsigned vlen;
};

inline const char* idxSaxText(XMLString* s) { return reinterpret_cast<const char*>(s->GetBufferPointer()); }

inline bool idxSaxNameIs(const char* local, unsigned llen, const char* name) {
  return std::strlen(name) == llen && std::memcmp(local, name, llen) == 0;
}

// "xmlns" or "xmlns:prefix".
inline bool idxSaxIsDeclaration(const IdxSaxAttr& a) {
  return a.qlen >= 5 && std::memcmp(a.qname, "xmlns", 5) == 0 && (a.qlen == 5 || a.qname[5] == ':');
}

// Pushes a node from the work pool; false when the pool is exhausted.
inline bool idxSaxPush(IdxSaxNode** stack, int32_t kind, void* data) {
  auto* node = static_cast<IdxSaxNode*>(xmlMemAllocWork(sizeof(IdxSaxNode)));
  if (!node) return false;
  *node = {data, kind, *stack};
  *stack = node;
  return true;
}

inline void idxSaxPop(IdxSaxNode** stack) {
  IdxSaxNode* node = *stack;
  if (!node) return;
  *stack = node->next;
  xmlMemFreeWork(node);
}

// The finding of a fatal parser error: 241 for the parser's out-of-memory code 33901, else 1.
inline int32_t idxSaxFatalCode(SAXParseException& exception) {
  int32_t code = 0;
  if (XMLString* message = exception.getMessage()) {
    const char* digits = idxSaxText(message);
    for (unsigned i = 0; i < message->GetLength() && i < 9 && digits[i] >= '0' && digits[i] <= '9'; ++i) {
      code = code * 10 + (digits[i] - '0');
    }
  }
  return code == 33901 ? META_E_MEMOVER : META_E_FATAL;
}

// Attribute i split by the prefixes in scope; false for an undeclared prefix.
inline bool idxSaxAttrAt(AttributeList& attrs, unsigned i, int32_t elementNs, _MetaNmSpcPfx* pfx, IdxSaxAttr* out) {
  XMLString* name = attrs.getName(i);
  XMLString* value = attrs.getValue(i);
  out->qname = idxSaxText(name);
  out->qlen = name->GetLength();
  out->value = idxSaxText(value);
  out->vlen = value->GetLength();
  _MetaNmSpcType type = META_NS_NONE;
  unsigned llen = 0;
  out->local = metaGetAttStrExceptPrefix(out->qname, out->qlen, &type, &llen, elementNs, pfx);
  if (!out->local || type == META_NS_UNDECLARED) return false;
  out->llen = llen;
  out->ns = type;
  return true;
}
