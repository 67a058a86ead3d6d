// Requests to the disc file-system driver: request codes, their argument records and the one
// entry point through which every request goes.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// A request code carries the size of its record in bits 16-28.
constexpr std::uint32_t fsctlRecordSize(std::uint32_t request)
{
    return (request >> 16) & 0x1FFF;
}

// Request codes. Blocks are 2048 bytes.
constexpr std::uint32_t RVFSCTL_GET_VOLUME_MOUNT_INFORMATION = 0x40107014;
constexpr std::uint32_t RVFSCTL_GET_VOLUME_ZONE_INFORMATION = 0x41047010;
constexpr std::uint32_t RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP = 0xC0147020;
constexpr std::uint32_t RVFSCTL_GET_FILE_ALLOCATION = 0xC00C7082;
constexpr std::uint32_t RVFSCTL_ADD_FILE_ALLOCATION = 0x800C7083;
constexpr std::uint32_t RVFSCTL_REALLOCATE_FILE_RANGE = 0x80107085;
constexpr std::uint32_t RVFSCTL_SET_DEFECTED_SPACE = 0x400C7042;
constexpr std::uint32_t RVFSCTL_GET_VOLUME_TRACK_INFORMATION = 0xC0107016;
constexpr std::uint32_t RVFSCTL_VERIFY_RANGE = 0x800C7032;
constexpr std::uint32_t RVFSCTL_RESERVE_WRITE_RANGE = 0x800C7033;
constexpr std::uint32_t RVFS_RESERVE_READ_RANGE = 0x800C7034; // count 0 and one zeroed entry: close
constexpr std::uint32_t RVFSCTL_MARK_VOLUME_DIRTY = 0x8004700E;
constexpr std::uint32_t RVFS_SET_FILE_SYSTEM_VERSION = 0x80047012;
constexpr std::uint32_t RVFS_RESERVE_FILE_CREATION = 0x80087009;
constexpr std::uint32_t RVFS_MARK_VOLUME_ISOLATED = 0x2000700A;
constexpr std::uint32_t RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER = 0x20007031;
constexpr std::uint32_t RVFSCTL_REGISTER_PRIVILEGED_PROCESS = 0x20007007;
constexpr std::uint32_t RVFSCTL_ENTER_PRIVILEGED_MODE = 0x20007000;
constexpr std::uint32_t RVFSCTL_EXIT_PRIVILEGED_MODE = 0x20007001;
constexpr std::uint32_t RVFSCTL_GET_DEVICE_INFORMATION = 0x403A7013;
constexpr std::uint32_t RVFS_MOVE_USERDATA_DIRECTORY = 0x844270B0;

#pragma pack(push, 1)

// One extent of a file, in file order.
struct RVFS_SPACE_ENTRY {
    std::uint32_t ZoneId;
    std::uint32_t BlockOffset;
    std::uint32_t NumberOfBlocks; // blocks of 2048 bytes
};

// File allocation, added allocation, defected space and reserve-read: an entry array and its count.
// With a null array the file-allocation request answers the count only.
struct RVFS_SPACE_ENTRIES_BUFFER {
    RVFS_SPACE_ENTRY* SpaceEntries;
    std::uint32_t TotalSpaceCount;
};

struct RVFS_MOUNT_INFORMATION {
    std::uint32_t MountStatus;
    std::uint32_t WriteProtectReasonFlags;
    std::uint32_t AccessMode;
    std::uint8_t MediumType;
    std::uint8_t MediaStatus;
    std::uint8_t VolumeStatus;
    std::uint8_t Reserved;
};

struct RVFS_ZONE_ENTRY {
    std::uint32_t ZoneId;
    std::uint32_t EndBlock; // the last block, inclusive
};

struct MY_RVFS_ZONE_INFORMATION_BUFFER {
    std::uint32_t Count;
    RVFS_ZONE_ENTRY Zones[32];
};

struct RVFS_SPACE_BITMAP {
    std::uint64_t Data; // address of the bitmap; 0 asks the sizes
    std::uint32_t ZoneId;
    std::uint32_t BitCount;
    std::uint32_t ByteSize;
};

struct RVFS_REALLOCATE_FILE_RANGE_RECORD {
    std::uint32_t FileBlockOffset;
    std::uint32_t ZoneId;
    std::uint32_t BlockOffset;
    std::uint32_t NumberOfBlocks;
};

struct RVFS_TRACK_INFORMATION {
    std::uint32_t TrackId;
    std::uint32_t NextWritableBlock;
    std::uint32_t NumberOfBlocks;
};

struct RVFS_VOLUME_TRACK_INFORMATION {
    std::uint32_t OutputSize; // 12
    std::uint32_t Reserved;
    std::uint64_t Data;       // address of an RVFS_TRACK_INFORMATION
};

