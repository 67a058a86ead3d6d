// The non-real-time metadata parser.
#include <discmeta/NonRealTimeMetaParser.h>

#include <util/assertion.h>

#include <discmeta/MetadataNames.h>
#include <discmeta/MetadataValueParsers.h>
#include <discmeta/NrtElementReaders.h>
#include <discmeta/UmidText.h>

namespace merid {

namespace {

namespace attr = NonRealTimeMetaNames::attribute;
namespace elem = NonRealTimeMetaNames::element;

// Changes the pointer type alone; the caller makes sure that the value is not null.
const char* text(const xmlChar* value) { return reinterpret_cast<const char*>(value); }

// Attributes may come in any order, as each is matched by name, and unknown ones are ignored. An
// unlisted status throws; "none" is among those, because the false argument does not allow it
// here.
Located<NonRealTimeMeta::TargetMaterial> readTargetMaterial(const xmlNode* element)
{
    NonRealTimeMeta::TargetMaterial value;
    // Set before the attributes are read, so that an element without the reference still carries a
    // UMID; a given one replaces it.
    value.umidRef.value = newBasicUmid();
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::umidRef))
            value.umidRef.value = parseBasicUmid(attributeText(a));
        else if (hasName(a, attr::status))
            value.status = Located<TargetMaterialStatus>{parseTargetMaterialStatus(attributeText(a), false)};
        else if (hasName(a, attr::nameOfCreation))
            assignOptional(value.nameOfCreation, attributeText(a));
    });
    return locatedAt(element, std::move(value));
}

// The table's own attributes hold for the whole table, while its rows are LtcChange children that
// go into entries. halfStep must be "true" or "false", and other words end the parse with an
// exception.
Located<NonRealTimeMeta::LtcChangeTable> readLtcChangeTable(const xmlNode* element)
{
    NonRealTimeMeta::LtcChangeTable table;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::tcFps))
            table.tcFps = static_cast<std::uint8_t>(parseUnsigned32(attributeText(a)));
        else if (hasName(a, attr::halfStep))
            table.halfStep = parseBoolean(attributeText(a));
        else if (hasName(a, attr::subFrames))
            table.subFrames = parseUnsigned32(attributeText(a));
    });
    // The same reader serves the UMID change tables in parse(); the element name and the target
    // list select the kind of row.
    readChangeEntries(element, elem::LtcChange, table.entries);
    return locatedAt(element, std::move(table));
}

// The value is hexadecimal text: "01020304" becomes four bytes, and an odd number of digits is
// refused.
Located<NonRealTimeMeta::TypicalUbit> readTypicalUbit(const xmlNode* element)
{
    NonRealTimeMeta::TypicalUbit value;
    forEachAttribute(element, [&](const xmlAttr* a) {
        // The classic locale keeps the digits independent of the program's global locale.
        if (hasName(a, CommonTypeNames::value))
            value.value = parseHexBytes(attributeText(a), classicLocale());
        else if (hasName(a, attr::reading))
            assignOptional(value.reading, attributeText(a));
        else if (hasName(a, attr::frameCount))
            value.frameCount = parseUnsigned32(attributeText(a));
    });
    return locatedAt(element, std::move(value));
}

// Serves an element whose content is a single count; parse() uses it for KeyFrame.
Located<std::uint32_t> readFrameCount(const xmlNode* element)
{
    // The count starts at 0 and stays so when the attribute is missing; the position is recorded
    // either way.
    Located<std::uint32_t> value{0, positionOf(element)};
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::frameCount))
            value.value = parseUnsigned32(attributeText(a));
    });
    return value;
}

// Returns the bare value and leaves the position to the caller, readVideoFormat. Rates stay as
// text, as they are written in the document; clipBegin alone is turned into a number.
NonRealTimeMeta::VideoFrame readVideoFrame(const xmlNode* element)
{
    NonRealTimeMeta::VideoFrame frame;
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::videoCodec))
            frame.videoCodec = attributeText(a);
        else if (hasName(a, attr::avgRate))
            assignOptional(frame.avgRate, attributeText(a));
        else if (hasName(a, attr::captureFps))
            assignOptional(frame.captureFps, attributeText(a));
        else if (hasName(a, attr::recFps))
            assignOptional(frame.recFps, attributeText(a));
        else if (hasName(a, attr::formatFps))
            frame.formatFps = attributeText(a);
        else if (hasName(a, attr::clipBegin))
            frame.clipBegin = parseUnsigned32(attributeText(a));
        else if (hasName(a, attr::basebandSpec))
            assignOptional(frame.basebandSpec, attributeText(a));
    });
    return frame;
}

