// Reader API: opening and closing a volume, its label and capacity.
#include "OSKOSDKFrame.h"

#include <Volume/FileStructureManager.h>
#include <Volume/VolumeManager.h>

namespace OSKOCORE {

// Opens volumes through the volume manager, keeps them in the handle table, and answers for their
// label and capacity until they are closed. _OSKO_CreateVolume makes the handle that the other
// bodies look up and cast back to the volume. Closing shuts the volume, informs the manager it
// belongs to and only then erases the handle. Each body requires a manager, but only creation
// works through the one passed in.
OSKO_HANDLE _OSKO_CreateVolume(object_map* table, std::shared_ptr<VolumeManager> manager, const wchar_t* rootPath,
                               const _SystemProf_Param* params, bool* is23modeCheckOK)
{
    return guarded(kFailedHandle, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(manager != nullptr, "null volume manager");
        OSKO_API_CHECK(rootPath != nullptr, "null volume path");
        OSKO_API_CHECK(rootPath[0] != L'\0', "invalid volume path");
        OSKO_API_CHECK(params != nullptr, "null system profile parameters");
        // The mode is the low three bits; the volume gets the parameters with the mode alone there, so
        // that no higher bit reaches the models as an unknown mode.
        const std::int32_t namingMode = params->namingMode & 7;
        // Judges the masked value: a namingMode of 9 (binary 1001) is treated as 1, because bit 3
        // and above are dropped.
        OSKO_API_CHECK(namingMode == OSKO_NAMING_MODE_CANONICAL || namingMode == OSKO_NAMING_MODE_ARBITRARY,
                       "invalid naming mode");
        OSKO_API_CHECK(is23modeCheckOK != nullptr, "null is23modeCheckOK");
        // A copy, because the caller's structure is const and stays as it was. It lives only until
        // this lambda returns, and so does the pointer given to CreateVolume.
        _SystemProf_Param volumeParams = *params;
        volumeParams.namingMode = namingMode;
        const std::shared_ptr<FileStructureManager> volume =
            manager->CreateVolume(std::wstring(rootPath), &volumeParams);
        *is23modeCheckOK = volume->getOsko23modeCheckOK();
        // The mode flag has been stored by now, so it may be set even if insert throws and the
        // call returns -1; it counts only together with a valid handle.
        return OSKO_HANDLE(table->insert(volume));
    });
}

// As with files, the erase runs after the body has dropped its own references. If the volume is
// still held elsewhere, the result is OSKO_FALSE with -7, with the volume already closed and its
// handle still in the table.
OSKO_BOOL _OSKO_CloseVolume(object_map* table, std::shared_ptr<VolumeManager> manager, OSKO_HANDLE volume)
{
    return closeAndErase(table, volume, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(manager != nullptr, "null volume manager");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->Close();
        // The volume's own manager, not necessarily the process-wide one.
        if (const std::shared_ptr<VolumeManager> parent = opened->getParent())
            parent->CloseVolume(opened);
        return OSKO_TRUE;
    });
}

// The volume comes from the table; the manager is only checked for null. The label is fetched
// whole and then cut to the buffer, so *required is right even for a size query with length 0.
OSKO_BOOL _OSKO_GetVolumeLabel(object_map* table, std::shared_ptr<VolumeManager> manager, OSKO_HANDLE volume,
                               wchar_t* buffer, std::uint32_t length, std::uint32_t* required)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(manager != nullptr, "null volume manager");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(buffer != nullptr || length == 0, "invalid buffer");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        std::wstring label;
        opened->GetVolumeLabel(label);
        copyResultText(label, buffer, length, required);
        return OSKO_TRUE;
    });
}

OSKO_BOOL _OSKO_GetVolumeCapacity(object_map* table, std::shared_ptr<VolumeManager> manager, OSKO_HANDLE volume,
                                  unsigned long long* total, unsigned long long* freeBytes)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(manager != nullptr, "null volume manager");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        // Locals take the numbers, so that either output pointer may be null and neither is
        // written if the volume throws.
        unsigned long long volumeTotal = 0;
        unsigned long long volumeFree = 0;
        opened->GetVolumeCapacity(volumeTotal, volumeFree);
        // A caller interested in one figure passes null for the other; with both null the call
        // still checks the handle and queries the volume.
        if (total)
            *total = volumeTotal;
        if (freeBytes)
            *freeBytes = volumeFree;
        return OSKO_TRUE;
    });
}

} // namespace OSKOCORE
