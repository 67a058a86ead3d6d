// vnt_clipread ROOT [CLIP]: read rate of a recorded clip (named by its id or its alias) from the
// page cache. Reads the clip's essence files (KESTO/CLPR/ID/*.MXF and *.BIM) with plain 1 MiB
// reads, then its synthesised file /Clip/ID.MXF through OSKO_ReadFile in 1 MiB calls, and prints
// one line each:
//   plain=BYTES SECONDS MB/s
//   synthesised=BYTES SECONDS MB/s
//   ratio=SYNTHESISED/PLAIN
//   peak_rss_kib=KIB
// Each file is read once before it is timed so that both come from the page cache. Exit status 1
// with "error: " and the reason when a read fails.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/xstring.h>

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kClipReadChunk = 1u << 20;

struct ClipReadRate {
    unsigned long long bytes = 0;
    double seconds = 0;
};

double megabytesPerSecond(const ClipReadRate& rate)
{
    return rate.seconds > 0 ? static_cast<double>(rate.bytes) / 1e6 / rate.seconds : 0;
}

// The clip's essence files, read through std::ifstream in 1 MiB reads.
bool readPlain(const std::vector<fs::path>& files, ClipReadRate& rate)
{
    std::vector<char> buffer(kClipReadChunk);
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            rate.bytes += static_cast<unsigned long long>(in.gcount());
    }
    rate.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return true;
}

bool readSynthesised(OSKO_HANDLE volume, const std::wstring& path, ClipReadRate& rate)
{
    const OSKO_HANDLE file = OSKO_CreateFile(volume, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
    if (file == -1)
        return false;
    std::vector<unsigned char> buffer(kClipReadChunk);
    const auto start = std::chrono::steady_clock::now();
    std::uint32_t got = 0;
    bool ok = true;
    while ((ok = OSKO_ReadFile(file, buffer.data(), kClipReadChunk, &got) != OSKO_FALSE) && got > 0)
        rate.bytes += got;
    rate.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return OSKO_CloseHandle(file) != OSKO_FALSE && ok;
}

// A reason names clips and files of the volume: its control bytes are shown as \xHH, so that no
// name prints a line of its own.
int fail(const std::string& reason)
{
    std::string line;
    for (const char c : reason) {
        const unsigned char byte = static_cast<unsigned char>(c);
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        line += byte < 0x20 || byte == 0x7F ? std::string(hex) : std::string(1, c);
    }
    std::printf("error: %s\n", line.c_str());
    return 1;
}

_SystemProf_Param viewParams(std::int32_t namingMode)
{
    _SystemProf_Param params{};
    params.namingMode = namingMode;
    params.tcMode = 1;
    std::strcpy(params.modelName, "A&B");
    std::strcpy(params.serialNo, "10001");
    std::strcpy(params.oskoVersion, "1.00");
    return params;
}

// The id of the clip that name names: a clip folder's own name, else an alias as the view in
// naming mode 2 serves it (/Clip/NAME.MXF). Empty when neither.
std::string clipIdOf(const fs::path& root, const std::string& name)
{
    std::error_code error;
    if (name.find('/') == std::string::npos && name != "." && name != ".." &&
        fs::is_directory(root / "KESTO" / "CLPR" / name, error))
        return name;
    const _SystemProf_Param params = viewParams(2);
    bool checkOK = false;
    const OSKO_HANDLE volume = OSKO_CreateVolume(xercesc_x::c2w(root.c_str()).c_str(), &params, &checkOK);
    if (volume == -1)
        return std::string();
    std::string id;
    const std::wstring path = L"/Clip/" + xercesc_x::c2w(name.c_str()) + L".MXF";
    const OSKO_HANDLE file = OSKO_CreateFile(volume, path.c_str(), 0x80000000u, 1, nullptr, 3, 0, nullptr);
    wchar_t text[64] = {};
    if (file != -1 && OSKO_GetClipId(file, text, 64, nullptr) != OSKO_FALSE)
        id = xercesc_x::w2c(text);
    if (file != -1)
        OSKO_CloseHandle(file);
    OSKO_CloseVolume(volume);
    return id;
}

// Reads the clip twice and prints the rates; an entry of the clip folder whose type cannot be
// read (a symbolic-link loop) is an error.
int run(const fs::path& root, const std::string& name)
{
    const std::string clip = clipIdOf(root, name);
    if (clip.empty())
        return fail("no clip named " + name);
    std::vector<fs::path> essence;
    std::error_code error;
    for (fs::directory_iterator entry(root / "KESTO" / "CLPR" / clip, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string ext = entry->path().extension().string();
        if (ext != ".MXF" && ext != ".BIM")
            continue;
        std::error_code typeError;
        const bool regular = entry->is_regular_file(typeError);
        if (typeError)
            return fail("cannot read " + entry->path().string() + ": " + typeError.message());
        if (regular)
            essence.push_back(entry->path());
    }
    if (error || essence.empty())
        return fail("no essence files of " + clip);
    std::sort(essence.begin(), essence.end());

    const _SystemProf_Param params = viewParams(1);
    bool checkOK = false;
    const OSKO_HANDLE volume = OSKO_CreateVolume(xercesc_x::c2w(root.c_str()).c_str(), &params, &checkOK);
    if (volume == -1)
        return fail("the volume does not open");
    const std::wstring path = L"/Clip/" + xercesc_x::c2w(clip.c_str()) + L".MXF";

    // Warm-up passes bring both into the page cache.
    ClipReadRate plain;
    ClipReadRate synthesised;
    if (!readPlain(essence, plain) || !readSynthesised(volume, path, synthesised))
        return fail("a read failed");
    plain = ClipReadRate();
    synthesised = ClipReadRate();
    if (!readPlain(essence, plain) || !readSynthesised(volume, path, synthesised))
        return fail("a read failed");
    OSKO_CloseVolume(volume);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("plain=%llu %.3f %.1f\n", plain.bytes, plain.seconds, megabytesPerSecond(plain));
    std::printf("synthesised=%llu %.3f %.1f\n", synthesised.bytes, synthesised.seconds,
                megabytesPerSecond(synthesised));
    std::printf("ratio=%.2f\n", megabytesPerSecond(plain) > 0 ? megabytesPerSecond(synthesised) /
                                                                    megabytesPerSecond(plain) : 0.0);
    std::printf("peak_rss_kib=%ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: vnt_clipread ROOT [CLIP]\n"
                             "Reads the clip CLIP (its id or its alias; default C0001) of the volume at ROOT\n"
                             "twice, its essence files plainly and its file /Clip/ID.MXF through the read-only\n"
                             "view, and prints the rates. Exit status 0, 1 when a read fails, 2 on a bad command\n"
                             "line.\n");
        return 2;
    }
    const std::string name = argc == 3 ? argv[2] : "C0001";
    // Names are UTF-8 whatever the locale: the view takes them as wide text.
    try {
        (void)xercesc_x::c2w(argv[1]);
        (void)xercesc_x::c2w(name.c_str());
    } catch (...) {
        return fail("an argument is not UTF-8");
    }
    try {
        // The volume is the folder the path names, whatever path names it.
        return run(OSKOCORE::resolvedVolumeRoot(std::string(argv[1])), name);
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        // A name met on the way that no text holds (the transcoders' own exception).
        return fail("a path on the way to the clip is not UTF-8");
    }
}

