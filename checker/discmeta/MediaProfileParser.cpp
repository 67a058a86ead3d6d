// The media profile parser.
#include <discmeta/MediaProfile.h>

#include <util/assertion.h>

#include <discmeta/MetadataValueParsers.h>
#include <discmeta/NrtElementReaders.h>
#include <discmeta/UmidText.h>

namespace merid {

namespace {

namespace attr = MediaProfileNames::attribute;
namespace elem = MediaProfileNames::element;

// The attributes that a material, a sub-essence and a relevant info share, in the member types
// each of them gives them. True when the attribute was one of them.
template <typename Entry>
bool readSharedAttribute(const xmlAttr* a, Entry& entry)
{
    // A lambda, so the text is parsed as a number only in the branches that ask for it. Parsing up
    // front would run the number parser on texts such as a URI.
    const auto number = [&] { return parseUnsigned32(attributeText(a)); };
    if (hasName(a, attr::uri))
        entry.uri = attributeText(a);
    else if (hasName(a, attr::type))
        entry.type = attributeText(a);
    else if (hasName(a, attr::fps))
        entry.fps = attributeText(a);
    else if (hasName(a, attr::fileSize))
        entry.fileSize = std::uint64_t(number());
    else if (hasName(a, attr::dur))
        entry.dur = number();
    else if (hasName(a, attr::offset))
        entry.offset = number();
    else if (hasName(a, attr::date))
        entry.date = parseDateTimeText(attributeText(a));
    else
        return false;
    // Reached only after a branch has stored the value; callers use the result to skip their
    // remaining readers.
    return true;
}

// The essence attributes of a material and a sub-essence.
template <typename Entry>
bool readEssenceAttribute(const xmlAttr* a, Entry& entry)
{
    // An entry type needs all the members named below, even if a given document never uses them,
    // because the template compiles every branch. A relevant info is therefore not passed here.
    if (hasName(a, attr::videoType))
        entry.videoType = attributeText(a);
    else if (hasName(a, attr::videoAvgRate))
        entry.videoAvgRate = attributeText(a);
    else if (hasName(a, attr::audioType))
        entry.audioType = attributeText(a);
    else if (hasName(a, attr::audioAvgRate))
        entry.audioAvgRate = attributeText(a);
    else if (hasName(a, attr::ch))
        entry.ch = parseUnsigned16(attributeText(a));
    else if (hasName(a, attr::videoCh))
        entry.videoCh = parseUnsigned16(attributeText(a));
    else if (hasName(a, attr::aspectRatio))
        entry.aspectRatio = attributeText(a);
    else if (hasName(a, attr::umid))
        entry.umid = parseBasicUmid(attributeText(a));
    else
        return false;
    return true;
}

// The medium attributes of a sub-essence and a relevant info.
template <typename Entry>
bool readMediumAttribute(const xmlAttr* a, Entry& entry)
{
    // The three values are kept as plain text, without any check of their content.
    if (hasName(a, attr::mediaId))
        entry.mediaId = attributeText(a);
    else if (hasName(a, attr::mediaKind))
        entry.mediaKind = attributeText(a);
    else if (hasName(a, attr::mediaName))
        entry.mediaName = attributeText(a);
    else
        return false;
    return true;
}

Located<MediaProfile::RelevantInfo> readRelevantInfo(const xmlNode* element)
{
    MediaProfile::RelevantInfo info;
    // The || chain is used for its short circuit: the second reader runs only if the first did not
    // know the attribute. An attribute that neither knows is ignored without a report.
    forEachAttribute(element, [&](const xmlAttr* a) { readSharedAttribute(a, info) || readMediumAttribute(a, info); });
    return locatedAt(element, std::move(info));
}

// Reads the attributes, then the child elements. Components, proxies and relevant infos go to
// separate lists, each in document order, so their order relative to each other is not kept.
Located<MediaProfile::Material> readMaterial(const xmlNode* element)
{
    MediaProfile::Material material;
    forEachAttribute(element, [&](const xmlAttr* a) {
        // The shared readers go first, and what they accept never reaches the names below, which
        // are read for a material alone.
        if (readSharedAttribute(a, material) || readEssenceAttribute(a, material))
            return;
        if (hasName(a, attr::title))
            material.title = attributeText(a);
        else if (hasName(a, attr::original))
            material.original = parseBasicUmid(attributeText(a));
        else if (hasName(a, attr::status))
            material.status = parseTargetMaterialStatus(attributeText(a), true);
    });
    // Component and Proxy have the same content and the same reader; only the list they join tells
    // them apart. Other child elements are skipped.
    forEachChildElement(element, [&](const xmlNode* child) {
        if (hasName(child, elem::Component))
            material.components.push_back(readSubEssence(child));
        else if (hasName(child, elem::Proxy))
            material.proxies.push_back(readSubEssence(child));
        else if (hasName(child, elem::RelevantInfo))
            material.relevantInfos.push_back(readRelevantInfo(child));
    });
    return locatedAt(element, std::move(material));
}

// System and Attached are single values, so a repeated element replaces the earlier one, while
// each Metadata element is added to a list. An absent element leaves its member as constructed.
Located<MediaProfile::Properties> readProperties(const xmlNode* element)
{
    MediaProfile::Properties properties;
    forEachChildElement(element, [&](const xmlNode* child) {
        if (hasName(child, elem::System)) {
            MediaProfile::System system;
            // Each System element fills a fresh object, so a repeated one does not inherit
            // attributes from the one before it.
            forEachAttribute(child, [&](const xmlAttr* a) {
                if (hasName(a, attr::systemId))
                    system.systemId = attributeText(a);
                else if (hasName(a, attr::systemKind))
                    system.systemKind = attributeText(a);
                else if (hasName(a, attr::masterVersion))
                    system.masterVersion = attributeText(a);
            });
            properties.system = locatedAt(child, std::move(system));
        } else if (hasName(child, elem::Attached)) {
            MediaProfile::Attached attached;
            forEachAttribute(child, [&](const xmlAttr* a) {
                if (hasName(a, attr::mediaId))
                    attached.mediaId = attributeText(a);
                else if (hasName(a, attr::mediaKind))
                    attached.mediaKind = attributeText(a);
                else if (hasName(a, attr::mediaName))
                    attached.mediaName = attributeText(a);
            });
            properties.attached = locatedAt(child, std::move(attached));
        } else if (hasName(child, elem::Metadata)) {
            MediaProfile::Metadata metadata;
            forEachAttribute(child, [&](const xmlAttr* a) {
                if (hasName(a, attr::type))
                    metadata.type = attributeText(a);
            });
            // Added even when the type attribute is absent, so the list has one entry for each
            // Metadata element.
            properties.metadata.push_back(locatedAt(child, std::move(metadata)));
        }
    });
    return locatedAt(element, std::move(properties));
}

} // namespace

// Serves both the components and the proxies of a material. It is the one reader that combines all
// three attribute groups, and it does not look at child elements.
Located<MediaProfile::SubEssence> readSubEssence(const xmlNode* element)
{
    MediaProfile::SubEssence entry;
    forEachAttribute(element, [&](const xmlAttr* a) {
        readSharedAttribute(a, entry) || readEssenceAttribute(a, entry) || readMediumAttribute(a, entry);
    });
    return locatedAt(element, std::move(entry));
}

// Builds the profile from a parsed document, which it only reads and does not free. The version is
// taken from the caller, not from the document. Missing Properties or Contents are not an error
// here and leave their members as constructed.
MediaProfile MediaProfileParser::parse(xmlDoc* document, const std::string& version) const
{
    // A null document is treated like one without a root element, so both fail the same assertion.
    const xmlNode* root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
    util::assertion_check(root != nullptr, "has root node");
    // The null tests must stay ahead of the comparison, which reads href: a root element outside
    // any namespace has a null ns. Such a root is refused even if its name matches.
    util::assertion_check(hasName(root, elem::MediaProfile) && root->ns != nullptr && root->ns->href != nullptr &&
                              MetadataNamespaces::mediaProfile == reinterpret_cast<const char*>(root->ns->href),
                          "is media pro");
    MediaProfile profile;
    profile.version = version;
    forEachAttribute(root, [&](const xmlAttr* a) {
        if (hasName(a, attr::createdAt))
            profile.createdAt = attributeText(a);
        else if (hasName(a, attr::baseUri))
            profile.baseUri = attributeText(a);
    });
    // The order of Properties and Contents does not matter. A second Properties replaces the
    // first, whereas the materials of several Contents elements are collected in one list.
    forEachChildElement(root, [&](const xmlNode* child) {
        if (hasName(child, elem::Properties)) {
            profile.properties = readProperties(child);
        } else if (hasName(child, elem::Contents)) {
            forEachChildElement(child, [&](const xmlNode* material) {
                if (hasName(material, elem::Material))
                    profile.materials.push_back(readMaterial(material));
            });
        }
    });
    return profile;
}

} // namespace merid
