// A host of the installed libraries, compiled against the installed headers alone:
//   installed_host ROOT FILE
// opens the volume at ROOT through the volume API, writes and reads back /GENERAL/host.txt, opens it
// through the read-only view and lists /Clip, then checks FILE with the checker, with a log callback
// installed throughout. Prints "general=<text>", one "clip=<name>" a line, "check=<result>" and
// "logged=<lines the callback got>"; exit status 1 when a step fails.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/OSKOVolumeAPI.h>
#include <vantrel/Vantrel.h>

namespace {

constexpr std::uint32_t kHostRead = 0x80000000u;
constexpr std::uint32_t kHostWrite = 0x40000000u;
constexpr std::uint32_t kHostCreateAlways = 2;
constexpr std::uint32_t kHostOpenExisting = 3;

int failed(const char* step, OSKO_ERROR code)
{
    std::printf("failed: %s (%ld)\n", step, static_cast<long>(code));
    return 1;
}

std::wstring widen(const char* text)
{
    std::wstring out(std::strlen(text) + 1, L'\0');
    out.resize(std::mbstowcs(&out[0], text, out.size()));
    return out;
}

// A file of the general area written and read through the volume API.
int generalFile(const std::wstring& root)
{
    Volume_Param param{};
    param.namingMode = 2;
    for (std::int32_t& pair : param.audioMode)
        pair = 1;
    param.tcMode = param.dfndfMode = param.alignMode = param.mixedRecMode = param.maxWriteRetry = 1;
    param.dataItemMode = 0x80000000u;
    param.reserved2 = 4;
    const OSKO_HANDLE volume = OSKOAPI_CreateVolume(root.c_str(), &param);
    if (volume == -1)
        return failed("OSKOAPI_CreateVolume", OSKOAPI_GetLastError());
    const char text[] = "written by the host";
    OSKO_HANDLE file = OSKOAPI_CreateFile(volume, L"/GENERAL/host.txt", kHostWrite, 0, nullptr, kHostCreateAlways, 0,
                                          nullptr);
    std::uint32_t done = 0;
    if (file == -1 || !OSKOAPI_WriteFile(file, text, sizeof text - 1, &done) || !OSKOAPI_CloseHandle(file))
        return failed("write /GENERAL/host.txt", OSKOAPI_GetLastError());
    char back[64] = {};
    file = OSKOAPI_CreateFile(volume, L"/GENERAL/host.txt", kHostRead, 1, nullptr, kHostOpenExisting, 0, nullptr);
    if (file == -1 || !OSKOAPI_ReadFile(file, back, sizeof back - 1, &done) || !OSKOAPI_CloseHandle(file))
        return failed("read /GENERAL/host.txt", OSKOAPI_GetLastError());
    std::printf("general=%s\n", back);
    return OSKOAPI_CloseVolume(volume) ? 0 : failed("OSKOAPI_CloseVolume", OSKOAPI_GetLastError());
}

// The clips of the read-only view.
int listClips(const std::wstring& root)
{
    _SystemProf_Param params{};
    params.namingMode = 1;
    params.tcMode = 1;
    bool checkOK = false;
    const OSKO_HANDLE volume = OSKO_CreateVolume(root.c_str(), &params, &checkOK);
    if (volume == -1)
        return failed("OSKO_CreateVolume", OSKO_GetLastError());
    _OSKO_FIND_DATA data{};
    const OSKO_HANDLE search = OSKO_FindFirstFile(volume, L"/Clip/*", &data);
    if (search == -1)
        return failed("OSKO_FindFirstFile", OSKO_GetLastError());
    do
        std::printf("clip=%ls\n", data.FileName);
    while (OSKO_FindNextFile(search, &data));
    OSKO_FindClose(search);
    return OSKO_CloseVolume(volume) ? 0 : failed("OSKO_CloseVolume", OSKO_GetLastError());
}

class HostCallback : public tamo::vantrel::CheckCallback {
public:
    bool checkMessage(const char*, tamo::vantrel::CheckResult::Enum level, const util::uuid&, const char* text) override
    {
        std::printf("message=%d %s\n", static_cast<int>(level), text);
        return true;
    }
    bool detailedLogMessage(const char*, const char*) override { return true; }
    bool checkProgress(const char*, long long, long long) override { return true; }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: installed_host ROOT FILE\n");
        return 2;
    }
    const std::wstring root = widen(argv[1]);
    unsigned long logged = 0;
    OSKOLogger::setLoggerCallBack([&logged](std::string) { ++logged; });
    if (generalFile(root) != 0 || listClips(root) != 0)
        return 1;
    tamo::vantrel::Vantrel* checker = createTamoVantrel("");
    if (checker == nullptr)
        return failed("createTamoVantrel", 0);
    HostCallback callback;
    checker->setCallback(&callback);
    checker->setLanguage("en_US");
    const tamo::vantrel::CheckResult::Enum result = checker->checkFile(argv[2], tamo::vantrel::CheckOptions{});
    destroyTamoVantrel(checker);
    std::printf("check=%d\n", static_cast<int>(result));
    OSKOLogger::setLoggerCallBack(nullptr);
    std::printf("logged=%lu\n", logged);
    return 0;
}
