// Registry of the XML Schemas compiled into the checker, looked up by file name.
#pragma once

#include <string>

// Location under which the W3C publishes its schema for the XML namespace; the common type
// library imports it from there, and the registry holds it under this key.
inline const std::string W3cXmlNamespaceSchemaLocation = "http://www.w3.org/2001/03/xml.xsd";

// Both lookups remove one leading "./" from the name and then compare it exactly (case
// counts; no other normalisation), so "./kestoLibV200.xsd" finds "kestoLibV200.xsd" while
// "././kestoLibV200.xsd", "dir/kestoLibV200.xsd" and "xml.xsd" find nothing.

// The schema text held under the name; it lives until the process exits. A name that the
// registry lacks throws util::assertion_failure "valid schema".
const std::string& getEmbeddedSchema(const std::string& fileName);

// Whether the registry holds the name. Never throws.
bool isEmbeddedSchema(const std::string& fileName);
