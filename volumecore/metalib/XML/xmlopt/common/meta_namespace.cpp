// Namespace table of the metadata XML kinds, the prefix stack and document versions.
#include <metaxml/meta_namespace.h>

#include <metalib/meta_platform.h>
#include <metalib/xmllib_debuglog.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char StrNmSpcProLib[] = "urn:schemas-merid:lib";
constexpr char StrNmSpcTamoExt[] = "urn:schemas-tamo-com:pro:nrtExtention:2003";
constexpr char StrNmSpcNrtDefault[] = "urn:schemas-merid:nonRealTimeMeta";
constexpr char StrNmSpcIndexDefault[] = "urn:schemas-merid:index";
constexpr char StrNmSpcDiscMetaDefault[] = "urn:schemas-merid:discMeta";
constexpr char StrNmSpcDiscInfoDefault[] = "urn:schemas-merid:discinfo";
constexpr char StrNmSpcRvEdlDefault[] = "urn:schemas-merid:edl";
constexpr char StrNmSpcAliasListDefault[] = "urn:schemas-merid:aliasList";
constexpr char StrNmSpcPlanningMetaDefault[] = META_NS_MAKER_HOST "/pro/metadata/planningmetadata";
constexpr char StrNmSpcCueupInfoDefault[] = "urn:schemas-merid:cueupinfo";
constexpr char StrNmSpcMediaProfDefault[] = META_NS_MAKER_HOST "/pro/metadata/mediaprofile";
constexpr char StrNmSpcXmlSchemaInstance[] = "http://www.w3.org/2001/XMLSchema-instance";
constexpr char StrNmSpcAscCdl[] = "urn:ASC:CDL";
// Five characters for ":ver.", one major digit, the point and two minor digits. A suffix of
// another length, such as ":ver.2.0" with eight, does not fit these kinds.
constexpr unsigned kVersionSuffixLength = 9;  // ":ver.X.XX" of the take and clip information kinds

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The URI is text exactly, or text followed by a version suffix that ends the URI.
enum class Match { None, Bare, Versioned };

// *version is written only for Match::Versioned, so after Bare or None the caller's value still
// stands. For "urn:schemas-merid:index:ver.2.20" the text covers 23 characters, the suffix the
// other 9, and the version is 220.
Match matchWithVersion(const char* uri, unsigned length, const char* text, int* version) {
  const unsigned n = static_cast<unsigned>(std::strlen(text));
  if (length < n || std::memcmp(uri, text, n) != 0) {
    return Match::None;
  }
  if (length == n) {
    return Match::Bare;
  }
  int v = 0;
  const int used = metaScanVersionString(uri + n, length - n, &v);
  // The suffix must use up the rest of the URI. With ":ver.2.201" the scan stops after 9 of 10
  // characters, and the URI does not match.
  if (used <= 0 || static_cast<unsigned>(used) != length - n) {
    return Match::None;
  }
  *version = v;
  return Match::Versioned;
}

// The edl URI, a nine-character version suffix, then ending: the edit-list kinds.
bool matchEdlKind(const char* uri, unsigned length, const char* ending, int* version) {
  const unsigned base = sizeof StrNmSpcRvEdlDefault - 1;
  const unsigned tail = static_cast<unsigned>(std::strlen(ending));
  // The total length is fixed and tested first, which keeps both comparisons inside the URI: 21
  // for the base, 9 for the suffix and 9 for ":editList" make 39.
  if (length != base + kVersionSuffixLength + tail || std::memcmp(uri, StrNmSpcRvEdlDefault, base) != 0 ||
      std::memcmp(uri + base + kVersionSuffixLength, ending, tail) != 0) {
    return false;
  }
  int v = 0;
  if (metaScanVersionString(uri + base, kVersionSuffixLength, &v) != static_cast<int>(kVersionSuffixLength)) {
    return false;
  }
  *version = v;
  return true;
}

