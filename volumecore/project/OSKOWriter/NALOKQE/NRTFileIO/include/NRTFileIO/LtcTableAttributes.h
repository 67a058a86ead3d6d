// The rate attributes of an LtcChangeTable element, written from the frame rate that Rate reads
// from the record: they read nothing back.
#pragma once

#include <NALOKQE/EnumTypes.h>
#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/EnumText.h>

// The short LTC rate ("25", "30", "24"); an empty text for a rate outside the table.
template <class T, FpsType (*Rate)(const T&)>
class TcFpsAttributeOf : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        const wchar_t* text = L"";
        try {
            text = FpsToStrFps(Rate(record));
        } catch (int) {
        }
        NRTFileIOBinding::setAttributeW(element, this->m_name, text);
    }
};

// "true" at the half-step rates (50p, 59.94p); no attribute otherwise.
template <class T, FpsType (*Rate)(const T&)>
class HalfStepAttributeOf : public Attribute<T> {
public:
    using Attribute<T>::Attribute;
    void fromXML(const XMLCh*, T&) override {}
    void toXML(xercesc::DOMElement* element, const T& record, std::size_t) override
    {
        if (isHalfStepFps(Rate(record)))
            NRTFileIOBinding::setAttributeW(element, this->m_name, L"true");
    }
};
