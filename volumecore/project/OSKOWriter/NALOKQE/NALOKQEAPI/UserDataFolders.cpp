// The folder and file operations of the free areas, each under privileged mode of the volume, and
// the path rule that keeps their paths inside the area.
#include "NALOKQEAPI/UserDataFileIO.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <AnnulusFileIO/RVFSVolume.h>
#include <NALOKQE/FolderTemporaries.h>
#include <NALOKQE/OSKOWriterLastError.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>
#include <VolumeManager/VolumeManagerImpl.h>
#include <platform/fsctl.h>

#include "CommonLog.h"

namespace NALOKQE {

namespace {

constexpr KQE_RESULT kUdCreateDirectoryFailed = 0x8a000001;
constexpr KQE_RESULT kUdRemoveDirectoryFailed = 0x8a000002;
constexpr KQE_RESULT kUdMoveFailed = 0x8a000003;
constexpr KQE_RESULT kUdDeleteFailed = 0x8a000004;
constexpr KQE_RESULT kUdAttributesFailed = 0x8a000005;
constexpr KQE_RESULT kUdDirtyMarkRefused = 0x8a000006;
constexpr KQE_RESULT kUdReserveRefused = 0x86000014;

// The driver's move request: the source path, the new name and the parent path, each bounded.
constexpr std::size_t kUdMoveSourceBytes = 1088;
constexpr std::size_t kUdMoveNameBytes = sizeof(platform::RVFS_MOVE_USERDATA_DIRECTORY_RECORD::NewName) - 1;
constexpr std::size_t kUdMoveParentBytes = sizeof(platform::RVFS_MOVE_USERDATA_DIRECTORY_RECORD::ParentPath) - 1;

const wchar_t* udArea(bool general)
{
    return general ? L"/Dummies" : L"/KESTO/USERDATA";
}

bool udUtf8(const std::wstring& text, std::string& out)
{
    try {
        out = xercesc_x::w2c(text.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

// No component of path is "." or "..", it is not absolute and holds no NUL.
bool udRelativeTextSafe(const std::wstring& path)
{
    if (path.empty() || path[0] == L'/' || path.find(L'\0') != std::wstring::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring part = path.substr(start, end - start);
        if (part == L"." || part == L"..")
            return false;
        start = end + 1;
    }
    return true;
}

bool udRealPath(const std::string& path, std::string& out)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    out = resolved;
    std::free(resolved);
    return true;
}

bool udWithin(const std::string& path, const std::string& folder, bool orEqual)
{
    if (path == folder)
        return orEqual;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

// The nearest existing part of full (itself when it exists) resolves, links followed, to the
// area or below it; the area resolves below the root.
bool udStaysInArea(const std::string& root, const std::string& area, const std::string& full)
{
    std::string realRoot;
    std::string realArea;
    if (!udRealPath(root, realRoot) || !udRealPath(area, realArea) || !udWithin(realArea, realRoot, false))
        return false;
    std::string candidate = full;
    while (candidate.size() > area.size()) {
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) == 0) {
            std::string real;
            // A dangling link would be followed by a creation: refused as well.
            return udRealPath(candidate, real) && udWithin(real, realArea, candidate != full);
        }
        if (errno != ENOENT)
            return false;
        const std::size_t slash = candidate.rfind('/');
        if (slash == std::string::npos)
            return false;
        candidate.erase(slash);
    }
    return candidate == area;
}

KQE_RESULT udRefused(const wchar_t* operation, const std::wstring& path, KQE_RESULT code)
{
    OSKOWriterLastError::OSKOLastErrorManager::set(EINVAL);
    KQE_LOG_DEBUG(L"%ls(%ls) refused: the path leaves its area\n", operation, path.c_str());
    return code;
}

// Only a write-once medium needs the dirty mark.
KQE_RESULT udMarkVolumeDirty(const std::wstring& root)
{
    if (!RvfsCtrlVolume::isRMediaOf(root))
        return KQE_SUCCESS;
    std::string path;
    if (!udUtf8(root, path))
        return kUdDirtyMarkRefused;
    AnnulusFileIO::RVFSVolume volume;
    volume.openVolume(path.c_str());
    return volume.markVolumeDirty(0) ? KQE_SUCCESS : kUdDirtyMarkRefused;
}

// The writer lock and privileged mode for the call, the folder reservation when asked, the dirty
// mark, then call, and after a call that went through a new DISCMETA.XML where one is due. No
// change starts while another writer holds the volume, nor on a volume whose driver does not
// answer, with an interrupted update pending or one the check refuses.
KQE_RESULT udFrame(const std::wstring& root, bool reserveFolder, const std::function<KQE_RESULT()>& call)
{
    const VolumeWriterLock writer(root);
    if (writer.result() != 0)
        return writer.result();
    if (const KQE_RESULT refused = VolumeManagerImpl::writerRefusal(root))
        return refused;
    RvfsCtrlVolume control(root);
    const KQE_RESULT opened = control.openVolumeHandleAndEnterPrivilegedMode();
    if (opened != KQE_SUCCESS)
        return opened;
    if (reserveFolder && !control.reserveFileCreartion(0, 1))
        return kUdReserveRefused;
    const KQE_RESULT dirty = udMarkVolumeDirty(root);
    if (dirty != KQE_SUCCESS)
        return dirty;
    // A call that went through writes a new DISCMETA.XML in place of one that does not load (or of
    // none); a refused one changes nothing.
    const KQE_RESULT result = call();
    return result != KQE_SUCCESS ? result : VolumeManagerImpl::writeNewDiscMeta(root);
}

// Refuses a move or deletion that would cut one of the program's files open for writing off its
// writer (its file, a file moved over it, its folder): 0 when none is in the way, and then hold
// keeps files from opening at its paths until the change ends.
KQE_RESULT udBesideOpenFiles(const std::vector<std::wstring>& paths,
                             std::unique_ptr<UserDataFileIO::ChangeHold>& hold)
{
    std::vector<std::string> narrow;
    for (const std::wstring& path : paths) {
        std::string text;
        if (udUtf8(path, text))
            narrow.push_back(text);
    }
    hold = std::make_unique<UserDataFileIO::ChangeHold>(narrow);
    if (hold->inTheWay() < 0)
        return KQE_SUCCESS;
    KQE_LOG_DEBUG(L"%hs is open for writing in this program\n", narrow[hold->inTheWay()].c_str());
    return VolumeWriterLock::refuseBeside(VolumeWriterLock::Holder::UserDataFile);
}

KQE_RESULT udFailed(KQE_RESULT code)
{
    OSKOWriterLastError::OSKOLastErrorManager::set(static_cast<int>(GetLastError()));
    return code;
}

// A folder moves through the driver: the destination's parent and new name, volume-relative.
KQE_RESULT udMoveDirectory(const std::wstring& root, const std::string& source, const std::wstring& to, bool general)
{
    std::wstring destination = UserDataFileIO::makeFullPath(L"", to, general);
    while (destination.size() > 1 && destination.back() == L'/')
        destination.pop_back();
    KQE_LOG_DEBUG(L"MoveUserDataFile directory to (%ls)\n", destination.c_str());
    std::string target;
    if (!udUtf8(destination, target))
        return udRefused(L"MoveUserDataFile", to, kUdMoveFailed);
    const std::size_t slash = target.rfind('/');
    const std::string parent = target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    // Cutting either would move the folder somewhere else.
    if (name.empty() || name.size() > kUdMoveNameBytes || parent.size() > kUdMoveParentBytes)
        return udRefused(L"MoveUserDataFile", to, kUdMoveFailed);
    KQE_LOG_DEBUG(L"MoveUserDataFile(%hs -> %hs -/- %hs)\n", source.c_str(), parent.c_str(), name.c_str());
    const KQE_RESULT dirty = udMarkVolumeDirty(root);
    if (dirty != KQE_SUCCESS)
        return dirty;
    platform::RVFS_MOVE_USERDATA_DIRECTORY_RECORD record{};
    std::memcpy(record.NewName, name.data(), name.size());
    std::memcpy(record.ParentPath, parent.data(), parent.size());
    if (platform::fsctl(source.c_str(), platform::RVFS_MOVE_USERDATA_DIRECTORY, &record, 0) != 0) {
        const int error = errno;
        OSKOWriterLastError::OSKOLastErrorManager::set(error);
        KQE_LOG_DEBUG(L"MoveUserDataFile(%hs -> %hs/%hs) error GetLastError()=0x%08X\n", source.c_str(),
                      parent.c_str(), name.c_str(), static_cast<unsigned>(error));
        return kUdMoveFailed;
    }
    return KQE_SUCCESS;
}

// A new folder is made whole under a temporary name beside it (kFolderTemporaryPrefix and its
// name, a name no user path can take), given its mode there and renamed into place without
// replacing anything, so that a folder of the area is never seen with another mode: killed at any
// step, it is missing or whole. The temporary is recorded (below the root volume) before it is made
// and forgotten once it is gone, so that the repair finds one a kill left wherever it is. A
// temporary left by a killed call (an empty folder) is taken again; the volume repair removes those
// that stay.
bool udCreateFolder(const std::wstring& full, const std::string& volume)
{
    std::string path;
    if (!udUtf8(full, path)) {
        errno = EINVAL;
        return false;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    struct stat info {};
    if (slash == std::string::npos || slash + 1 == path.size()) {
        errno = EINVAL;
        return false;
    }
    if (::lstat(path.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    const std::string temporary = path.substr(0, slash + 1) + kFolderTemporaryPrefix +
                                  path.substr(slash + 1);
    // The record's line: the temporary below the root, with no empty step.
    std::string recorded;
    if (!volume.empty() && temporary.compare(0, volume.size() + 1, volume + "/") == 0) {
        for (const char c : temporary.substr(volume.size() + 1)) {
            if (c != '/' || (!recorded.empty() && recorded.back() != '/'))
                recorded += c;
        }
    }
    if (::lstat(temporary.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        volumeUpdateStep();
        ::rmdir(temporary.c_str());
    }
    if (recorded.empty() || !recordTemporary(volume, recorded))
        return false;
    // On every way out below the line goes once its temporary is gone (a failure to drop it leaves
    // it for the repair).
    struct Settle {
        const std::string& volume;
        ~Settle()
        {
            const int error = errno;
            settleTemporaryRecord(volume);
            errno = error;
        }
    } settle{volume};
    volumeUpdateStep();
    if (::mkdir(temporary.c_str(), 0777) != 0)
        return false;
    // Every permission bit, as CreateDirectoryA gives, on the new folder itself.
    volumeUpdateStep();
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool moded = fd >= 0 && ::fchmod(fd, 0777) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!moded) {
        const int error = errno;
        ::rmdir(temporary.c_str());
        errno = error;
        return false;
    }
    volumeUpdateStep();
    if (renameWithoutReplacing(temporary, path))
        return true;
    const int error = errno;
    ::rmdir(temporary.c_str());
    errno = error;
    return false;
}

} // namespace

std::wstring UserDataFileIO::makeFullPath(const std::wstring& root, const std::wstring& path, bool general)
{
    // A leading "/" names the area's top: "/a.txt" is the file "a.txt".
    const std::wstring relative = path.substr(std::min(path.find_first_not_of(L'/'), path.size()));
    if (!udRelativeTextSafe(relative))
        return std::wstring();
    // Below the folder the root path names, whatever path names it.
    const std::wstring volume = OSKOCORE::resolvedVolumeRoot(root);
    const std::wstring area = volume + udArea(general);
    const std::wstring full = area + L"/" + relative;
    std::string fullText;
    std::string areaText;
    std::string rootText;
    if (!udUtf8(full, fullText) || fullText.size() > kMaxPathBytes || !udUtf8(area, areaText) ||
        !udUtf8(volume, rootText))
        return std::wstring();
    if (!root.empty() && !udStaysInArea(rootText, areaText, fullText))
        return std::wstring();
    return full;
}

KQE_RESULT CreateUserDataDirectory(const std::wstring& root, const std::wstring& path, const void* securityAttributes,
                                   bool general)
{
    const std::wstring full = UserDataFileIO::makeFullPath(root, path, general);
    if (full.empty())
        return udRefused(L"CreateUserDataDirectory", path, kUdCreateDirectoryFailed);
    return udFrame(root, true, [&] {
        std::string volume;
        if (udCreateFolder(full, udUtf8(OSKOCORE::resolvedVolumeRoot(root), volume) ? volume : std::string()))
            return KQE_SUCCESS;
        KQE_LOG_DEBUG(L"::CreateDirectoryW(%ls,%p) error GetLastError()=0x%08X\n", full.c_str(), securityAttributes,
                      static_cast<unsigned>(GetLastError()));
        return udFailed(kUdCreateDirectoryFailed);
    });
}

KQE_RESULT RemoveUserDataDirectory(const std::wstring& root, const std::wstring& path, bool general)
{
    const std::wstring full = UserDataFileIO::makeFullPath(root, path, general);
    if (full.empty())
        return udRefused(L"RemoveUserDataDirectory", path, kUdRemoveDirectoryFailed);
    return udFrame(root, false, [&] {
        if (RemoveDirectoryW(full.c_str()))
            return KQE_SUCCESS;
        KQE_LOG_DEBUG(L"::RemoveDirectoryW(%ls) error GetLastError()=0x%08X\n", full.c_str(),
                      static_cast<unsigned>(GetLastError()));
        return udFailed(kUdRemoveDirectoryFailed);
    });
}

KQE_RESULT MoveUserDataFile(const std::wstring& root, const std::wstring& from, const std::wstring& to, bool general)
{
    const std::wstring fullFrom = UserDataFileIO::makeFullPath(root, from, general);
    const std::wstring fullTo = UserDataFileIO::makeFullPath(root, to, general);
    std::string source;
    if (fullFrom.empty() || fullTo.empty() || !udUtf8(fullFrom, source) || source.size() > kUdMoveSourceBytes)
        return udRefused(L"MoveUserDataFile", from, kUdMoveFailed);
    return udFrame(root, false, [&] {
        KQE_LOG_DEBUG(L"@@MoveUserDataFile -%hs-\n", source.c_str());
        std::unique_ptr<UserDataFileIO::ChangeHold> hold;
        if (const KQE_RESULT refused = udBesideOpenFiles({fullFrom, fullTo}, hold))
            return refused;
        struct stat info {};
        if (::stat(source.c_str(), &info) != 0) {
            const int error = errno;
            OSKOWriterLastError::OSKOLastErrorManager::set(error);
            KQE_LOG_DEBUG(L"MoveUserDataFile(%hs) error GetLastError()=0x%08X\n", source.c_str(),
                          static_cast<unsigned>(error));
            return kUdMoveFailed;
        }
        if (S_ISDIR(info.st_mode))
            return udMoveDirectory(root, source, to, general);
        if (MoveFileW(fullFrom.c_str(), fullTo.c_str()))
            return KQE_SUCCESS;
        KQE_LOG_DEBUG(L"::MoveFileW(%ls,%ls) error GetLastError()=0x%08X\n", fullFrom.c_str(), fullTo.c_str(),
                      static_cast<unsigned>(GetLastError()));
        return udFailed(kUdMoveFailed);
    });
}

KQE_RESULT DeleteUserDataFile(const std::wstring& root, const std::wstring& path, bool general)
{
    const std::wstring full = UserDataFileIO::makeFullPath(root, path, general);
    if (full.empty())
        return udRefused(L"DeleteUserDataFile", path, kUdDeleteFailed);
    return udFrame(root, false, [&] {
        std::unique_ptr<UserDataFileIO::ChangeHold> hold;
        if (const KQE_RESULT refused = udBesideOpenFiles({full}, hold))
            return refused;
        if (DeleteFileW(full.c_str()))
            return KQE_SUCCESS;
        KQE_LOG_DEBUG(L"::DeleteFileW(%ls) error GetLastError()=0x%08X\n", full.c_str(),
                      static_cast<unsigned>(GetLastError()));
        return udFailed(kUdDeleteFailed);
    });
}

KQE_RESULT SetUserDataFileAttributes(const std::wstring& root, const std::wstring& path,
                                     OSKO_FileAttributes attributes, bool general)
{
    const std::wstring full = UserDataFileIO::makeFullPath(root, path, general);
    if (full.empty())
        return udRefused(L"SetUserDataFileAttributes", path, kUdAttributesFailed);
    return udFrame(root, false, [&] {
        if (SetFileAttributesW(full.c_str(), attributes))
            return KQE_SUCCESS;
        KQE_LOG_DEBUG(L"::SetFileAttributesW(%ls,%lu) error GetLastError()=0x%08X\n", full.c_str(),
                      static_cast<unsigned long>(attributes), static_cast<unsigned>(GetLastError()));
        return udFailed(kUdAttributesFailed);
    });
}

KQE_RESULT MoveUserDataFileEx(const std::wstring& root, const std::wstring& from, const std::wstring& to,
                              std::uint32_t flags, bool general)
{
    const std::wstring fullFrom = UserDataFileIO::makeFullPath(root, from, general);
    const std::wstring fullTo = UserDataFileIO::makeFullPath(root, to, general);
    if (fullFrom.empty() || fullTo.empty())
        return udRefused(L"MoveUserDataFileEx", from, kUdMoveFailed);
    return udFrame(root, false, [&] {
        std::unique_ptr<UserDataFileIO::ChangeHold> hold;
        if (const KQE_RESULT refused = udBesideOpenFiles({fullFrom, fullTo}, hold))
            return refused;
        if (MoveFileExW(fullFrom.c_str(), fullTo.c_str(), flags))
            return KQE_SUCCESS;
        KQE_LOG_DEBUG(L"::MoveFileExW(%ls,%ls,%lu) error GetLastError()=0x%08X\n", fullFrom.c_str(), fullTo.c_str(),
                      static_cast<unsigned long>(flags), static_cast<unsigned>(GetLastError()));
        return udFailed(kUdMoveFailed);
    });
}

} // namespace NALOKQE