// Tells which namespace types supply the version of a document kind. Some kinds take several: an
// edit list accepts the plain edl namespace as well as its own.
bool ownType(_MetaXmlTypeNo kind, int type) {
  switch (kind) {
    case META_XML_NRT: return type == META_NS_NRT;
    case META_XML_INDEX: return type == META_NS_INDEX;
    case META_XML_DISCMETA: return type == META_NS_DISCMETA;
    case META_XML_DISCINFO: return type == META_NS_DISCINFO;
    case META_XML_EDITLIST: return type == META_NS_EDL || type == META_NS_EDITLIST;
    case META_XML_ALIASLIST: return type == META_NS_ALIASLIST;
    case META_XML_PLANNINGMETA: return type == META_NS_PLANNINGMETA;
    case META_XML_CUEUPINFO: return type == META_NS_CUEUPINFO;
    case META_XML_MEDIAPROFILE: return type == META_NS_MEDIAPROFILE;
    case META_XML_TAKEINFO: return type == META_NS_EDL || type == META_NS_TAKEINFO;
    case META_XML_CLIPINFO: return type == META_NS_LIB || type == META_NS_EDL || type == META_NS_CLIPINFO;
    case META_XML_LIB: return type == META_NS_LIB;
  }
  return false;
}

// The kind's own namespace; 0 when the URI is not it.
int scanOwn(_MetaXmlTypeNo kind, const char* uri, unsigned length, int* version) {
  struct Own {
    _MetaXmlTypeNo kind;
    const char* text;
    int type;
    bool absentClears;
  };
  // absentClears decides what a URI without a suffix does to the version: disc metadata sets it to
  // 0, the other rows leave the value the caller had put there.
  static const Own kOwn[] = {
      {META_XML_NRT, StrNmSpcNrtDefault, META_NS_NRT, false},
      {META_XML_INDEX, StrNmSpcIndexDefault, META_NS_INDEX, false},
      {META_XML_DISCMETA, StrNmSpcDiscMetaDefault, META_NS_DISCMETA, true},
      {META_XML_DISCINFO, StrNmSpcDiscInfoDefault, META_NS_DISCINFO, false},
      {META_XML_EDITLIST, StrNmSpcRvEdlDefault, META_NS_EDL, false},
      {META_XML_TAKEINFO, StrNmSpcRvEdlDefault, META_NS_EDL, false},
      {META_XML_CLIPINFO, StrNmSpcRvEdlDefault, META_NS_EDL, false},
      {META_XML_ALIASLIST, StrNmSpcAliasListDefault, META_NS_ALIASLIST, false},
      {META_XML_CUEUPINFO, StrNmSpcCueupInfoDefault, META_NS_CUEUPINFO, false},
      {META_XML_MEDIAPROFILE, StrNmSpcMediaProfDefault, META_NS_MEDIAPROFILE, false},
  };
  if (kind == META_XML_PLANNINGMETA) {
    // This kind has no versioned form: the URI must match in full, and the version is left alone.
    return length == sizeof StrNmSpcPlanningMetaDefault - 1 && std::memcmp(uri, StrNmSpcPlanningMetaDefault, length) == 0 ? META_NS_PLANNINGMETA
                                                                                              : 0;
  }
  if (kind == META_XML_EDITLIST && matchEdlKind(uri, length, ":editList", version)) {
    return META_NS_EDITLIST;
  }
  if (kind == META_XML_TAKEINFO && matchEdlKind(uri, length, ":takeInfo", version)) {
    return META_NS_TAKEINFO;
  }
  if (kind == META_XML_CLIPINFO && matchEdlKind(uri, length, ":clipInfo", version)) {
    return META_NS_CLIPINFO;
  }
  for (const Own& own : kOwn) {
    if (own.kind != kind) {
      continue;
    }
    const Match m = matchWithVersion(uri, length, own.text, version);
    if (m == Match::None) {
      continue;
    }
    if (m == Match::Bare && own.absentClears) {
      *version = 0;
    }
    return own.type;
  }
  return 0;
}