// Children are read before attributes, but the two fill separate fields, so the order has no
// effect on the result. Line and pixel counts must fit 16 bits: 65535 passes and 65536 throws.
NonRealTimeMeta::VideoLayout readVideoLayout(const xmlNode* element)
{
    NonRealTimeMeta::VideoLayout layout;
    forEachChildElement(element, [&](const xmlNode* child) {
        // Leaves the lambda for this child only; the walk goes on with the next one.
        if (!hasName(child, elem::PullDownSetting))
            return;
        NonRealTimeMeta::PullDownSetting setting;
        forEachAttribute(child, [&](const xmlAttr* a) {
            if (hasName(a, attr::pullDownKind))
                setting.pullDownKind = attributeText(a);
            else if (hasName(a, attr::aFramePhase))
                setting.aFramePhase = attributeText(a);
        });
        // Assigned and not appended: with several settings the last in document order stays.
        layout.pullDownSetting = locatedAt(child, std::move(setting));
    });
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::pixel))
            layout.pixel = parseUnsigned16(attributeText(a));
        else if (hasName(a, attr::numOfVerticalLine))
            layout.numOfVerticalLine = parseUnsigned16(attributeText(a));
        else if (hasName(a, attr::aspectRatio))
            assignOptional(layout.aspectRatio, attributeText(a));
        else if (hasName(a, attr::pixelAspect))
            assignOptional(layout.pixelAspect, attributeText(a));
        else if (hasName(a, attr::flip))
            assignOptional(layout.flip, attributeText(a));
    });
    return layout;
}

// Gathers the recording ports in document order, while a repeated VideoFrame or VideoLayout
// replaces the earlier one. The attribute loop runs on the element itself, after its children.
Located<NonRealTimeMeta::VideoFormat> readVideoFormat(const xmlNode* element)
{
    NonRealTimeMeta::VideoFormat format;
    forEachChildElement(element, [&](const xmlNode* child) {
        if (hasName(child, elem::VideoRecPort)) {
            // Made anew for each child, so an attribute missing on one port cannot inherit the
            // value of the port before. The angle is stored as text and is not checked against the
            // enum table here.
            NonRealTimeMeta::VideoRecPort port;
            forEachAttribute(child, [&](const xmlAttr* a) {
                if (hasName(a, attr::port))
                    port.port = attributeText(a);
                else if (hasName(a, attr::trackDst))
                    assignOptional(port.trackDst, attributeText(a));
                else if (hasName(a, attr::angle))
                    assignOptional(port.angle, attributeText(a));
            });
            format.recPorts.push_back(locatedAt(child, std::move(port)));
        } else if (hasName(child, elem::VideoFrame)) {
            format.videoFrame = locatedAt(child, readVideoFrame(child));
        } else if (hasName(child, elem::VideoLayout)) {
            format.videoLayout = locatedAt(child, readVideoLayout(child));
        }
    });
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::numOfChannel))
            format.numOfChannel = parseUnsigned16(attributeText(a));
    });
    return locatedAt(element, std::move(format));
}

// Has the shape of readVideoFormat with one kind of child. numOfChannel is taken from the
// attribute and is not compared with the number of ports found.
Located<NonRealTimeMeta::AudioFormat> readAudioFormat(const xmlNode* element)
{
    NonRealTimeMeta::AudioFormat format;
    forEachChildElement(element, [&](const xmlNode* child) {
        if (hasName(child, elem::AudioRecPort))
            format.recPorts.push_back(locatedAt(child, readAudioRecPort(child)));
    });
    forEachAttribute(element, [&](const xmlAttr* a) {
        if (hasName(a, attr::numOfChannel))
            format.numOfChannel = parseUnsigned16(attributeText(a));
    });
    return locatedAt(element, std::move(format));
}

