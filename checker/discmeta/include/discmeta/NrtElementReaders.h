// Readers of the self-contained elements of the non-real-time metadata; the title reader also
// serves the disc meta. Each reads the attributes it knows in document order and ignores others.
#pragma once

#include <string>
#include <vector>

#include <libxml/tree.h>

#include <discmeta/NonRealTimeMeta.h>

merid::NonRealTimeMeta::LtcChange readChangeEntry(const xmlNode* element);
// Appends every child named `entryName`, located at its line.
void readChangeEntries(const xmlNode* table, const std::string& entryName,
                       std::vector<merid::Located<merid::NonRealTimeMeta::LtcChange>>& entries);
merid::NonRealTimeMeta::KlvPacket readKlvPacket(const xmlNode* element);
merid::NonRealTimeMeta::AudioRecPort readAudioRecPort(const xmlNode* element);
merid::NonRealTimeMeta::DeviceElement readDeviceElement(const xmlNode* element);
merid::Located<merid::NonRealTimeMeta::Device> readDevice(const xmlNode* element);
merid::NonRealTimeMeta::RecordingMode readRecordingMode(const xmlNode* element);
merid::NonRealTimeMeta::Package readPackage(const xmlNode* element);
merid::NonRealTimeMeta::Item readGroupItem(const xmlNode* element);
merid::NonRealTimeMeta::Stereoscopic3D readStereoscopic3D(const xmlNode* element);
merid::NonRealTimeMeta::OriginalMaterial readOriginalMaterial(const xmlNode* element);
merid::NonRealTimeMeta::RelatedTo readRelatedTo(const xmlNode* element);
merid::NonRealTimeMeta::PlanningMetadataRef readPlanningMetadataRef(const xmlNode* element);
merid::NonRealTimeMeta::Meta readUserDescriptiveMeta(const xmlNode* element);
merid::Located<merid::NonRealTimeMeta::Title> readTitle(const xmlNode* element);
merid::Located<merid::NonRealTimeMeta::TitleAlias> readTitleAlias(const xmlNode* element);

// Calls visit(attribute) for each attribute in document order.
template <typename Visit>
void forEachAttribute(const xmlNode* element, Visit visit)
{
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next)
        visit(attribute);
}

// Calls visit(child) for each child element in document order; other nodes are skipped.
template <typename Visit>
void forEachChildElement(const xmlNode* element, Visit visit)
{
    for (const xmlNode* child = element->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            visit(child);
}
