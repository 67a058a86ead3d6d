// The volume check: the clip and edit-list folders themselves, files the index gives its clips that
// their folders lack, and the last clip's non-real-time metadata that a recording reads.
#include "NALOKQE/VolumeChecker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <map>

#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/TableInfoBase.h"
#include "NALOKQE/WriterUtil.h"
#include "VolumeCheckerUtil.h"

namespace {

// Whether nothing at all stands under the path (a link, even a broken one, stands there).
bool itemPathMissing(const std::wstring& path)
{
    return !Util::nameTaken(path);
}

bool itemIsFolder(const std::wstring& path)
{
    std::string narrow;
    if (!VolumeCheckerUtil::narrowPath(path, narrow))
        return false;
    struct stat status {};
    return ::lstat(narrow.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether the clip's M01.XML in its folder gives what a recording after the clip reads from it:
// the change table of its time code and its user bits.
bool recordingReadsClipMeta(const std::wstring& clipFolder, const std::wstring& id)
{
    const XercesInitializer xerces;
    if (!xerces.good())
        return true;
    try {
        ClipNRTMetaStreamWriter meta;
        std::vector<ClipNRTMeta::LtcChangeTable> changes;
        ClipNRTMeta::TypicalUbit ubit;
        return meta.load(clipFolder, id) == 0 && meta.getLtcChangeTable(changes) == 0 &&
               meta.getTypicalUbit(ubit) == 0;
    } catch (...) {
        return false;
    }
}

// The clip files the view reads whole, and the size from which it refuses one (no recording or
// update writes one so large): the clip then does not read.
constexpr const wchar_t* kReadWholeSuffixes[] = {L"M01.XML", L"M02.KLV", L"I01.PPN"};
constexpr long long kReadWholeMostBytes = (64LL << 20) - 1;

// The size of the regular file at path when the view refuses to read it whole; 0 otherwise.
long long sizeReadWholeRefused(const std::wstring& path)
{
    bool readWhole = false;
    for (const wchar_t* suffix : kReadWholeSuffixes) {
        const std::size_t length = std::wcslen(suffix);
        readWhole = readWhole || (path.size() >= length && path.compare(path.size() - length, length, suffix) == 0);
    }
    std::string narrow;
    struct stat status {};
    if (!readWhole || !VolumeCheckerUtil::narrowPath(path, narrow) || ::lstat(narrow.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode) || status.st_size <= kReadWholeMostBytes)
        return 0;
    return static_cast<long long>(status.st_size);
}

} // namespace

std::vector<std::wstring> VolumeChecker::listedFilesMissing(const wchar_t* fileName) const
{
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> clips;
    if (!VolumeCheckerUtil::readIndexClipFiles(m_kestoPath, clips, fileName))
        return {};
    std::vector<std::wstring> lines;
    const std::vector<std::vector<std::wstring>> swapped = swappedFolders(L"CLPR");
    // Where the files of the item folders stand, read at the first file missing.
    std::map<std::wstring, std::wstring> standing;
    bool standingRead = false;
    const auto elsewhere = [&](const std::wstring& id, const std::wstring& file) {
        if (!standingRead)
            standing = itemFolderFiles();
        standingRead = true;
        return listedFileElsewhere(L"CLPR", id, file, standing);
    };
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const std::wstring& id = clips[i].first;
        const std::wstring folder = m_clipPath + id + L"/";
        // A clip without its folder is a difference of the index and the folders; a name that
        // could leave the folder names no file of it.
        if (id.empty() || id.find(L'/') != std::wstring::npos || !itemIsFolder(m_clipPath + id))
            continue;
        const std::wstring shown = L"KESTO/CLPR/" + id + L"/";
        std::vector<std::wstring> missing;
        for (const std::wstring& file : clips[i].second) {
            if (file.find(L'/') == std::wstring::npos && file != L"." && file != L".." && itemPathMissing(folder + file))
                missing.push_back(file);
        }
        // A folder without the clip's own file (the first the index gives) is not taken for the
        // clip's recording: only the folder and the index entry are compared. A file whose name a
        // user changed in case is named with the move back (the clip's own file too).
        // Folders swapped are named as such, whole.
        if (clips[i].second.empty() || (!missing.empty() && missing.front() == clips[i].second.front() &&
                                        elsewhere(id, missing.front()).empty()) ||
            std::any_of(swapped.begin(), swapped.end(),
                        [&id](const auto& cycle) { return std::find(cycle.begin(), cycle.end(), id) != cycle.end(); }))
            continue;
        bool metaMissing = false;
        for (const std::wstring& file : missing) {
            // Standing under its name in another case, or in another item's folder: the move back.
            const std::wstring other = elsewhere(id, file);
            lines.push_back(shown + file + L": listed in the index for clip " + id + L", missing" +
                            (other.empty() ? L"" : L"; " + moveBack(other, shown + file)));
            metaMissing = metaMissing || file == id + L"M01.XML";
        }
        // A file grown past what the view reads whole: the clip does not read.
        for (const std::wstring& file : clips[i].second) {
            const long long size = file.find(L'/') == std::wstring::npos ? sizeReadWholeRefused(folder + file) : 0;
            if (size == 0)
                continue;
            lines.push_back(shown + file + L": " + (file == id + L"M01.XML" ? L"does not load: " : L"") +
                            std::to_wstring(size) + L" bytes, 64 MiB or more, which the view does not read: clip " +
                            id + L" does not read");
            metaMissing = metaMissing || file == id + L"M01.XML";
        }
        // The next recording reads the last clip's time code from its M01.XML.
        if (i + 1 == clips.size() && !metaMissing && !itemPathMissing(folder + id + L"M01.XML") &&
            !recordingReadsClipMeta(folder, id))
            lines.push_back(shown + id + L"M01.XML: does not load; the next recording reads it");
    }
    return lines;
}

std::vector<std::wstring> VolumeChecker::foldersMissing() const
{
    std::vector<std::wstring> missing;
    std::string kesto;
    if (!VolumeCheckerUtil::narrowPath(m_kestoPath, kesto))
        return missing;
    struct stat status {};
    if (::lstat(kesto.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return missing;
    for (const char* folder : {"CLPR", "EDTR"}) {
        if (::lstat((kesto + folder).c_str(), &status) != 0 && errno == ENOENT)
            missing.push_back(L"KESTO/" + std::wstring(folder, folder + 4));
    }
    return missing;
}

std::int32_t VolumeChecker::remakeMissingFolders() const
{
    std::int32_t result = REPAIR_NONE;
    for (const std::wstring& folder : foldersMissing()) {
        KQE_LOG_INFO(L"%ls is missing. Made again, empty.", folder.c_str());
        if (!VolumeCheckerUtil::createFolder(m_kestoPath + folder.substr(6)))
            return REPAIR_FAILED;
        result = REPAIR_OLD;
    }
    return result;
}
