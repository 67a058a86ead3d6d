// The volume check's last step: the read-only view opens the volume and reads every listed clip,
// edit list and component as a host reads it; each item it does not read is named with the view's
// reason and the way out that keeps the most.
#include "NALOKQE/VolumeChecker.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <string>
#include <vector>

#include "NALOKQE/WriterUtil.h"
#include "VolumeCheckerUtil.h"

namespace {

std::atomic<VolumeChecker::ViewReads> g_viewReads{nullptr};

struct ViewItemKind {
    VolumeChecker::IndexKind index;
    const wchar_t* name;      // "clip"
    const wchar_t* contents;  // "CLPR"
};

constexpr ViewItemKind kViewItemKinds[] = {{VolumeChecker::IndexKind::Clip, L"clip", L"CLPR"},
                                           {VolumeChecker::IndexKind::Editlist, L"edit list", L"EDTR"},
                                           {VolumeChecker::IndexKind::Component, L"component", L"CMPTR"}};

const ViewItemKind& viewItemKind(VolumeChecker::IndexKind kind)
{
    for (const ViewItemKind& item : kViewItemKinds)
        if (item.index == kind)
            return item;
    return kViewItemKinds[0];
}

// The size of the regular file at path (never followed); -1 when none stands there.
long long viewFileSize(const std::wstring& path)
{
    std::string narrow;
    struct stat status {};
    if (!VolumeCheckerUtil::narrowPath(path, narrow) || ::lstat(narrow.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return -1;
    return static_cast<long long>(status.st_size);
}

bool viewIsFolder(const std::wstring& path)
{
    std::string narrow;
    struct stat status {};
    return VolumeCheckerUtil::narrowPath(path, narrow) && ::lstat(narrow.c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

std::wstring viewLower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

} // namespace

VolumeChecker::ViewReads VolumeChecker::setViewReads(ViewReads reads) { return g_viewReads.exchange(reads); }

std::vector<std::wstring> VolumeChecker::itemsNotReadingInView()
{
    return checkVolumeState(false) == CHECK_OK ? viewStepLines() : std::vector<std::wstring>();
}

std::vector<std::wstring> VolumeChecker::viewStepLines() const
{
    const ViewReads reads = g_viewReads.load();
    if (reads == nullptr)
        return {};
    ListedItems items;
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> clipFiles;
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> componentFiles;
    if (!VolumeCheckerUtil::readIndexIds(m_kestoPath, IndexKind::Clip, items.clips) ||
        !VolumeCheckerUtil::readIndexIds(m_kestoPath, IndexKind::Editlist, items.editlists) ||
        !VolumeCheckerUtil::readIndexIds(m_kestoPath, IndexKind::Component, items.components) ||
        !VolumeCheckerUtil::readIndexClipFiles(m_kestoPath, clipFiles) ||
        !VolumeCheckerUtil::readIndexClipFiles(m_kestoPath, componentFiles, nullptr, IndexKind::Component))
        return {};
    const std::wstring root = volumeRootPath() + L"/";
    // The files an item holds in its folder by its id: an edit list's two, a clip's or component's
    // info file and those the index gives it.
    const auto ownFiles = [&](IndexKind kind, const std::wstring& id) {
        if (kind == IndexKind::Editlist)
            return std::vector<std::wstring>{id + L"E01.SMI", id + L"M01.XML"};
        std::vector<std::wstring> files{id + L"C01.SMI"};
        if (kind == IndexKind::Clip)
            files.push_back(id + L"M01.XML");
        for (const auto& item : kind == IndexKind::Clip ? clipFiles : componentFiles)
            if (item.first == id)
                for (const std::wstring& file : item.second)
                    if (file.find(L'/') == std::wstring::npos && std::find(files.begin(), files.end(), file) == files.end())
                        files.push_back(file);
        return files;
    };
    // A clip recorded without essence (every essence file the index gives it empty, as the test clips
    // of a fresh volume are) has no frame for the view to serve: it is not read.
    const auto withoutEssence = [&](const std::wstring& id) {
        bool essence = false;
        for (const auto& clip : clipFiles) {
            if (clip.first != id)
                continue;
            for (const std::wstring& file : clip.second) {
                const bool media = file.size() > 4 && (file.compare(file.size() - 4, 4, L".MXF") == 0 ||
                                                       file.compare(file.size() - 4, 4, L".BIM") == 0);
                if (media && viewFileSize(root + L"KESTO/CLPR/" + id + L"/" + file) != 0)
                    return false;
                essence = essence || media;
            }
        }
        return essence;
    };
    items.clips.erase(std::remove_if(items.clips.begin(), items.clips.end(), withoutEssence), items.clips.end());
    std::vector<ViewFailure> failures = reads(volumeRootPath(), items);
    // A component's file the index gives it that its folder lacks, where the view reads it all the
    // same (its info file): named as for a clip.
    for (const std::wstring& id : items.components) {
        const bool failed = std::any_of(failures.begin(), failures.end(), [&](const ViewFailure& failure) {
            return failure.kind == IndexKind::None || failure.id == id;
        });
        const std::wstring folder = root + L"KESTO/CMPTR/" + id + L"/";
        if (failed || !viewIsFolder(folder))
            continue;
        for (const std::wstring& file : ownFiles(IndexKind::Component, id))
            if (viewFileSize(folder + file) < 0) {
                failures.push_back({IndexKind::Component, id, L"its files lack " + file});
                break;
            }
    }
    if (failures.empty())
        return {};
    // Where the view does not open the volume, the items' own files tell which keeps it closed.
    const bool volumeClosed = std::any_of(failures.begin(), failures.end(),
                                          [](const ViewFailure& failure) { return failure.kind == IndexKind::None; });
    std::wstring volumeReason;
    if (volumeClosed) {
        volumeReason = failures.front().reason;
        failures.clear();
        for (const auto* ids : {&items.editlists, &items.clips, &items.components})
            for (const std::wstring& id : *ids)
                failures.push_back({ids == &items.clips       ? IndexKind::Clip
                                    : ids == &items.editlists ? IndexKind::Editlist
                                                              : IndexKind::Component,
                                    id, volumeReason});
    }
    // Where a file of that name (in any case) stands on the volume outside its item's folder: the
    // kind folders themselves and every item folder in them (below the root); empty where none.
    const auto standingElsewhere = [&](const std::wstring& file, const std::wstring& ownFolder) {
        std::wstring inOtherCase;
        for (const ViewItemKind& kind : kViewItemKinds) {
            const std::wstring contents = m_kestoPath + kind.contents + L"/";
            std::vector<std::wstring> folders{L""};
            std::vector<std::wstring> sub;
            if (VolumeCheckerUtil::getSubFolderList(contents, sub))
                folders.insert(folders.end(), sub.begin(), sub.end());
            for (const std::wstring& folder : folders) {
                const std::wstring below = std::wstring(L"KESTO/") + kind.contents + L"/" +
                                           (folder.empty() ? L"" : folder + L"/");
                std::vector<std::wstring> names;
                if (below == ownFolder || !VolumeCheckerUtil::getFileList(root + below, names))
                    continue;
                for (const std::wstring& name : names) {
                    if (viewFileSize(root + below + name) < 0)
                        continue;
                    if (name == file)
                        return below + name;
                    if (inOtherCase.empty() && viewLower(name) == viewLower(file))
                        inOtherCase = below + name;
                }
            }
        }
        return inOtherCase;
    };
    std::vector<std::wstring> lines;
    for (const ViewFailure& failure : failures) {
        const ViewItemKind& kind = viewItemKind(failure.kind);
        const std::wstring shown = std::wstring(L"KESTO/") + kind.contents + L"/" + failure.id + L"/";
        const std::wstring item = std::wstring(kind.name) + L" " + failure.id;
        const std::wstring because = item + L" does not read in the read-only view (" + failure.reason + L")";
        if (!viewIsFolder(root + shown)) {
            // A folder under another name is named with its move back by the other steps.
            lines.push_back(item + L": listed in the index, no folder " + shown.substr(0, shown.size() - 1) + L"; " +
                            because);
            continue;
        }
        // Each file missing from the folder that stands elsewhere: its move back; the others together.
        std::vector<std::wstring> lacking;
        bool moved = false;
        for (const std::wstring& file : ownFiles(failure.kind, failure.id)) {
            const long long size = viewFileSize(root + shown + file);
            if (size > 0)
                continue;
            const std::wstring other = size == 0 ? std::wstring() : fileInOtherCase(root + shown, file);
            const std::wstring elsewhere = size != 0 && other.empty() ? standingElsewhere(file, shown) : std::wstring();
            if (!other.empty() || !elsewhere.empty()) {
                lines.push_back(Util::shownText(shown + file) + L": missing; " + because + L": " +
                                moveBack(other.empty() ? elsewhere : shown + other, shown + file));
                moved = true;
            } else {
                lacking.push_back(file + (size == 0 ? L" empty" : L" missing"));
            }
        }
        if (lacking.size() == 1 && failure.kind == IndexKind::Clip &&
            lacking.front().compare(0, failure.id.size() + 7, failure.id + L"M01.XML") == 0) {
            // A sound M01.XML written in its place keeps the clip.
            lines.push_back(shown + failure.id + L"M01.XML: does not load (" + lacking.front().substr(failure.id.size() + 8) +
                            L"); " + because);
        } else if (!lacking.empty() && failure.kind == IndexKind::Editlist) {
            // The edit list written anew from a sound one keeps it.
            std::wstring files;
            for (const std::wstring& file : lacking)
                files += (files.empty() ? L"" : L", ") + file;
            lines.push_back(shown + L": " + files + L", which the view does not read: " + because);
        } else if (!lacking.empty()) {
            std::wstring files;
            for (const std::wstring& file : lacking)
                files += (files.empty() ? L"" : L", ") + file;
            lines.push_back(shown + L": " + files + L": " + because + L"; " +
                            (lacking.size() == 1 ? L"the file put back in its place from a copy keeps the "
                                                 : L"the files put back in their place from a copy keep the ") +
                            kind.name);
        } else if (!moved && !volumeClosed) {
            // Every file stands: one of them is damaged where the view reads it.
            lines.push_back(shown + L": " + because + L"; its damaged file put back in its place from a copy keeps the " +
                            kind.name);
        }
    }
    if (lines.empty())
        lines.push_back(L"the read-only view does not open the volume (" + volumeReason + L")");
    return lines;
}
