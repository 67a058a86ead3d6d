// The classification of a volume API path into its file kind, identifier, writer name and
// normalised path.
#include <OSKOCOREAPI/FileNameManage.h>

#include <cctype>
#include <iterator>

#include "ApiLog.h"

// Sorts a path into a kind once, when the object is built, and keeps the names derived from it.
// The path constructor hands over to analyze, which splits at the second separator and takes one
// of three routes: a root file, a free-form folder, or a material folder whose patterns analyzeSub
// tries in turn. A path that fits no route keeps TYPE_NONE. replaceDirPath later edits the stored
// names without classifying them again.
const wchar_t FileNameManage::DIR_SEPARATOR[3] = L"/\\";

namespace {

// The root management files, at index kind - 1.
const wchar_t* const kRootFileNames[] = {L"INDEX.XML", L"ALIAS.XML", L"DISCMETA.XML", L"MEDIAPRO.XML", L"SYSPRO.XML"};

// A material folder: its upper-cased name, its canonical form, the first letter of its canonical
// identifiers and its file-name patterns, tried in order.
struct MaterialFolder {
    const wchar_t* upper;
    const wchar_t* canonical;
    wchar_t letter;
    const FileNameManage::analyzeType* patterns;
    std::size_t patternCount;
};

using Pattern = FileNameManage::analyzeType;

// A row gives kind, extension, suffix, writer-name rule and whether an alias may omit the suffix.
// Rule 0 takes identifier plus suffix, 1 the identifier alone, and 2 leaves the writer name empty.
// CLIP/C0001M01.XML meets the second row: identifier and writer name are both C0001.
const Pattern kClipPatterns[] = {
    {FileNameManage::TYPE_CLIP,            L"MXF", L"",    1, false},
    {FileNameManage::TYPE_CLIP_NRTMETA,    L"XML", L"M01", 1, false},
    {FileNameManage::TYPE_CLIP_USERMETA,   L"KLV", L"M02", 1, false},
};
const Pattern kEditPatterns[] = {
    {FileNameManage::TYPE_EDITLIST,        L"SMI", L"E01", 0, true},
    {FileNameManage::TYPE_EDITLIST_NRTMETA, L"XML", L"M01", 0, false},
};
const Pattern kSubPatterns[] = {
    {FileNameManage::TYPE_SUB,             L"MXF", L"S01", 2, false},
};
const Pattern kComponentPatterns[] = {
    {FileNameManage::TYPE_COMPONENT,       L"MXF", L"",    1, false},
};

const MaterialFolder kMaterialFolders[] = {
    {L"CLIP",      L"Clip",      L'C', kClipPatterns,      std::size(kClipPatterns)},
    {L"EDIT",      L"Edit",      L'E', kEditPatterns,      std::size(kEditPatterns)},
    {L"SUB",       L"Sub",       L'C', kSubPatterns,       std::size(kSubPatterns)},
    {L"COMPONENT", L"Component", L'P', kComponentPatterns, std::size(kComponentPatterns)},
};

bool isCanonicalIdentifier(const std::wstring& candidate, wchar_t letter)
{
    // The length test comes first, so the indexing below stays in range. With letter C, C0001
    // passes, while C001 and C00011 do not.
    if (candidate.size() != 5 || candidate[0] != letter)
        return false;
    for (std::size_t i = 1; i < 5; ++i) {
        if (candidate[i] < L'0' || candidate[i] > L'9')
            return false;
    }
    return true;
}

// The rest of a path below the user-data or general folder as the writer gets it: each backslash
// a slash. Empty when a component is empty, "." or "..", or the rest holds a NUL: such a name
// could leave the folder or name it itself.
std::wstring freeFormWriterName(const std::wstring& rest)
{
    std::wstring name;
    std::size_t componentStart = 0;
    // Runs one step past the end, so the last component is checked like those before it. A
    // trailing separator therefore yields an empty component and the whole name is refused; a\b
    // becomes a/b.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !FileNameManage::isDirectorySeparator(rest[i])) {
            if (rest[i] == L'\0')
                return {};
            name += rest[i];
            continue;
        }
        const std::wstring component = rest.substr(componentStart, i - componentStart);
        if (component.empty() || component == L"." || component == L"..")
            return {};
        if (i < rest.size())
            name += L'/';
        componentStart = i + 1;
    }
    return name;
}

