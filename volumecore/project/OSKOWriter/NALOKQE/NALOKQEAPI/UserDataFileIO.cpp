// NALOKQE::UserDataFileIO: a file of a free area, filled through three buffers that the user-data
// file writer takes in turn, with the caller's own file pointer.
#include "NALOKQEAPI/UserDataFileIO.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <platform/forkguard.h>

#include <AnnulusFileIO/Buffers.h>
#include <AnnulusFileIO/RVFSFile.h>
#include <AnnulusFileIO/USBManager.h>
#include <AnnulusFileIO/UserDataFileIOImpl.h>
#include <NALOKQE/OBase.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeSettings.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <OSKOCOREAPI/xstring.h>
#include <VolumeManager/VolumeManagerImpl.h>

#include "CommonLog.h"

namespace NALOKQE {

namespace {

// One bit of kUdfAccessReadWrite (0xC0000000 = 0x80000000 | 0x40000000), so testing it with &
// finds write-only and read-write requests alike.
constexpr std::uint32_t kUdfAccessWrite = 0x40000000;
constexpr std::uint32_t kUdfAccessReadWrite = 0xC0000000;
constexpr std::uint32_t kUdfOpenExisting = 3;
constexpr std::uint32_t kUdfOpenAlways = 4;
constexpr std::uint32_t kUdfNoBuffering = 0x20000000;
constexpr ClipTableInfo::CLIP_TYPE kUdfClipType = 2;
constexpr OBase::FILE_TYPE kUdfUserDataFileType = 6;

// lstat does not follow a link in the last place, so a dangling link counts as existing. A path
// that cannot be converted, or that lstat fails on for whatever reason, counts as missing.
bool udfExists(const std::wstring& path)
{
    struct stat info {};
    try {
        return ::lstat(xercesc_x::w2c(path.c_str()).c_str(), &info) == 0;
    } catch (...) {
        return false;
    }
}

AnnulusFileIO::USBManager::USBParam udfSpaceParam()
{
    AnnulusFileIO::USBManager::USBParam param;
    AnnulusFileIO::USBManager::getDefaultParam(param, AnnulusFileIO::USBManager::MODE_USERDATA, kUdfClipType, false);
    return param;
}

// The largest allocation of a file of the volume that holds kestoPath: for user data, by the drive
// the volume was opened with.
std::size_t udfMaxAllocationUnit(bool general, const std::wstring& kestoPath)
{
    // The size is counted in units of 2048 bytes; the cast comes first so that the product is
    // computed as std::size_t.
    if (general)
        return static_cast<std::size_t>(udfSpaceParam().maxAnnulusSize) * 2048;
    const VolumeSettings settings = VolumeSettings::of(kestoPath);
    // The larger unit is exactly twice the smaller: 0x10D0000 is 17629184 bytes, 0x21A0000 is
    // 35258368. Both conditions must hold, so drive type 2 with fwVersion 1099 still gets the
    // smaller one.
    return settings.driveType == 2 && settings.fwVersion > 1099 ? 0x21A0000 : 0x10D0000;
}

// path with the links of its folders followed, the last component as it stands; empty when its
// folder cannot be resolved.
std::string udfFolderResolved(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    char folder[PATH_MAX];
    // For a file directly below "/", the part before the slash is empty and realpath would fail on
    // it, so "/" is named instead.
    if (::realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), folder) == nullptr)
        return std::string();
    // The kept part begins with its slash. A folder that resolves to "/" is therefore dropped,
    // giving "/a" and not "//a", which would never match another resolved name.
    return (std::string(folder) == "/" ? std::string() : std::string(folder)) + path.substr(slash);
}

