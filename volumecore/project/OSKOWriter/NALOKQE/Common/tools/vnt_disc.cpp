// vnt_disc R: what a disc volume control on R answers, as key=value lines. Exits 0 when it ran
// through, whatever the answers; 2 on a bad command line.
// vnt_disc R --free: free_blocks= (vnt_disc_free.cpp); 1 when the free space cannot be read.
// vnt_disc R --replace NAME FILE [--steps N]: replace= (vnt_disc_replace.cpp).
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <OSKOCOREAPI/xstring.h>

#include "NALOKQE/RvfsCtrlVolume.h"

int vntDiscFree(const char* volume);
int vntDiscReplace(int argc, char** argv);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[2], "--free") == 0)
        return vntDiscFree(argv[1]);
    if (argc > 2 && std::strcmp(argv[2], "--replace") == 0)
        return vntDiscReplace(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vnt_disc VOLUME [--free | --replace NAME FILE [--steps N]]\n");
        return 2;
    }
    std::wstring volume;
    try {
        volume = xercesc_x::c2w(argv[1]);
    } catch (...) {
        std::fprintf(stderr, "vnt_disc: the path is not UTF-8\n");
        return 2;
    }
    RvfsCtrlVolume control(volume);
    std::optional<bool> writeOnce;
    if (control.openVolumeHandle())
        writeOnce = control.isRMedia();
    std::printf("writeonce=%s\n", writeOnce ? (*writeOnce ? "1" : "0") : "unknown");
    std::printf("tlre=%d\n", control.isTL_RE() ? 1 : 0);
    std::printf("layer=%d\n", control.getDiscLayerType());
    std::printf("fsname=%d\n", control.fileSystemNameCheck());
    return 0;
}
