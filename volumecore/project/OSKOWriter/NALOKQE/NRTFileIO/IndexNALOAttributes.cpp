// Index-style attribute kinds over the clip's master-metadata snapshot.
#include <NRTFileIO/IndexNALOAttributes.h>

#include <NRTFileIO/EnumText.h>

void VideoTypeNALOAttribute::toXML(xercesc::DOMElement* element, const StructNALOKQEMasterMetadataEx& record,
                                   std::size_t)
{
    try {
        NRTFileIOBinding::setAttributeW(element, m_name, VideoCodecToXML(record.masterMeta.video.type));
    } catch (int) {
        // no text for this codec: no attribute
    }
}

void RTMetaTypeNALOAttribute::toXML(xercesc::DOMElement* element, const StructNALOKQEMasterMetadataEx& record,
                                    std::size_t)
{
    try {
        NRTFileIOBinding::setAttributeW(element, m_name, RTMetaToXML(record.masterMeta.rtMeta));
    } catch (int) {
    }
}

const void* AudioNALOElement::getChild(const StructNALOKQEMasterMetadataEx& parent, std::size_t index)
{
    // The snapshot holds eight channels whatever count it names.
    if (index < parent.masterMeta.discChNum && index < 8)
        return &parent;
    return nullptr;
}