// Walks the attributes of one element and pushes each xmlns declaration onto the prefix table. A
// declaration that can't be recorded sets *err and is skipped, but the loop goes on, so *err holds
// the last problem while the return value still counts the entries that were added. The answer is
// -1 only when err or pfx is null.
int scanDefinitions(_MetaXmlTypeNo kind, int depth, AttributeList& attributes, unsigned count, _MetaErrno* err,
                    _MetaNmSpcPfx* pfx, int* version, int* libVersion, bool withLib) {
  if (err == nullptr || pfx == nullptr) {
    return -1;
  }
  *err = META_E_NONE;
  // The starting value is what a URI without a version suffix reports: 0 when the library version
  // is wanted separately, 100 otherwise.
  int working = withLib ? 0 : 100;
  int recorded = 0;
  for (unsigned i = 0; i < count; ++i) {
    XMLString* nameText = attributes.getName(i);
    XMLString* valueText = attributes.getValue(i);
    if (nameText == nullptr || valueText == nullptr) {
      continue;
    }
    const char* name = reinterpret_cast<const char*>(nameText->GetBufferPointer());
    const unsigned nameLength = nameText->GetLength();
    if (nameLength < 5 || name[0] != 'x') {
      continue;
    }
    unsigned prefixLength = 0;
    if (nameLength == 5) {
      if (std::memcmp(name, "xmlns", 5) != 0) {
        continue;
      }
    } else {
      // Seven characters is the shortest prefixed form, so "xmlns:" with nothing after it is
      // passed over.
      if (nameLength < 7 || std::memcmp(name, "xmlns:", 6) != 0) {
        continue;
      }
      // The longest name let through has 37 characters, which leaves at most 31 prefix bytes for
      // the copy into the entry below.
      if (nameLength >= 38) {
        *err = META_E_EQUIP_LMT_DATA;
        continue;
      }
      prefixLength = nameLength - 6;
    }
    const char* uri = reinterpret_cast<const char*>(valueText->GetBufferPointer());
    const int type = metaScanNameSpaceString(kind, uri, valueText->GetLength(), &working);
    if (type == META_NS_NONE) {  // a negative answer (an empty URI) is recorded as it is
      *err = META_E_UKNWN_NS;
      continue;
    }
    // This relies on the order of the kind constants. For the kinds up to META_XML_TAKEINFO the
    // library's version is kept apart from the document's; later kinds go on to ownType, which
    // counts the library namespace as own for META_XML_CLIPINFO and META_XML_LIB.
    if (withLib && type == META_NS_LIB && kind <= META_XML_TAKEINFO) {
      if (libVersion != nullptr) {
        *libVersion = working;
      }
    } else if (ownType(kind, type) && version != nullptr) {
      *version = working;
    }
    // With the library version each declaration starts from 0 again. Without it, working is
    // carried from one attribute to the next.
    if (withLib) {
      working = 0;
    }
    // The versions have been stored by now, so a full table loses the prefix but not the version.
    if (pfx->count >= kMetaNmSpcPfxMax) {
      *err = META_E_UKNWN;
      continue;
    }
    _MetaNmSpcPfxEntry& entry = pfx->entry[pfx->count];
    entry.depth = depth;
    entry.pfx_len = static_cast<int32_t>(prefixLength);
    std::memset(entry.pfx, 0, sizeof entry.pfx);
    // Skips the six characters of "xmlns:". For a plain "xmlns" the length is 0 and nothing is
    // copied; pfx_len 0 is what marks an entry as the default namespace in metaFindPrefix.
    std::memcpy(entry.pfx, name + 6 * (prefixLength > 0 ? 1 : 0), prefixLength);
    entry.nmspc_type = type;
    ++pfx->count;
    ++recorded;
  }
  return recorded;
}

