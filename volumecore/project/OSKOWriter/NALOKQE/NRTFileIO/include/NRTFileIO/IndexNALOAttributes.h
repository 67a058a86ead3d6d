// Attribute and element kinds that write index-style entries straight from a clip's master-metadata
// snapshot; the clip information writer's tree uses them as well.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>

// A ";"-separated list of "CH<n>" items (empty items skipped); any other item is 0x84000006.
template <class T, std::vector<std::uint32_t> T::*M>
class TrackDstAttribute : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override
    {
        const std::wstring text = NRTFileIOBinding::toWide(value);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(L';', start);
            if (end == std::wstring::npos)
                end = text.size();
            const std::wstring item = text.substr(start, end - start);
            if (!item.empty())
                (record.*M).push_back(channel(item));
            start = end + 1;
        }
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        std::wstring text;
        for (std::uint32_t ch : record.*M)
            text += (text.empty() ? L"CH" : L";CH") + std::to_wstring(ch);
        NRTFileIOBinding::setAttributeW(element, this->m_name, text.c_str());
    }

private:
    static std::uint32_t channel(const std::wstring& item)
    {
        if (item.size() < 3 || item.compare(0, 2, L"CH") != 0 ||
            item.find_first_not_of(L"0123456789", 2) != std::wstring::npos || item.size() > 12)
            throw ImplException(NRTFileIOResult::kBadAttributeText);
        return static_cast<std::uint32_t>(std::wcstoul(item.c_str() + 2, nullptr, 10));
    }
};

// A SMIL clock value into the time record that `M` names.
template <class T, _SmiTime T::*M>
class SmpteAttribute : public AttributeSmpte<T> {
public:
    using AttributeSmpte<T>::AttributeSmpte;
    _SmiTime* get(T& record) override { return &(record.*M); }
};

// Reads a converted enumeration text; a text the conversion rejects leaves the field.
template <class T, class V, V T::*M, V (*FromXML)(const wchar_t*), const wchar_t* (*ToXML)(const V&)>
class EnumAttribute : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh* value, T& record) override
    {
        try {
            record.*M = FromXML(NRTFileIOBinding::toWide(value).c_str());
        } catch (int) {
        }
    }
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        try {
            NRTFileIOBinding::setAttributeW(element, this->m_name, ToXML(record.*M));
        } catch (int) {
        }
    }
};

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
