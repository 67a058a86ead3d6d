// Namespace table of the metadata XML kinds: recognising namespace declarations, the prefix stack
// of a parse, splitting names into namespace and local name, and document versions.
#pragma once

#include <metaxml/SAXHandlers.h>

#include <cstdint>

// Host of the maker's XML namespaces (planning metadata, media profile, system profile).
#define META_NS_MAKER_HOST "http://xmlns.merid.com"

// Metadata XML file kinds.
enum _MetaXmlTypeNo : int32_t {
  META_XML_NRT = 1,
  META_XML_INDEX = 2,
  META_XML_DISCMETA = 3,
  META_XML_DISCINFO = 4,
  META_XML_EDITLIST = 5,
  META_XML_ALIASLIST = 6,
  META_XML_PLANNINGMETA = 7,
  META_XML_CUEUPINFO = 8,
  META_XML_MEDIAPROFILE = 9,
  META_XML_TAKEINFO = 10,
  META_XML_CLIPINFO = 11,
  META_XML_LIB = 12,
};

// Namespace kinds; 0 none or not recognised, 255 an undeclared prefix.
enum _MetaNmSpcType : int32_t {
  META_NS_NONE = 0,
  META_NS_LIB = 1,
  META_NS_NRT_EXT = 2,
  META_NS_NRT = 3,
  META_NS_INDEX = 4,
  META_NS_DISCMETA = 5,
  META_NS_DISCINFO = 6,
  META_NS_EDL = 7,
  META_NS_EDITLIST = 8,
  META_NS_ALIASLIST = 9,
  META_NS_PLANNINGMETA = 10,
  META_NS_CUEUPINFO = 11,
  META_NS_MEDIAPROFILE = 12,
  META_NS_TAKEINFO = 13,
  META_NS_CLIPINFO = 14,
  META_NS_XSI = 15,
  META_NS_ASC_CDL = 16,
  META_NS_UNDECLARED = 255,
};

// A document version: the version times 100 (":ver.2.10" is 210).
typedef int32_t _MetaXmlVersion;

// Finding numbers of the builders; the namespace scan sets 0, 18, 246 or 255.
enum _MetaErrno : int32_t {
  META_E_NONE = 0,
  META_E_FATAL = 1,
  META_E_INVLD_ROOT = 3,
  META_E_NEXST_F_ATTR = 4,
  META_E_EXST_UKNWN_ELM = 5,
  META_E_EXST_UKNWN_ATTR = 6,
  META_E_INVLD_ELM_N = 7,
  META_E_EXST_UKNWN_CD = 8,
  META_E_NEXST_F_NS = 17,
  META_E_UKNWN_NS = 18,
  META_E_INVLD_TYPE = 33,
  META_E_INVLD_RANGE = 50,
  META_E_MEMOVER = 241,
  META_E_UPPER_VER = 245,
  META_E_EQUIP_LMT_DATA = 246,
  META_E_UKNWN = 255,
};

constexpr int kMetaNmSpcPfxMax = 8;

struct _MetaNmSpcPfxEntry {
  int32_t depth;       // element depth of the declaring element
  int32_t pfx_len;     // 0 for a default declaration
  char pfx[32];        // not terminated at 32 characters; compared with pfx_len
  int32_t nmspc_type;  // _MetaNmSpcType of the declared URI
};

// The declarations in scope, innermost last.
struct _MetaNmSpcPfx {
  int32_t count;
  _MetaNmSpcPfxEntry entry[kMetaNmSpcPfxMax];
};

// Supported versions by version type (0 until metaSetPrsCmpVer runs).
extern "C" int32_t meta_PrsCmpVer[12];

extern "C" {
// Namespace kind of a URI for a file kind; -1 kind outside 1-12, -2 null URI, -3 length 0, 0 not
// recognised. A version suffix stores its value in *version (see the table for absent suffixes).
int metaScanNameSpaceString(_MetaXmlTypeNo kind, const char* uri, unsigned length, int* version);
// The URI of the library, maker-extension, non-real-time metadata and ASC CDL namespaces (without
// version suffix); null for the other kinds.
const char* metaGetNameSpaceUri(_MetaNmSpcType type);
// Characters of a leading ":ver.M.mm" suffix (0 when there is none, -1 for a null text).
int metaScanVersionString(const char* text, unsigned length, int* version);
// Records the namespace declarations of one element; answers their number, -1 for a null error
// record. *err: 0, 18 unrecognised URI, 246 prefix longer than 31, 255 more than 8 in scope.
int metaScanNameSpaceDefinition(_MetaXmlTypeNo kind, int depth, AttributeList& attributes, unsigned count,
                                _MetaErrno* err, _MetaNmSpcPfx* pfx, int* version);
int metaScanNameSpaceDefinitionWithLibVersion(_MetaXmlTypeNo kind, int depth, AttributeList& attributes,
                                              unsigned count, _MetaErrno* err, _MetaNmSpcPfx* pfx, int* version,
                                              int* libVersion);
// Entry number (from 1) of the declaration a name's prefix resolves to; -1 null name, -2 null
// type output, -3 null length output; 0 for an unprefixed name without default (or with noDefault).
int metaFindPrefix(int noDefault, const char* name, unsigned length, _MetaNmSpcType* type, unsigned* prefixLength,
                   _MetaNmSpcPfx* pfx);
const char* metaGetEleStrExceptPrefix(const char* name, unsigned length, _MetaNmSpcType* type, unsigned* localLength,
                                      _MetaNmSpcPfx* pfx);
const char* metaGetAttStrExceptPrefix(const char* name, unsigned length, _MetaNmSpcType* type, unsigned* localLength,
                                      int elementType, _MetaNmSpcPfx* pfx);
// Drops the declarations made at depth or deeper; answers how many.
int metaChkAndDelNsDef(int depth, _MetaNmSpcPfx* pfx);
// The ":ver.M.mm" suffix of a version (empty for 0 and for a version that cannot be spelled).
const char* metaGetNamespaceVersion(_MetaXmlVersion version, int lowest, int highest);
void metaSetPrsCmpVer(void);
int metaGetCurrentPrsVer(const char* text, int start, int end);
// 2 when the document version is newer than the supported one of the version type, else 1.
int metaIsUpperVer(int versionType, int version);
}