// Replaces the leading directory from of name by to when a slash follows it.
bool replaceLeadingDirectory(std::wstring& name, const std::wstring& from, const std::wstring& to)
{
    // The slash must follow at once, so with from "old" the name old/a changes, while older/a and
    // a bare old stay.
    if (name.size() <= from.size() || name.compare(0, from.size(), from) != 0 || name[from.size()] != L'/')
        return false;
    name.replace(0, from.size(), to);
    return true;
}

} // namespace

FileNameManage::FileNameManage(const std::wstring& path, bool arbitraryNaming)
    : m_arbitraryNaming(arbitraryNaming), m_strOrgName(path), m_type(TYPE_NONE)
{
    // Runs in the body because it reads the path and the naming flag, which the initialisers have
    // set by then.
    analyze();
}

FileNameManage::FileNameManage(FileType type, bool arbitraryNaming) : m_arbitraryNaming(arbitraryNaming), m_type(TYPE_NONE)
{
    // Keeps the array index below in range; a kind that is not a root file leaves the object empty
    // with TYPE_NONE.
    if (type < TYPE_INDEX || type > TYPE_SYSPRO)
        return;
    m_strWriterName = kRootFileNames[type - TYPE_INDEX];
    m_strOrgName = L"/" + m_strWriterName;
    m_strNotify = m_strOrgName;
    m_type = type;
}

bool FileNameManage::isDirectorySeparator(const wchar_t& c)
{
    return c == DIR_SEPARATOR[0] || c == DIR_SEPARATOR[1];
}

std::wstring FileNameManage::toUpper(const std::wstring& text)
{
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        // toupper is defined only for the values of unsigned char.
        if (c >= 0 && c <= 0xFF)
            c = static_cast<wchar_t>(std::toupper(static_cast<int>(c)));
    }
    return upper;
}

std::wstring FileNameManage::replace(const std::wstring& text)
{
    return text;
}

void FileNameManage::replaceDirPath(const std::wstring& from, const std::wstring& to)
{
    OSKOAPI_LOG_DEBUG(L"Befor FileNameManage::replaceDirPath m_strOrgName=%S m_strWriterName=%S m_strID=%S m_strNotify=%S \n",
                      m_strOrgName.c_str(), m_strWriterName.c_str(), m_strID.c_str(), m_strNotify.c_str());
    // Only free-form names can hold a slash, so root and material names pass through unchanged.
    // m_strNotify is not touched.
    replaceLeadingDirectory(m_strWriterName, from, to);
    if (replaceLeadingDirectory(m_strID, from, to)) {
        // The caller's path is the folder part (up to the second separator) and the rest as written;
        // the rest matches from character by character up to its separators.
        std::size_t restStart = 1;
        while (restStart < m_strOrgName.size() && !isDirectorySeparator(m_strOrgName[restStart]))
            ++restStart;
        ++restStart;
        // With \UserData\old\a.txt, from "old" and to "new", restStart is 10 and the path becomes
        // \UserData\new\a.txt, its backslashes kept.
        if (restStart + from.size() < m_strOrgName.size())
            m_strOrgName.replace(restStart, from.size(), to);
    }
    OSKOAPI_LOG_DEBUG(L"After FileNameManage::replaceDirPath m_strOrgName=%S m_strWriterName=%S m_strID=%S m_strNotify=%S \n",
                      m_strOrgName.c_str(), m_strWriterName.c_str(), m_strID.c_str(), m_strNotify.c_str());
}