struct RVFS_RANGE {
    std::uint32_t ZoneId;
    std::uint32_t BlockOffset;
    std::uint32_t NumberOfBlocks;
};

struct RVFS_MARK_VOLUME_DIRTY_RECORD {
    std::uint8_t FlushPolicy;
    std::uint8_t Reserved[3];
};

struct RVFS_FILE_SYSTEM_VERSION_RECORD {
    std::uint8_t Version; // 0 = 1.0, 6 = 1.5
    std::uint8_t Reserved[3];
};

struct RVFS_RESERVE_FILE_CREATION_RECORD {
    std::int32_t Files;
    std::int32_t Folders;
};

struct RVFS_DEVICE_INFORMATION {
    std::uint8_t Bytes[58]; // bytes 24-27: firmware version as ASCII digits
};

struct RVFS_MOVE_USERDATA_DIRECTORY_RECORD {
    char NewName[65];      // NUL-terminated
    char ParentPath[1025]; // volume-relative
};

#pragma pack(pop)

static_assert(sizeof(RVFS_SPACE_ENTRY) == 12, "extent entry");
static_assert(sizeof(RVFS_SPACE_ENTRIES_BUFFER) == fsctlRecordSize(RVFSCTL_GET_FILE_ALLOCATION), "file allocation");
static_assert(sizeof(RVFS_SPACE_ENTRIES_BUFFER) == fsctlRecordSize(RVFSCTL_ADD_FILE_ALLOCATION), "added allocation");
static_assert(sizeof(RVFS_SPACE_ENTRIES_BUFFER) == fsctlRecordSize(RVFSCTL_SET_DEFECTED_SPACE), "defected space");
static_assert(sizeof(RVFS_SPACE_ENTRIES_BUFFER) == fsctlRecordSize(RVFS_RESERVE_READ_RANGE), "reserve-read");
static_assert(sizeof(RVFS_MOUNT_INFORMATION) == fsctlRecordSize(RVFSCTL_GET_VOLUME_MOUNT_INFORMATION), "mount");
static_assert(sizeof(MY_RVFS_ZONE_INFORMATION_BUFFER) == fsctlRecordSize(RVFSCTL_GET_VOLUME_ZONE_INFORMATION), "zones");
static_assert(sizeof(RVFS_SPACE_BITMAP) == fsctlRecordSize(RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP), "bitmap");
static_assert(sizeof(RVFS_REALLOCATE_FILE_RANGE_RECORD) == fsctlRecordSize(RVFSCTL_REALLOCATE_FILE_RANGE), "realloc");
static_assert(sizeof(RVFS_VOLUME_TRACK_INFORMATION) == fsctlRecordSize(RVFSCTL_GET_VOLUME_TRACK_INFORMATION), "track");
static_assert(sizeof(RVFS_RANGE) == fsctlRecordSize(RVFSCTL_VERIFY_RANGE), "verify");
static_assert(sizeof(RVFS_RANGE) == fsctlRecordSize(RVFSCTL_RESERVE_WRITE_RANGE), "reserve-write");
static_assert(sizeof(RVFS_MARK_VOLUME_DIRTY_RECORD) == fsctlRecordSize(RVFSCTL_MARK_VOLUME_DIRTY), "dirty");
static_assert(sizeof(RVFS_FILE_SYSTEM_VERSION_RECORD) == fsctlRecordSize(RVFS_SET_FILE_SYSTEM_VERSION), "version");
static_assert(sizeof(RVFS_RESERVE_FILE_CREATION_RECORD) == fsctlRecordSize(RVFS_RESERVE_FILE_CREATION), "creation");
static_assert(fsctlRecordSize(RVFS_MARK_VOLUME_ISOLATED) == 0, "no record");
static_assert(sizeof(RVFS_DEVICE_INFORMATION) == fsctlRecordSize(RVFSCTL_GET_DEVICE_INFORMATION), "device");
static_assert(sizeof(RVFS_MOVE_USERDATA_DIRECTORY_RECORD) == fsctlRecordSize(RVFS_MOVE_USERDATA_DIRECTORY), "move");

// A driver: the fsctl call shape (path, request, record, options); -1 with errno on failure.
using FsctlDriver = std::function<int(const char* path, std::uint32_t request, void* record, unsigned int options)>;

// Sends a request to the installed driver. Without one (the default) every request answers -1
// with errno ENOTTY, as an ordinary file system does.
int fsctl(const char* path, std::uint32_t request, void* record, unsigned int options);

// Installs a driver (tests install fakes); an empty function restores the default. Returns the
// driver installed before. Not meant to change while requests are in flight.
FsctlDriver setFsctlDriver(FsctlDriver driver);

} // namespace platform
