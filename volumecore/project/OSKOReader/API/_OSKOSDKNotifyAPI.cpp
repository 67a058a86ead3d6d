// Reader API: the writer's change notifications, handed unchanged to the volume.
#include "OSKOSDKFrame.h"

#include <Volume/FileStructureManager.h>

namespace OSKOCORE {

// Passes a writer's reports of changes on to the volume they concern. A body checks its pointers,
// finds the volume through the handle table and calls the method of the same purpose with the
// arguments as received. The writer's result code is not interpreted here, so a report of a failed
// operation is delivered like any other. The returned OSKO_BOOL tells whether the delivery worked,
// not whether the reported operation did.
OSKO_BOOL _OSKO_NotifyCreateFile(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid handle");
        // Only null is refused. An empty path passes, unlike in the file functions, so the volume
        // has to cope with one.
        OSKO_API_CHECK(path != nullptr, "null filename");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->NotifyCreateFile(result, path);
        return OSKO_TRUE;
    });
}

// A negative result is no reason to skip the call: the volume receives it with the path and
// decides what it means.
OSKO_BOOL _OSKO_NotifyDeleteFile(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid handle");
        OSKO_API_CHECK(path != nullptr, "null filename");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->NotifyDeleteFile(result, path);
        return OSKO_TRUE;
    });
}

// Carries two names, both required. The order from, to is kept up to the volume, and swapping them
// would compile without a warning as they share a type.
OSKO_BOOL _OSKO_NotifyMoveFile(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* from,
                               const wchar_t* to)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid handle");
        OSKO_API_CHECK(from != nullptr, "null source filename");
        OSKO_API_CHECK(to != nullptr, "null destination filename");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->NotifyMoveFile(result, from, to);
        return OSKO_TRUE;
    });
}

// The new attributes are not part of the report; the volume learns only the path and the result.
OSKO_BOOL _OSKO_NotifySetFileAttribute(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid handle");
        OSKO_API_CHECK(path != nullptr, "null filename");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->NotifySetFileAttribute(result, path);
        return OSKO_TRUE;
    });
}

// The label may be empty, as only a null pointer is refused.
OSKO_BOOL _OSKO_NotifySetVolumeLabel(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* label)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid handle");
        OSKO_API_CHECK(label != nullptr, "null volumelabel");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->NotifySetVolumeLabel(result, label);
        return OSKO_TRUE;
    });
}

OSKO_BOOL _OSKO_NotifyCreateDirectory(object_map* table, OSKO_HANDLE volume, OSKO_ERROR result, const wchar_t* path)
{
    // An exception thrown by the volume while it handles the report ends here as OSKO_FALSE and
    // the thread's last error, and does not reach the writer.
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid handle");
        OSKO_API_CHECK(path != nullptr, "null directoryname");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->NotifyCreateDirectory(result, path);
        return OSKO_TRUE;
    });
}

} // namespace OSKOCORE