void FileNameManage::analyze()
{
    const std::wstring& path = m_strOrgName;
    if (path.empty() || !isDirectorySeparator(path[0]))
        return;

    std::size_t separator = 1;
    while (separator < path.size() && !isDirectorySeparator(path[separator]))
        ++separator;

    // No second separator means a file in the root. An unknown name still gets its writer name and
    // notify path but keeps TYPE_NONE.
    if (separator >= path.size()) {
        m_strWriterName = toUpper(path.substr(1));
        for (int kind = TYPE_INDEX; kind <= TYPE_SYSPRO; ++kind) {
            if (m_strWriterName == kRootFileNames[kind - TYPE_INDEX]) {
                m_type = static_cast<FileType>(kind);
                break;
            }
        }
        m_strNotify = L"/" + m_strWriterName;
        return;
    }

    const std::wstring folder = toUpper(path.substr(1, separator - 1));
    const std::wstring rest = path.substr(separator + 1);

    if (folder == L"USERDATA" || folder == L"GENERAL") {
        // An empty result marks a refused name, so the object keeps TYPE_NONE and empty names. An
        // accepted name sets no notify path.
        const std::wstring name = freeFormWriterName(rest);
        if (name.empty())
            return;
        m_type = folder == L"USERDATA" ? TYPE_USERDATA : TYPE_GENERAL;
        m_strWriterName = name;
        m_strID = name;
        return;
    }

    // Material folders are flat: a further separator ends the analysis with TYPE_NONE.
    for (const wchar_t c : rest) {
        if (isDirectorySeparator(c))
            return;
    }
    const std::wstring fileName = toUpper(rest);
    // The last dot counts, and exactly three characters must follow it: C0001.MXF has 9 characters
    // and its dot at 5, leaving 3.
    const std::size_t dot = fileName.rfind(L'.');
    if (dot == std::wstring::npos || fileName.size() - dot - 1 != 3)
        return;
    const std::wstring baseUpper = fileName.substr(0, dot);
    const std::wstring extension = fileName.substr(dot + 1);
    // toUpper changes characters one for one, so the dot's offset also holds in the caller's
    // spelling.
    const std::wstring baseCallerCase = rest.substr(0, dot);

    for (const MaterialFolder& material : kMaterialFolders) {
        if (folder != material.upper)
            continue;
        for (std::size_t i = 0; i < material.patternCount; ++i) {
            if (analyzeSub(baseUpper, extension, baseCallerCase, material.canonical, material.letter,
                           material.patterns[i]))
                return;
        }
        return;
    }
}

bool FileNameManage::analyzeSub(const std::wstring& baseUpper, const std::wstring& extension,
                                const std::wstring& baseCallerCase, const std::wstring& folder, wchar_t letter,
                                analyzeType pattern)
{
    if (extension != pattern.extension)
        return false;

    std::wstring suffix = pattern.suffix;
    // An empty suffix matches any base name.
    const bool hasSuffix = baseUpper.size() >= suffix.size() &&
                           baseUpper.compare(baseUpper.size() - suffix.size(), suffix.size(), suffix) == 0;
    bool canonical = false;
    if (hasSuffix) {
        // The candidate is upper-cased, so a path written c0001.mxf yields the identifier C0001.
        const std::wstring candidate = baseUpper.substr(0, baseUpper.size() - suffix.size());
        if (isCanonicalIdentifier(candidate, letter)) {
            m_strID = candidate;
            canonical = true;
        }
    }
    if (!canonical) {
        // From here the name can only be an alias, which needs arbitrary naming plus either the
        // suffix or a pattern that lets it be omitted.
        if (!m_arbitraryNaming || (!hasSuffix && !pattern.aliasWithoutSuffix))
            return false;
        // The whole base becomes the alias here, even when it ends in the suffix: TripE01.smi has
        // the identifier TripE01, not Trip.
        if (pattern.aliasWithoutSuffix)
            suffix.clear();
        // An alias that is only the suffix would name no clip at all.
        if (baseCallerCase.size() == suffix.size())
            return false;
        // An alias keeps the caller's case but the suffix does not: MyTripm01.xml in the clip
        // folder gives MyTrip and /Clip/MyTripM01.XML.
        m_strID = baseCallerCase.substr(0, baseCallerCase.size() - suffix.size());
    }

    // A refusal returns before any member is set, so the next pattern starts from a clean state.
    m_type = pattern.type;
    m_strNotify = L"/" + folder + L"/" + m_strID + suffix + L"." + pattern.extension;
    if (pattern.writerNameRule == 0)
        m_strWriterName = m_strID + suffix;
    else if (pattern.writerNameRule == 1)
        m_strWriterName = m_strID;
    return true;
}
