// vnt_disc R --replace NAME FILE [--steps N]: replaces KESTO/NAME on the volume R by FILE's bytes
// through the file's updater, with extents from the metadata files' unallocated-space manager,
// running the first N of the six replacement steps (all by default), and prints replace=<code>:
// 0x00000000, or the code of the failing step (0x8400001c when no extent could be had). Steps 3
// and 4 are skipped when KESTO/NAME does not exist. Exits 0 when it ran, 2 on a bad command line
// or an unreadable FILE.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <NRTFileIO/FileBuffer.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/USBManager.h>
#include <NRTFileIO/UpdateFileBase.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>

#include "NALOKQE/OBase.h"
#include "NALOKQE/RvfsCtrlVolume.h"

namespace {

constexpr KQE_RESULT kReplaceNoExtent = 0x8400001C;
constexpr std::streamoff kMaxReplaceBytes = 64 << 20;

int replaceUsage()
{
    std::fprintf(stderr, "usage: vnt_disc VOLUME --replace NAME FILE [--steps N]\n");
    return 2;
}

// The updater of a management file of the KESTO folder; null for any other name.
std::unique_ptr<UpdateFileBase> replaceUpdater(const std::string& name)
{
    const std::vector<std::pair<const char*, std::function<UpdateFileBase*()>>> kinds = {
        {"INDEX.XML", [] { return new UpdateFileIndex; }},
        {"INDEX.BUP", [] { return new UpdateFileIndexBup; }},
        {"ALIAS.XML", [] { return new UpdateFileAlias; }},
        {"ALIAS.BUP", [] { return new UpdateFileAliasBup; }},
        {"DISCMETA.XML", [] { return new UpdateFileDiscMeta; }},
        {"DISCINFO.XML", [] { return new UpdateFileDiscInfo; }},
        {"DISCINFO.BUP", [] { return new UpdateFileDiscInfoBup; }},
    };
    for (const auto& kind : kinds)
        if (name == kind.first)
            return std::unique_ptr<UpdateFileBase>(kind.second());
    return nullptr;
}

bool readReplacement(const std::string& path, FileBuffer& out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxReplaceBytes)
        return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return false;
    out.store(bytes.data(), bytes.size());
    return true;
}

KQE_RESULT runReplacement(const std::wstring& volume, UpdateFileBase& updater, const FileBuffer& data, int steps)
{
    std::vector<USBManager::BlockArea> areas;
    USBManager usb;
    usb.setVolumePath(volume);
    std::vector<USBManager::SizeArea> sizes{{static_cast<std::int64_t>(data.getBufferSize()), &areas, 0}};
    USBManager::RubFindData find;
    if (!usb.readUSB() || !usb.allocateFromRub(find, sizes))
        return kReplaceNoExtent;
    const bool original = GetFileAttributesW(updater.getFullPathOriginal().c_str()) != INVALID_FILE_ATTRIBUTES;
    // Each step stops the replacement at its first failure with the old file kept (a disc
    // information updater without bytes writes nothing, and the date step fails as for a missing copy).
    const std::function<bool()> sequence[] = {
        [&] { updater.setFileData(&areas, &data); return true; },
        [&] { return updater.createNewFile(); },
        [&] { return !original || updater.setOriginalDate(); },
        [&] { return !original || updater.renameOriginal(); },
        [&] { return updater.renameNewFile(); },
        [&] { return updater.deleteRename(); },
    };
    for (int step = 0; step < steps; ++step)
        if (!sequence[step]())
            return updater.getLastError();
    return 0;
}

} // namespace

int vntDiscReplace(int argc, char** argv)
{
    // argv: vnt_disc VOLUME --replace NAME FILE [--steps N]
    if (argc != 5 && argc != 7)
        return replaceUsage();
    int steps = 6;
    if (argc == 7) {
        const std::string option = argv[5];
        const std::string count = argv[6];
        if (option != "--steps" || count.size() != 1 || count[0] < '0' || count[0] > '6')
            return replaceUsage();
        steps = count[0] - '0';
    }
    std::wstring volume;
    try {
        volume = xercesc_x::c2w(argv[1]);
    } catch (...) {
        std::fprintf(stderr, "vnt_disc: the path is not UTF-8\n");
        return 2;
    }
    FileBuffer data;
    if (!readReplacement(argv[4], data)) {
        std::fprintf(stderr, "vnt_disc: cannot read %s\n", argv[4]);
        return 2;
    }
    // The medium kind chooses the files' backend.
    RvfsCtrlVolume control(volume);
    control.openVolumeHandle();
    OBase base(volume, L"", 1, 1, 0, 0);
    NRTMetaFileProviderParameter parameter;
    parameter.base = &base;
    if (volume.empty() || !createNRTMetaFileProvider(parameter)) {
        std::fprintf(stderr, "vnt_disc: no metadata file provider for %s\n", argv[1]);
        return 2;
    }
    KQE_RESULT result = 0;
    {
        const std::unique_ptr<UpdateFileBase> updater = replaceUpdater(argv[3]);
        if (!updater) {
            destroyNRTMetaFileProvider();
            std::fprintf(stderr, "vnt_disc: %s is not a management file\n", argv[3]);
            return 2;
        }
        result = runReplacement(volume, *updater, data, steps);
    }
    destroyNRTMetaFileProvider();
    std::printf("replace=0x%08x\n", static_cast<unsigned>(result));
    return 0;
}