// Splits a name at its first colon and looks up its namespace. The result points into name itself,
// so it lives only as long as name and has to be used with *localLength.
const char* splitName(const char* name, unsigned length, _MetaNmSpcType* type, unsigned* localLength,
                      _MetaNmSpcPfx* pfx, bool attribute, int elementType) {
  if (name == nullptr || type == nullptr || localLength == nullptr) {
    return nullptr;
  }
  const auto* colon = static_cast<const char*>(std::memchr(name, ':', length));
  if (colon == nullptr) {
    // An attribute without a prefix takes the type of its element; an element without one takes
    // the default namespace in force.
    if (attribute) {
      *type = static_cast<_MetaNmSpcType>(elementType);
    } else {
      unsigned ignored = 0;
      metaFindPrefix(0, name, length, type, &ignored, pfx);
    }
    *localLength = length;
    return name;
  }
  unsigned prefixLength = 0;
  metaFindPrefix(0, name, length, type, &prefixLength, pfx);
  // Callers of the split see an undeclared prefix as no namespace; metaFindPrefix alone tells the
  // two apart.
  if (*type == META_NS_UNDECLARED) {
    *type = META_NS_NONE;
  }
  const unsigned at = static_cast<unsigned>(colon - name);
  // Nothing follows the colon, as in "a:" where at is 1 and length 2. *type has already been
  // written when null is returned.
  if (at + 1 >= length) {
    return nullptr;
  }
  *localLength = length - at - 1;
  return colon + 1;
}

}  // namespace

// The highest supported version per version type, as major * 100 + minor. All entries are 0 until
// metaSetPrsCmpVer has run, and with 0 metaIsUpperVer would call every positive version too new.
int32_t meta_PrsCmpVer[12] = {};

// Returns the number of characters the suffix takes up, 0 when there is none and -1 for null text.
// Whatever follows the suffix is ignored, so callers compare the result with the length they
// expect.
extern "C" int metaScanVersionString(const char* text, unsigned length, int* version) {
  if (text == nullptr) {
    return -1;
  }
  // The shortest suffix is eight characters, as in ":ver.1.0".
  if (length < 8 || std::memcmp(text, ":ver.", 5) != 0) {
    return 0;
  }
  unsigned i = 5;
  int major = 0;
  unsigned digits = 0;
  while (i < length && digits < 2 && isDigit(text[i])) {
    major = major * 10 + (text[i] - '0');
    ++i;
    ++digits;
  }
  if (digits == 0 || i >= length || text[i] != '.') {
    return 0;
  }
  ++i;
  int minor = 0;
  unsigned minorDigits = 0;
  while (i < length && minorDigits < 2 && isDigit(text[i])) {
    minor = minor * 10 + (text[i] - '0');
    ++i;
    ++minorDigits;
  }
  if (minorDigits == 0) {
    return 0;
  }
  // A single minor digit counts as tenths: ":ver.2.2" and ":ver.2.20" both give 220, while
  // ":ver.2.02" gives 202.
  if (version != nullptr) {
    *version = major * 100 + (minorDigits == 1 ? minor * 10 : minor);
  }
  return static_cast<int>(i);
}

extern "C" const char* metaGetNameSpaceUri(_MetaNmSpcType type) {
  switch (type) {
    case META_NS_LIB: return StrNmSpcProLib;
    case META_NS_NRT_EXT: return StrNmSpcTamoExt;
    case META_NS_NRT: return StrNmSpcNrtDefault;
    case META_NS_ASC_CDL: return StrNmSpcAscCdl;
    default: return nullptr;
  }
}

// Tries the namespaces shared by all kinds first and the kind's own last. Negative answers mean a
// bad argument: -1 for the kind, -2 for a null URI, -3 for an empty one.
extern "C" int metaScanNameSpaceString(_MetaXmlTypeNo kind, const char* uri, unsigned length, int* version) {
  if (kind < META_XML_NRT || kind > META_XML_LIB) {
    return -1;
  }
  if (uri == nullptr) {
    return -2;
  }
  if (length == 0) {
    return -3;
  }
  int scratch = 0;
  int* out = version != nullptr ? version : &scratch;
  switch (matchWithVersion(uri, length, StrNmSpcProLib, out)) {
    case Match::Bare:
      *out = 0;
      return META_NS_LIB;
    case Match::Versioned:
      return META_NS_LIB;
    case Match::None:
      // The URI begins with the library text but goes on with something other than a version: the
      // version is cleared and the search continues with the other namespaces.
      if (length > sizeof StrNmSpcProLib - 1 && std::memcmp(uri, StrNmSpcProLib, sizeof StrNmSpcProLib - 1) == 0) {
        *out = 0;
      }
      break;
  }
  if (matchWithVersion(uri, length, StrNmSpcTamoExt, out) != Match::None) {
    return META_NS_NRT_EXT;
  }
  if (matchWithVersion(uri, length, StrNmSpcXmlSchemaInstance, out) != Match::None) {
    return META_NS_XSI;
  }
  const unsigned cdl = sizeof StrNmSpcAscCdl - 1;
  if (length >= cdl && std::memcmp(uri, StrNmSpcAscCdl, cdl) == 0) {
    if (length == cdl) {
      return META_NS_ASC_CDL;
    }
    const char* v = uri + cdl;
    // This namespace spells its version differently, with ":v" and exactly one major and two minor
    // digits: ":v1.20" gives 120. Any other ending goes on to scanOwn.
    if (length == cdl + 6 && v[0] == ':' && v[1] == 'v' && isDigit(v[2]) && v[3] == '.' && isDigit(v[4]) &&
        isDigit(v[5])) {
      *out = (v[2] - '0') * 100 + (v[4] - '0') * 10 + (v[5] - '0');
      return META_NS_ASC_CDL;
    }
  }
  return scanOwn(kind, uri, length, out);
}

