// Kind and version detection of the metadata documents.
#include <discmeta/DocumentKindDetection.h>

#include <cstring>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/lexical_cast.hpp>

#include <util/assertion.h>

#include <discmeta/MetadataNames.h>

namespace {

// Matched as a prefix, so lib namespaces count whatever follows it.
const std::string libNamespacePrefix = "urn:schemas-merid:lib";
const std::string versionPart = ":ver.";

// One row of the detection table: what the root must look like, and what is changed in the tree
// once it does. rootName and the two pointers refer to strings held elsewhere, which must outlive
// the row.
struct Candidate {
    XmlFileKind kind;
    const std::string& rootName;
    std::string namespacePrefix;
    std::string namespaceSuffix;
    const std::string* versionAttribute;   // null: the version is in the namespace
    const std::string* rewrittenNamespace; // null: the namespace stays
    bool rewriteLib;
};

// Gives the conditional in detectXmlDocumentType a string to refer to when a row has no version
// attribute; matchDocumentRoot takes the empty text as "look in the namespace".
const std::string& noText()
{
    static const std::string empty;
    return empty;
}

// Converts the whole text as boost::lexical_cast<float> does; 0 when it does not convert.
float toVersion(const std::string& text)
{
    float value = 0.0f;
    // Trailing characters make the conversion fail, so "1.10a" gives 0 and counts as no match.
    if (!boost::conversion::try_lexical_convert(text, value))
        return 0.0f;
    return value;
}

const char* text(const xmlChar* value) { return reinterpret_cast<const char*>(value); }

// Replaces a declaration's URI; the tree owns both texts.
void replaceHref(xmlNs* ns, const std::string& uri)
{
    // libxml2 frees this text with its own allocator when the document goes, so the new one has to
    // come from xmlStrdup.
    xmlFree(const_cast<xmlChar*>(ns->href));
    ns->href = xmlStrdup(reinterpret_cast<const xmlChar*>(uri.c_str()));
}

} // namespace

// Returns the version, with 0 meaning no match. For the prefix "urn:schemas-merid:edl" and the
// suffix ":editList", the namespace "urn:schemas-merid:edl:ver.1.10:editList" leaves ":ver.1.10"
// and gives 1.1.
float matchDocumentRoot(const xmlNode* root, const std::string& rootName, const std::string& namespacePrefix,
                        const std::string& namespaceSuffix, const std::string& versionAttribute)
{
    if (root == nullptr || root->name == nullptr || rootName != text(root->name))
        return 0.0f;
    const std::string uri = root->ns != nullptr && root->ns->href != nullptr ? text(root->ns->href) : "";
    // The suffix is looked for only behind the prefix. The two cannot overlap, which keeps the
    // length computed below from wrapping around.
    if (!boost::algorithm::starts_with(uri, namespacePrefix) ||
        !boost::algorithm::ends_with(uri.substr(namespacePrefix.size()), namespaceSuffix))
        return 0.0f;
    if (versionAttribute.empty()) {
        const std::string middle = uri.substr(namespacePrefix.size(), uri.size() - namespacePrefix.size() -
                                                                          namespaceSuffix.size());
        // A namespace without a version part counts as version 1.
        if (middle.empty())
            return 1.0f;
        if (!boost::algorithm::starts_with(middle, versionPart))
            return 0.0f;
        return toVersion(middle.substr(versionPart.size()));
    }
    // libxml2 returns an allocated copy, which is freed once its text is in attribute. A missing
    // attribute becomes an empty text and so no match.
    xmlChar* value = xmlGetNoNsProp(root, reinterpret_cast<const xmlChar*>(versionAttribute.c_str()));
    const std::string attribute = value != nullptr ? text(value) : "";
    xmlFree(value);
    return toVersion(attribute);
}

// Covers the declarations on the given element only; those further down the tree keep their URI.
void rewriteLibNamespaces(xmlNode* root)
{
    for (xmlNs* ns = root->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->href != nullptr && boost::algorithm::starts_with(text(ns->href), libNamespacePrefix))
            replaceHref(ns, MetadataNamespaces::lib);
    }
}

// Tries the rows in order and stops at the first match. The document is changed in place, so a
// second call sees the rewritten namespaces.
XmlDocumentType detectXmlDocumentType(xmlDoc* document)
{
    xmlNode* root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
    util::assertion_check(root != nullptr, "has root node");

    static const std::string edlPrefix = "urn:schemas-merid:edl";
    // Built on the first call, not at program start, so strings defined in other files exist by
    // then if the call comes after start-up.
    static const Candidate candidates[] = {
        {XmlFileKind::CueupInfo, CueupInfoNames::element::cueupinfo, "urn:schemas-merid:cueupinfo", "", nullptr,
         &MetadataNamespaces::cueupInfo, false},
        {XmlFileKind::DiscMeta, DiscMetaNames::element::DiscMeta, "urn:schemas-merid:discMeta", "", nullptr,
         &MetadataNamespaces::discMeta, true},
        {XmlFileKind::ClipInfo, EditListNames::element::smil, edlPrefix, ":clipInfo", nullptr,
         &MetadataNamespaces::clipInfo, false},
        {XmlFileKind::EditList, EditListNames::element::smil, edlPrefix, ":editList", nullptr,
         &MetadataNamespaces::editList, false},
        {XmlFileKind::TakeInfo, EditListNames::element::smil, edlPrefix, ":takeInfo", nullptr,
         &MetadataNamespaces::takeInfo, false},
        {XmlFileKind::MediaPro, MediaProfileNames::element::MediaProfile, MetadataNamespaces::mediaProfile, "",
         &MediaProfileNames::attribute::version, nullptr, false},
        {XmlFileKind::NonRealTimeMeta, NonRealTimeMetaNames::element::NonRealTimeMeta,
         "urn:schemas-merid:nonRealTimeMeta", "", nullptr, &MetadataNamespaces::nonRealTimeMeta, true},
    };
    static const std::string embeddedMediaProfileVersion = "2.30";

    for (const Candidate& candidate : candidates) {
        const float version =
            matchDocumentRoot(root, candidate.rootName, candidate.namespacePrefix, candidate.namespaceSuffix,
                              candidate.versionAttribute != nullptr ? *candidate.versionAttribute : noText());
        if (version == 0.0f)   // NaN is a match
            continue;
        // The rows that rewrite have a prefix that is not empty, so a match implies that root->ns
        // exists. Elements below that share the declaration change with it.
        if (candidate.rewrittenNamespace != nullptr)
            replaceHref(root->ns, *candidate.rewrittenNamespace);
        if (candidate.rewriteLib)
            rewriteLibNamespaces(root);
        // The version was read before this, so the result carries the document's own version while
        // the tree now says 2.30.
        if (candidate.versionAttribute != nullptr)
            xmlSetProp(root, reinterpret_cast<const xmlChar*>(candidate.versionAttribute->c_str()),
                       reinterpret_cast<const xmlChar*>(embeddedMediaProfileVersion.c_str()));
        return {candidate.kind, version};
    }
    return {};
}
