// Tests of the metadata document kind detection and its in-memory rewrite.
#include <discmeta/DocumentKindDetection.h>

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <messages/xml/XmlValidation.h>
#include <util/assertion.h>

#include "metadata_test_support.h"

using namespace metadata_testing;

namespace {

// Takes the namespace the root is bound to, not one merely declared on it, so a prefixed root such
// as d:DiscMeta gives the URI of its prefix. The document must have a root element.
std::string rootNamespace(xmlDoc* document)
{
    const xmlNode* root = xmlDocGetRootElement(document);
    // A root without a namespace has a null ns; the empty string stands for that, as the
    // <DiscMeta/> row expects.
    return root->ns != nullptr ? reinterpret_cast<const char*>(root->ns->href) : "";
}

// The URI of the declaration of `prefix` on the root or its first child element.
std::string declaration(xmlDoc* document, const char* prefix, bool onChild = false)
{
    const xmlNode* node = xmlDocGetRootElement(document);
    if (onChild)
        node = xmlFirstElementChild(const_cast<xmlNode*>(node));
    // nsDef holds just the declarations written on this one node, so nothing inherited from a
    // parent is found. A default xmlns has a null prefix and must be skipped before the string is
    // built.
    for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next)
        if (ns->prefix != nullptr && std::string(reinterpret_cast<const char*>(ns->prefix)) == prefix)
            return reinterpret_cast<const char*>(ns->href);
    // An empty result means the prefix is not declared on that node.
    return "";
}

const std::string mp = "http://xmlns.merid.com/pro/metadata/mediaprofile";

// One document and what detection must return and leave behind. For an unknown kind the rows
// expect version 0 and an untouched namespace.
struct Case {
    std::string document;
    XmlFileKind kind;
    float version;                 // NaN: a not-a-number version
    std::string namespaceAfter;    // the root's namespace after detection
};

TEST(DocumentKindDetection, KindsVersionsAndRewrites)
{
    const float nan = std::nanf("");
    const std::string nrt = "urn:schemas-merid:nonRealTimeMeta";
    const std::string nrt220 = nrt + ":ver.2.20";
    // A namespace without a version suffix counts as 1.0, and a recognised older one is rewritten:
    // nonRealTimeMeta 2.00 becomes 2.20. The suffix must parse as a whole, so "ab" and a leading
    // space make the kind unknown, as does the value 0, while -1.5 and nan are accepted. The edit
    // list family carries its version before the kind, so "edl:ver.2.10" alone names no kind.
    // MediaProfile takes its version from the attribute and keeps its namespace. Names are
    // case-sensitive: Discmeta is not DiscMeta.
    const Case cases[] = {
        {"<NonRealTimeMeta xmlns='" + nrt + ":ver.2.00'/>", XmlFileKind::NonRealTimeMeta, 2.0f, nrt220},
        {"<NonRealTimeMeta xmlns='" + nrt + "'/>", XmlFileKind::NonRealTimeMeta, 1.0f, nrt220},
        {"<NonRealTimeMeta xmlns='" + nrt + ":ver.0'/>", XmlFileKind::unknown, 0.0f, nrt + ":ver.0"},
        {"<NonRealTimeMeta xmlns='" + nrt + ":ver.ab'/>", XmlFileKind::unknown, 0.0f, nrt + ":ver.ab"},
        {"<NonRealTimeMeta xmlns='" + nrt + ":ver. 2.20'/>", XmlFileKind::unknown, 0.0f, nrt + ":ver. 2.20"},
        {"<NonRealTimeMeta xmlns='" + nrt + "X'/>", XmlFileKind::unknown, 0.0f, nrt + "X"},
        {"<NonRealTimeMeta xmlns='" + nrt + ":ver.-1.5'/>", XmlFileKind::NonRealTimeMeta, -1.5f, nrt220},
        {"<NonRealTimeMeta xmlns='" + nrt + ":ver.nan'/>", XmlFileKind::NonRealTimeMeta, nan, nrt220},
        {"<smil xmlns='urn:schemas-merid:edl:ver.2.10:editList'/>", XmlFileKind::EditList, 2.1f,
         "urn:schemas-merid:edl:ver.2.10:editList"},
        {"<smil xmlns='urn:schemas-merid:edl:ver.2.10'/>", XmlFileKind::unknown, 0.0f, "urn:schemas-merid:edl:ver.2.10"},
        {"<smil xmlns='urn:schemas-merid:edl:clipInfo'/>", XmlFileKind::ClipInfo, 1.0f,
         "urn:schemas-merid:edl:ver.2.10:clipInfo"},
        {"<smil xmlns='urn:schemas-merid:edl:ver.2.00:takeInfo'/>", XmlFileKind::TakeInfo, 2.0f,
         "urn:schemas-merid:edl:ver.2.10:takeInfo"},
        {"<MediaProfile xmlns='" + mp + "' version='2.00'/>", XmlFileKind::MediaPro, 2.0f, mp},
        {"<MediaProfile xmlns='" + mp + "'/>", XmlFileKind::unknown, 0.0f, mp},
        {"<MediaProfile xmlns='" + mp + "' version='2,00'/>", XmlFileKind::unknown, 0.0f, mp},
        {"<Discmeta xmlns='urn:schemas-merid:discMeta:ver.1.00'/>", XmlFileKind::unknown, 0.0f,
         "urn:schemas-merid:discMeta:ver.1.00"},
        {"<DiscMeta/>", XmlFileKind::unknown, 0.0f, ""},
        {"<d:DiscMeta xmlns:d='urn:schemas-merid:discMeta:ver.1.00'/>", XmlFileKind::DiscMeta, 1.0f,
         "urn:schemas-merid:discMeta:ver.2.00"},
        {"<cueupinfo xmlns='urn:schemas-merid:cueupinfo:ver.2.00' xmlns:lib='urn:schemas-merid:lib:ver.1.00'/>",
         XmlFileKind::CueupInfo, 2.0f, "urn:schemas-merid:cueupinfo:ver.2.10"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.document);
        // Parsed anew for each row, because detection changes the document in place.
        const Document document = parse(row.document);
        const XmlDocumentType type = detectXmlDocumentType(document.get());
        EXPECT_EQ(type.kind, row.kind);
        // NaN compares unequal to everything, itself included, so EXPECT_FLOAT_EQ could not pass
        // for the nan row.
        if (std::isnan(row.version))
            EXPECT_TRUE(std::isnan(type.version));
        else
            EXPECT_FLOAT_EQ(type.version, row.version);
        // Read after detection, so this sees the rewritten URI or, for an unknown kind, the one
        // from the text.
        EXPECT_EQ(rootNamespace(document.get()), row.namespaceAfter);
    }
}

