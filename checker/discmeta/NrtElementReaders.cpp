// Element readers of the non-real-time metadata.
#include <discmeta/NrtElementReaders.h>

#include <discmeta/EnumTextMap.h>

#include <discmeta/MetadataNames.h>
#include <discmeta/MetadataValueParsers.h>
#include <discmeta/UmidText.h>

namespace {
namespace attr = NonRealTimeMetaNames::attribute;
namespace elem = NonRealTimeMetaNames::element;
} // namespace

using merid::Located;
using merid::locatedAt;
using merid::NonRealTimeMeta;

// Fills an entry from the attributes of one table row. Attributes are matched by name, so their
// order in the XML has no effect, a name outside the chain is skipped, and an absent attribute
// leaves its field as the constructor set it. Nothing is reported here; range rules such as frame
// count against duration are applied later by checkNrtRecordRules.
NonRealTimeMeta::LtcChange readChangeEntry(const xmlNode* element)
{
    NonRealTimeMeta::LtcChange entry;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::frameCount))
            entry.frameCount = parseUnsigned32(attributeText(a));
        else if (hasName(a, CommonTypeNames::value))
            entry.value = parseHexBytes(attributeText(a), classicLocale());
        else if (hasName(a, attr::status))
            entry.status = enumValueOfText(changeStatusByText, attributeText(a));
        else if (hasName(a, attr::reading))
            assignOptional(entry.reading, attributeText(a));
    });
    return entry;
}

// Appends to the caller's vector without clearing it, in document order. The entry name is a
// parameter, so one loop can serve tables whose rows are named differently but have the same
// attributes.
void readChangeEntries(const xmlNode* table, const std::string& entryName,
                       std::vector<Located<NonRealTimeMeta::LtcChange>>& entries)
{
    forEachChildElement(table, [&](const xmlNode* child) {
        // Children with another name are passed over silently. The row's own position is stored
        // beside its value, so that a later check can point at this row and not at the whole
        // table.
        if (hasName(child, entryName))
            entries.push_back(locatedAt(child, readChangeEntry(child)));
    });
}

// Works like readChangeEntry, but a packet carries two hex fields, key and lengthValue, which go
// through the same byte parser with the same locale argument.
NonRealTimeMeta::KlvPacket readKlvPacket(const xmlNode* element)
{
    NonRealTimeMeta::KlvPacket packet;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::key))
            packet.key = parseHexBytes(attributeText(a), classicLocale());
        else if (hasName(a, attr::frameCount))
            packet.frameCount = parseUnsigned32(attributeText(a));
        else if (hasName(a, attr::lengthValue))
            packet.lengthValue = parseHexBytes(attributeText(a), classicLocale());
        else if (hasName(a, attr::status))
            packet.status = enumValueOfText(klvPacketStatusByText, attributeText(a));
        else if (hasName(a, attr::reading))
            assignOptional(packet.reading, attributeText(a));
    });
    return packet;
}

// Port, codec and track texts are stored unchecked. checkAudioFormatRecord later holds port and
// audioCodec against their tables, and checkAudioFormat compares the codec with the essence.
NonRealTimeMeta::AudioRecPort readAudioRecPort(const xmlNode* element)
{
    NonRealTimeMeta::AudioRecPort port;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::port))
            port.port = attributeText(a);
        else if (hasName(a, attr::audioCodec))
            port.audioCodec = attributeText(a);
        else if (hasName(a, attr::avgRate))
            assignOptional(port.avgRate, attributeText(a));
        else if (hasName(a, attr::trackDst))
            port.trackDst = attributeText(a);
        else if (hasName(a, attr::samplingRate)) {
            const std::string text = attributeText(a);
            // The pair's first member says that the rate is declared unknown, and second holds the
            // number. "48000" becomes (false, 48000), while the unknown text becomes (true, 0).
            // Readers of the pair must test first before using second, since that 0 is a filler
            // and not a rate.
            port.samplingRate = text == unknownText ? std::make_pair(true, 0u) : std::make_pair(false, parseUnsigned32(text));
        }
    });
    return port;
}

NonRealTimeMeta::DeviceElement readDeviceElement(const xmlNode* element)
{
    NonRealTimeMeta::DeviceElement result;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::hardware))
            result.hardware = attributeText(a);
        else if (hasName(a, attr::software))
            result.software = attributeText(a);
    });
    return result;
}

// Used for an element with nested Element children and its own attributes. manufacturer and
// serialNo are optional so that checkNrtRecordRules can tell an absent attribute from a present
// one; modelName is plain text and carries no such distinction.
Located<NonRealTimeMeta::Device> readDevice(const xmlNode* element)
{
    NonRealTimeMeta::Device device;
    forEachChildElement(element, [&](const xmlNode* child) {
        if (hasName(child, elem::Element))
            device.elements.push_back(locatedAt(child, readDeviceElement(child)));
    });
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::manufacturer))
            assignOptional(device.manufacturer, attributeText(a));
        else if (hasName(a, attr::modelName))
            device.modelName = attributeText(a);
        else if (hasName(a, attr::serialNo))
            assignOptional(device.serialNo, attributeText(a));
    });
    // The device is moved out, so both passes above must be finished by now. The position is that
    // of the outer element; the nested ones keep their own.
    return locatedAt(element, std::move(device));
}

