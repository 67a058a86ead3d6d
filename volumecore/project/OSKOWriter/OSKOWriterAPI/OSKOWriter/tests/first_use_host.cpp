// A host program that starts nothing of the library's itself and made no writer: it calls the
// volume functions and the metadata-file editors on the volume it is given, one line per call
// ("name=0xRESULT"), as a program built against the exported headers alone would.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
        return e.resultCode();
    } catch (const std::exception&) {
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: first_use_host VOLUME (a volume with clips C0001 to C0004)\n", stderr);
        return 2;
    }
    const std::string given = argv[1];
    const std::wstring volume(given.begin(), given.end());
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"check", [&] { OSKOWriter::CheckVolume(volume, false, nullptr); }},
        {"delete", [&] { OSKOWriter::DeleteClipFile(volume, L"C0004", 1); }},
        {"rename", [&] { OSKOWriter::RenameClipFile(volume, L"C0001", L"C0011", 2); }},
        {"rename-alias", [&] { OSKOWriter::RenameClipFile(volume, L"C0002", L"Take 2", 2); }},
        {"lock", [&] { OSKOWriter::LockClipFile(volume, L"C0003", true, 1); }},
        {"label", [&] { OSKOWriter::SetVolumeLabel(volume, L"Interview"); }},
        {"alias-editor", [&] { rewrite(OSKOWriter::AliasWriter::open(volume)); }},
        {"discmeta-editor", [&] { rewrite(OSKOWriter::DiscMetaWriter::open(volume, true)); }},
        {"nrtmeta-editor", [&] { rewrite(OSKOWriter::ClipNRTMetaWriter::open(volume, L"C0011", 1)); }},
    };
    int failed = 0;
    for (const auto& call : calls) {
        const std::uint32_t result = outcome(call.second);
        std::printf("%s=0x%08X\n", call.first, result);
        failed += result != 0;
    }
    return failed == 0 ? 0 : 1;
}