// Describes the sub stream by attributes alone; child elements are not visited.
Located<NonRealTimeMeta::SubStream> readSubStream(const xmlNode* element)
{
    NonRealTimeMeta::SubStream value;
    forEachAttribute(element, [&](const xmlAttr* a) {
        // Fetched once for the whole chain, since all branches but the name tests need it. Codec
        // names, rates and the aspect ratio are stored as text, counts and the duration as
        // numbers.
        const std::string t = attributeText(a);
        if (hasName(a, attr::codec))
            value.codec = t;
        else if (hasName(a, attr::avgRate))
            value.avgRate = t;
        else if (hasName(a, attr::formatFps))
            value.formatFps = t;
        else if (hasName(a, attr::aspectRatio))
            value.aspectRatio = t;
        else if (hasName(a, attr::numOfVideoCh))
            value.numOfVideoCh = parseUnsigned16(t);
        else if (hasName(a, attr::audioCodec))
            value.audioCodec = t;
        else if (hasName(a, attr::audioAvgRate))
            value.audioAvgRate = t;
        else if (hasName(a, attr::numOfAudioCh))
            value.numOfAudioCh = parseUnsigned16(t);
        else if (hasName(a, attr::subStreamUmid))
            value.subStreamUmid = parseBasicUmid(t);
        else if (hasName(a, attr::duration))
            value.duration = parseUnsigned32(t);
        else if (hasName(a, attr::clipBegin))
            value.clipBegin = parseUnsigned32(t);
    });
    return locatedAt(element, std::move(value));
}

// Packages and groups may be mixed in the document; they go into separate lists, each in document
// order, so their order relative to each other is not kept.
Located<NonRealTimeMeta::AcquisitionRecord> readAcquisitionRecord(const xmlNode* element)
{
    NonRealTimeMeta::AcquisitionRecord record;
    forEachChildElement(element, [&](const xmlNode* child) {
        if (hasName(child, elem::Package)) {
            record.packages.push_back(locatedAt(child, readPackage(child)));
        } else if (hasName(child, elem::Group)) {
            NonRealTimeMeta::Group group;
            // Goes one level deeper: items are looked for among the direct children of this group,
            // not further down.
            forEachChildElement(child, [&](const xmlNode* item) {
                if (hasName(item, elem::Item))
                    group.items.push_back(locatedAt(item, readGroupItem(item)));
            });
            forEachAttribute(child, [&](const xmlAttr* a) {
                if (hasName(a, attr::name))
                    group.name = attributeText(a);
                else if (hasName(a, attr::frameCount))
                    group.frameCount = parseUnsigned32(attributeText(a));
            });
            // Moved once items and attributes are both in, as group is empty of use afterwards;
            // the position is that of the Group element, not of its items.
            record.groups.push_back(locatedAt(child, std::move(group)));
        }
    });
    return locatedAt(element, std::move(record));
}

// Appends every child named `name`, read by `read`, located at its line.
template <typename T, typename Read>
void readList(const xmlNode* element, const std::string& name, std::vector<Located<T>>& list, Read read)
{
    // Children with other names are passed over without an error. Entries are added to what the
    // list already holds, so two tables of the same name in a document end up in one list.
    forEachChildElement(element, [&](const xmlNode* child) {
        if (hasName(child, name))
            list.push_back(locatedAt(child, read(child)));
    });
}

} // namespace

