// The volume check and repair in the free areas: the temporaries that a killed put of the volume
// tool left there.
#include "NALOKQE/VolumeChecker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/FolderTemporaries.h"
#include "VolumeCheckerUtil.h"

std::wstring VolumeChecker::volumeRootPath() const
{
    // The KESTO path is the root followed by "/KESTO/".
    return m_kestoPath.substr(0, m_kestoPath.size() - 7);
}

std::vector<std::wstring> VolumeChecker::putTemporaries() const
{
    std::string root;
    if (!VolumeCheckerUtil::narrowPath(volumeRootPath(), root))
        return {};
    std::vector<std::wstring> found;
    for (const std::string& path : NALOKQE::putTemporaries(root)) {
        try {
            found.push_back(xercesc_x::c2w(path.c_str()));
        } catch (...) {
            // A put names only UTF-8 text: a name that is none is no put's.
        }
    }
    return found;
}

bool VolumeChecker::temporaryRecordStands() const
{
    std::string root;
    return VolumeCheckerUtil::narrowPath(volumeRootPath(), root) && NALOKQE::temporaryRecordStands(root);
}

std::int32_t VolumeChecker::removePutTemporaries() const
{
    std::int32_t result = REPAIR_NONE;
    for (const std::wstring& path : putTemporaries()) {
        const std::wstring full = volumeRootPath() + L"/" + path;
        std::string narrow;
        if (!VolumeCheckerUtil::narrowPath(full, narrow))
            continue;
        // A writer of this program that has the file open holds its lock: that file is left.
        const int fd = ::open(narrow.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        KQE_LOG_INFO(L"%ls is what a killed put left. Removed, its blocks freed.", path.c_str());
        const bool removed = VolumeCheckerUtil::deleteFile(full);
        if (fd >= 0)
            ::close(fd);
        if (!removed)
            return REPAIR_FAILED;
        result = REPAIR_OLD;
    }
    if (result == REPAIR_OLD && !VolumeCheckerUtil::syncTouchedFolders())
        return REPAIR_FAILED;
    // Then the folder creations' temporaries and the puts' blanks the record names, and the record
    // names only what stands (a put killed before its temporary stood, or after it replaced its
    // file, left a line that names nothing, or another file made at its path since).
    std::string root;
    if (!VolumeCheckerUtil::narrowPath(volumeRootPath(), root))
        return result;
    const bool stood = NALOKQE::temporaryRecordStands(root);
    if (stood)
        NALOKQE::removeFolderTemporaries(root);
    if (!NALOKQE::settleTemporaryRecord(root))
        return REPAIR_FAILED;
    return stood && !NALOKQE::temporaryRecordStands(root) ? REPAIR_OLD : result;
}
