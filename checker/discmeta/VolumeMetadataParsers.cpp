// The cue-up information and disc meta parsers.
#include <discmeta/VolumeMetadataParsers.h>

#include <util/assertion.h>

#include <discmeta/MetadataNames.h>
#include <discmeta/MetadataValueParsers.h>
#include <discmeta/NrtElementReaders.h>
#include <discmeta/UmidText.h>

namespace merid {

namespace {

// The document's root element, which must have the name and exactly the namespace given.
const xmlNode* rootOf(xmlDoc* document, const std::string& name, const std::string& uri, const char* condition)
{
    // A null document gives a null root here, so it fails the same "has root node" check as a
    // document without a root element.
    const xmlNode* root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
    util::assertion_check(root != nullptr, "has root node");
    // The order of the tests matters: ns and href are tested for null before href is compared,
    // because comparing a std::string with a null char pointer is undefined. A root without a
    // namespace therefore fails with the caller's condition text.
    util::assertion_check(hasName(root, name) && root->ns != nullptr && root->ns->href != nullptr &&
                              uri == reinterpret_cast<const char*>(root->ns->href),
                          condition);
    return root;
}

} // namespace

Located<CueupInfo::Entry> readCueupEntry(const xmlNode* element)
{
    namespace attr = CueupInfoNames::attribute;
    CueupInfo::Entry entry;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::uri))
            entry.uri = attributeText(a);
        else if (hasName(a, attr::umid))
            entry.umid = parseBasicUmid(attributeText(a));
        else if (hasName(a, attr::ftc))
            entry.ftc = smptetimecode(attributeText(a));
    });
    return locatedAt(element, std::move(entry));
}

Located<CueupInfo> CueupInfoParser::parse(xmlDoc* document) const
{
    namespace elem = CueupInfoNames::element;
    const xmlNode* root =
        rootOf(document, elem::cueupinfo, MetadataNamespaces::cueupInfo, "is cueupInfo");
    Located<CueupInfo> result;
    // Each history element is read into its own fresh CueupInfo, which then replaces the result.
    // With several, the last one stands and its lists hold no entries of the earlier ones; with
    // none, the default-constructed record is returned.
    forEachChildElement(root, [&](const xmlNode* history) {
        if (!hasName(history, elem::history))
            return;
        CueupInfo info;
        // Clips and sequentials go to separate lists, each in the order visited, so how the two
        // were interleaved is not kept.
        forEachChildElement(history, [&](const xmlNode* child) {
            if (hasName(child, elem::clip))
                info.clips.push_back(readCueupEntry(child));
            else if (hasName(child, elem::sequential))
                info.sequentials.push_back(readCueupEntry(child));
        });
        result = locatedAt(history, std::move(info));
    });
    return result;
}

Located<std::string> readTextValueAttribute(const xmlNode* element)
{
    // xmlGetProp returns a newly allocated string, or null when the attribute is missing. The text
    // is copied into the result before xmlFree releases it. A missing attribute and an empty one
    // both give an empty string, so callers cannot tell them apart.
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(CommonTypeNames::value.c_str()));
    Located<std::string> result{value != nullptr ? reinterpret_cast<const char*>(value) : "", positionOf(element)};
    xmlFree(value);
    return result;
}

DiscMeta DiscMetaParser::parse(xmlDoc* document) const
{
    namespace elem = DiscMetaNames::element;
    namespace attr = DiscMetaNames::attribute;
    const xmlNode* root = rootOf(document, elem::DiscMeta, MetadataNamespaces::discMeta, "is DiscMeta");
    DiscMeta result;
    // Set before the children are read, so a document without InitializedDate gets the time of
    // parsing, while one that has the element overwrites it.
    result.initializedDate.value = currentUtcTime();
    // Elements held once are assigned, so a repeated one replaces the earlier; SubTitle and
    // UserSpecificDate are appended, so each is kept.
    forEachChildElement(root, [&](const xmlNode* child) {
        if (hasName(child, elem::KestoIdRef)) {
            result.kestoIdRef = readTextValueAttribute(child);
        } else if (hasName(child, elem::InitializedDate)) {
            result.initializedDate = locatedAt(child, parseDateTimeText(readTextValueAttribute(child).value));
        } else if (hasName(child, elem::MainTitle)) {
            result.mainTitle = readTitle(child);
        } else if (hasName(child, elem::SubTitle)) {
            result.subTitles.push_back(readTitle(child));
        } else if (hasName(child, elem::DiscKeyFrame)) {
            DiscMeta::DiscKeyFrame keyFrame;
            forEachAttribute(child, [&](const xmlAttr* a) {
                if (hasName(a, attr::clipId))
                    assignOptional(keyFrame.clipId, attributeText(a));
                else if (hasName(a, attr::uri))
                    assignOptional(keyFrame.uri, attributeText(a));
                else if (hasName(a, attr::umid))
                    keyFrame.umid = parseBasicUmid(attributeText(a));
                else if (hasName(a, attr::frameCount))
                    keyFrame.frameCount = parseUnsigned32(attributeText(a));
            });
            result.discKeyFrame = locatedAt(child, std::move(keyFrame));
        } else if (hasName(child, elem::UserSpecificDate)) {
            // The date starts as the current time, so an element that has only a type still
            // carries a date; without a type attribute the type stays empty.
            DiscMeta::UserSpecificDate date{currentUtcTime(), {}};
            forEachAttribute(child, [&](const xmlAttr* a) {
                if (hasName(a, CommonTypeNames::value))
                    date.value = parseDateTimeText(attributeText(a));
                else if (hasName(a, attr::type))
                    date.type = attributeText(a);
            });
            result.userSpecificDates.push_back(locatedAt(child, std::move(date)));
        } else if (hasName(child, elem::UserDiscId)) {
            result.userDiscId = readTextValueAttribute(child);
        } else if (hasName(child, elem::Description)) {
            // The description is the element's own text, unlike the ids above, which come from a
            // value attribute.
            result.description = locatedAt(child, elementText(child));
        }
    });
    return result;
}

} // namespace merid