// Builds the whole model in one pass over the root's children. The order of the elements is free,
// because each is matched by name, and unknown ones are skipped. A malformed value throws out of
// the pass, and the caller gets no partial result. The document is only read and remains the
// caller's.
NonRealTimeMeta NonRealTimeMetaParser::parse(xmlDoc* document) const
{
    // A null document is treated like one without a root, so both end in the same assertion.
    const xmlNode* root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
    util::assertion_check(root != nullptr, "has root node");
    // Needs the name and the namespace to fit. The null tests come first, as a root without a
    // namespace has no href to compare.
    util::assertion_check(hasName(root, elem::NonRealTimeMeta) && root->ns != nullptr && root->ns->href != nullptr &&
                              MetadataNamespaces::nonRealTimeMeta == text(root->ns->href),
                          "is NonRealTimeMeta");
    // Its constructor has already put in a creation date and a UMID, which remain if the document
    // does not give them.
    NonRealTimeMeta result;
    forEachAttribute(root, [&](const xmlAttr* a) {
        // Kept as text and not parsed as a date, so its form is not checked here.
        if (hasName(a, attr::lastUpdate))
            result.lastUpdateAttribute = attributeText(a);
    });
    // An element that is stored in a single field replaces an earlier one of its name. Device,
    // Camera and Lens share one reader and differ only in the field that receives the result.
    forEachChildElement(root, [&](const xmlNode* child) {
        if (hasName(child, elem::TargetMaterial))
            result.targetMaterial = readTargetMaterial(child);
        else if (hasName(child, elem::Duration))
            result.duration = locatedAt(child, readUnsignedValueAttribute(child));
        else if (hasName(child, elem::LtcChangeTable))
            result.ltcChangeTable = readLtcChangeTable(child);
        else if (hasName(child, elem::CreationDate))
            result.creationDate = locatedAt(child, readDateTimeValueAttribute(child));
        else if (hasName(child, elem::TypicalUbit))
            result.typicalUbit = readTypicalUbit(child);
        else if (hasName(child, elem::KeyFrame))
            result.keyFrame = readFrameCount(child);
        else if (hasName(child, elem::BodyUmidBasicChangeTable))
            readChangeEntries(child, elem::BodyUmidBasicChange, result.bodyUmidBasicChangeTable);
        else if (hasName(child, elem::BodyUmidWhenChangeTable))
            readChangeEntries(child, elem::BodyUmidWhenChange, result.bodyUmidWhenChangeTable);
        else if (hasName(child, elem::BodyUmidWhereChangeTable))
            readChangeEntries(child, elem::BodyUmidWhereChange, result.bodyUmidWhereChangeTable);
        else if (hasName(child, elem::BodyUmidWhoChangeTable))
            readChangeEntries(child, elem::BodyUmidWhoChange, result.bodyUmidWhoChangeTable);
        else if (hasName(child, elem::KlvPacketTable))
            readList(child, elem::KlvPacket, result.klvPacketTable, readKlvPacket);
        else if (hasName(child, elem::VideoFormat))
            result.videoFormat = readVideoFormat(child);
        else if (hasName(child, elem::AudioFormat))
            result.audioFormat = readAudioFormat(child);
        else if (hasName(child, elem::SubStream))
            result.subStream = readSubStream(child);
        else if (hasName(child, elem::Device))
            result.device = readDevice(child);
        else if (hasName(child, elem::Camera))
            result.camera = readDevice(child);
        else if (hasName(child, elem::Lens))
            result.lens = readDevice(child);
        else if (hasName(child, elem::Creator)) {
            // A single attribute needs no reader of its own. The position is taken from child, so
            // later messages can point to the Creator element.
            NonRealTimeMeta::Creator creator;
            forEachAttribute(child, [&](const xmlAttr* a) {
                if (hasName(a, attr::name))
                    creator.name = attributeText(a);
            });
            result.creator = locatedAt(child, std::move(creator));
        } else if (hasName(child, elem::Title))
            result.title = readTitle(child);
        else if (hasName(child, elem::Description))
            result.description = locatedAt(child, elementText(child));
        else if (hasName(child, elem::RecordingMode))
            result.recordingMode = locatedAt(child, readRecordingMode(child));
        else if (hasName(child, elem::AcquisitionRecord))
            result.acquisitionRecord = readAcquisitionRecord(child);
        else if (hasName(child, elem::Stereoscopic3D))
            result.stereoscopic3D = locatedAt(child, readStereoscopic3D(child));
        else if (hasName(child, elem::OriginalMaterial))
            result.originalMaterial = locatedAt(child, readOriginalMaterial(child));
        else if (hasName(child, elem::RelevantFiles))
            readList(child, elem::RelatedTo, result.relevantFiles, readRelatedTo);
        else if (hasName(child, elem::PlanningMetadataRef))
            result.planningMetadataRef = locatedAt(child, readPlanningMetadataRef(child));
        else if (hasName(child, elem::UserDescriptiveMetadata))
            readList(child, elem::Meta, result.userDescriptiveMetadata, readUserDescriptiveMeta);
    });
    return result;
}

// Gives a model made from nothing the current UTC time; a parsed document overwrites it when it
// has a CreationDate.
NonRealTimeMeta::NonRealTimeMeta() : creationDate{currentUtcTime()}
{
    // Without this, a document that has no TargetMaterial element would have no freshly made UMID;
    // readTargetMaterial does the same for an element without the attribute.
    targetMaterial.value.umidRef.value = newBasicUmid();
}

} // namespace merid
