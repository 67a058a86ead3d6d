// A host program that starts nothing of the library's itself and made no writer: it calls the
// volume functions, the metadata-file editors and the disc metadata's parse on the first volume it
// is given (with clips C0001 to C0004 and the edit list E0001), the management files' check and the
// volume API on the second (a fresh one), one line per call ("name=0xRESULT"), as a program built
// against the exported headers alone would.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <OSKOCOREAPI/OSKOVolumeAPI.h>
#include <OSKOWriter/MetadataEditors.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/VolumeFunctions.h>

namespace {

std::uint32_t outcome(const std::function<void()>& call)
{
    try {
        call();
        return 0;
    } catch (const OSKOWriterException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return e.resultCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 0xFFFFFFFF;
    }
}

// An editor opened, given its own contents back unchanged, and closed.
template <typename Editor>
void rewrite(const std::shared_ptr<Editor>& editor)
{
    std::vector<char> bytes(static_cast<std::size_t>(editor->GetFileSize()));
    std::uint32_t done = 0;
    editor->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &done);
    std::int64_t position = 0;
    editor->Seek(0, &position, OSKOCORE::OSKO_WHENCE_BEGIN);
    editor->Write(bytes.data(), done, &done);
    editor->Close();
}

Volume_Param volumeParam()
{
    Volume_Param param{};
    param.namingMode = 2;
    for (std::int32_t& pair : param.audioMode)
        pair = 1;
    param.tcMode = param.dfndfMode = param.alignMode = param.mixedRecMode = param.maxWriteRetry = 1;
    param.dataItemMode = 0x80000000u;
    param.reserved2 = 4;
    return param;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The volume's DISCMETA.XML parsed against its index's id.
void parseDiscMeta(const std::string& root)
{
    const std::string text = fileText(root + "/KESTO/DISCMETA.XML");
    std::smatch id;
    const std::string index = fileText(root + "/KESTO/INDEX.XML");
    if (!std::regex_search(index, id, std::regex("kestoId=\"([0-9A-Fa-f]+)\"")))
        throw std::runtime_error("no kestoId");
    bool version = false;
    if (!OSKOWriter::parseDiscmeta(text.data(), static_cast<int>(text.size()), id[1].str(), version))
        throw std::runtime_error("parseDiscmeta");
}

// The volume opened and closed through the volume API.
void volumeApi(const std::wstring& root)
{
    const Volume_Param param = volumeParam();
    const OSKO_HANDLE volume = OSKOAPI_CreateVolume(root.c_str(), &param);
    if (volume == -1 || !OSKOAPI_CloseVolume(volume))
        throw std::runtime_error("OSKOAPI_CreateVolume: " + std::to_string(OSKOAPI_GetLastError()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: first_use_host VOLUME FRESH (a volume with clips C0001 to C0004 and the edit list E0001, "
                   "a fresh volume)\n",
                   stderr);
        return 2;
    }
    const std::string given = argv[1];
    const std::wstring volume(given.begin(), given.end());
    const std::string freshGiven = argv[2];
    const std::wstring fresh(freshGiven.begin(), freshGiven.end());
    // The parse first: no other call has started the metadata libraries before it.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"parse-discmeta", [&] { parseDiscMeta(given); }},
        {"check", [&] { OSKOWriter::CheckVolume(volume, false, nullptr); }},
        {"delete", [&] { OSKOWriter::DeleteClipFile(volume, L"C0004", 1); }},
        {"rename", [&] { OSKOWriter::RenameClipFile(volume, L"C0001", L"C0011", 2); }},
        {"rename-alias", [&] { OSKOWriter::RenameClipFile(volume, L"C0002", L"Take 2", 2); }},
        {"lock", [&] { OSKOWriter::LockClipFile(volume, L"C0003", true, 1); }},
        {"label", [&] { OSKOWriter::SetVolumeLabel(volume, L"Interview"); }},
        {"alias-editor", [&] { rewrite(OSKOWriter::AliasWriter::open(volume)); }},
        {"discmeta-editor", [&] { rewrite(OSKOWriter::DiscMetaWriter::open(volume, true)); }},
        {"nrtmeta-editor", [&] { rewrite(OSKOWriter::ClipNRTMetaWriter::open(volume, L"C0011", 1)); }},
        {"edl-editor", [&] { rewrite(OSKOWriter::EditlistWriter::open(volume, L"E0001E01", 2, 1)); }},
        {"rename-edl", [&] { OSKOWriter::RenameEdlFile(volume, L"E0001E01", L"Cut", 2); }},
        {"delete-edl", [&] { OSKOWriter::DeleteEdlFile(volume, L"Cut", 2); }},
        {"flush", [&] { OSKOWriter::FlushVolume(volume); }},
        {"check-kesto",
         [&] {
             std::string message;
             OSKOWriter::CheckKestoFile(fresh, volumeParam(), message);
         }},
        {"volume-api", [&] { volumeApi(fresh); }},
    };
    int failed = 0;
    for (const auto& call : calls) {
        const std::uint32_t result = outcome(call.second);
        std::printf("%s=0x%08X\n", call.first, result);
        failed += result != 0;
    }
    return failed == 0 ? 0 : 1;
}
