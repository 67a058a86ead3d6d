// vnt_volume userdata R [--general] OP ...: the user-data (or, with --general, the general) area
// of the volume at R through the writer API: mkdir P, rmdir P, put P FILE (written in pieces),
// get P FILE, mv A B, rm P, attr P N.
#include "vnt_volume.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/xstring.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/UserDataWriter.h>

namespace {

constexpr std::uint32_t kUdGenericRead = 0x80000000;
constexpr std::uint32_t kUdGenericWrite = 0x40000000;
// Created when missing; an older, longer file is cut at the end of the new bytes.
constexpr std::uint32_t kUdOpenAlways = 4;
constexpr std::uint32_t kUdOpenExisting = 3;
// Pieces off the recording-unit boundaries, so that buffers fill across calls.
constexpr std::size_t kUdPieceBytes = 1000003;

struct UdCall {
    const std::wstring& root;
    bool general;
    std::vector<std::wstring> paths; // area-relative
    std::string local;               // FILE of put and get, N of attr
};

void udPut(const UdCall& c)
{
    FILE* in = std::fopen(c.local.c_str(), "rb");
    if (!in)
        throw std::runtime_error("cannot read " + c.local);
    std::unique_ptr<FILE, int (*)(FILE*)> closer(in, std::fclose);
    auto file = OSKOWriter::UserDataWriter::createFile(c.root, c.paths[0], kUdGenericWrite, 0, nullptr,
                                                       kUdOpenAlways, 0, nullptr, c.general);
    std::vector<std::uint8_t> piece(kUdPieceBytes);
    std::size_t n = 0;
    while ((n = std::fread(piece.data(), 1, piece.size(), in)) > 0) {
        std::uint32_t written = 0;
        file->Write(piece.data(), static_cast<std::uint32_t>(n), &written);
    }
    file->SetEndOfFile();
    file->Close();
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
    unsigned result = 0;
    int repair = 0;
    try {
        if (!udRun(op, call, call.paths.size(), local && !call.local.empty()))
            return vntVolumeUsage();
    } catch (const OSKOWriterException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        result = e.resultCode();
        repair = e.repairStatus();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "vnt_volume: %s\n", e.what());
        return 2;
    }
    return vntVolumeResult(result, vntVolumeRepair(repair));
}
