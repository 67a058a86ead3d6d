// vnt_volume: the commands after init.
#include "vnt_volume.h"

#include <cstdio>

#include <NALOKQE/VolumeChecker.h>

int vntVolumeOperation(const std::string& command, const std::wstring& root, const std::vector<std::string>& args)
{
    if (command == "check" && args.empty()) {
        VolumeChecker checker(root);
        std::printf("result=0x%08X repair=0\n", static_cast<unsigned>(checker.checkVolume()));
        return 0;
    }
    return vntVolumeUsage();
}