extern "C" int metaScanNameSpaceDefinition(_MetaXmlTypeNo kind, int depth, AttributeList& attributes, unsigned count,
                                           _MetaErrno* err, _MetaNmSpcPfx* pfx, int* version) {
  return scanDefinitions(kind, depth, attributes, count, err, pfx, version, nullptr, false);
}

extern "C" int metaScanNameSpaceDefinitionWithLibVersion(_MetaXmlTypeNo kind, int depth, AttributeList& attributes,
                                                         unsigned count, _MetaErrno* err, _MetaNmSpcPfx* pfx,
                                                         int* version, int* libVersion) {
  return scanDefinitions(kind, depth, attributes, count, err, pfx, version, libVersion, true);
}

// Returns the position of the matching entry counted from 1, 0 when there is none, or a negative
// number for a null argument. A null pfx counts as an empty table.
extern "C" int metaFindPrefix(int noDefault, const char* name, unsigned length, _MetaNmSpcType* type,
                              unsigned* prefixLength, _MetaNmSpcPfx* pfx) {
  if (name == nullptr) {
    return -1;
  }
  if (type == nullptr) {
    return -2;
  }
  if (prefixLength == nullptr) {
    return -3;
  }
  const int count = pfx != nullptr ? pfx->count : 0;
  const auto* colon = static_cast<const char*>(std::memchr(name, ':', length));
  if (colon != nullptr) {
    const unsigned at = static_cast<unsigned>(colon - name);
    // Searches from the newest entry back, so a prefix declared again on an inner element hides
    // the outer declaration.
    for (int i = count - 1; i >= 0; --i) {
      const _MetaNmSpcPfxEntry& e = pfx->entry[i];
      if (e.pfx_len > 0 && static_cast<unsigned>(e.pfx_len) == at && std::memcmp(e.pfx, name, at) == 0) {
        *type = static_cast<_MetaNmSpcType>(e.nmspc_type);
        *prefixLength = at;
        return i + 1;
      }
    }
    *type = META_NS_UNDECLARED;
    *prefixLength = at;
    return 0;
  }
  *prefixLength = 0;
  // A nonzero noDefault leaves out the default namespace, and a name without a prefix then gets
  // META_NS_NONE.
  if (noDefault == 0) {
    for (int i = count - 1; i >= 0; --i) {
      if (pfx->entry[i].pfx_len == 0) {
        *type = static_cast<_MetaNmSpcType>(pfx->entry[i].nmspc_type);
        return i + 1;
      }
    }
  }
  *type = META_NS_NONE;
  return 0;
}

extern "C" const char* metaGetEleStrExceptPrefix(const char* name, unsigned length, _MetaNmSpcType* type,
                                                 unsigned* localLength, _MetaNmSpcPfx* pfx) {
  return splitName(name, length, type, localLength, pfx, false, 0);
}

extern "C" const char* metaGetAttStrExceptPrefix(const char* name, unsigned length, _MetaNmSpcType* type,
                                                 unsigned* localLength, int elementType, _MetaNmSpcPfx* pfx) {
  return splitName(name, length, type, localLength, pfx, true, elementType);
}

