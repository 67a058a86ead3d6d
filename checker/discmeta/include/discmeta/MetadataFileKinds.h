// Kinds of the metadata documents of a clip, the embedded schema of each kind, and media file types.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <mxf/constants/SchemaFileNames.h>

// Kind of a metadata XML document, recognised by its root element and namespace.
enum class XmlFileKind : std::int32_t {
    unknown = 0,
    CueupInfo = 1,
    DiscMeta = 2,
    ClipInfo = 3,        // clip information (edit-list family)
    EditList = 4,
    TakeInfo = 5,        // take information (edit-list family)
    MediaPro = 6,
    NonRealTimeMeta = 7,
};

// The name under which the reader's messages speak of a kind ("NonReadTimeMeta" for 7 is the
// established spelling); "unknown" for 0 and for any value outside 1 to 7.
const char* xmlFileKindName(XmlFileKind kind);

// The file names of the embedded schemas (namespace SchemaFileNames) come from
// <mxf/constants/SchemaFileNames.h>.

// The schema that validates each document kind: exactly the kinds 1 to 7. Look it up with
// find (or schemaFileNameOfKind), never with operator[].
extern const std::map<XmlFileKind, std::string> schemaFileNameByKind;

// The schema file name of a kind; a kind without an entry throws util::assertion_failure
// "unknown file type".
const std::string& schemaFileNameOfKind(XmlFileKind kind);

// Type of a media file that a media profile or an edit list refers to.
enum class MediaFileType : std::int32_t {
    MXF = 0,
    XML = 1,
    BiM = 2,
    KLV = 3,
    RV_EDL = 4,
    MP4 = 5,
    MOV = 6,
    JPG = 7,
    AVI = 8,
    PPN = 9,
    Private = 10,
};

// File-type text to MediaFileType, exact and case-sensitive ("MXF" is a key, "mxf" is not);
// look texts up with enumValueOfText.
extern const std::map<std::string, MediaFileType> mediaFileTypeByText;
