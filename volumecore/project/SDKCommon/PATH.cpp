// Names of the real and the virtual clip-volume layouts.
#include <OSKOCOREAPI/PATH.h>

#include <sys/stat.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <util/case_insensitive.h>

namespace OSKOCORE {
namespace PATH {

namespace {

const std::wstring kDelimiter = L"/";

bool endsWithDelimiter(const std::wstring& path)
{
    return !path.empty() && path.back() == L'/';
}

// R, then "/" unless R already ends with one, then the name.
std::wstring under(const std::wstring& root, const wchar_t* name)
{
    // Both "/vol" and "/vol/" with KESTO give "/vol/KESTO". An empty root gives "/KESTO", an
    // absolute path.
    return (endsWithDelimiter(root) ? root : root + kDelimiter) + name;
}

bool upperExtensionIs(const std::wstring& path, const wchar_t* extension)
{
    // The extension comes back with its dot and is raised to upper case, so the constant passed in
    // must be upper case and start with a dot. "a.mxf" matches L".MXF".
    std::wstring ext = getExtension(path);
    util::toupper(ext);
    return ext == extension;
}

bool beginsWith(const std::wstring& id, wchar_t letter)
{
    return !id.empty() && id[0] == letter;
}

// A caller's path tail must stay below the folder it is appended to.
std::wstring checkedTail(const std::wstring& tail)
{
    // Paths are later handed on through c_str(), as in RLAFileExists, which would silently cut the
    // name at an embedded NUL.
    if (tail.find(L'\0') != std::wstring::npos)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER, std::string("NUL in path"));
    std::size_t start = 0;
    // The <= lets an empty last component be looked at too, and ends the loop once start is one
    // past the end. For "a/.." the components are "a" from 0 and ".." from 3 - 1 = 2, which
    // throws. Empty components, as in "a//b", are accepted.
    while (start <= tail.size()) {
        std::size_t end = tail.find(L'/', start);
        if (end == std::wstring::npos)
            end = tail.size();
        const std::wstring component = tail.substr(start, end - start);
        if (component == L"." || component == L"..")
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER, std::string("dot component in path"));
        start = end + 1;
    }
    return tail;
}

std::wstring virtualTail(const std::wstring& virtualPath, std::size_t prefixLength)
{
    // An empty virtual path means the folder itself, so the callers return their folder followed
    // by a slash.
    if (virtualPath.empty())
        return std::wstring();
    if (virtualPath.size() < prefixLength)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER, std::string("virtual path too short"));
    // The prefix is cut off by length alone and its text is not compared, so callers must already
    // know which virtual folder the path belongs to.
    return checkedTail(virtualPath.substr(prefixLength));
}

} // namespace

std::wstring forceSystemPathDelimiter(const std::wstring& path)
{
    // The layouts here use "/" throughout, so there is nothing to convert in either direction.
    return path;
}

std::wstring forceDefaultPathDelimiter(const std::wstring& path)
{
    return path;
}