NonRealTimeMeta::RecordingMode readRecordingMode(const xmlNode* element)
{
    NonRealTimeMeta::RecordingMode mode;
    forEachAttribute(element, [&](const xmlAttr* a) {
        // Both attributes are taken without validation. The type text is resolved later by
        // checkRecordingMode, which decides from it whether captureFps is needed.
        if (hasName(a, attr::type))
            mode.type = attributeText(a);
        else if (hasName(a, attr::cacheRec))
            mode.cacheRec = attributeText(a) == "true";
    });
    return mode;
}

// file stays unset when the attribute is absent, and the length rule for it is then skipped; type
// and name are measured in every case.
NonRealTimeMeta::Package readPackage(const xmlNode* element)
{
    NonRealTimeMeta::Package package;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::type))
            package.type = attributeText(a);
        else if (hasName(a, attr::file))
            assignOptional(package.file, attributeText(a));
        else if (hasName(a, attr::name))
            package.name = attributeText(a);
    });
    return package;
}

NonRealTimeMeta::Item readGroupItem(const xmlNode* element)
{
    NonRealTimeMeta::Item item;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::name))
            item.name = attributeText(a);
        else if (hasName(a, CommonTypeNames::value))
            item.value = attributeText(a);
    });
    return item;
}

// pairWith is parsed into a UMID at once, while eye stays raw text until checkNrtRecordRules
// applies the eye rule to it.
NonRealTimeMeta::Stereoscopic3D readStereoscopic3D(const xmlNode* element)
{
    NonRealTimeMeta::Stereoscopic3D value;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::eye))
            value.eye = attributeText(a);
        else if (hasName(a, attr::pairWith))
            value.pairWith = parseBasicUmid(attributeText(a));
        else if (hasName(a, attr::association))
            assignOptional(value.association, attributeText(a));
    });
    return value;
}

NonRealTimeMeta::OriginalMaterial readOriginalMaterial(const xmlNode* element)
{
    NonRealTimeMeta::OriginalMaterial value;
    // Set before the attributes are read, so that an element without umidRef still ends up with a
    // UMID made by newBasicUmid. If the attribute is present, its parsed value replaces this one.
    value.umidRef = newBasicUmid();
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::umidRef))
            value.umidRef = parseBasicUmid(attributeText(a));
        else if (hasName(a, attr::clipBegin))
            value.clipBegin = parseUnsigned32(attributeText(a));
        else if (hasName(a, attr::name))
            assignOptional(value.name, attributeText(a));
    });
    return value;
}

// umid, file and rel may each be absent, and the reader accepts that. checkRelatedTo then reports
// an entry with neither umid nor file, and leaves out the rel rules when rel is unset.
NonRealTimeMeta::RelatedTo readRelatedTo(const xmlNode* element)
{
    NonRealTimeMeta::RelatedTo value;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::umid))
            value.umid = parseBasicUmid(attributeText(a));
        else if (hasName(a, attr::file))
            assignOptional(value.file, attributeText(a));
        else if (hasName(a, attr::rel))
            assignOptional(value.rel, attributeText(a));
    });
    return value;
}

NonRealTimeMeta::PlanningMetadataRef readPlanningMetadataRef(const xmlNode* element)
{
    NonRealTimeMeta::PlanningMetadataRef value;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::file))
            value.file = attributeText(a);
        else if (hasName(a, attr::assignId))
            value.assignId = attributeText(a);
    });
    return value;
}

NonRealTimeMeta::Meta readUserDescriptiveMeta(const xmlNode* element)
{
    NonRealTimeMeta::Meta value;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::name))
            value.name = attributeText(a);
        else if (hasName(a, attr::content))
            value.content = attributeText(a);
    });
    return value;
}

Located<NonRealTimeMeta::Title> readTitle(const xmlNode* element)
{
    NonRealTimeMeta::Title title;
    forEachChildElement(element, [&](const xmlNode* child) {
        // Plain assignment, so with several Alias children the last one wins.
        if (hasName(child, CommonTypeNames::Alias))
            title.alias = readTitleAlias(child);
    });
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, CommonTypeNames::usAscii))
            title.usAscii = attributeText(a);
    });
    // Title and alias carry separate positions, which lets a too long alias be reported at the
    // alias itself.
    return locatedAt(element, std::move(title));
}

// The alias text is the element's content, not an attribute, so it is read before the attribute
// pass, which looks for the language alone.
Located<NonRealTimeMeta::TitleAlias> readTitleAlias(const xmlNode* element)
{
    NonRealTimeMeta::TitleAlias alias;
    alias.text = elementText(element);
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, CommonTypeNames::lang))
            assignOptional(alias.lang, attributeText(a));
    });
    return locatedAt(element, std::move(alias));
}
