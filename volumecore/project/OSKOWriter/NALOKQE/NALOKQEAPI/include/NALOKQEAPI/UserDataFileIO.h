// The free areas of a volume, KESTO/USERDATA and Dummies: the buffered user-data file over the
// user-data file writer, and the folder and file operations under privileged mode. Paths are
// relative to the area; a path that could name anything outside it is refused with the
// operation's own code and nothing is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/GenericReaderWriter.h>

#include "NALOKQE/KQEResult.h"

class OBase;
class VolumeWriterLock;

namespace AnnulusFileIO {
class BufferUserData;
class RVFSFile;
class UserDataFileIOImpl;
} // namespace AnnulusFileIO

typedef std::uint32_t OSKO_FileAttributes;

namespace NALOKQE {

class UserDataFileIO {
public:
    static constexpr KQE_RESULT kNoWriter = 0x8b000001;
    static constexpr KQE_RESULT kNoFreeBuffer = 0x8b000002;
    static constexpr KQE_RESULT kCannotOpen = 0x8b000003;
    static constexpr KQE_RESULT kNoFileSize = 0x8b000004;
    static constexpr KQE_RESULT kBadWhence = 0x8b000005;
    static constexpr KQE_RESULT KQE_RESULT_ERROR_INVALID_OPEN = 0x8b000006;

    // The most bytes the UTF-8 form of a full path may take.
    static constexpr std::size_t kMaxPathBytes = 4095;

    // root/KESTO/USERDATA/path, or root/Dummies/path with general. Empty when path is empty,
    // absolute, holds a NUL or a "." or ".." component, is too long, or when its nearest existing
    // part (the path itself when it exists) resolves outside the area, links followed; an empty
    // root gives the volume-relative form and checks only the text.
    static std::wstring makeFullPath(const std::wstring& root, const std::wstring& path, bool general);

    // The least free area (contiguous blocks) a file of either area is written into: 15 annuli,
    // the margin the user-data writer keeps. A smaller free area takes no file, however small.
    static std::int64_t leastFreeAreaBytes();

    // Win32-style arguments; the share mode is not used.
    static KQE_RESULT createFile(const std::wstring& root, const std::wstring& path, std::uint32_t desiredAccess,
                                 std::uint32_t shareMode, const void* securityAttributes,
                                 std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                                 const void* templateFile, std::shared_ptr<UserDataFileIO>& out, bool general);

    UserDataFileIO(std::shared_ptr<AnnulusFileIO::RVFSFile> file, std::shared_ptr<OBase> target);
    virtual ~UserDataFileIO();
    UserDataFileIO(const UserDataFileIO&) = delete;
    UserDataFileIO& operator=(const UserDataFileIO&) = delete;

    // 0x8b000002 without touching *written when no fill buffer is free.
    KQE_RESULT write(const void* data, std::uint32_t length, std::uint32_t* written);
    KQE_RESULT read(void* buffer, std::uint32_t length, std::uint32_t* read);
    KQE_RESULT seek(std::int64_t offset, std::int64_t* position, OSKOCORE::_OSKO_WHENCE whence);
    KQE_RESULT flush();
    KQE_RESULT setEndOfFile();
    KQE_RESULT getFileSize(std::int64_t& size);
    KQE_RESULT setFileTime(std::int64_t creation, std::int64_t access, std::int64_t write);
    KQE_RESULT getFileType(unsigned long& type);
    KQE_RESULT close();

    // Whether this object holds the volume for a process this one was forked from: only that
    // process may end it.
    bool inherited() const;

    // A move or deletion of the program's, under way while the object lives. It is taken only where
    // no file that this process has open (or opens) for writing through a UserDataFileIO is in the
    // way of one of its paths (the file itself, or a folder that holds it; links in its folders
    // followed, the last one not), and until it ends no such file is opened at a name it takes.
    class ChangeHold {
    public:
        explicit ChangeHold(const std::vector<std::string>& paths);
        ~ChangeHold();
        ChangeHold(const ChangeHold&) = delete;
        ChangeHold& operator=(const ChangeHold&) = delete;

        // The index of the first path in the way of an open file (nothing is held then); -1 when held.
        int inTheWay() const { return m_inTheWay; }
        // Its paths, resolved, and the forks before the process that took it.
        const std::vector<std::string>& resolved() const { return m_resolved; }
        unsigned long generation() const { return m_generation; }

    private:
        std::vector<std::string> m_resolved;
        unsigned long m_generation;
        int m_inTheWay = -1;
    };

    // Runs step on the opening thread once a file for writing is open, before createFile returns;
    // null for none (tests).
    static void setOpenStep(void (*step)());

private:
    struct OpenNote;

    KQE_RESULT setup(const std::wstring& fullPath, std::uint32_t desiredAccess, const void* securityAttributes,
                     std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes, const void* templateFile,
                     bool general);
    // The writer's recorded failure, logged; 0 when none.
    KQE_RESULT lastError();
    // The current buffer, else the first free one made current; null when all are in use.
    std::shared_ptr<AnnulusFileIO::BufferUserData> takeBuffer();

    std::shared_ptr<AnnulusFileIO::BufferUserData> m_buffers[3];
    std::shared_ptr<AnnulusFileIO::BufferUserData> m_current;
    // A file open for writing holds the volume's writer lock until it is closed.
    std::unique_ptr<VolumeWriterLock> m_writerLock;
    // The file among the process's files open for writing, as long as the writer lock is held.
    std::unique_ptr<OpenNote> m_openNote;
    std::shared_ptr<AnnulusFileIO::RVFSFile> m_file;
    std::shared_ptr<OBase> m_target;
    std::shared_ptr<AnnulusFileIO::UserDataFileIOImpl> m_writer;
    std::int64_t m_virtualFilePointer = 0;
};

// The folder and file operations; root first, area-relative paths, the general flag last.
KQE_RESULT CreateUserDataDirectory(const std::wstring& root, const std::wstring& path, const void* securityAttributes,
                                   bool general);
KQE_RESULT RemoveUserDataDirectory(const std::wstring& root, const std::wstring& path, bool general);
// A folder moves through the disc driver's request (parent at most 1024 bytes, name at most 64),
// a file through MoveFileW. A move or deletion of a file that the program has open for writing (or
// of a file over it, or of its folder) is refused as a second writer is (kInUse).
KQE_RESULT MoveUserDataFile(const std::wstring& root, const std::wstring& from, const std::wstring& to, bool general);
KQE_RESULT DeleteUserDataFile(const std::wstring& root, const std::wstring& path, bool general);
KQE_RESULT SetUserDataFileAttributes(const std::wstring& root, const std::wstring& path,
                                     OSKO_FileAttributes attributes, bool general);
// The platform's extended move always fails: 0x8a000003 after the dirty mark.
KQE_RESULT MoveUserDataFileEx(const std::wstring& root, const std::wstring& from, const std::wstring& to,
                              std::uint32_t flags, bool general);

} // namespace NALOKQE
