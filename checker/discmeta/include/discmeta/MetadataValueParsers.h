// Conversions of the attribute texts of the metadata documents, and the access to element and
// attribute names and texts that every metadata parser shares.
#pragma once

#include <cstdint>
#include <istream>
#include <locale>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <libxml/tree.h>

#include <klvmxf/MXFTimestamp.h>

#include <discmeta/NonRealTimeMeta.h>

// Whether the node's local name is exactly `name` (namespace and prefix not looked at).
bool hasName(const xmlNode* node, const std::string& name);
bool hasName(const xmlAttr* attribute, const std::string& name);
// The text of an attribute: the content of its first child; empty when it has none.
std::string attributeText(const xmlAttr* attribute);
// All text below the node, concatenated; empty when it has none.
std::string elementText(const xmlNode* node);

// Decimal digits with one optional sign, "-" negating modulo 2^32 (2^16); anything else, and a
// value out of range, throws boost::bad_lexical_cast.
std::uint32_t parseUnsigned32(const std::string& text);
std::uint16_t parseUnsigned16(const std::string& text);

// Pairs of hexadecimal digits read with the locale's number rules; odd length or a bad pair
// throws util::assertion_failure "valid hex data".
std::vector<std::uint8_t> parseHexBytes(const std::string& text, const std::locale& locale);
// The one classic-locale object of the hexadecimal readers.
const std::locale& classicLocale();

// "true" or "false"; anything else throws util::assertion_failure "valid Boolean".
bool parseBoolean(const std::string& text);

// "OK", "NG", "KEEP", and "none" when allowed; anything else throws util::assertion_failure
// "valid TargetMaterialStatus".
TargetMaterialStatus parseTargetMaterialStatus(const std::string& text, bool allowNone);

// Reads an XML Schema date-time, converting a time-zone offset to UTC. `out` changes only when
// the stream neither failed nor went bad; the stream's flags and locale are restored.
std::istream& readDateTime(std::istream& in, MXFTimestamp& out);
// A whole date-time text as an MXFTimestamp; anything else throws util::assertion_failure
// "valid dateTimeType".
MXFTimestamp parseDateTimeText(const std::string& text);

// The element's "value" attribute (empty when missing) as a date-time or an unsigned number.
MXFTimestamp readDateTimeValueAttribute(const xmlNode* element);
std::uint32_t readUnsignedValueAttribute(const xmlNode* element);

// The current time in UTC, whole seconds.
MXFTimestamp currentUtcTime();

inline void assignOptional(boost::optional<std::string>& member, const std::string& text) { member = text; }
