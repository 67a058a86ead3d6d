// FileNameManage: the classification of a path of the volume's virtual layout, as the volume API's
// callers write it, into a file kind, an identifier, the writer's name and the normalised path.
#pragma once

#include <cstdint>
#include <string>

#include <OSKOCOREAPI/OSKOReaderAPI.h>

class FileNameManage {
public:
    enum FileType : std::int32_t {
        TYPE_NONE = 0,               // not a file of the layout
        TYPE_INDEX = 1,              // /INDEX.XML
        TYPE_ALIAS = 2,              // /ALIAS.XML
        TYPE_DISCMETA = 3,           // /DISCMETA.XML
        TYPE_MEDIAPRO = 4,           // /MEDIAPRO.XML
        TYPE_SYSPRO = 5,             // /SYSPRO.XML
        TYPE_CLIP = 6,               // /Clip/C0001.MXF
        TYPE_CLIP_NRTMETA = 7,       // /Clip/C0001M01.XML
        TYPE_CLIP_USERMETA = 8,      // /Clip/C0001M02.KLV
        TYPE_SUB = 9,                // /Sub/C0001S01.MXF
        TYPE_COMPONENT = 10,         // /Component/P0001.MXF
        TYPE_EDITLIST = 11,          // /Edit/E0001E01.SMI
        TYPE_EDITLIST_NRTMETA = 12,  // /Edit/E0001M01.XML
        TYPE_USERDATA = 13,          // anything below /USERDATA/
        TYPE_GENERAL = 14,           // anything below /GENERAL/
    };

    // One file-name pattern of a material folder.
    struct analyzeType {
        FileType type;
        const wchar_t* extension;   // three upper-case letters
        const wchar_t* suffix;      // fixed tail of the base name, possibly empty
        std::int32_t writerNameRule; // 0 identifier + suffix, 1 identifier, 2 left empty
        bool aliasWithoutSuffix;    // an alias is the whole base name, no suffix required
    };

    // The two characters that separate path components: slash and backslash.
    static OSKO_API const wchar_t DIR_SEPARATOR[3];

    // Classifies path; names material by alias when arbitraryNaming. Never fails: a path that fits
    // no rule is TYPE_NONE. Below /USERDATA/ and /GENERAL/ the rest is kept as written with each
    // backslash made a slash; a rest with an empty, "." or ".." component or a NUL is TYPE_NONE.
    FileNameManage(const std::wstring& path, bool arbitraryNaming);
    // The name of a root management file (kinds 1 to 5); any other kind gives TYPE_NONE and empty
    // names.
    FileNameManage(FileType type, bool arbitraryNaming);

    static bool isDirectorySeparator(const wchar_t& c);
    // Case mapping of the C library's toupper for the characters 0 to 255; others stay as they are.
    static std::wstring toUpper(const std::wstring& text);
    // Returns text unchanged.
    static std::wstring replace(const std::wstring& text);

    // After the directory from (a path below the user-data or general folder, as m_strID) was
    // moved to to: a name that lies below from gets to in its place, in m_strWriterName, m_strID
    // and the directory part of m_strOrgName. m_strNotify and the kind stay.
    void replaceDirPath(const std::wstring& from, const std::wstring& to);

    bool m_arbitraryNaming;
    std::wstring m_strOrgName;    // the path as the caller wrote it
    std::wstring m_strWriterName; // the name handed to the writer
    std::wstring m_strID;         // identifier; the key of the open-file tables
    std::wstring m_strNotify;     // normalised virtual path for change notifications
    FileType m_type;

private:
    void analyze();
    bool analyzeSub(const std::wstring& baseUpper, const std::wstring& extension, const std::wstring& baseCallerCase,
                    const std::wstring& folder, wchar_t letter, analyzeType pattern);
};
