// Recognition of a metadata document's kind and declared version from its root element, and
// the in-memory rewrite that lets it validate against the one embedded schema of its kind.
#pragma once

#include <string>

#include <libxml/tree.h>

#include <discmeta/MetadataFileKinds.h>

struct XmlDocumentType {
    XmlFileKind kind = XmlFileKind::unknown;
    // The version the document declared before the rewrite (2.1 for "ver.2.10", 1.0 for a
    // namespace without a version part); 0 when the kind is unknown.
    float version = 0.0f;
};

// Recognises the document and rewrites it in place: the root's namespace becomes the embedded
// schema's (for the disc meta and non-real-time metadata also the lib declarations of the root),
// a media profile's version attribute becomes "2.30". An unrecognised document is left unchanged.
// A document without root element throws util::assertion_failure "has root node".
XmlDocumentType detectXmlDocumentType(xmlDoc* document);

// The version that the root declares when it is the candidate described by the arguments, 0
// when it is not. An empty suffix accepts every ending; an empty attribute name means the
// version is read from the namespace. Reads only.
float matchDocumentRoot(const xmlNode* root, const std::string& rootName, const std::string& namespacePrefix,
                        const std::string& namespaceSuffix, const std::string& versionAttribute);

// Rewrites the lib namespace declarations made on the root element itself to version 2.00.
void rewriteLibNamespaces(xmlNode* root);
