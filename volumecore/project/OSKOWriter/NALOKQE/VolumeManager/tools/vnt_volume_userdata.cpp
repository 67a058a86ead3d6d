// vnt_volume userdata R [--general] OP ...: the user-data (or, with --general, the general) area
// of the volume at R through the writer API: mkdir P, rmdir P, put P FILE (written in pieces to a
// temporary that then replaces P), get P FILE, mv A B, rm P, attr P N. A stop signal before P is
// replaced rolls the put back.
#include "vnt_volume.h"
#include "vnt_stop_signals.h"
#include "vnt_volume_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <NALOKQE/FolderTemporaries.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQEAPI/UserDataFileIO.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/UserDataWriter.h>

namespace {

constexpr std::uint32_t kUdGenericRead = 0x80000000;
constexpr std::uint32_t kUdGenericWrite = 0x40000000;
// Created when missing; an older, longer file is cut at the end of the new bytes.
constexpr std::uint32_t kUdOpenAlways = 4;
constexpr std::uint32_t kUdOpenExisting = 3;
constexpr std::uint32_t kUdCreateAlways = 2;
constexpr unsigned kUdFileOpenError = 0x8b000003;
constexpr unsigned kUdMoveFailed = 0x8a000003;
constexpr unsigned kUdDeleteFailed = 0x8a000004;
constexpr unsigned kUdMakeFolderFailed = 0x8a000001;
constexpr unsigned kUdRemoveFolderFailed = 0x8a000002;
constexpr unsigned kUdNoFreeArea = 0x82000023;
// Pieces off the recording-unit boundaries, so that buffers fill across calls.
constexpr std::size_t kUdPieceBytes = 1000003;

struct UdCall {
    const std::wstring& root;
    bool general;
    std::vector<std::wstring> paths; // area-relative
    std::string local;               // FILE of put and get, N of attr
};

// A put that a stop signal ended before it replaced its file.
struct UdStopped {
    int signal;
};

void udThrowIfStopped()
{
    if (const int signal = vntStopSignal())
        throw UdStopped{signal};
}

// The temporary of a put: the file's name after ".~" in its folder; empty for a path without a
// file name.
std::wstring udTemporary(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    const std::size_t name = slash == std::wstring::npos ? 0 : slash + 1;
    return name == path.size() ? std::wstring() : path.substr(0, name) + L".~" + path.substr(name);
}

// The path full (a wide text) below the volume root volume, with no empty step; empty when it lies
// elsewhere.
std::string udBelowRoot(const std::string& volume, const std::wstring& full)
{
    std::string text;
    try {
        text = xercesc_x::w2c(full.c_str());
    } catch (...) {
        return std::string();
    }
    if (volume.empty() || text.compare(0, volume.size() + 1, volume + "/") != 0)
        return std::string();
    std::string below;
    for (const char c : text.substr(volume.size() + 1)) {
        if (c != '/' || (!below.empty() && below.back() != '/'))
            below += c;
    }
    return below;
}

// Whether the temporary at recorded (below the root volume) is what a killed put left: the put's
// record names it, and it stands as the file recorded.
bool udKilledPutsTemporary(const std::string& volume, const std::string& recorded)
{
    const std::vector<std::string> killed = NALOKQE::putTemporaries(volume);
    return !recorded.empty() && std::find(killed.begin(), killed.end(), recorded) != killed.end();
}

// The permission bits the put's file gets: those of the file it replaces, else those a new file
// is made with.
mode_t udModeOf(const std::wstring& full)
{
    struct stat info {};
    if (!full.empty() && ::stat(xercesc_x::w2c(full.c_str()).c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The written temporary with its mode, synced to disc (a step of the update); false on failure.
bool udSettle(const std::wstring& full, mode_t mode)
{
    const int fd = full.empty() ? -1 : ::open(xercesc_x::w2c(full.c_str()).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool settled = ::fchmod(fd, mode) == 0 && syncFileDescriptor(fd);
    return ::close(fd) == 0 && settled;
}

// Writes the bytes of the file descriptor in to path, each piece unless a stop signal came; made is
// set once the file is open for them.
void udWrite(const UdCall& c, int in, const std::wstring& path, std::uint32_t disposition, bool& made)
{
    auto file = OSKOWriter::UserDataWriter::createFile(c.root, path, kUdGenericWrite, 0, nullptr, disposition, 0,
                                                       nullptr, c.general);
    made = true;
    std::vector<std::uint8_t> piece(kUdPieceBytes);
    for (;;) {
        const long long n = vntReadUnlessStopped(in, piece.data(), piece.size());
        udThrowIfStopped();
        if (n < 0)
            throw std::runtime_error("cannot read " + c.local);
        if (n == 0)
            break;
        std::uint32_t written = 0;
        file->Write(piece.data(), static_cast<std::uint32_t>(n), &written);
    }
    file->SetEndOfFile();
    file->Close();
}

// What stands at an area-relative path: nothing, a folder, something else (a file, a link), or
// what cannot be told (a path too long).
enum class UdStands { Nothing, Folder, Other, Unknown };

UdStands udStands(const UdCall& c, const std::wstring& path)
{
    const std::wstring full = NALOKQE::UserDataFileIO::makeFullPath(c.root, path, c.general);
    struct stat info {};
    if (full.empty())
        return UdStands::Unknown;
    if (::lstat(xercesc_x::w2c(full.c_str()).c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? UdStands::Nothing : UdStands::Unknown;
    return S_ISDIR(info.st_mode) ? UdStands::Folder : UdStands::Other;
}

// put P FILE: the bytes go to a temporary beside P, which replaces P once it is whole, synced and
// of P's mode; killed at any point, P is the old file or the new one. A refused put removes its
// temporary; one left by a killed put is removed by the next put of P (or by check --repair).
void udPut(const UdCall& c)
{
    // A FIFO is not waited for here, but for its bytes, while a stop signal can end the wait.
    const struct Input {
        int fd;
        ~Input()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } input{::open(c.local.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    const int in = input.fd;
    if (in < 0)
        throw std::runtime_error("cannot read " + c.local);
    // The volume is taken once the first byte is there: a pipe not yet started holds nothing.
    if (!vntWaitForInput(in))
        throw std::runtime_error("cannot read " + c.local);
    udThrowIfStopped();
    // The put is one run of several calls: no other writer comes between them.
    const VolumeWriterLock writer(c.root);
    if (writer.result() != 0)
        OSKOWriter::errorThrowFunc("vnt_volume put", writer.result(), L"" __FILE__, __FUNCTION__, __LINE__);
    const std::wstring& path = c.paths[0];
    const std::wstring temporary = udTemporary(path);
    bool made = false;
    if (temporary.empty()) {
        udWrite(c, in, path, kUdOpenAlways, made);
        return;
    }
    const std::wstring full = NALOKQE::UserDataFileIO::makeFullPath(c.root, path, c.general);
    struct stat info {};
    if (!full.empty() && ::lstat(xercesc_x::w2c(full.c_str()).c_str(), &info) == 0) {
        // The file replaced must take writes as it did when it was written in place.
        OSKOWriter::UserDataWriter::createFile(c.root, path, kUdGenericWrite, 0, nullptr, kUdOpenExisting, 0, nullptr,
                                               c.general)
            ->Close();
    }
    const mode_t mode = udModeOf(full);
    const std::string volume = xercesc_x::w2c(OSKOCORE::resolvedVolumeRoot(c.root).c_str());
    const std::string recorded = udBelowRoot(volume, NALOKQE::UserDataFileIO::makeFullPath(c.root, temporary, c.general));
    // A temporary that stands now is a killed put's where the record names it (this put holds the
    // volume): removed first, so that its blocks are freed and none of them goes to the new file.
    // Anything else under its name is the user's, which the put leaves (udReason says so).
    const UdStands taken = udStands(c, temporary);
    if (taken == UdStands::Folder || taken == UdStands::Other) {
        if (!udKilledPutsTemporary(volume, recorded))
            OSKOWriter::errorThrowFunc("vnt_volume put", kUdFileOpenError, L"" __FILE__, __FUNCTION__, __LINE__);
        c.general ? OSKOWriter::DeleteGeneralFile(c.root, temporary) : OSKOWriter::DeleteUserDataFile(c.root, temporary);
    }
    // Made empty and recorded with its identity before it stands under its name: a put killed at any
    // step leaves nothing the record does not name, and no line that names another file.
    if (recorded.empty() || !NALOKQE::makePutTemporary(volume, recorded)) {
        NALOKQE::settleTemporaryRecord(volume);
        OSKOWriter::errorThrowFunc("vnt_volume put", kUdFileOpenError, L"" __FILE__, __FUNCTION__, __LINE__);
    }
    try {
        // The writer takes the file made as it stands (empty).
        udWrite(c, in, temporary, kUdCreateAlways, made);
        // The temporary opened again to give it its mode and sync it: a failure is an open error.
        if (!udSettle(NALOKQE::UserDataFileIO::makeFullPath(c.root, temporary, c.general), mode))
            OSKOWriter::errorThrowFunc("vnt_volume put", kUdFileOpenError, L"" __FILE__, __FUNCTION__, __LINE__);
        udThrowIfStopped();
        c.general ? OSKOWriter::MoveGeneralFile(c.root, temporary, path)
                  : OSKOWriter::MoveUserDataFile(c.root, temporary, path);
    } catch (...) {
        // One the writer never opened is as it was made, empty: it goes as it came. One another writer
        // of the program holds open stays (the deletion refuses it), and so does its line.
        try {
            if (!made)
                ::unlink((volume + "/" + recorded).c_str());
            else
                c.general ? OSKOWriter::DeleteGeneralFile(c.root, temporary)
                          : OSKOWriter::DeleteUserDataFile(c.root, temporary);
        } catch (const OSKOWriterException&) {
            // The next put of P, or check --repair, removes it.
        }
        NALOKQE::settleTemporaryRecord(volume);
        throw;
    }
    // The file is in place: its line goes (one left by a failure here names no file that stands
    // at its path, which check --repair drops).
    NALOKQE::settleTemporaryRecord(volume);
}

void udGet(const UdCall& c)
{
    auto file = OSKOWriter::UserDataWriter::createFile(c.root, c.paths[0], kUdGenericRead, 0, nullptr,
                                                       kUdOpenExisting, 0, nullptr, c.general);
    FILE* out = std::fopen(c.local.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + c.local);
    std::unique_ptr<FILE, int (*)(FILE*)> closer(out, std::fclose);
    std::vector<std::uint8_t> piece(kUdPieceBytes);
    for (;;) {
        std::uint32_t read = 0;
        file->Read(piece.data(), static_cast<std::uint32_t>(piece.size()), &read);
        if (read == 0)
            break;
        if (std::fwrite(piece.data(), 1, read, out) != read)
            throw std::runtime_error("cannot write " + c.local);
    }
    file->Close();
}

// What keeps a path from being made: the folder it goes into is not in the area, or is no folder.
// Empty when that folder stands (or the path is at the area's top).
std::string udParentReason(const UdCall& c, const std::wstring& path, const std::string& area)
{
    std::wstring parent = path;
    while (!parent.empty() && parent.back() == L'/')
        parent.pop_back();
    const std::size_t slash = parent.rfind(L'/');
    parent = slash == std::wstring::npos ? std::wstring() : parent.substr(0, slash);
    while (!parent.empty() && parent.back() == L'/')
        parent.pop_back();
    if (parent.empty())
        return std::string();
    const std::string shown = xercesc_x::w2c(parent.c_str());
    switch (udStands(c, parent)) {
    case UdStands::Nothing: return "the folder " + shown + " is not " + area;
    case UdStands::Other: return shown + " is not a folder";
    case UdStands::Folder:
    case UdStands::Unknown: break;
    }
    return std::string();
}

// What the writer's name of a failure leaves unsaid: the path get, rm, mv or rmdir takes is not on
// the volume (or, for get, is a folder), the folder that put, mv or mkdir makes its path in is not,
// the path of a put is a folder, the path of mkdir stands already, the folder of rmdir is no empty
// folder; a put finds no free area large enough, and how large one must be (the user-data writer
// takes only areas of 15 annuli or more). Empty otherwise.
std::string udReason(const std::string& op, const UdCall& c, unsigned result)
{
    if (c.paths.empty())
        return std::string();
    const std::string path = xercesc_x::w2c(c.paths[0].c_str());
    const std::string area = c.general ? "in the volume's general area" : "on the volume";
    const UdStands stands = udStands(c, c.paths[0]);
    if ((op == "get" && result == kUdFileOpenError) || (op == "rm" && result == kUdDeleteFailed) ||
        (op == "mv" && result == kUdMoveFailed) || (op == "rmdir" && result == kUdRemoveFolderFailed)) {
        if (stands == UdStands::Nothing)
            return path + " is not " + area;
        if (stands == UdStands::Unknown)
            return std::string();
        if (stands == UdStands::Folder && op == "get")
            return path + " is a folder, not a file";
        if (stands == UdStands::Other && op == "rmdir")
            return path + " is not a folder";
        if (op == "rmdir")
            return path + " is not empty: rmdir removes an empty folder only";
        if (op != "mv" || c.paths.size() < 2)
            return std::string();
        const std::string to = xercesc_x::w2c(c.paths[1].c_str());
        const std::string parent = udParentReason(c, c.paths[1], area);
        if (!parent.empty())
            return parent;
        return udStands(c, c.paths[1]) == UdStands::Folder ? to + " is a folder " + area : std::string();
    }
    if (op == "put" && result == kUdFileOpenError) {
        if (stands == UdStands::Folder)
            return path + " is a folder, not a file";
        // A file of the user's under the name of the put's temporary, which no put made.
        const std::wstring temporary = udTemporary(c.paths[0]);
        const std::string volume = xercesc_x::w2c(OSKOCORE::resolvedVolumeRoot(c.root).c_str());
        const UdStands taken = temporary.empty() ? UdStands::Nothing : udStands(c, temporary);
        if ((taken == UdStands::Folder || taken == UdStands::Other) &&
            !udKilledPutsTemporary(volume,
                                   udBelowRoot(volume, NALOKQE::UserDataFileIO::makeFullPath(c.root, temporary, c.general))))
            return xercesc_x::w2c(temporary.c_str()) + " is no temporary of a put but the user's, which a put of " +
                   path + " leaves: move it away by hand for the put to take its name";
        return udParentReason(c, c.paths[0], area);
    }
    if (op == "mkdir" && result == kUdMakeFolderFailed) {
        if (stands == UdStands::Folder || stands == UdStands::Other)
            return path + " is " + area + " already";
        return udParentReason(c, c.paths[0], area);
    }
    if (op == "put" && result == kUdNoFreeArea) {
        const double area = static_cast<double>(NALOKQE::UserDataFileIO::leastFreeAreaBytes()) / (1 << 20);
        char text[128];
        std::snprintf(text, sizeof text, "a put, however small, needs a contiguous free area of at least %.1f MiB",
                      area);
        return text;
    }
    return std::string();
}

// Runs OP; false for an unknown one or the wrong number of arguments.
bool udRun(const std::string& op, const UdCall& c, std::size_t paths, bool local)
{
    const bool g = c.general;
    auto shape = [&](std::size_t p, bool l) { return paths == p && local == l; };
    if (op == "mkdir" && shape(1, false))
        g ? OSKOWriter::CreateGeneralDirectory(c.root, c.paths[0], nullptr)
          : OSKOWriter::CreateUserDataDirectory(c.root, c.paths[0], nullptr);
    else if (op == "rmdir" && shape(1, false))
        g ? OSKOWriter::RemoveGeneralDirectory(c.root, c.paths[0])
          : OSKOWriter::RemoveUserDataDirectory(c.root, c.paths[0]);
    else if (op == "mv" && shape(2, false))
        g ? OSKOWriter::MoveGeneralFile(c.root, c.paths[0], c.paths[1])
          : OSKOWriter::MoveUserDataFile(c.root, c.paths[0], c.paths[1]);
    else if (op == "rm" && shape(1, false))
        g ? OSKOWriter::DeleteGeneralFile(c.root, c.paths[0]) : OSKOWriter::DeleteUserDataFile(c.root, c.paths[0]);
    else if (op == "attr" && shape(1, true)) {
        const OSKO_FileAttributes attributes = static_cast<OSKO_FileAttributes>(std::strtoul(c.local.c_str(), nullptr, 0));
        g ? OSKOWriter::SetGeneralFileAttributes(c.root, c.paths[0], attributes)
          : OSKOWriter::SetUserDataFileAttributes(c.root, c.paths[0], attributes);
    } else if (op == "put" && shape(1, true))
        udPut(c);
    else if (op == "get" && shape(1, true))
        udGet(c);
    else
        return false;
    return true;
}

} // namespace

int vntVolumeUserData(const std::wstring& root, const std::vector<std::string>& args)
{
    std::size_t i = 0;
    const bool general = i < args.size() && args[i] == "--general";
    if (general)
        ++i;
    if (i >= args.size())
        return vntVolumeUsage();
    const std::string op = args[i++];
    UdCall call{root, general, {}, {}};
    // put, get and attr take one area path and a local argument; the others area paths only.
    const bool local = op == "put" || op == "get" || op == "attr";
    const std::size_t end = local && i < args.size() ? args.size() - 1 : args.size();
    for (; i < end; ++i) {
        try {
            call.paths.push_back(xercesc_x::c2w(args[i].c_str()));
        } catch (...) {
            std::fprintf(stderr, "vnt_volume: an argument is not UTF-8\n");
            return 2;
        }
    }
    if (local && i < args.size())
        call.local = args[i];
    // A put writes beside its file under ".~" and the name: a user's file of that form would be
    // taken for one (and replaced by the next put of the name). Get, rm and attr still reach one
    // made before.
    const bool makes = op == "put" || op == "mv";
    for (std::size_t p = op == "mv" ? 1 : 0; makes && p < call.paths.size(); ++p) {
        const std::wstring& path = call.paths[p];
        const std::size_t slash = path.rfind(L'/');
        if (path.compare(slash == std::wstring::npos ? 0 : slash + 1, 2, L".~") == 0)
            return vntVolumeResult(0x87000002, vntVolumeRepair(0),
                                   (op == "put" ? "the put of " : "the move of " + vntNarrowPath(call.paths[0]) + " to ") +
                                       vntNarrowPath(path) +
                                       " is refused: a name beginning with .~ is kept for the temporaries of put; "
                                       "nothing is changed");
    }
    unsigned result = 0;
    int repair = 0;
    std::string reason;
    try {
        if (!udRun(op, call, call.paths.size(), local && !call.local.empty()))
            return vntVolumeUsage();
    } catch (const OSKOWriterException& e) {
        result = e.resultCode();
        repair = e.repairStatus();
        reason = udReason(op, call, result);
        // The writer's own text where the line says no more, the result has no reason of its own (the
        // writer lock's refusal) and no line of the check says why (as for a volume no update can
        // read, or one without an index).
        if (reason.empty() && vntResultReason(result).empty() &&
            !vntRefusedAsTheCheckSays(result, vntVolumeStateLines("vnt_volume", vntNarrowPath(root))))
            std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "vnt_volume: %s\n", e.what());
        return 2;
    } catch (const UdStopped& stop) {
        return vntVolumeResult(kVntStoppedUnchanged, vntVolumeRepair(0), vntStoppedBy(stop.signal) + ", nothing is changed");
    }
    return vntVolumeResult(result, vntVolumeRepair(repair), reason);
}