TEST(DocumentKindDetection, LibDeclarationsOfTheRootOnly)
{
    // Three declarations on the root and one on the child: the default and lib must change, while
    // o and the child's lib2 must stay, though lib2 has the same URI as lib.
    const std::string text =
        "<NonRealTimeMeta xmlns='urn:schemas-merid:nonRealTimeMeta:ver.2.00' xmlns:lib='urn:schemas-merid:lib:ver.1.00'"
        " xmlns:o='urn:other'><Child xmlns:lib2='urn:schemas-merid:lib:ver.1.00'/></NonRealTimeMeta>";
    const Document document = parse(text);
    const XmlDocumentType type = detectXmlDocumentType(document.get());
    EXPECT_EQ(type.kind, XmlFileKind::NonRealTimeMeta);
    EXPECT_FLOAT_EQ(type.version, 2.0f);
    EXPECT_EQ(rootNamespace(document.get()), "urn:schemas-merid:nonRealTimeMeta:ver.2.20");
    EXPECT_EQ(declaration(document.get(), "lib"), "urn:schemas-merid:lib:ver.2.00");
    EXPECT_EQ(declaration(document.get(), "o"), "urn:other");
    EXPECT_EQ(declaration(document.get(), "lib2", true), "urn:schemas-merid:lib:ver.1.00");
    // Elements bound to the root's declaration follow it.
    const xmlNode* child = xmlFirstElementChild(xmlDocGetRootElement(document.get()));
    // The child has no xmlns of its own and points at the root's xmlNs, so changing that one href
    // moves both.
    EXPECT_STREQ(reinterpret_cast<const char*>(child->ns->href), "urn:schemas-merid:nonRealTimeMeta:ver.2.20");

    // The cue-up information gets no lib rewrite.
    const Document cueup = parse("<cueupinfo xmlns='urn:schemas-merid:cueupinfo:ver.2.00' "
                                 "xmlns:lib='urn:schemas-merid:lib:ver.1.00'/>");
    // Only the side effect on the document matters here; the result is covered by the table above.
    detectXmlDocumentType(cueup.get());
    EXPECT_EQ(declaration(cueup.get(), "lib"), "urn:schemas-merid:lib:ver.1.00");
}

TEST(DocumentKindDetection, MediaProfileVersionBecomesTheEmbeddedOne)
{
    const Document document = parse("<MediaProfile xmlns='" + mp + "' version='2.00'/>");
    detectXmlDocumentType(document.get());
    // xmlGetProp returns a fresh copy that the caller must free, hence the xmlFree below. The
    // check between them is a non-fatal EXPECT, so the free is reached even when it fails.
    xmlChar* version = xmlGetProp(xmlDocGetRootElement(document.get()), reinterpret_cast<const xmlChar*>("version"));
    EXPECT_STREQ(reinterpret_cast<const char*>(version), "2.30");
    xmlFree(version);
}

TEST(DocumentKindDetection, DocumentWithoutRoot)
{
    // Well-formed XML has a root element, so this document is built by hand, with xmlFreeDoc as
    // its deleter.
    Document document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")), xmlFreeDoc);
    try {
        detectXmlDocumentType(document.get());
        // Reached only when detection returns normally; without it a missing exception would let
        // the test pass.
        FAIL() << "no exception";
    } catch (const util::assertion_failure& failure) {
        EXPECT_STREQ(failure.what(), "assertion failure: has root node");
    }
}

} // namespace