// Whether the change of name (a file or a folder, resolved) takes the file of name (resolved).
bool udfNameTakes(const std::string& change, const std::string& name)
{
    // A change of "/v/a" takes "/v/a" and "/v/a/b" but not "/v/ab", because the character after
    // the match must be a slash. An empty change, from a folder that did not resolve, would
    // otherwise be a prefix of every name.
    return !change.empty() && name.compare(0, change.size(), change) == 0 &&
           (name.size() == change.size() || name[change.size()] == '/');
}

// Called by createFile() once a file is open and noted; null means no call. It is atomic because
// one thread may set it while another opens a file.
std::atomic<void (*)()> g_openStep{nullptr};

} // namespace

// A file open for writing, among the process's: a move or deletion of it (or of its folder) by
// another of the program's threads would cut the writer off from its file, so that later writes
// and the close fail and the acknowledged bytes are lost. It is entered by its name before it is
// opened (waiting for a change of the program that takes the name), its device and inode once open,
// so that no change of the program falls between.
struct UserDataFileIO::OpenNote {
    explicit OpenNote(const std::string& path);
    ~OpenNote();
    OpenNote(const OpenNote&) = delete;
    OpenNote& operator=(const OpenNote&) = delete;

    // Notes the device and inode of the file now open at path.
    void opened(const std::string& path);
    // Whether the change of path (lstat'ed into info, or not there: null) takes this file.
    bool takenBy(const std::string& resolvedPath, const struct stat* info) const;

    // Both stay 0 until opened() has run, and takenBy() reads inode 0 as not yet known. They are
    // written and compared under the table's mutex.
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
    unsigned long generation = platform::forkGeneration(); // a parent's files are not the child's

    // One mutex guards both lists, so that looking through one and entering the other is a single
    // step. The pointers own nothing: each object takes itself out in its destructor, so it must
    // stay at one address while it is listed.
    struct Table {
        platform::ForkKeptMutex mutex{platform::ForkRank::OpenUserDataFiles};
        std::vector<const OpenNote*> notes;
        std::vector<const ChangeHold*> changes;
    };
    static Table& table()
    {
        static Table notes;
        return notes;
    }
};

