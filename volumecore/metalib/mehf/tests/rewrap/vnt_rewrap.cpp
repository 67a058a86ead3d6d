// vnt_rewrap [--nrt M01.XML] [--umids MATERIAL FILE] IN.mxf OUT.mxf   new package UMIDs for each
//     output, or the material and file package UMIDs given (64 hexadecimal digits each)
// vnt_rewrap --long EDIT_UNITS OUT.mxf [SOUND_EDIT_UNITS]   the long synthetic 59.94p stream
//     (mehf_rewrap::writeLong), with sound in every edit unit or in the first SOUND_EDIT_UNITS
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "Rewrap.h"
#include "mehf/mxf_common.h"
#include "metalib/meta_platform.h"

namespace {

// One thread: the metadata locks need no mutex; the engine's log lines are not the tool's output.
int noLock(int, int, int, char const*, int) { return 0; }
int quietErr(char const*, unsigned long, unsigned long, unsigned long, char const*, int) { return 0; }
int quietDbg(char const*, unsigned long, unsigned long, unsigned long, unsigned long, unsigned long, char const*,
             int) {
    return 0;
}

void startEngine() {
    metaSetMutexCreate(noLock);
    metaSetMutexLock(noLock);
    metaSetMutexUnlock(noLock);
    metacSetErrLogWriteFunc(quietErr);
    metacSetDbgLogWriteFunc(quietDbg);
    int32_t const type = 1;
    int32_t const uid = 0x0305;
    std::uint8_t const name[8] = {0, 'O', 0, 'p', 0, 't', 0, ' '};
    std::uint8_t const version[8] = {0, '1', 0, '.', 0, '0', 0, '0'};
    (void)mxfCommonPlatSetProduct(&type, &uid, name, version);
}

// 64 hexadecimal digits into a UMID.
bool parseUmid(char const* text, mehf_rewrap::Umid& umid) {
    if (std::strlen(text) != 2 * umid.size()) return false;
    for (std::size_t i = 0; i < umid.size(); ++i) {
        unsigned value = 0;
        for (int d = 0; d < 2; ++d) {
            char const c = text[2 * i + static_cast<std::size_t>(d)];
            int const digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        umid[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--long") == 0) {
        startEngine();
        mehf_rewrap::LongOptions options;
        options.output = argv[3];
        options.editUnits = std::strtoull(argv[2], nullptr, 10);
        if (argc == 5) options.soundEditUnits = std::strtoull(argv[4], nullptr, 10);
        std::string const error = mehf_rewrap::writeLong(options);
        if (!error.empty()) {
            std::cerr << "vnt_rewrap: " << error << "\n";
            return 1;
        }
        return 0;
    }
    mehf_rewrap::Options options;
    int arg = 1;
    std::optional<mehf_rewrap::PackageUmids> umids;
    bool badUmid = false;
    for (bool more = true; more && arg + 1 < argc;) {
        if (std::strcmp(argv[arg], "--nrt") == 0) {
            options.nrt = argv[arg + 1];
            arg += 2;
        } else if (std::strcmp(argv[arg], "--umids") == 0 && arg + 2 < argc) {
            umids.emplace();
            badUmid = badUmid || !parseUmid(argv[arg + 1], umids->material) || !parseUmid(argv[arg + 2], umids->file);
            arg += 3;
        } else {
            more = false;
        }
    }
    if (argc - arg != 2 || badUmid) {
        std::cerr << "usage: vnt_rewrap [--nrt M01.XML] [--umids MATERIAL FILE] IN.mxf OUT.mxf | vnt_rewrap --long "
                     "EDIT_UNITS OUT.mxf [SOUND_EDIT_UNITS]\n";
        return 2;
    }
    options.input = argv[arg];
    options.output = argv[arg + 1];
    startEngine();
    std::string const error = mehf_rewrap::rewrap(options, umids);
    if (!error.empty()) {
        std::cerr << "vnt_rewrap: " << error << "\n";
        return 1;
    }
    return 0;
}