std::wstring removeTrailingPathDelimiter(const std::wstring& path)
{
    // Several trailing slashes go at once: "/a//" becomes "/a". A path made of slashes alone
    // becomes empty, so the root "/" does not survive this call.
    const auto last = path.find_last_not_of(L'/');
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

std::wstring getExtension(const std::wstring& path)
{
    const std::wstring p = removeTrailingPathDelimiter(path);
    const auto dot = p.rfind(L'.');
    // The dot is part of the result: "C0001V01.MXF" gives ".MXF". A name without a dot gives an
    // empty string.
    return dot == std::wstring::npos ? std::wstring() : p.substr(dot);
}

std::wstring removeExtension(const std::wstring& path)
{
    const std::wstring p = removeTrailingPathDelimiter(path);
    const auto dot = p.rfind(L'.');
    // Trailing slashes are gone from the result even when there was no extension to remove.
    return dot == std::wstring::npos ? p : p.substr(0, dot);
}

std::wstring removePath(const std::wstring& path)
{
    const std::wstring p = removeTrailingPathDelimiter(path);
    const auto slash = p.rfind(L'/');
    // Trailing slashes are dropped first, so "/KESTO/CLPR/C0001/" gives "C0001" and not an empty
    // name.
    return slash == std::wstring::npos ? p : p.substr(slash + 1);
}

// These four names must match in exact case, unlike General and UserData below, which are compared
// without regard to case.
bool isClipDirectory(const std::wstring& name) { return name == L"Clip"; }
bool isEditDirectory(const std::wstring& name) { return name == L"Edit"; }
bool isComponentDirectory(const std::wstring& name) { return name == L"Component"; }
bool isSubDirectory(const std::wstring& name) { return name == L"Sub"; }

bool isGeneralDirectory(const std::wstring& name)
{
    return util::case_insensitive_equal<std::wstring>()(name, L"General");
}

bool isUserdataDirectory(const std::wstring& name)
{
    return util::case_insensitive_equal<std::wstring>()(name, L"UserData");
}

bool isAliasListFile(const std::wstring& name) { return name == L"ALIAS.XML"; }
bool isMediaProfileFile(const std::wstring& name) { return name == L"MEDIAPRO.XML"; }
bool isSystemProfileFile(const std::wstring& name) { return name == L"SYSPRO.XML"; }
bool isMXFExtension(const std::wstring& path) { return upperExtensionIs(path, L".MXF"); }
bool isXMLExtension(const std::wstring& path) { return upperExtensionIs(path, L".XML"); }
bool isSMILExtension(const std::wstring& path) { return upperExtensionIs(path, L".SMI"); }
bool isKLVExtension(const std::wstring& path) { return upperExtensionIs(path, L".KLV"); }
// The three id tests look at the first letter alone, so "Clip" passes as a clip id. Use
// isCanonical where the whole form matters.
bool isClipId(const std::wstring& id) { return beginsWith(id, L'C'); }
bool isEditlistId(const std::wstring& id) { return beginsWith(id, L'E'); }
bool isComponentId(const std::wstring& id) { return beginsWith(id, L'P'); }

bool isCanonical(const std::wstring& name)
{
    // A canonical name is C, E or P followed by four decimal digits that are not all zero. C0001
    // and P9999 pass; C0000, c0001 and C001 do not.
    if (name.size() != 5 || (name[0] != L'C' && name[0] != L'E' && name[0] != L'P'))
        return false;
    bool allZero = true;
    for (std::size_t i = 1; i < 5; ++i) {
        if (name[i] < L'0' || name[i] > L'9')
            return false;
        allZero = allZero && name[i] == L'0';
    }
    return !allZero;
}

bool isArbitrary(const std::wstring& name)
{
    // Everything that is not canonical counts as arbitrary, including the empty string.
    return !isCanonical(name);
}

std::wstring getIDFromCanonicalPath(const std::wstring& path)
{
    const std::wstring last = removePath(path);
    if (last.size() < 5)
        return std::wstring();
    // Only the first five characters of the last component are judged, so the id is found in file
    // names as well as folders: "/KESTO/CLPR/C0001/C0001V01.MXF" gives "C0001". Callers must
    // handle the empty result for other names.
    const std::wstring id = last.substr(0, 5);
    return isCanonical(id) ? id : std::wstring();
}

std::wstring RLAKestoPath(const std::wstring& root) { return under(root, L"KESTO"); }
std::wstring RLAClprPath(const std::wstring& root) { return RLAKestoPath(root) + L"/CLPR"; }
std::wstring RLAEdtrPath(const std::wstring& root) { return RLAKestoPath(root) + L"/EDTR"; }
std::wstring RLACmptrPath(const std::wstring& root) { return RLAKestoPath(root) + L"/CMPTR"; }
std::wstring RLAIndexPath(const std::wstring& root) { return RLAKestoPath(root) + L"/INDEX.XML"; }
std::wstring RLAIndexBupPath(const std::wstring& root) { return RLAKestoPath(root) + L"/INDEX.BUP"; }
std::wstring RLAAliasListPath(const std::wstring& root) { return RLAKestoPath(root) + L"/ALIAS.XML"; }
std::wstring RLADiscinfoPath(const std::wstring& root) { return RLAKestoPath(root) + L"/DISCINFO.XML"; }
std::wstring RLADiscMetaPath(const std::wstring& root) { return RLAKestoPath(root) + L"/DISCMETA.XML"; }
// This folder lies inside KESTO, whereas RLAUserPath names one directly below the root.
// RLAUserdataPath resolves virtual paths against this one.
std::wstring RLAUserRealPath(const std::wstring& root) { return RLAKestoPath(root) + L"/UserData"; }
std::wstring RLAUserPath(const std::wstring& root) { return root + L"/UserData"; }

std::wstring RLAGeneralPath(bool dummies, const std::wstring& root)
{
    return under(root, dummies ? L"Dummies" : L"General");
}

std::wstring RLAClipDirPath(const std::wstring& root, const std::wstring& id) { return RLAClprPath(root) + L"/" + id; }
std::wstring RLAEditDirPath(const std::wstring& root, const std::wstring& id) { return RLAEdtrPath(root) + L"/" + id; }
std::wstring RLAComponentDirPath(const std::wstring& root, const std::wstring& id) { return RLACmptrPath(root) + L"/" + id; }

std::wstring RLAVideoPath(const std::wstring& root, const std::wstring& id)
{
    return RLAClipDirPath(root, id) + L"/" + id + L"V01.MXF";
}

std::wstring RLAAudioPath(const std::wstring& root, const std::wstring& id, unsigned int n)
{
    // Channels are counted from zero but numbered from one in file names: n = 0 gives A01 and n =
    // 11 gives A12. The remainder keeps the number at two digits, so n = 99 gives A00.
    const unsigned int number = (n + 1) % 100;
    const wchar_t digits[] = {static_cast<wchar_t>(L'0' + number / 10), static_cast<wchar_t>(L'0' + number % 10), 0};
    return RLAClipDirPath(root, id) + L"/" + id + L"A" + digits + L".MXF";
}

std::wstring RLASubStreamPath(const std::wstring& root, const std::wstring& id)
{
    return RLAClipDirPath(root, id) + L"/" + id + L"S01.MXF";
}

std::wstring RLAPictPtrPath(const std::wstring& root, const std::wstring& id)
{
    return RLAClipDirPath(root, id) + L"/" + id + L"I01.PPN";
}

namespace {

std::wstring clipOrEditFile(const std::wstring& root, const std::wstring& id, const wchar_t* suffix)
{
    // An id that does not start with C goes to the edit folder, so component ids must not be
    // passed here. C0001 with M01.XML gives KESTO/CLPR/C0001/C0001M01.XML, and E0001 gives
    // KESTO/EDTR/E0001/E0001M01.XML.
    const std::wstring folder = isClipId(id) ? RLAClipDirPath(root, id) : RLAEditDirPath(root, id);
    return folder + L"/" + id + suffix;
}

} // namespace

std::wstring RLANRTMetaPath(const std::wstring& root, const std::wstring& id) { return clipOrEditFile(root, id, L"M01.XML"); }
std::wstring RLAKlvMetaPath(const std::wstring& root, const std::wstring& id) { return clipOrEditFile(root, id, L"M02.KLV"); }
std::wstring RLARTMetaPath(const std::wstring& root, const std::wstring& id) { return clipOrEditFile(root, id, L"R01.BIM"); }

std::wstring RLAEditlistPath(const std::wstring& root, const std::wstring& id)
{
    return RLAEditDirPath(root, id) + L"/" + id + L"E01.SMI";
}

std::wstring RLAComponentPath(const std::wstring& root, const std::wstring& id)
{
    return RLAComponentDirPath(root, id) + L"/" + id + L"A01.MXF";
}

std::wstring RLAGeneralFilePath(bool dummies, const std::wstring& root, const std::wstring& virtualPath)
{
    // Nine is the length of "/General/", so "/General/sub/a.bin" leaves "sub/a.bin". The bare
    // "/General" has eight characters and throws. The same prefix is cut whether or not dummies is
    // set.
    return RLAGeneralPath(dummies, root) + L"/" + virtualTail(virtualPath, 9);
}

std::wstring RLAUserdataPath(const std::wstring& root, const std::wstring& virtualPath)
{
    // Ten is the length of "/UserData/", cut off as in RLAGeneralFilePath.
    return RLAUserRealPath(root) + L"/" + virtualTail(virtualPath, 10);
}

std::wstring RLAFullPath(const std::wstring& root, const std::wstring& relativePath)
{
    // An empty root stands for the file system root, so a relative "a" becomes "/a".
    std::wstring result = root.empty() ? kDelimiter : root;
    if (relativePath.empty())
        return result;
    checkedTail(relativePath);
    // Exactly one slash is wanted at the joint. Root "/vol/" with "/a" gives "/vol/a", and root
    // "/" is emptied first, so that "/a" stays "/a" and does not become "//a".
    if (relativePath[0] == L'/') {
        while (endsWithDelimiter(result))
            result.pop_back();
    } else if (!endsWithDelimiter(result)) {
        result += kDelimiter;
    }
    return result + relativePath;
}

bool RLAFileExists(const std::wstring& path)
{
    std::int64_t size = 0;
    // The size is dropped; both overloads share one test.
    return RLAFileExists(path, size);
}

bool RLAFileExists(const std::wstring& path, std::int64_t& size)
{
    // On a false result size keeps the caller's value, so it must not be read then.
    if (path.empty())
        return false;
    struct stat st {};
    // Any stat failure counts as not existing, a denied permission included. A folder counts as
    // existing, since the file type is not checked.
    if (::stat(xercesc_x::w2c(path.c_str()).c_str(), &st) != 0)
        return false;
    size = st.st_size;
    return true;
}

// The delimiter d comes first and is reused between folder and name, so one call gives a path in a
// single style: C0001 with '/' gives "/Clip/C0001.MXF".
std::wstring VLAClipDirPath(wchar_t d) { return d + std::wstring(L"Clip"); }
std::wstring VLAEditDirPath(wchar_t d) { return d + std::wstring(L"Edit"); }
std::wstring VLAComponentDirPath(wchar_t d) { return d + std::wstring(L"Component"); }
std::wstring VLASubDirPath(wchar_t d) { return d + std::wstring(L"Sub"); }
std::wstring VLAGeneralDirPath(wchar_t d) { return d + std::wstring(L"General"); }
std::wstring VLAClipPath(const std::wstring& id, wchar_t d) { return VLAClipDirPath(d) + d + id + L".MXF"; }
std::wstring VLAClipNRTMetaPath(const std::wstring& id, wchar_t d) { return VLAClipDirPath(d) + d + id + L"M01.XML"; }
std::wstring VLAClipKlvMetaPath(const std::wstring& id, wchar_t d) { return VLAClipDirPath(d) + d + id + L"M02.KLV"; }
std::wstring VLASubStreamPath(const std::wstring& id, wchar_t d) { return VLASubDirPath(d) + d + id + L"S01.MXF"; }

std::wstring VLAEditlistPath(const std::wstring& id, wchar_t d)
{
    // Canonical ids carry the E01 suffix and arbitrary names do not: E0001 gives
    // "/Edit/E0001E01.SMI", while "MyEdit" gives "/Edit/MyEdit.SMI".
    return VLAEditDirPath(d) + d + id + (isCanonical(id) ? L"E01" : L"") + L".SMI";
}

std::wstring VLAEditlistNRTMetaPath(const std::wstring& id, wchar_t d) { return VLAEditDirPath(d) + d + id + L"M01.XML"; }
// There is no suffix or extension here: the result is the common beginning of the names built by
// the two edit list functions above.
std::wstring VLAEditlistRelatives(const std::wstring& id, wchar_t d) { return VLAEditDirPath(d) + d + id; }
std::wstring VLAComponentPath(const std::wstring& id, wchar_t d) { return VLAComponentDirPath(d) + d + id + L".MXF"; }

} // namespace PATH
} // namespace OSKOCORE
