// EditUnitRenderer: writes one edit unit (one content package) of the synthesised interleaved file
// from the essence bytes that the real-time file reader has read for a run of edit units.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <RVXML/EnumTypes.h>
#include <Reader/RealtimeFileReader.h>

namespace OSKOCORE {
namespace NS_ClipReader {

class AES3AudioRenderer;
class FileStructureDatabase;
class MetadataPreprocessor;
class S436MAncillaryDataPacketRenderer;
class SystemMetadataGenerator;

// Renderers keep no state that changes between calls. Edit units carry the recorded clip's frame
// numbers. Failures are SDKException; a failed render may have written part of the edit unit.
class EditUnitRenderer {
public:
    virtual ~EditUnitRenderer();

    // The edit unit's bytes in the file; editUnit below the clip's frame count, else
    // OSKO_ERROR_INTERNAL "edit unit number = e/n".
    virtual long long getSize(unsigned int editUnit) const = 0;
    // Writes exactly getSize(editUnit) bytes at out from the bundle that holds the edit unit and
    // returns their number. An edit unit outside the bundle: OSKO_ERROR_INTERNAL
    // "edit unit = e/(start,length)" before anything is written.
    virtual long long render(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                             unsigned char* out) const = 0;

protected:
    // Writes the picture element from the edit unit's stored element (sourceSize bytes at source)
    // into at most room bytes at out; returns the bytes written.
    using PictureElementWriter = std::function<long long(const unsigned char* source, long long sourceSize,
                                                         unsigned char* out, long long room)>;

    // The element renderers every content package uses, made from the clip's answers.
    struct SharedElementRenderers {
        std::shared_ptr<SystemMetadataGenerator> systemItemGenerator;
        std::shared_ptr<AES3AudioRenderer> audioRenderer;
        std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer;
    };
    // The system item generator fails for an edit rate that does not round to 24, 25, 30, 50 or 60.
    static SharedElementRenderers makeSharedElementRenderers(const MetadataPreprocessor& preprocessor);
    // A stored MPEG or AVC picture element begins with a generic-container picture item key;
    // OSKO_ERROR_DATA "picture element key = " and the bytes found otherwise.
    static void requireStoredPictureKey(const unsigned char* source, long long sourceSize);

    EditUnitRenderer(std::shared_ptr<MetadataPreprocessor> preprocessor,
                     std::shared_ptr<FileStructureDatabase> database,
                     std::shared_ptr<RealtimeFileReader> reader,
                     std::shared_ptr<SystemMetadataGenerator> systemItemGenerator,
                     std::shared_ptr<S436MAncillaryDataPacketRenderer> ancRenderer,
                     std::uint32_t numberOfAudioChannels, RVXML::NS_RTMETAKIND::RtMetaKindTypeValue kind);

    // The length of the edit unit's extent in the file, after the frame count check.
    long long editUnitSize(unsigned int editUnit) const;
    // The content package of editUnit: system item, picture element, one sound element per channel,
    // the ANC element for the kinds that carry one. Each stored slice is found through the reader's
    // extents and must lie inside its bundle buffer; each element must fit the room left of
    // editUnitSize, and together they must fill it exactly (OSKO_ERROR_DATA otherwise).
    long long renderContentPackage(unsigned int editUnit, const EditUnitExtentBufferBundle& buffers,
                                   unsigned char* out, const AES3AudioRenderer& audioRenderer,
                                   const PictureElementWriter& writePicture) const;

    std::shared_ptr<MetadataPreprocessor> m_preprocessor;
    std::shared_ptr<FileStructureDatabase> m_database;
    std::shared_ptr<RealtimeFileReader> m_reader;
    std::shared_ptr<SystemMetadataGenerator> m_systemItemGenerator;
    std::shared_ptr<S436MAncillaryDataPacketRenderer> m_ancRenderer;
    std::uint32_t m_numberOfAudioChannels;
    RVXML::NS_RTMETAKIND::RtMetaKindTypeValue m_kind;
};

} // namespace NS_ClipReader
} // namespace OSKOCORE
