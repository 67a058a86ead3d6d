// Attribute and element kinds that write index-style entries straight from a clip's master-metadata
// snapshot; the clip information writer's tree uses them as well.
#pragma once

#include <cstddef>

#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>

// Write-only: the item id followed by a file text, "%ls%ls" (at most 255 characters).
template <class T>
class AttributeFile : public Attribute<T> {
public:
    AttributeFile(const wchar_t* name, const wchar_t* file) : Attribute<T>(name), m_file(file) {}
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t index) override
    {
        wchar_t text[256];
        SWPRINTF(text, L"%ls%ls", getClipID(record), getFileStr(index));
        NRTFileIOBinding::setAttributeW(element, this->m_name, text);
    }
    virtual const wchar_t* getFileStr(std::size_t) { return m_file; }
    virtual const wchar_t* getClipID(const T& record) = 0;

protected:
    const wchar_t* m_file;
};

// The clip id of the snapshot followed by the file text.
class FileNALOAttribute : public AttributeFile<StructNALOKQEMasterMetadataEx> {
public:
    using AttributeFile<StructNALOKQEMasterMetadataEx>::AttributeFile;
    const wchar_t* getClipID(const StructNALOKQEMasterMetadataEx& record) override { return record.clipId; }
};

// The text of the snapshot's video codec; no attribute for a codec without one.
class VideoTypeNALOAttribute : public Attribute<StructNALOKQEMasterMetadataEx> {
public:
    using Attribute<StructNALOKQEMasterMetadataEx>::Attribute;
    void fromXML(const XMLCh*, StructNALOKQEMasterMetadataEx&) override {}
    void toXML(xercesc::DOMElement* element, const StructNALOKQEMasterMetadataEx& record, std::size_t) override;
};

// The text of the snapshot's real-time metadata kind; no attribute for a kind without one.
class RTMetaTypeNALOAttribute : public Attribute<StructNALOKQEMasterMetadataEx> {
public:
    using Attribute<StructNALOKQEMasterMetadataEx>::Attribute;
    void fromXML(const XMLCh*, StructNALOKQEMasterMetadataEx&) override {}
    void toXML(xercesc::DOMElement* element, const StructNALOKQEMasterMetadataEx& record, std::size_t) override;
};

// "CH%u" of the element index plus one.
template <class T>
class TrackDstNALOAttribute : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T&, std::size_t index) override
    {
        wchar_t text[16];
        SWPRINTF(text, L"CH%u", static_cast<unsigned>(index + 1));
        NRTFileIOBinding::setAttributeW(element, this->m_name, text);
    }
};

// One element per disc audio channel of the snapshot, at most eight.
class AudioNALOElement : public SelfElement<StructNALOKQEMasterMetadataEx> {
public:
    using SelfElement<StructNALOKQEMasterMetadataEx>::SelfElement;
    const void* getChild(const StructNALOKQEMasterMetadataEx& parent, std::size_t index) override;
};
