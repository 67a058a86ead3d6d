// Share checks of the volume API's file operations over the open-file table, shared by the units
// that open files and that change files by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <OSKOCOREAPI/FileNameManage.h>
#include <OSKOCOREAPI/OpenFileControl.h>

namespace VolumeHandleShared {

constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kDeleteAccess = 0x00010000u;
constexpr std::uint32_t kShareWriteDelete = 0x2u | 0x4u;

// A file related to the named one: any file of the kind, or the file of the kind with the same
// identifier (the clip's metadata, the edit list's NRT metadata, the file itself).
struct Related {
    FileNameManage::FileType kind;
    bool sameId;
};

// Some listed file has at least one handle of type.
bool anyOpen(const OpenFileControl& files, OpenFileControl::OpenType type, std::initializer_list<Related> related,
             const FileNameManage& name);
// Appends the readers of the listed files to readers; false at the first reader that does not share
// both writing and deleting.
bool collectSharedReaders(const OpenFileControl& files, std::initializer_list<Related> related,
                          const FileNameManage& name, std::vector<HandleStruct*>& readers);

} // namespace VolumeHandleShared
