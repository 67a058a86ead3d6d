// vnt_disc R --free: the free blocks of the bitmaps a clip-mode free-space manager reads on R.
#include <cstdio>
#include <memory>

#include <AnnulusFileIO/RVFSVolume.h>
#include <AnnulusFileIO/USBManager.h>

// Binds a shared RVFSVolume to the path, has a clip-mode manager made for it read its bitmaps, and
// prints the free block count, or an error code with exit 1.
int vntDiscFree(const char* volume)
{
    using AnnulusFileIO::USBManager;
    auto disc = std::make_shared<AnnulusFileIO::RVFSVolume>();
    disc->setVolumePath(volume);
    const std::shared_ptr<USBManager> manager = USBManager::factory(disc, USBManager::MODE_CLIP);
    const auto* rewritable = dynamic_cast<const AnnulusFileIO::USBManagerRE*>(manager.get());
    USBManager::USBParam param;
    USBManager::getDefaultParam(param, USBManager::MODE_CLIP, 0, false);
    const KQE_RESULT result = manager->readUSB(param, "", "");
    // A manager that is not a USBManagerRE ends here too, so free_error can be 0x00000000 although
    // the read succeeded.
    if (result != 0 || rewritable == nullptr) {
        std::printf("free_error=0x%08X\n", static_cast<unsigned>(result));
        return 1;
    }
    std::printf("free_blocks=%llu\n", static_cast<unsigned long long>(rewritable->getBitmapFreeBlocks()));
    return 0;
}