// When the folder does not resolve, resolved is empty and no change matches it by name; the file
// is then recognised only by device and inode, after opened().
UserDataFileIO::OpenNote::OpenNote(const std::string& path)
    : resolved(udfFolderResolved(path))
{
    // Each round looks for a change and enters the note under the same guard, so no change can
    // slip in between. The guard ends before the sleep; otherwise ~ChangeHold could not get the
    // mutex to remove the change being waited for.
    for (;;) {
        {
            const std::lock_guard<platform::ForkKeptMutex> guard(table().mutex);
            bool taken = false;
            // Entries of another generation were copied in by a fork. Waiting for one could last
            // forever, since the parent's other threads do not run in the child.
            for (const ChangeHold* change : table().changes)
                for (const std::string& name : change->resolved())
                    taken = taken || (change->generation() == generation && udfNameTakes(name, resolved));
            if (!taken) {
                table().notes.push_back(this);
                return;
            }
        }
        // The change is short work of this program's: waited for outside the table.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

UserDataFileIO::OpenNote::~OpenNote()
{
    const std::lock_guard<platform::ForkKeptMutex> guard(table().mutex);
    auto& notes = table().notes;
    notes.erase(std::remove(notes.begin(), notes.end(), this), notes.end());
}

void UserDataFileIO::OpenNote::opened(const std::string& path)
{
    struct stat info {};
    // On failure the inode stays 0 and the file remains protected by its name alone. The lstat is
    // made before the mutex is taken, so the table is not held during a file system call.
    if (::lstat(path.c_str(), &info) != 0)
        return;
    const std::lock_guard<platform::ForkKeptMutex> guard(table().mutex);
    device = info.st_dev;
    inode = info.st_ino;
}

// The caller holds the table's mutex, as ChangeHold does, because opened() may be writing the
// device and inode from another thread.
bool UserDataFileIO::OpenNote::takenBy(const std::string& resolvedPath, const struct stat* info) const
{
    if (generation != platform::forkGeneration())
        return false;
    if (udfNameTakes(resolvedPath, resolved))
        return true;
    // Catches the same file under a second name, such as a hard link, which the comparison of
    // names misses. Folders are left out because the name test above already covers the files
    // below them.
    return info && !S_ISDIR(info->st_mode) && inode != 0 && device == info->st_dev && inode == info->st_ino;
}

UserDataFileIO::ChangeHold::ChangeHold(const std::vector<std::string>& paths)
    : m_generation(platform::forkGeneration())
{
    // infos, m_resolved and paths share their indexes, so an entry is added even where lstat
    // fails; the flag then makes takenBy() get null in place of an empty stat.
    std::vector<std::pair<bool, struct stat>> infos;
    for (const std::string& path : paths) {
        struct stat info {};
        const bool there = ::lstat(path.c_str(), &info) == 0;
        infos.emplace_back(there, info);
        m_resolved.push_back(udfFolderResolved(path));
    }
    // The search of the notes and the entry of the change share one guard. Of a file being opened
    // and a change of its path, whichever comes first is therefore seen by the other: the change
    // is refused, or the opening waits.
    const std::lock_guard<platform::ForkKeptMutex> guard(OpenNote::table().mutex);
    // m_inTheWay becomes the index of the first path that meets an open file. With paths {from,
    // to} and only the target open, it is 1. The outer loop then stops, and the change is not
    // entered.
    for (std::size_t i = 0; i < paths.size() && m_inTheWay < 0; ++i)
        for (const OpenNote* note : OpenNote::table().notes)
            if (note->takenBy(m_resolved[i], infos[i].first ? &infos[i].second : nullptr))
                m_inTheWay = static_cast<int>(i);
    if (m_inTheWay < 0)
        OpenNote::table().changes.push_back(this);
}

UserDataFileIO::ChangeHold::~ChangeHold()
{
    // A refused change was never entered in the table, so there is nothing to take out.
    if (m_inTheWay >= 0)
        return;
    const std::lock_guard<platform::ForkKeptMutex> guard(OpenNote::table().mutex);
    auto& changes = OpenNote::table().changes;
    changes.erase(std::remove(changes.begin(), changes.end(), this), changes.end());
}

void UserDataFileIO::setOpenStep(void (*step)())
{
    g_openStep = step;
}

// False for a file opened without write access and for one already closed, since neither holds a
// writer lock.
bool UserDataFileIO::inherited() const
{
    return m_writerLock && m_writerLock->inherited();
}

// Maximum annulus size times annulus count, in units of 2048 bytes, from the same parameters that
// give a general file its allocation unit. The leading cast keeps the product from being computed
// in a narrower type.
std::int64_t UserDataFileIO::leastFreeAreaBytes()
{
    const AnnulusFileIO::USBManager::USBParam param = udfSpaceParam();
    return static_cast<std::int64_t>(param.maxAnnulusSize) * param.annulusCount * 2048;
}

KQE_RESULT UserDataFileIO::createFile(const std::wstring& root, const std::wstring& path, std::uint32_t desiredAccess,
                                      std::uint32_t, const void* securityAttributes,
                                      std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                                      const void* templateFile, std::shared_ptr<UserDataFileIO>& out, bool general)
{
    const std::wstring fullPath = makeFullPath(root, path, general);
    if (fullPath.empty()) {
        KQE_LOG_DEBUG(L"UserDataFileIO::createFile(%ls) refused: the path leaves its area\n", path.c_str());
        return kCannotOpen;
    }
    // Nothing is written while another writer holds the volume, nor on a volume whose driver does
    // not answer, with an interrupted update pending or one the check refuses.
    std::unique_ptr<VolumeWriterLock> writer;
    // The lock stays in this local until the file is open. On a failure the locals go in reverse
    // order: io with its open note first, then the lock.
    if ((desiredAccess & kUdfAccessWrite) != 0) {
        writer = std::make_unique<VolumeWriterLock>(root, VolumeWriterLock::Holder::UserDataFile);
        if (writer->result() != 0)
            return writer->result();
        if (const KQE_RESULT refused = VolumeManagerImpl::writerRefusal(root))
            return refused;
    }
    // Must be read before setup(), which may create the file; afterwards a new file could not be
    // told from an old one.
    const bool exists = udfExists(fullPath);
    auto target = std::make_shared<OBase>(root, path, 1, exists ? 3 : 0, kUdfUserDataFileType, 0);
    if (target->good() != KQE_SUCCESS)
        return target->good();
    auto file = std::make_shared<AnnulusFileIO::RVFSFile>(
        true, general ? AnnulusFileIO::RVFSFile::FS_TYPE_NRT : AnnulusFileIO::RVFSFile::FS_TYPE_RT);
    auto io = std::make_shared<UserDataFileIO>(std::move(file), std::move(target));
    std::string narrow;
    if (writer) {
        // makeFullPath() has already converted this path once, since it returns an empty path for
        // text it cannot convert. Should it fail here, narrow stays empty and the note matches no
        // change.
        try {
            narrow = xercesc_x::w2c(fullPath.c_str());
        } catch (...) {
        }
        // May block: the constructor returns only when no change of this process covers the path.
        // A failed setup() destroys io, and the note goes with it.
        io->m_openNote = std::make_unique<OpenNote>(narrow);
    }
    const KQE_RESULT result = io->setup(fullPath, desiredAccess, securityAttributes, creationDisposition,
                                        flagsAndAttributes, templateFile, general);
    if (result == KQE_SUCCESS) {
        if (io->m_openNote)
            io->m_openNote->opened(narrow);
        // Loaded once, so that the pointer tested is the pointer called even if setOpenStep()
        // replaces it meanwhile.
        if (void (*const step)() = g_openStep.load())
            step();
        // From here the lock lives as long as the open file and is given up in close(). out is set
        // only on success, so a failed call leaves the caller's pointer as it was.
        io->m_writerLock = std::move(writer);
        out = std::move(io);
    }
    return result;
}

// Only stores its arguments. The writer comes from setup(), so until then, and again after
// close(), the methods that need it return kNoWriter.
UserDataFileIO::UserDataFileIO(std::shared_ptr<AnnulusFileIO::RVFSFile> file, std::shared_ptr<OBase> target)
    : m_file(std::move(file))
    , m_target(std::move(target))
{
}

// Defaulted here because OpenNote is a complete type only in this file, which the deletion of
// m_openNote needs. It does not pass on buffered bytes itself: close() must be called to flush
// them and to learn of errors.
UserDataFileIO::~UserDataFileIO() = default;

// Runs in a fixed order: the write-once check, the buffers and their size, the writer's own setup,
// then the file, which is handed to the writer last. An error ends it at once and is returned.
KQE_RESULT UserDataFileIO::setup(const std::wstring& fullPath, std::uint32_t desiredAccess,
                                 const void* securityAttributes, std::uint32_t creationDisposition,
                                 std::uint32_t flagsAndAttributes, const void* templateFile, bool general)
{
    KQE_LOG_DEBUG(L"desiredAccess_=0x%08X, securityAttributes_=%p, creationDisposition_=0x%08X, "
                  L"flagsAndAttributes_=0x%08X, templateFile_=%p\n",
                  desiredAccess, securityAttributes, creationDisposition, flagsAndAttributes, templateFile);
    // A write-once medium takes no writes into a file that already holds bytes.
    if (!general && (creationDisposition == kUdfOpenExisting || creationDisposition == kUdfOpenAlways) &&
        (desiredAccess & kUdfAccessWrite) != 0 && udfExists(fullPath) &&
        RvfsCtrlVolume::isRMedia(m_target->getKestoRootPath()).value_or(false)) {
        // Opened only to ask for the size and closed again before the real open below. An existing
        // file of 0 bytes passes, and one with a single byte is refused.
        AnnulusFileIO::RVFSFile probe(true, AnnulusFileIO::RVFSFile::FS_TYPE_RT);
        if (!probe.openFile(fullPath.c_str())) {
            KQE_LOG_INFO(L"error occurred on RVFSFile::openFile() for query of size of file.");
            return kCannotOpen;
        }
        const long long size = probe.getFileSize();
        probe.closeFile();
        if (size < 0) {
            KQE_LOG_INFO(L"error occurred on RVFSFile::getFileSize().");
            return kNoFileSize;
        }
        if (size > 0) {
            KQE_LOG_INFO(L"KQE_RESULT_ERROR_INVALID_OPEN : desiredAccess_=0x%08X, securityAttributes_=%p, "
                         L"creationDisposition_=0x%08X, flagsAndAttributes_=0x%08X, templateFile_=%p\n",
                         desiredAccess, securityAttributes, creationDisposition, flagsAndAttributes, templateFile);
            return KQE_RESULT_ERROR_INVALID_OPEN;
        }
    }
    for (auto& buffer : m_buffers)
        buffer = std::make_shared<AnnulusFileIO::BufferUserData>();
    m_writer = std::make_shared<AnnulusFileIO::UserDataFileIOImpl>(
        m_target->getKestoPath(),
        general ? AnnulusFileIO::UserDataFileIOImpl::WRITE_TYPE_GENERAL
                : AnnulusFileIO::UserDataFileIOImpl::WRITE_TYPE_USERDATA,
        m_target->getWriteMode() == 3);
    const std::size_t unit = udfMaxAllocationUnit(general, m_target->getKestoPath());
    KQE_LOG_DEBUG(L"maxAnnulusSizeBytes=%lld", static_cast<long long>(unit));
    // Each buffer holds one allocation unit, the same size the writer is set up with, so a full
    // buffer in write() is one unit for the writer.
    for (auto& buffer : m_buffers)
        buffer->setSize(static_cast<long long>(unit));
    // A writer that goes on: a DISCMETA.XML that does not load (or none) is written new first,
    // before the writer takes its free area.
    if ((desiredAccess & kUdfAccessWrite) != 0) {
        if (const KQE_RESULT written = VolumeManagerImpl::writeNewDiscMeta(m_target->getKestoRootPath()))
            return written;
    }
    // Comes before the file is created, so a refusal by the writer leaves no new file behind at
    // fullPath.
    const KQE_RESULT prepared = m_writer->setup(unit, kUdfClipType, false, -1);
    if (prepared != KQE_SUCCESS)
        return prepared;
    // The file is opened for reading and writing whatever desiredAccess asks; that value only
    // steers the checks above. The unbuffered flag is added to the caller's flags, and the
    // settings are customised only if the open succeeded.
    if (!m_file->createFile(fullPath.c_str(), kUdfAccessReadWrite, 0, securityAttributes, creationDisposition,
                            flagsAndAttributes | kUdfNoBuffering, templateFile) ||
        !m_file->customizeFileSetting())
        return kCannotOpen;
    return m_writer->setFile(m_file);
}

// Needs m_writer to be set. The data calls ask here first, so an error the writer has recorded
// stops them before they touch a buffer or the file pointer.
KQE_RESULT UserDataFileIO::lastError()
{
    const KQE_RESULT error = m_writer->getLastManagerError();
    if (error != KQE_SUCCESS)
        KQE_LOG_INFO(L"already error exist. last error=%d", static_cast<int>(error));
    return error;
}

// Returns the buffer being filled or, when there is none, makes the first one not in use the
// current one. It does not wait: with all three in use the result is null, which write(), seek()
// and flush() report as kNoFreeBuffer.
std::shared_ptr<AnnulusFileIO::BufferUserData> UserDataFileIO::takeBuffer()
{
    if (m_current)
        return m_current;
    for (const auto& buffer : m_buffers) {
        if (buffer && !buffer->isUsed()) {
            m_current = buffer;
            return buffer;
        }
    }
    return nullptr;
}

// Copies the data into the current buffer and hands that over only once it is full. With a unit of
// 17629184 bytes and empty buffers, a write of 20000000 passes one full buffer to the writer and
// leaves 2370816 bytes in the next. A length of 0 succeeds without taking a buffer.
KQE_RESULT UserDataFileIO::write(const void* data, std::uint32_t length, std::uint32_t* written)
{
    if (!m_writer)
        return kNoWriter;
    if (const KQE_RESULT error = lastError())
        return error;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t taken = 0;
    while (taken < length) {
        const auto buffer = takeBuffer();
        // An unsized buffer would never fill up.
        if (!buffer || buffer->getBufferSize() == 0)
            return kNoFreeBuffer;
        std::size_t copied = 0;
        buffer->addData(bytes + taken, length - taken, copied);
        taken += copied;
        if (buffer->isBufferFull()) {
            KQE_LOG_DEBUG(L"BufferFull size=%u", static_cast<unsigned>(buffer->getDataSize()));
            // Given up before the writer gets it, so that the next round looks for another buffer
            // and adds nothing to one already handed over.
            m_current.reset();
            const KQE_RESULT result = m_writer->write(buffer);
            if (result != KQE_SUCCESS) {
                // taken counts the bytes copied into buffers, including those of the buffer whose
                // write just failed.
                if (written != nullptr)
                    *written = static_cast<std::uint32_t>(taken);
                return result;
            }
        }
    }
    if (written != nullptr)
        *written = length;
    // Counts bytes still waiting in a buffer too, so it can be ahead of the writer's own file
    // pointer.
    m_virtualFilePointer += length;
    return KQE_SUCCESS;
}

KQE_RESULT UserDataFileIO::read(void* buffer, std::uint32_t length, std::uint32_t* read)
{
    if (!m_writer)
        return kNoWriter;
    if (const KQE_RESULT error = lastError())
        return error;
    std::uint32_t count = 0;
    const KQE_RESULT result = m_writer->read(buffer, length, &count);
    // The count is reported on failure as well, but the file pointer moves only after a successful
    // read.
    if (read != nullptr)
        *read = count;
    if (result == KQE_SUCCESS)
        m_virtualFilePointer += count;
    return result;
}

KQE_RESULT UserDataFileIO::seek(std::int64_t offset, std::int64_t* position, OSKOCORE::_OSKO_WHENCE whence)
{
    if (!m_writer)
        return kNoWriter;
    if (const KQE_RESULT error = lastError())
        return error;
    std::int64_t base = 0;
    switch (whence) {
    case OSKOCORE::OSKO_WHENCE_BEGIN:
        break;
    case OSKOCORE::OSKO_WHENCE_CURRENT:
        base = m_virtualFilePointer;
        break;
    case OSKOCORE::OSKO_WHENCE_END: {
        // Buffered bytes may reach past the size the writer knows. With size and writer pointer at
        // 1000 and 200 bytes buffered, the end is 1200; with the pointer at 0 it stays 1000,
        // because those bytes fall inside the file.
        const auto buffer = takeBuffer();
        if (!buffer)
            return kNoFreeBuffer;
        base = std::max(m_writer->getFileSize(),
                        m_writer->getFilePointer() + static_cast<std::int64_t>(buffer->getDataSize()));
        break;
    }
    default:
        return kBadWhence;
    }
    std::int64_t target = 0;
    // A position past the signed range names no place in a file.
    if (__builtin_add_overflow(base, offset, &target))
        return kBadWhence;
    // A position before the start becomes the start: from 100, an offset of -300 gives -200 and so
    // 0.
    if (target < 0)
        target = 0;
    // A seek to the present position, such as offset 0 from the current one to ask where it is,
    // leaves the buffer filling and the writer untouched.
    if (target != m_virtualFilePointer) {
        KQE_LOG_DEBUG(L"seekoffsetTemp=%lld m_virtualFilePointer=%lld To flush()", static_cast<long long>(target),
                      static_cast<long long>(m_virtualFilePointer));
        // The buffered bytes belong to the old position, so they must go out before the writer
        // moves. If either step fails, m_virtualFilePointer keeps its old value.
        if (const KQE_RESULT flushed = flush())
            return flushed;
        if (const KQE_RESULT moved = m_writer->seek(target))
            return moved;
    }
    if (position != nullptr)
        *position = target;
    m_virtualFilePointer = target;
    return KQE_SUCCESS;
}

KQE_RESULT UserDataFileIO::flush()
{
    if (!m_writer)
        return kNoWriter;
    if (const KQE_RESULT error = lastError())
        return error;
    const auto buffer = takeBuffer();
    if (!buffer)
        return kNoFreeBuffer;
    // Hands over the buffer however little it holds, and lets go of it first so that later data
    // starts in a buffer the writer is not using.
    m_current.reset();
    return m_writer->flush(buffer);
}

KQE_RESULT UserDataFileIO::setEndOfFile()
{
    if (!m_writer)
        return kNoWriter;
    if (const KQE_RESULT error = lastError())
        return error;
    return m_writer->setEndOfFile();
}

KQE_RESULT UserDataFileIO::getFileSize(std::int64_t& size)
{
    if (!m_writer)
        return kNoWriter;
    if (const KQE_RESULT error = lastError())
        return error;
    const std::int64_t value = m_writer->getFileSize();
    // A failure met by the synchronisation stands in the size's place: the recorded error tells.
    if (const KQE_RESULT error = m_writer->getLastManagerError())
        return error;
    // A negative size with no recorded error still counts as a failure; size is then left as the
    // caller had it.
    if (value < 0)
        return kNoFileSize;
    size = value;
    return KQE_SUCCESS;
}

// Does not ask for the recorded error first, so the times are passed on even after a failed write.
KQE_RESULT UserDataFileIO::setFileTime(std::int64_t creation, std::int64_t access, std::int64_t write)
{
    if (!m_writer)
        return kNoWriter;
    return m_writer->setFileTime(creation, access, write);
}

KQE_RESULT UserDataFileIO::getFileType(unsigned long& type)
{
    if (!m_file)
        return kNoWriter;
    type = m_file->getFileType();
    return KQE_SUCCESS;
}

// Goes through every step even after an error and returns the first one met. A second call finds
// all members empty, does nothing and returns KQE_SUCCESS.
KQE_RESULT UserDataFileIO::close()
{
    KQE_RESULT result = KQE_SUCCESS;
    if (m_writer) {
        KQE_RESULT error = m_writer->getLastManagerError();
        // After a recorded error the buffered bytes are not sent. Without one, the last, partly
        // filled buffer is flushed; if no buffer is free, checkDefect() supplies the result
        // instead.
        if (error == KQE_SUCCESS) {
            const auto buffer = takeBuffer();
            m_current.reset();
            error = buffer ? m_writer->flush(buffer) : m_writer->checkDefect();
        }
        const KQE_RESULT closed = m_writer->close();
        // An error from before or during the flush outranks the result of the writer's close,
        // which runs in either case.
        result = error != KQE_SUCCESS ? error : closed;
    }
    if (m_file)
        m_file->closeFile();
    m_file.reset();
    m_writer.reset();
    m_target.reset();
    // The note and then the lock go only after the file is closed, so until then moves and
    // deletions in this process are refused and the volume stays held.
    m_openNote.reset();
    m_writerLock.reset();
    return result;
}

} // namespace NALOKQE
