// vnt_volume init: a fresh KESTO on a volume and N clips of 25p with two channels, every metadata
// file written by its stream writer through the provider's flush. A clip is made the way an
// update makes a new item: its folder under "~" + id, the files flushed into it, the folder moved
// to its id.
#include "vnt_volume.h"
#include "vnt_volume_state.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/NALOKQEMasterMetadata.h>
#include <NALOKQE/OContents.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NRTFileIO/ClipInfoStreamWriter.h>
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/PicturePointerStreamWriter.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <OSKOCOREAPI/xstring.h>
#include <VolumeManager/VolumeManagerResult.h>
#include <platform/fsinfo.h>

namespace {

constexpr unsigned kInitWriteTypeClip = 0;     // a recorded clip: C01.SMI, M01.XML, index
constexpr unsigned kInitWriteTypeDiscMeta = 9; // index and DISCMETA.XML
constexpr long long kInitClipFrames = 250;     // 10 seconds of 25p
constexpr unsigned kInitChannels = 2;
constexpr KQE_RESULT kInitFolderFailed = 0x87000009;
constexpr KQE_RESULT kInitNoProvider = 0x8700000f;

// The KESTO files of the volume (an existing item: the index and the disc meta).
class InitKestoTarget : public OBase {
public:
    explicit InitKestoTarget(const std::wstring& root) : OBase(root, L"", 1, 1, 1, 0) {}
};

std::string initHex(const unsigned char* bytes, std::size_t count)
{
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

// A UMID of the volume: the SMPTE label, then the kesto id with the clip number and the kind in
// its last three bytes.
std::vector<unsigned char> initUmid(const unsigned char (&kestoId)[16], unsigned clip, unsigned char kind)
{
    static const unsigned char kLabel[16] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05,
                                             0x01, 0x01, 0x0D, 0x13, 0x13, 0x00, 0x00, 0x00};
    std::vector<unsigned char> umid(kLabel, kLabel + 16);
    umid.insert(umid.end(), kestoId, kestoId + 16);
    umid[29] = static_cast<unsigned char>(clip >> 8);
    umid[30] = static_cast<unsigned char>(clip);
    umid[31] = kind;
    return umid;
}

std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> initClipMetadata(const unsigned char (&kestoId)[16],
                                                                         unsigned clip, const std::wstring& id)
{
    auto mm = std::make_unique<MasterMetadata::NALOKQEMasterMetadataEx>();
    mm->setMaterialPackageUID(initUmid(kestoId, clip, 0x01).data());
    mm->setVideoUmid(initUmid(kestoId, clip, 0x02).data());
    mm->setSubStreamUmid(initUmid(kestoId, clip, 0x03).data());
    mm->setType(VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL);
    mm->setFps(FpsType::FPS_25P);
    mm->setAspectRatio(MXFRational{16, 9});
    mm->setDuration(kInitClipFrames);
    mm->setVideoClipBegin(0);
    MXFTimestamp created;
    created.year = 2024;
    created.month = 1;
    created.day = 1;
    created.hour = 12;
    mm->setCreationDate(created);
    mm->setChNum(kInitChannels);
    mm->setDiscChNum(kInitChannels);
    mm->setDiscQuantizationBits(24);
    for (unsigned ch = 0; ch < kInitChannels; ++ch) {
        std::vector<unsigned char> audio = initUmid(kestoId, clip, static_cast<unsigned char>(0x10 + ch));
        mm->setDiscAudioUmid(audio.data(), static_cast<int>(ch));
    }
    std::wcsncpy(mm->clipId, id.c_str(), 5);
    mm->ltcChangeTable.push_back({0, {0x00, 0x00, 0x00, 0x10}, 1});
    mm->ltcChangeTable.push_back({kInitClipFrames - 1, {0x24, 0x09, 0x00, 0x10}, 3});
    return mm;
}

// Folders as the update protocol makes them (an unlocked mode), an existing one accepted.
bool initMakeFolder(const std::wstring& path)
{
    if (CreateDirectoryW(path.c_str(), nullptr))
        return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool initRename(const std::wstring& from, const std::wstring& to) { return MoveFileW(from.c_str(), to.c_str()); }

bool initEmptyFile(const std::wstring& path)
{
    std::ofstream file(xercesc_x::w2c(path.c_str()), std::ios::binary | std::ios::trunc);
    return static_cast<bool>(file);
}

// The provider of one update with the target and its write type; null when one exists already.
NRTMetaFileProvider* initProvider(OBase& target, unsigned writeType)
{
    NRTMetaFileProviderParameter parameter;
    parameter.base = &target;
    parameter.writeType = writeType;
    std::wcsncpy(parameter.targetId, target.getTargetId().c_str(), 5);
    return createNRTMetaFileProvider(parameter);
}

// One KESTO file written by its writer, which `fill` gives its contents.
template <class Writer, class Fill>
KQE_RESULT initKestoFile(const std::wstring& root, Writer& writer, Fill fill)
{
    InitKestoTarget target(root);
    NRTMetaFileProvider* provider = initProvider(target, kInitWriteTypeDiscMeta);
    if (!provider)
        return kInitNoProvider;
    KQE_RESULT result = writer.create(*provider);
    if (result == 0)
        result = fill();
    if (result == 0)
        result = writer.store();
    if (result == 0)
        result = provider->flush();
    writer.destroy();
    destroyNRTMetaFileProvider();
    IndexFile::clear();
    return result;
}

// The index of a volume without clips, edit lists or components.
KQE_RESULT initIndex(const std::wstring& root, const unsigned char (&kestoId)[16])
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<indexFile xmlns=\"urn:schemas-merid:index:ver.2.00\" kestoId=\"" +
                             initHex(kestoId, 16) +
                             "\">\n<clipTable path=\"/KESTO/CLPR/\"/>\n<editlistTable path=\"/KESTO/EDTR/\"/>\n"
                             "</indexFile>\n";
    IndexStreamWriter index;
    return initKestoFile(root, index, [&]() -> KQE_RESULT {
        try {
            static_cast<IndexStreamWriterImpl*>(index.getImpl())
                ->XMLImpl::load(xercesc::MemBufInputSource(reinterpret_cast<const XMLByte*>(text.data()),
                                                           text.size(), "INDEX.XML"));
            return 0;
        } catch (const ImplException& e) {
            return e.getCode();
        }
    });
}

// Now in UTC as an xs:dateTime text.
std::string initUtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32] = "1970-01-01T00:00:00Z";
    if (gmtime_r(&now, &utc) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// DISCMETA.XML referring to the volume's index, initialised now.
KQE_RESULT initDiscMeta(const std::wstring& root, const unsigned char (&kestoId)[16])
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<DiscMeta xmlns=\"urn:schemas-merid:discMeta:ver.2.00\" "
                             "xmlns:lib=\"urn:schemas-merid:lib:ver.2.00\">\n<KestoIdRef value=\"" +
                             initHex(kestoId, 16) + "\"/>\n<InitializedDate value=\"" + initUtcNow() +
                             "\"/>\n</DiscMeta>\n";
    DiscMetaStreamWriter discMeta;
    return initKestoFile(root, discMeta, [&] {
        return discMeta.parse(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    });
}

KQE_RESULT initClipFiles(const unsigned char (&kestoId)[16], unsigned number,
                         const wchar_t* id, OClip& target);

// Clip `number` (C0001 for 1) with its metadata files, index entry and empty essence files.
KQE_RESULT initClip(const std::wstring& root, const unsigned char (&kestoId)[16], unsigned number)
{
    wchar_t id[8];
    std::swprintf(id, 8, L"C%04u", number);
    VntClipTarget target(root, id, 0, 2);
    if (const KQE_RESULT result = target.good())
        return result;
    if (!target.openVolumeHandle())
        return RvfsCtrlVolume::kOpenFailed;
    const KQE_RESULT result = initClipFiles(kestoId, number, id, target);
    target.closeVolumeHandle();
    return result;
}

KQE_RESULT initClipFiles(const unsigned char (&kestoId)[16], unsigned number,
                         const wchar_t* id, OClip& target)
{
    if (const KQE_RESULT result = target.checkRvfsFreeSpaceAndReserve())
        return result;
    const std::wstring base = target.getBasePath();
    const std::wstring temporary = std::wstring(L"~") + id;
    if (!initMakeFolder(base + temporary))
        return kInitFolderFailed;
    target.setTargetFolderName(temporary);
    const std::wstring folder = target.getTargetFolderPath();
    static const wchar_t* const kEssence[] = {L"V01.MXF", L"A01.MXF", L"A02.MXF", L"S01.MXF", L"R01.BIM"};
    for (const wchar_t* suffix : kEssence)
        if (!initEmptyFile(folder + id + suffix))
            return kInitFolderFailed;

    NRTMetaFileProvider* provider = initProvider(target, kInitWriteTypeClip);
    if (!provider)
        return kInitNoProvider;
    const auto mm = initClipMetadata(kestoId, number, id);
    ClipInfoStreamWriter clipInfo;
    ClipNRTMetaStreamWriter nrtMeta;
    PicturePointerStreamWriter picturePointer;
    IndexStreamWriter index;
    NRTMetaStreamWriter* const writers[] = {&clipInfo, &nrtMeta, &picturePointer, &index};
    KQE_RESULT result = 0;
    for (NRTMetaStreamWriter* writer : writers)
        if (result == 0)
            result = writer->create(*provider);
    if (result == 0)
        result = picturePointer.init(mm->picturePointerData);
    if (result == 0)
        result = picturePointer.store();
    if (result == 0)
        result = clipInfo.init(*mm);
    if (result == 0)
        result = clipInfo.store();
    if (result == 0)
        result = nrtMeta.init(*mm);
    if (result == 0)
        result = nrtMeta.store();
    if (result == 0)
        result = index.load();
    if (result == 0)
        result = index.addClip(*mm);
    if (result == 0)
        result = index.store();
    if (result == 0)
        result = provider->flush();
    for (NRTMetaStreamWriter* writer : writers)
        writer->destroy();
    destroyNRTMetaFileProvider();
    IndexFile::clear();
    if (result == 0 && !initRename(folder.substr(0, folder.size() - 1), base + id))
        result = kInitFolderFailed;
    return result;
}

bool initParseKestoId(const std::string& text, unsigned char (&out)[16])
{
    if (text.size() != 32 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (std::size_t i = 0; i < 16; ++i)
        out[i] = static_cast<unsigned char>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
    return true;
}

bool initParseCount(const std::string& text, unsigned& out)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = static_cast<unsigned>(std::stoul(text));
    return out <= 9999;
}

// Removes the copies of the index an interrupted init left (none of which loads); false when one
// stays.
bool initDropIndexCopies(const std::wstring& root)
{
    for (const wchar_t* name : {L"/KESTO/~INDEX.XML", L"/KESTO/~INDEX.BUP"}) {
        if (GetFileAttributesW((root + name).c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW((root + name).c_str()))
            return false;
    }
    return true;
}

// The kesto id and clip count of the volume an init was refused on, as init prints its own; empty
// when KESTO is no folder or its index cannot be read.
std::string initExistingVolume(const std::wstring& root, const struct stat& kesto)
{
    if (!S_ISDIR(kesto.st_mode))
        return std::string();
    std::string shown;
    {
        ClipTableInfo table((root + L"/KESTO/").c_str());
        if (const Index::IndexData* data = table.getIndexData())
            shown = " kestoId=" + initHex(data->kestoId, 16) + " clips=" + std::to_string(data->clipTable.clip.size());
    }
    IndexFile::clear();
    return shown;
}

// The volume the root lies inside: the nearest folder above it (as the system resolves the path)
// that holds the disc marker folder or KESTO (links not followed), with that name; empty when
// there is none.
std::pair<std::string, std::string> initEnclosingVolume(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path folder = fs::weakly_canonical(fs::absolute(root, error), error);
    if (error)
        return {};
    while (folder.has_relative_path()) {
        folder = folder.parent_path();
        if (fs::is_directory(fs::symlink_status(folder / platform::kDiscMarkerFolder, error)))
            return {folder.string(), platform::kDiscMarkerFolder};
        const fs::file_type kesto = fs::symlink_status(folder / "KESTO", error).type();
        if (kesto != fs::file_type::not_found && kesto != fs::file_type::none)
            return {folder.string(), "KESTO"};
    }
    return {};
}

} // namespace

int vntVolumeInit(const std::wstring& root, const std::vector<std::string>& options)
{
    unsigned char kestoId[16];
    std::random_device random;
    for (unsigned char& byte : kestoId)
        byte = static_cast<unsigned char>(random());
    unsigned clips = 0;
    for (std::size_t i = 0; i < options.size(); i += 2) {
        const bool hasValue = i + 1 < options.size();
        if (options[i] == "--kesto-id" && hasValue && initParseKestoId(options[i + 1], kestoId))
            continue;
        if (options[i] == "--clips" && hasValue && initParseCount(options[i + 1], clips))
            continue;
        return vntVolumeUsage();
    }

    // A volume inside another (its KESTO, an item's folder, a folder below its root) would write
    // into that volume.
    const std::string rootPath = xercesc_x::w2c(root.c_str());
    const auto [enclosing, holds] = initEnclosingVolume(rootPath);
    if (!enclosing.empty()) {
        std::fprintf(stderr, "vnt_volume: %s lies inside the volume %s (which holds %s); init makes no volume inside "
                             "another, and nothing is written\n", rootPath.c_str(), enclosing.c_str(), holds.c_str());
        return vntVolumeResult(VolumeManagerResult::EXISTS, "", "the root lies inside the volume " + enclosing);
    }
    // A root that holds KESTO holds a volume (or what is left of one): a new index would orphan
    // every clip, edit list and component it lists. What an interrupted init left is taken up: its
    // copies of the index, which do not load, go first (the folders are taken as they are).
    const bool resumed = vntInterruptedInit(rootPath);
    if (resumed && !initDropIndexCopies(root)) {
        std::fprintf(stderr, "vnt_volume: init of %s failed: the index copies an interrupted init left could not be "
                             "removed\n", rootPath.c_str());
        return vntVolumeResult(kInitFolderFailed, "");
    }
    struct stat existing {};
    if (!resumed && ::lstat(xercesc_x::w2c((root + L"/KESTO").c_str()).c_str(), &existing) == 0) {
        std::fprintf(stderr, "vnt_volume: %s already holds KESTO; init makes a volume only where there is none "
                             "(vnt_volume check %s tells its state)\n",
                     rootPath.c_str(), vntShellWord(rootPath).c_str());
        return vntVolumeResult(VolumeManagerResult::EXISTS, initExistingVolume(root, existing),
                               "the root already holds KESTO");
    }
    // The medium kind chooses the files' backend.
    RvfsCtrlVolume control(root);
    control.openVolumeHandle();
    // The folders of every area: KESTO with its clip and edit-list tables, the user-data area
    // below it and the general area beside it (the writer keeps general files under Dummies).
    KQE_RESULT result = 0;
    struct stat general {};
    const bool hadGeneral = ::lstat(xercesc_x::w2c((root + L"/Dummies").c_str()).c_str(), &general) == 0;
    for (const wchar_t* folder : {L"/KESTO", L"/KESTO/CLPR", L"/KESTO/EDTR", L"/KESTO/USERDATA", L"/Dummies"})
        if (result == 0 && !initMakeFolder(root + folder))
            result = kInitFolderFailed;
    if (result == 0)
        result = initIndex(root, kestoId);
    if (result == 0)
        result = initDiscMeta(root, kestoId);
    unsigned made = 0;
    while (result == 0 && made < clips)
        result = initClip(root, kestoId, ++made);
    IndexFile::clear();
    // A failed init leaves the root as it found it: KESTO was not there, or held only what an
    // interrupted init left, nor (unless it was) Dummies; nothing in them is another's.
    if (result != 0) {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(rootPath) / "KESTO", error);
        if (!hadGeneral)
            std::filesystem::remove_all(std::filesystem::path(rootPath) / "Dummies", error);
        std::fprintf(stderr, "vnt_volume: init of %s failed; the folders and files it made are removed\n",
                     rootPath.c_str());
        // No volume was made: no id of one. A root on no disc volume is the likely cause.
        const bool noDisc = platform::discVolumeRoot(rootPath).empty();
        return vntVolumeResult(result, "",
                               noDisc ? "no emulated disc holds " + rootPath + " (rvudfctl make " + vntShellWord(rootPath) +
                                            " makes it one, then init)"
                                      : std::string());
    }
    return vntVolumeResult(result, " kestoId=" + initHex(kestoId, 16) + " clips=" + std::to_string(made));
}
