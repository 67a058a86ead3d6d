// vnt_volume COMMAND R ...: changes and checks the clip volume at R through the writer's volume
// functions. Each command prints "result=0x%08X repair=<n>" (and what it reports besides) and
// exits 0 when it ran through, whatever the result; 2 on a bad command line.
#include "vnt_volume.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/xstring.h>
#include <idx/idx_format.h>
#include <idx/idx_parse.h>
#include <mehf/xds_meta_init.h>
#include <metaxml/meta_namespace.h>

namespace {

constexpr std::size_t kVolumeArenaBytes = std::size_t{128} << 20;

// The metadata libraries' reports go to stderr, so that stdout holds the result lines only.
int volumeErrorLine(const char* message, unsigned long opt0, unsigned long, unsigned long, const char* file, int line)
{
    return std::fprintf(stderr, "%s (%lu) %s:%d\n", message, opt0, file ? file : "", line) < 0 ? -1 : 0;
}

int volumeDebugLine(const char* message, unsigned long opt0, unsigned long, unsigned long, unsigned long,
                    unsigned long, const char* file, int line)
{
    return volumeErrorLine(message, opt0, 0, 0, file, line);
}

int volumeMonitorLine(const char* format, va_list args)
{
    const int n = std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    return n < 0 ? -1 : 0;
}

} // namespace

int vntVolumeUsage()
{
    std::fprintf(stderr,
                 "usage: vnt_volume init R [--kesto-id HEX32] [--clips N]\n"
                 "       vnt_volume check R [--repair]\n"
                 "       vnt_volume component R NAME IN [--mode 1|2]\n"
                 "       vnt_volume rename-clip|rename-component|rename-edl R FROM TO [--mode 1|2]\n"
                 "       vnt_volume delete-clip|delete-component|delete-edl|delete-usermeta R NAME [--mode 1|2]\n"
                 "       vnt_volume lock-clip|lock-component R NAME on|off [--mode 1|2]\n"
                 "       vnt_volume label R TEXT\n"
                 "       vnt_volume recordable R\n"
                 "       vnt_volume rewrite-edl|rewrite-usermeta R NAME FILE [--mode 1|2]\n"
                 "       vnt_volume rewrite-nrt R CLIP-ID FILE\n"
                 "       vnt_volume rewrite-discmeta|rewrite-alias R FILE\n"
                 "       vnt_volume edit R alias|discmeta FILE\n"
                 "       vnt_volume edit R nrt|edl|edl-nrt ID FILE\n"
                 "       vnt_volume usermeta R CLIP FILE\n"
                 "       vnt_volume userdata R [--general] mkdir|rmdir|rm P | put|get P FILE | mv A B | attr P N\n");
    return 2;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return vntVolumeUsage();
    std::wstring root;
    try {
        root = xercesc_x::c2w(argv[2]);
    } catch (...) {
        std::fprintf(stderr, "vnt_volume: the path is not UTF-8\n");
        return 2;
    }
    while (root.size() > 1 && root.back() == L'/')
        root.pop_back();
    // The metadata libraries as the clip writer starts them; calloc leaves untouched pages unused.
    std::unique_ptr<void, void (*)(void*)> arena(std::calloc(1, kVolumeArenaBytes), std::free);
    if (!arena || xdsXMLInit(arena.get(), kVolumeArenaBytes) != 0) {
        std::fprintf(stderr, "vnt_volume: no memory for the data pool\n");
        return 1;
    }
    const XdsMetaLogFuncs logs{volumeDebugLine, volumeErrorLine, volumeMonitorLine};
    xdsMetaLogInit(&logs);
    (void)xdsMetaPlatMetaComInit(nullptr);
    metaSetPrsCmpVer();
    idxEnableZorvRec(2);
    idxEnableZorv720Rec(1);
    OSKO_IDX_MAX_CLIP_NUM = 1200;

    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 3, argv + argc);
    if (command == "init")
        return vntVolumeInit(root, args);
    if (command == "component")
        return vntVolumeComponent(root, args);
    if (command == "userdata")
        return vntVolumeUserData(root, args);
    if (command == "edit")
        return vntVolumeEdit(root, args);
    if (command == "usermeta")
        return vntVolumeUserMeta(root, args);
    return vntVolumeOperation(command, root, args);
}