extern "C" int metaChkAndDelNsDef(int depth, _MetaNmSpcPfx* pfx) {
  if (pfx == nullptr) {
    return 0;
  }
  int removed = 0;
  // Removes from the end and stops at the first shallower entry, which relies on entries being
  // added in order of rising depth. With depths 1, 2, 2 and depth 2, two entries go and the first
  // stays.
  while (pfx->count > 0 && pfx->entry[pfx->count - 1].depth >= depth) {
    --pfx->count;
    ++removed;
  }
  return removed;
}

extern "C" const char* metaGetNamespaceVersion(_MetaXmlVersion version, int lowest, int highest) {
  struct Spelling {
    int version;
    const char* text;
  };
  static const Spelling kSpellings[] = {{100, ":ver.1.00"}, {110, ":ver.1.10"}, {120, ":ver.1.20"},
                                        {130, ":ver.1.30"}, {140, ":ver.1.40"}, {200, ":ver.2.00"}};
  if (version == 0) {
    return "";
  }
  const auto reportUnsupported = [&] {
    _metacErrWriteLog("unsupported namespace version", static_cast<unsigned long>(version),
                      static_cast<unsigned long>(lowest), static_cast<unsigned long>(highest), __FILE__, __LINE__);
  };
  // A version outside the range is only logged; if it has a spelling below, that is still
  // returned. A version inside the range without a spelling, such as 150, is logged too and gives
  // an empty string.
  if (version < lowest || version > highest) {
    reportUnsupported();
  }
  for (const Spelling& s : kSpellings) {
    if (s.version == version) {
      return s.text;
    }
  }
  reportUnsupported();
  return "";
}

extern "C" void metaSetPrsCmpVer(void) {
  static const char* const kTexts[12] = {nullptr,     ":ver.2.00", ":ver.2.00",      ":ver.2.00",
                                         ":ver.1.10", ":ver.2.00", ":ver.1.10",      "version=\"1.00\"",
                                         ":ver.2.00", ":ver.2.00", ":ver.2.00",      ":ver.2.00"};
  for (int i = 0; i < 12; ++i) {
    const char* text = kTexts[i];
    if (text == nullptr) {
      meta_PrsCmpVer[i] = 0;
      continue;
    }
    // Skips to the first digit, which lets ":ver.1.10" and the attribute form "version=\"1.00\""
    // go through the same code and give 110 and 100.
    while (*text != '\0' && !isDigit(*text)) {
      ++text;
    }
    int major = 0;
    while (isDigit(*text)) {
      major = major * 10 + (*text++ - '0');
    }
    int minor = 0;
    if (*text == '.') {
      ++text;
      // Always takes two places and counts a missing digit as 0, so the result stays in
      // hundredths.
      for (int d = 0; d < 2; ++d) {
        minor = minor * 10 + (isDigit(*text) ? (*text++ - '0') : 0);
      }
    }
    meta_PrsCmpVer[i] = major * 100 + minor;
  }
}

extern "C" int metaGetCurrentPrsVer(const char* text, int start, int end) {
  // The range is start up to but not including end. At most nine characters are accepted, so the
  // tenth byte of the copy stays zero and ends the text for atof.
  if (text == nullptr || (start == 0 && end == 0) || end <= start || end - start > 9) {
    return 0;
  }
  char copy[10] = {};
  std::memcpy(copy, text + start, static_cast<std::size_t>(end - start));
  // Rounds because the product can fall just short of a whole number: 1.15 * 100.0 is slightly
  // below 115, and cutting it off would give 114.
  return static_cast<int>(std::lround(std::atof(copy) * 100.0));
}

// Answers 2 only when version is above the supported one: with an entry of 200, 220 gives 2 and
// 200 gives 1. A version type outside the table also gives 1.
extern "C" int metaIsUpperVer(int versionType, int version) {
  if (versionType < 0 || versionType > 11) {
    return 1;
  }
  const int supported = meta_PrsCmpVer[versionType];
  OutputDebugMessageLib(__FILE__, __func__, __LINE__, "current_ver  : %3d    version_type : %3d", version, supported);
  return supported < version ? 2 : 1;
}
