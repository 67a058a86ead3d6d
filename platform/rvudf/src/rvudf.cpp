// The disc file-system driver emulated over an ordinary folder.
#include <rvudf/rvudf.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <platform/forkguard.h>
#include <platform/fsctl.h>
#include <platform/fsinfo.h>

namespace rvudf {

namespace {

using namespace platform;

constexpr std::uint64_t kBlockBytes = 2048;
// The management area: room for the metadata files of a few hundred clips besides the 21 MiB the
// writer keeps free for a new item.
constexpr std::uint64_t kZone0Blocks = 32768; // 64 MiB
constexpr std::uint64_t kDefaultZoneBlocks = 32768; // 64 MiB
constexpr std::uint64_t kMaxZoneBlocks = 0x40000000;
// The free room after the files of a volume made again whose files fill more than a default
// zone: some 30 s of a 50 Mbit/s recording besides what the writer keeps free.
constexpr std::uint64_t kRemadeRoomBlocks = 131072; // 256 MiB
constexpr std::size_t kMaxSettingsBytes = 1 << 16;
constexpr std::size_t kMaxStateBytes = 64u << 20;
constexpr std::uint32_t kMaxRequestEntries = 1u << 20;
constexpr std::uint32_t kMaxReserveReadEntries = 8;
constexpr std::size_t kLogLength = 32;
constexpr std::size_t kMaxRegistered = 64;
constexpr std::uint32_t kAnyZone = 0xFFFFFFFF;

struct RequestKind {
    std::uint32_t code;
    const char* name;
};

const RequestKind kRequests[] = {
    {RVFSCTL_GET_VOLUME_MOUNT_INFORMATION, "GET_VOLUME_MOUNT_INFORMATION"},
    {RVFSCTL_GET_VOLUME_ZONE_INFORMATION, "GET_VOLUME_ZONE_INFORMATION"},
    {RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, "GET_UNALLOCATED_SPACE_BITMAP"},
    {RVFSCTL_GET_FILE_ALLOCATION, "GET_FILE_ALLOCATION"},
    {RVFSCTL_ADD_FILE_ALLOCATION, "ADD_FILE_ALLOCATION"},
    {RVFSCTL_REALLOCATE_FILE_RANGE, "REALLOCATE_FILE_RANGE"},
    {RVFSCTL_SET_DEFECTED_SPACE, "SET_DEFECTED_SPACE"},
    {RVFSCTL_GET_VOLUME_TRACK_INFORMATION, "GET_VOLUME_TRACK_INFORMATION"},
    {RVFSCTL_VERIFY_RANGE, "VERIFY_RANGE"},
    {RVFSCTL_RESERVE_WRITE_RANGE, "RESERVE_WRITE_RANGE"},
    {RVFS_RESERVE_READ_RANGE, "RESERVE_READ_RANGE"},
    {RVFSCTL_MARK_VOLUME_DIRTY, "MARK_VOLUME_DIRTY"},
    {RVFS_SET_FILE_SYSTEM_VERSION, "SET_FILE_SYSTEM_VERSION"},
    {RVFS_RESERVE_FILE_CREATION, "RESERVE_FILE_CREATION"},
    {RVFS_MARK_VOLUME_ISOLATED, "MARK_VOLUME_ISOLATED"},
    {RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER, "INCREMENT_WRITE_ROTATION_COUNTER"},
    {RVFSCTL_REGISTER_PRIVILEGED_PROCESS, "REGISTER_PRIVILEGED_PROCESS"},
    {RVFSCTL_ENTER_PRIVILEGED_MODE, "ENTER_PRIVILEGED_MODE"},
    {RVFSCTL_EXIT_PRIVILEGED_MODE, "EXIT_PRIVILEGED_MODE"},
    {RVFSCTL_GET_DEVICE_INFORMATION, "GET_DEVICE_INFORMATION"},
    {RVFS_MOVE_USERDATA_DIRECTORY, "MOVE_USERDATA_DIRECTORY"},
};

struct FailRule {
    std::string request;
    int error = 0;
    std::uint64_t nth = 0; // 0: every request of the kind
};

struct Settings {
    std::string fstype = kDiscDefaultTypeName;
    std::uint64_t mediumType = 0x53;
    std::uint64_t zones = 2;
    std::uint64_t zoneBlocks[3] = {kZone0Blocks, kDefaultZoneBlocks, kDefaultZoneBlocks};
    std::uint64_t writeProtectFlags = 0;
    std::uint64_t mountStatus = 0;
    std::uint64_t accessMode = 0;
    std::uint64_t mediaStatus = 1;
    std::uint64_t volumeStatus = 0x80;
    std::string firmware = "0100";
    std::vector<FailRule> fails;
};

struct Extent {
    std::uint32_t zone;
    std::uint32_t block;
    std::uint32_t count;
};

// Device, inode and birth time (0 where the file system keeps none): a deleted file's inode
// number taken again by a new file is another file.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t birth = 0;
    bool operator<(const FileId& other) const
    {
        return std::tie(device, inode, birth) < std::tie(other.device, other.inode, other.birth);
    }
    bool operator==(const FileId& other) const
    {
        return std::tie(device, inode, birth) == std::tie(other.device, other.inode, other.birth);
    }
};

// A file's record: its size and identity when last seen, and its blocks. The state keeps it by
// the file's path relative to the root, so that a copy, a move or a restore of the whole volume
// finds it again; the identity carries it along when the file is renamed inside the volume.
struct FileRecord {
    FileId id;
    std::uint64_t size = 0;
    std::vector<Extent> extents;
};

struct State {
    std::map<std::string, FileRecord> files; // by path relative to the root
    // Records of a state file that kept identities only: each takes the path of its file at the
    // next walk of the volume.
    std::map<FileId, std::vector<Extent>> unplaced;
    // The root's identity when the records were last brought up to the files; another (or none)
    // means the volume was copied or restored, or its state file was missing.
    std::optional<FileId> volume;
    std::vector<Extent> defects;
    bool dirty = false;
    std::uint64_t flushPolicy = 0;
    bool isolated = false;
    long fsversion = -1; // never set
    std::uint64_t privileged = 0;
    std::vector<std::uint64_t> registered;
    std::uint64_t rotation = 0;
    std::uint64_t reserveFiles = 0;
    std::uint64_t reserveFolders = 0;
    std::map<std::string, std::uint64_t> counts;
    std::deque<std::string> log;
};

// Numbers

bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || parsed > max)
        return false;
    value = parsed;
    return true;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

const std::map<std::string, int>& errnoNames()
{
    static const std::map<std::string, int> names = {
        {"EPERM", EPERM}, {"ENOENT", ENOENT}, {"EIO", EIO},     {"EBADF", EBADF},   {"ENOMEM", ENOMEM},
        {"EACCES", EACCES}, {"EBUSY", EBUSY}, {"EEXIST", EEXIST}, {"EINVAL", EINVAL}, {"ENOSPC", ENOSPC},
        {"EROFS", EROFS},   {"ENOTTY", ENOTTY}, {"ERANGE", ERANGE}, {"ETIMEDOUT", ETIMEDOUT},
    };
    return names;
}

// Settings

bool parseFailRule(const std::string& text, FailRule& rule)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    rule.request = text.substr(0, colon);
    bool known = false;
    for (const auto& kind : kRequests)
        known = known || rule.request == kind.name;
    if (!known)
        return false;
    std::string error = text.substr(colon + 1);
    rule.nth = 0;
    const auto at = error.find('@');
    if (at != std::string::npos) {
        if (!parseNumber(error.substr(at + 1), UINT64_MAX, rule.nth) || rule.nth == 0)
            return false;
        error.resize(at);
    }
    const auto named = errnoNames().find(error);
    std::uint64_t number = 0;
    if (named != errnoNames().end())
        rule.error = named->second;
    else if (parseNumber(error, 4095, number) && number != 0)
        rule.error = static_cast<int>(number);
    else
        return false;
    return true;
}

bool applySetting(Settings& settings, const std::string& key, const std::string& value, std::string& error)
{
    auto number = [&](std::uint64_t max, std::uint64_t& field) {
        if (parseNumber(value, max, field))
            return true;
        error = "bad value for " + key + ": " + value;
        return false;
    };
    if (key == "fstype") {
        if (value.empty() || value.size() > 15) {
            error = "bad value for fstype: " + value;
            return false;
        }
        settings.fstype = value;
        return true;
    }
    if (key == "medium_type")
        return number(0xFF, settings.mediumType);
    if (key == "zones") {
        if (!number(3, settings.zones))
            return false;
        if (settings.zones < 2) {
            error = "zones must be 2 or 3";
            return false;
        }
        return true;
    }
    if (key == "zone0_blocks" || key == "zone1_blocks" || key == "zone2_blocks") {
        std::uint64_t& field = settings.zoneBlocks[key[4] - '0'];
        if (!number(kMaxZoneBlocks, field))
            return false;
        if (field == 0) {
            error = key + " must not be 0";
            return false;
        }
        return true;
    }
    if (key == "write_protect_flags")
        return number(UINT32_MAX, settings.writeProtectFlags);
    if (key == "mount_status")
        return number(UINT32_MAX, settings.mountStatus);
    if (key == "access_mode")
        return number(UINT32_MAX, settings.accessMode);
    if (key == "media_status")
        return number(0xFF, settings.mediaStatus);
    if (key == "volume_status")
        return number(0xFF, settings.volumeStatus);
    if (key == "firmware") {
        if (value.size() != 4 || value.find_first_not_of("0123456789") != std::string::npos) {
            error = "firmware must be four digits: " + value;
            return false;
        }
        settings.firmware = value;
        return true;
    }
    if (key == "fail") {
        for (const std::string& item : split(value, ',')) {
            FailRule rule;
            if (!parseFailRule(item, rule)) {
                error = "bad fail rule: " + item;
                return false;
            }
            settings.fails.push_back(rule);
        }
        return true;
    }
    // A key as bytes may hold anything: each byte that is no printable ASCII is shown as \xHH.
    std::string shown;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        static const char digits[] = "0123456789ABCDEF";
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            shown += c;
        else
            shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 0xF];
    }
    error = shown + " is no key of the settings";
    return false;
}

std::string markerPath(const std::string& root, const char* name)
{
    return (root == "/" ? std::string() : root) + "/" + kDiscMarkerFolder + (name ? std::string("/") + name : "");
}

// The volume's settings file applied to settings: false when it does not read as key=value lines
// (error left empty) or when a key or value of it is refused (error says which).
bool loadSettings(const std::string& root, Settings& settings, std::string& error)
{
    const auto lines = readKeyValueFile(markerPath(root, kDiscSettingsFile), kMaxSettingsBytes);
    if (!lines)
        return false;
    for (const auto& [key, value] : *lines)
        if (!applySetting(settings, key, value, error))
            return false;
    return true;
}

bool loadSettings(const std::string& root, Settings& settings)
{
    std::string error;
    return loadSettings(root, settings, error);
}

std::string settingsText(const Settings& settings)
{
    std::ostringstream text;
    text << "fstype=" << settings.fstype << "\n"
         << "medium_type=" << settings.mediumType << "\n"
         << "zones=" << settings.zones << "\n"
         << "zone0_blocks=" << settings.zoneBlocks[0] << "\n"
         << "zone1_blocks=" << settings.zoneBlocks[1] << "\n"
         << "zone2_blocks=" << settings.zoneBlocks[2] << "\n"
         << "write_protect_flags=" << settings.writeProtectFlags << "\n"
         << "mount_status=" << settings.mountStatus << "\n"
         << "access_mode=" << settings.accessMode << "\n"
         << "media_status=" << settings.mediaStatus << "\n"
         << "volume_status=" << settings.volumeStatus << "\n"
         << "firmware=" << settings.firmware << "\n";
    for (const FailRule& rule : settings.fails) {
        text << "fail=" << rule.request << ":" << rule.error;
        if (rule.nth != 0)
            text << "@" << rule.nth;
        text << "\n";
    }
    return text.str();
}

// Extents

bool isDataZone(const Settings& settings, std::uint32_t zone)
{
    return zone >= 1 && zone < settings.zones;
}

// A data zone, or zone 0, the management area that holds the metadata files' blocks.
bool inZone(const Settings& settings, const Extent& extent)
{
    return extent.zone < settings.zones && extent.count != 0 &&
           std::uint64_t{extent.block} + extent.count <= settings.zoneBlocks[extent.zone];
}

// Every extent of every file and every defect, by zone and block.
std::vector<Extent> usedExtents(const State& state)
{
    std::vector<Extent> used = state.defects;
    for (const auto& entry : state.files)
        used.insert(used.end(), entry.second.extents.begin(), entry.second.extents.end());
    for (const auto& entry : state.unplaced)
        used.insert(used.end(), entry.second.begin(), entry.second.end());
    std::sort(used.begin(), used.end(), [](const Extent& a, const Extent& b) {
        return a.zone != b.zone ? a.zone < b.zone : a.block < b.block;
    });
    return used;
}

// Every extent inside its zone and none over another.
bool consistent(const State& state, const Settings& settings)
{
    const std::vector<Extent> used = usedExtents(state);
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!inZone(settings, used[i]))
            return false;
        if (i > 0 && used[i - 1].zone == used[i].zone &&
            std::uint64_t{used[i - 1].block} + used[i - 1].count > used[i].block)
            return false;
    }
    return true;
}

std::uint64_t dataBlocks(const Settings& settings)
{
    std::uint64_t total = 0;
    for (std::uint32_t zone = 1; zone < settings.zones; ++zone)
        total += settings.zoneBlocks[zone];
    return total;
}

std::uint64_t freeBlocks(const State& state, const Settings& settings)
{
    std::uint64_t used = 0;
    for (const Extent& extent : usedExtents(state))
        if (isDataZone(settings, extent.zone))
            used += extent.count;
    return dataBlocks(settings) - std::min(used, dataBlocks(settings));
}

// The free areas of the data zones in zone and block order, handed out from the front.
class FreeAreas {
public:
    FreeAreas(const State& state, const Settings& settings)
    {
        const std::vector<Extent> used = usedExtents(state);
        std::size_t next = 0;
        for (std::uint32_t zone = 1; zone < settings.zones; ++zone) {
            std::uint64_t position = 0;
            while (next < used.size() && used[next].zone < zone)
                ++next;
            for (; next < used.size() && used[next].zone == zone; ++next) {
                addArea(zone, position, used[next].block);
                position = std::max<std::uint64_t>(position, std::uint64_t{used[next].block} + used[next].count);
            }
            addArea(zone, position, settings.zoneBlocks[zone]);
        }
    }
    // `blocks` blocks from the first free areas after the extents of out, the last of them
    // lengthened where they follow it; nothing is taken when fewer are left.
    bool take(std::uint64_t blocks, std::vector<Extent>& out)
    {
        if (blocks > m_left)
            return false;
        m_left -= blocks;
        while (blocks > 0) {
            Extent& area = m_areas[m_first];
            const std::uint32_t taken = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, area.count));
            if (!out.empty() && out.back().zone == area.zone &&
                std::uint64_t{out.back().block} + out.back().count == area.block)
                out.back().count += taken;
            else
                out.push_back(Extent{area.zone, area.block, taken});
            area.block += taken;
            area.count -= taken;
            blocks -= taken;
            if (area.count == 0)
                ++m_first;
        }
        return true;
    }

private:
    void addArea(std::uint32_t zone, std::uint64_t start, std::uint64_t end)
    {
        if (end <= start)
            return;
        m_areas.push_back(Extent{zone, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start)});
        m_left += end - start;
    }
    std::vector<Extent> m_areas;
    std::size_t m_first = 0;
    std::uint64_t m_left = 0;
};

std::string extentText(const Extent& extent)
{
    return std::to_string(extent.zone) + "," + std::to_string(extent.block) + "," + std::to_string(extent.count);
}

bool parseExtent(const std::string& text, Extent& extent)
{
    const auto fields = split(text, ',');
    std::uint64_t values[3];
    if (fields.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!parseNumber(fields[i], UINT32_MAX, values[i]))
            return false;
    extent = Extent{static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]),
                    static_cast<std::uint32_t>(values[2])};
    return true;
}

// A volume file's path in the state file: bytes that would end or split its line, and '%', as
// %XX.
std::string encodedPath(const std::string& path)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '%' || c == ':')
            out += {'%', digits[byte >> 4], digits[byte & 0xF]};
        else
            out += c;
    }
    return out;
}

// The path back; none unless it is a path below the root, outside the marker.
std::optional<std::string> decodedPath(const std::string& text)
{
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        std::uint64_t byte = 0;
        if (text.size() - i < 3)
            return std::nullopt;
        if (!parseNumber("0x" + text.substr(i + 1, 2), 0xFF, byte) || byte == 0)
            return std::nullopt;
        path += static_cast<char>(byte);
        i += 2;
    }
    const auto parts = split(path, '/');
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
    if (parts.front() == kDiscMarkerFolder)
        return std::nullopt;
    return path;
}

// State file

std::string stateText(const State& state)
{
    std::ostringstream text;
    text << "dirty=" << state.dirty << "\nflush_policy=" << state.flushPolicy << "\nisolated=" << state.isolated
         << "\nfsversion=" << state.fsversion << "\nprivileged=" << state.privileged << "\nregistered=";
    for (std::size_t i = 0; i < state.registered.size(); ++i)
        text << (i ? "," : "") << state.registered[i];
    text << "\nrotation=" << state.rotation << "\nreserve_files=" << state.reserveFiles
         << "\nreserve_folders=" << state.reserveFolders << "\n";
    if (state.volume)
        text << "volume=" << state.volume->device << ":" << state.volume->inode << ":" << state.volume->birth << "\n";
    for (const Extent& defect : state.defects)
        text << "defect=" << extentText(defect) << "\n";
    // file=<device>:<inode>:<birth>:<extents>:<size>:<path>; a record not yet placed has no size
    // and path.
    auto fileLine = [&text](const FileId& id, const std::vector<Extent>& extents) {
        text << "file=" << id.device << ":" << id.inode << ":" << id.birth << ":";
        for (std::size_t i = 0; i < extents.size(); ++i)
            text << (i ? ";" : "") << extentText(extents[i]);
    };
    for (const auto& [path, record] : state.files) {
        fileLine(record.id, record.extents);
        text << ":" << record.size << ":" << encodedPath(path) << "\n";
    }
    for (const auto& [id, extents] : state.unplaced) {
        fileLine(id, extents);
        text << "\n";
    }
    for (const auto& [name, count] : state.counts)
        text << "count." << name << "=" << count << "\n";
    for (const std::string& name : state.log)
        text << "log=" << name << "\n";
    return text.str();
}

bool parseStateLine(State& state, const std::string& key, const std::string& value)
{
    std::uint64_t number = 0;
    if (key == "dirty" || key == "isolated") {
        if (!parseNumber(value, 1, number))
            return false;
        (key == "dirty" ? state.dirty : state.isolated) = number != 0;
        return true;
    }
    if (key == "fsversion") {
        if (value == "-1") {
            state.fsversion = -1;
            return true;
        }
        if (!parseNumber(value, 0xFF, number))
            return false;
        state.fsversion = static_cast<long>(number);
        return true;
    }
    if (key == "flush_policy")
        return parseNumber(value, 0xFF, state.flushPolicy);
    if (key == "privileged")
        return parseNumber(value, UINT32_MAX, state.privileged);
    if (key == "rotation")
        return parseNumber(value, UINT64_MAX, state.rotation);
    if (key == "reserve_files")
        return parseNumber(value, INT32_MAX, state.reserveFiles);
    if (key == "reserve_folders")
        return parseNumber(value, INT32_MAX, state.reserveFolders);
    if (key == "registered") {
        if (value.empty())
            return true;
        for (const std::string& item : split(value, ',')) {
            if (!parseNumber(item, INT32_MAX, number) || state.registered.size() >= kMaxRegistered)
                return false;
            state.registered.push_back(number);
        }
        return true;
    }
    if (key == "volume") {
        const auto fields = split(value, ':');
        FileId id;
        if (fields.size() != 3 || !parseNumber(fields[0], UINT64_MAX, id.device) ||
            !parseNumber(fields[1], UINT64_MAX, id.inode) || !parseNumber(fields[2], UINT64_MAX, id.birth))
            return false;
        state.volume = id;
        return true;
    }
    if (key == "defect") {
        Extent extent{};
        if (!parseExtent(value, extent))
            return false;
        state.defects.push_back(extent);
        return true;
    }
    if (key == "file") {
        // Four fields: a record of an older state file, by identity only.
        const auto fields = split(value, ':');
        FileId id;
        std::vector<Extent> extents;
        if ((fields.size() != 4 && fields.size() != 6) || !parseNumber(fields[0], UINT64_MAX, id.device) ||
            !parseNumber(fields[1], UINT64_MAX, id.inode) || !parseNumber(fields[2], UINT64_MAX, id.birth))
            return false;
        if (!fields[3].empty()) {
            for (const std::string& item : split(fields[3], ';')) {
                Extent extent{};
                if (!parseExtent(item, extent) || extents.size() >= kMaxRequestEntries)
                    return false;
                extents.push_back(extent);
            }
        }
        if (fields.size() == 4)
            return state.unplaced.emplace(id, std::move(extents)).second;
        FileRecord record{id, 0, std::move(extents)};
        const std::optional<std::string> path = decodedPath(fields[5]);
        return parseNumber(fields[4], UINT64_MAX, record.size) && path &&
               state.files.emplace(*path, std::move(record)).second;
    }
    if (key.compare(0, 6, "count.") == 0) {
        if (!parseNumber(value, UINT64_MAX, number))
            return false;
        for (const auto& kind : kRequests)
            if (key.substr(6) == kind.name) {
                state.counts[kind.name] = number;
                return true;
            }
        return false;
    }
    if (key == "log") {
        if (state.log.size() >= kLogLength)
            return false;
        state.log.push_back(value);
        return true;
    }
    return false;
}

// A missing state file reads as one without records: the files the volume holds are placed at
// the next request. An unreadable or inconsistent one is corrupt.
bool loadState(const std::string& root, const Settings& settings, State& state)
{
    const std::string path = markerPath(root, "state");
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode))
        return false;
    const auto lines = readKeyValueFile(path, kMaxStateBytes);
    if (!lines)
        return false;
    for (const auto& [key, value] : *lines)
        if (!parseStateLine(state, key, value))
            return false;
    return consistent(state, settings);
}

// Writes `text` to a marker file through a temporary file and a rename.
bool replaceMarkerFile(const std::string& root, const char* name, const std::string& text)
{
    const std::string path = markerPath(root, name);
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The identity, size and mode of what is at path; false when it cannot be read.
bool statIdentity(const char* path, int flags, FileId& id, std::uint64_t& size, mode_t& mode)
{
    struct statx st {};
    if (::statx(AT_FDCWD, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return false;
    id.device = ::makedev(st.stx_dev_major, st.stx_dev_minor);
    id.inode = st.stx_ino;
    id.birth = (st.stx_mask & STATX_BTIME)
                   ? static_cast<std::uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec
                   : 0;
    size = st.stx_size;
    mode = st.stx_mode;
    return true;
}

// The identity of a regular file (links not followed); false when it is none.
bool identityOf(const char* path, FileId& id, std::uint64_t& size)
{
    mode_t mode = 0;
    if (!statIdentity(path, AT_SYMLINK_NOFOLLOW, id, size, mode))
        return false;
    if (!S_ISREG(mode)) {
        errno = EINVAL;
        return false;
    }
    return true;
}

// The identity of the volume's root folder; none when it cannot be read.
std::optional<FileId> rootIdentity(const std::string& root)
{
    FileId id;
    std::uint64_t size = 0;
    mode_t mode = 0;
    if (!statIdentity(root.c_str(), 0, id, size, mode))
        return std::nullopt;
    return id;
}

std::uint64_t blocksOfSize(std::uint64_t size)
{
    return size / kBlockBytes + (size % kBlockBytes != 0);
}

std::uint64_t blocksHeld(const std::vector<Extent>& extents)
{
    std::uint64_t blocks = 0;
    for (const Extent& extent : extents)
        blocks += extent.count;
    return blocks;
}

// The regular files of a volume (its marker left out), by path relative to the root and by
// identity.
struct SeenFile {
    FileId id;
    std::uint64_t size = 0;
};

struct VolumeFiles {
    std::map<std::string, SeenFile> byPath;
    std::multimap<FileId, std::string> byId;
};

struct Walk {
    std::size_t prefix = 0; // of a walked path before its relative path
    VolumeFiles* files = nullptr;
};

thread_local Walk t_walk;

int collectFile(const char* path, const struct stat* st, int type, struct FTW* walk)
{
    const char* base = path + walk->base;
    // A root that is no folder, or a folder or file that cannot be read, would read as files gone.
    if (walk->level == 0 && type != FTW_D)
        return FTW_STOP;
    if (type == FTW_DNR || type == FTW_NS) {
        struct stat gone {};
        if (::lstat(path, &gone) != 0 && errno == ENOENT)
            return FTW_CONTINUE; // removed meanwhile
        return FTW_STOP;
    }
    if (type == FTW_D && std::strcmp(base, kDiscMarkerFolder) == 0)
        return FTW_SKIP_SUBTREE;
    SeenFile seen;
    if (type == FTW_F && S_ISREG(st->st_mode) && identityOf(path, seen.id, seen.size) &&
        std::strlen(path) > t_walk.prefix) {
        const std::string relative = path + t_walk.prefix;
        t_walk.files->byPath[relative] = seen;
        t_walk.files->byId.emplace(seen.id, relative);
    }
    return FTW_CONTINUE;
}

// Walks the volume at root; false when it cannot be walked whole.
bool walkVolume(const std::string& root, VolumeFiles& files)
{
    files = VolumeFiles{};
    t_walk = Walk{root == "/" ? 1 : root.size() + 1, &files};
    const int result = ::nftw(root.c_str(), collectFile, 16, FTW_PHYS | FTW_MOUNT | FTW_ACTIONRETVAL);
    t_walk = Walk{};
    return result == 0;
}

// Brings the records up to the files of the volume: a record whose file is still at its path
// stays; one whose file was renamed follows it; one whose path holds a file of its size that no
// record claims takes that file (the volume was copied, moved or restored); the records of
// deleted or replaced files are dropped, so that their blocks are free again. Then each file
// still without a record is met for the first time: it takes the blocks of its size from the
// first free areas, and a file written past its blocks takes the missing ones there, keeping
// those it holds (none is left short while free blocks last). The state then belongs to the
// volume at root. False (nothing changed) when the volume cannot be walked.
bool followFiles(const std::string& root, const Settings& settings, State& state, VolumeFiles& seen)
{
    if (!walkVolume(root, seen))
        return false;
    std::map<std::string, FileRecord> placed;
    std::set<FileId> claimed;
    std::vector<std::pair<std::string, FileRecord>> pending; // path empty: an unplaced record
    for (auto& [path, record] : state.files) {
        const auto at = seen.byPath.find(path);
        if (at != seen.byPath.end() && at->second.id == record.id) {
            record.size = at->second.size;
            claimed.insert(record.id);
            placed.emplace(path, std::move(record));
        } else {
            pending.emplace_back(path, std::move(record));
        }
    }
    for (auto& [id, extents] : state.unplaced)
        pending.emplace_back(std::string(), FileRecord{id, 0, std::move(extents)});
    // Renamed: the identity at a path no record holds yet.
    std::vector<std::pair<std::string, FileRecord>> unmoved;
    for (auto& [path, record] : pending) {
        bool moved = false;
        const auto range = seen.byId.equal_range(record.id);
        for (auto it = range.first; it != range.second && !moved; ++it) {
            if (placed.count(it->second) != 0)
                continue;
            record.size = seen.byPath.at(it->second).size;
            claimed.insert(record.id);
            placed.emplace(it->second, std::move(record));
            moved = true;
        }
        if (!moved && !path.empty())
            unmoved.emplace_back(path, std::move(record));
    }
    // Copied: a file of the record's size at its path, which no identity claims.
    for (auto& [path, record] : unmoved) {
        const auto at = seen.byPath.find(path);
        if (at == seen.byPath.end() || at->second.size != record.size || claimed.count(at->second.id) != 0 ||
            placed.count(path) != 0)
            continue;
        record.id = at->second.id;
        claimed.insert(record.id);
        placed.emplace(path, std::move(record));
    }
    state.files = std::move(placed);
    state.unplaced.clear();
    FreeAreas areas(state, settings);
    for (const auto& [path, file] : seen.byPath) {
        const auto recorded = state.files.find(path);
        if (recorded != state.files.end()) {
            FileRecord& record = recorded->second;
            const std::uint64_t held = blocksHeld(record.extents);
            if (blocksOfSize(record.size) > held)
                areas.take(blocksOfSize(record.size) - held, record.extents);
            continue;
        }
        std::vector<Extent> extents;
        if (claimed.count(file.id) != 0 || !areas.take(blocksOfSize(file.size), extents))
            continue;
        claimed.insert(file.id);
        state.files.emplace(path, FileRecord{file.id, file.size, std::move(extents)});
    }
    state.volume = rootIdentity(root);
    return true;
}

// The record of the file with the identity id; null when it has none.
FileRecord* recordOf(State& state, const VolumeFiles& seen, const FileId& id)
{
    const auto range = seen.byId.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
        const auto found = state.files.find(it->second);
        if (found != state.files.end())
            return &found->second;
    }
    return nullptr;
}

// The lock of one volume: an exclusive lock of R/.rvudf/lock, then the process's mutex. Without
// waiting it is held only when both are free at once. A volume that another process holds is
// waited for outside the mutex, so that a fork never waits for another process; a fork waits for
// the request under way, so that no child starts inside one. The lock is let go with LOCK_UN: an
// flock belongs to the open file, which a child's copy of the descriptor (made while this process
// waited for the mutex) would otherwise keep locked after this process closed its own.
class VolumeLock {
public:
    explicit VolumeLock(const std::string& root, bool wait = true)
        : m_guard(processMutex(), std::defer_lock)
    {
        const std::string path = markerPath(root, kDiscLockFile);
        if (!wait && !m_guard.try_lock())
            return;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        int locked;
        do
            locked = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            ::close(fd);
            return;
        }
        if (wait)
            m_guard.lock();
        m_fd = fd;
    }
    ~VolumeLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    VolumeLock(const VolumeLock&) = delete;
    VolumeLock& operator=(const VolumeLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    static platform::ForkKeptMutex& processMutex()
    {
        static platform::ForkKeptMutex mutex(platform::ForkRank::DriverVolume);
        return mutex;
    }
    std::unique_lock<platform::ForkKeptMutex> m_guard;
    int m_fd = -1;
};

// The message of a lock refused on the volume (shown as the user named it), with what keeps it.
std::string cannotLock(const std::string& shown, const std::string& volume)
{
    const std::string problem = discLockFileProblem(volume);
    return shown + ": cannot lock the volume" + (problem.empty() ? "" : ": " + problem);
}

// Requests

struct Call {
    const std::string& root;
    const char* path;
    std::uint32_t request;
    void* record;
    const Settings& settings;
    const VolumeFiles* seen; // the volume's files, the records brought up to them; null when not walked
};

bool insideMarker(const std::string& path)
{
    const std::string marker = std::string("/") + kDiscMarkerFolder;
    const auto at = path.find(marker);
    return at != std::string::npos &&
           (at + marker.size() == path.size() || path[at + marker.size()] == '/');
}

// The identity of a regular file of the volume; an errno value on failure.
int volumeFile(const Call& call, FileId& id, bool walked = true)
{
    if (insideMarker(call.path))
        return EPERM;
    std::uint64_t size = 0;
    if (!identityOf(call.path, id, size))
        return errno;
    return call.seen || !walked ? 0 : EIO;
}

// The record kept under the path of a request on a file when that file is still the one it
// records and holds the blocks of its size; null otherwise (a path in another form than the
// walk's included).
const FileRecord* recordAtPath(const std::string& root, const char* path, const State& state)
{
    const std::string prefix = root == "/" ? "/" : root + "/";
    if (std::strncmp(path, prefix.c_str(), prefix.size()) != 0)
        return nullptr;
    const auto found = state.files.find(path + prefix.size());
    FileId id;
    std::uint64_t size = 0;
    return found != state.files.end() && identityOf(path, id, size) && id == found->second.id &&
                   blocksOfSize(size) <= blocksHeld(found->second.extents)
               ? &found->second
               : nullptr;
}

// Entries of a request record: a null array with a count, or more than the bound, is refused.
int readEntries(const RVFS_SPACE_ENTRIES_BUFFER& buffer, std::uint32_t maximum, std::vector<Extent>& out)
{
    if (buffer.TotalSpaceCount > maximum)
        return EINVAL;
    if (buffer.TotalSpaceCount != 0 && buffer.SpaceEntries == nullptr)
        return EFAULT;
    for (std::uint32_t i = 0; i < buffer.TotalSpaceCount; ++i)
        out.push_back(Extent{buffer.SpaceEntries[i].ZoneId, buffer.SpaceEntries[i].BlockOffset,
                             buffer.SpaceEntries[i].NumberOfBlocks});
    return 0;
}

int mountInformation(const Call& call, State& state)
{
    RVFS_MOUNT_INFORMATION info{};
    info.MountStatus = static_cast<std::uint32_t>(call.settings.mountStatus);
    info.WriteProtectReasonFlags = static_cast<std::uint32_t>(call.settings.writeProtectFlags);
    info.AccessMode = static_cast<std::uint32_t>(call.settings.accessMode);
    info.MediumType = static_cast<std::uint8_t>(call.settings.mediumType);
    info.MediaStatus = static_cast<std::uint8_t>(call.settings.mediaStatus);
    info.VolumeStatus = static_cast<std::uint8_t>(call.settings.volumeStatus | (state.dirty ? 0x10 : 0));
    std::memcpy(call.record, &info, sizeof info);
    return 0;
}

int zoneInformation(const Call& call, State&)
{
    MY_RVFS_ZONE_INFORMATION_BUFFER zones{};
    zones.Count = static_cast<std::uint32_t>(call.settings.zones);
    for (std::uint32_t zone = 0; zone < zones.Count; ++zone)
        zones.Zones[zone] = RVFS_ZONE_ENTRY{zone, static_cast<std::uint32_t>(call.settings.zoneBlocks[zone] - 1)};
    std::memcpy(call.record, &zones, sizeof zones);
    return 0;
}

int spaceBitmap(const Call& call, State& state)
{
    RVFS_SPACE_BITMAP request;
    std::memcpy(&request, call.record, sizeof request);
    if (request.ZoneId >= call.settings.zones)
        return EINVAL;
    const std::uint64_t bits = call.settings.zoneBlocks[request.ZoneId];
    const std::uint64_t bytes = (bits + 31) / 32 * 4;
    const std::uint32_t statedBytes = request.ByteSize;
    request.BitCount = static_cast<std::uint32_t>(bits);
    request.ByteSize = static_cast<std::uint32_t>(bytes);
    if (request.Data != 0) {
        if (statedBytes < bytes)
            return ERANGE;
        // Set bit = free block; 32-bit little-endian words, the first block in the lowest bit.
        auto* data = reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(request.Data));
        std::memset(data, 0xFF, bytes);
        for (std::uint64_t bit = bits; bit < bytes * 8; ++bit)
            data[bit / 8] &= static_cast<unsigned char>(~(1u << (bit % 8)));
        for (const Extent& extent : usedExtents(state))
            if (extent.zone == request.ZoneId)
                for (std::uint64_t block = extent.block; block < std::uint64_t{extent.block} + extent.count; ++block)
                    data[block / 8] &= static_cast<unsigned char>(~(1u << (block % 8)));
    }
    std::memcpy(call.record, &request, sizeof request);
    return 0;
}

int fileAllocation(const Call& call, State& state)
{
    FileId id;
    if (const int error = volumeFile(call, id, false))
        return error;
    // The walk placed a file met for the first time; a query never places one again. A file still
    // at the path of its record is answered without a walk.
    const FileRecord* record = call.seen ? recordOf(state, *call.seen, id) : recordAtPath(call.root, call.path, state);
    if (record == nullptr && call.seen == nullptr)
        return EIO;
    const std::vector<Extent> none;
    const std::vector<Extent>& extents = record ? record->extents : none;
    RVFS_SPACE_ENTRIES_BUFFER buffer;
    std::memcpy(&buffer, call.record, sizeof buffer);
    const std::uint32_t stated = buffer.TotalSpaceCount;
    buffer.TotalSpaceCount = static_cast<std::uint32_t>(extents.size());
    int error = 0;
    if (buffer.SpaceEntries != nullptr) {
        if (stated < extents.size())
            error = ERANGE;
        else
            for (std::size_t i = 0; i < extents.size(); ++i)
                buffer.SpaceEntries[i] = RVFS_SPACE_ENTRY{extents[i].zone, extents[i].block, extents[i].count};
    }
    std::memcpy(call.record, &buffer, sizeof buffer);
    return error;
}

int addFileAllocation(const Call& call, State& state)
{
    FileId id;
    if (const int error = volumeFile(call, id))
        return error;
    const VolumeFiles& seen = *call.seen;
    RVFS_SPACE_ENTRIES_BUFFER buffer;
    std::memcpy(&buffer, call.record, sizeof buffer);
    std::vector<Extent> added;
    if (const int error = readEntries(buffer, kMaxRequestEntries, added))
        return error;
    // From here on the file has a record, under the path the walk found it at.
    FileRecord* record = recordOf(state, seen, id);
    if (record == nullptr) {
        const auto at = seen.byId.find(id);
        if (at == seen.byId.end())
            return EINVAL; // not reached from the root
        record = &state.files.emplace(at->second, FileRecord{id, seen.byPath.at(at->second).size, {}}).first->second;
    }
    std::vector<Extent>& extents = record->extents;
    for (const Extent& extent : added) {
        if (extent.zone == kAnyZone) {
            // The driver chooses the place.
            std::vector<Extent> chosen;
            if (extent.count == 0 || !FreeAreas(state, call.settings).take(extent.count, chosen))
                return extent.count == 0 ? EINVAL : ENOSPC;
            extents.insert(extents.end(), chosen.begin(), chosen.end());
        } else {
            extents.push_back(extent);
        }
        if (!consistent(state, call.settings))
            return EINVAL;
    }
    return 0;
}

int reallocateFileRange(const Call& call, State& state)
{
    FileId id;
    if (const int error = volumeFile(call, id))
        return error;
    const VolumeFiles& seen = *call.seen;
    RVFS_REALLOCATE_FILE_RANGE_RECORD request;
    std::memcpy(&request, call.record, sizeof request);
    FileRecord* const record = recordOf(state, seen, id);
    if (record == nullptr || request.NumberOfBlocks == 0)
        return EINVAL;
    // The file's blocks [first, last) move to the new place.
    const std::uint64_t first = request.FileBlockOffset;
    const std::uint64_t last = first + request.NumberOfBlocks;
    std::vector<Extent> moved;
    std::uint64_t position = 0;
    bool placed = false;
    for (const Extent& extent : record->extents) {
        const std::uint64_t start = position;
        const std::uint64_t end = position + extent.count;
        position = end;
        if (end <= first || start >= last) {
            moved.push_back(extent);
            continue;
        }
        if (start < first)
            moved.push_back(Extent{extent.zone, extent.block, static_cast<std::uint32_t>(first - start)});
        if (!placed) {
            moved.push_back(Extent{request.ZoneId, request.BlockOffset, request.NumberOfBlocks});
            placed = true;
        }
        if (end > last)
            moved.push_back(Extent{extent.zone, static_cast<std::uint32_t>(extent.block + (last - start)),
                                   static_cast<std::uint32_t>(end - last)});
    }
    if (last > position)
        return EINVAL;
    record->extents = std::move(moved);
    return consistent(state, call.settings) ? 0 : EINVAL;
}

int defectedSpace(const Call& call, State& state)
{
    RVFS_SPACE_ENTRIES_BUFFER buffer;
    std::memcpy(&buffer, call.record, sizeof buffer);
    std::vector<Extent> defects;
    if (const int error = readEntries(buffer, kMaxRequestEntries, defects))
        return error;
    for (const Extent& defect : defects) {
        const bool known = std::any_of(state.defects.begin(), state.defects.end(), [&](const Extent& e) {
            return e.zone == defect.zone && e.block == defect.block && e.count == defect.count;
        });
        if (!known)
            state.defects.push_back(defect);
    }
    return consistent(state, call.settings) ? 0 : EINVAL;
}

int trackInformation(const Call& call, State& state)
{
    RVFS_VOLUME_TRACK_INFORMATION request;
    std::memcpy(&request, call.record, sizeof request);
    if (request.OutputSize < sizeof(RVFS_TRACK_INFORMATION))
        return EINVAL;
    if (request.Data == 0)
        return EFAULT;
    // The data zones one after the other; the next writable block follows the highest allocated.
    std::uint64_t next = 0;
    for (const Extent& extent : usedExtents(state)) {
        if (!isDataZone(call.settings, extent.zone))
            continue;
        std::uint64_t base = 0;
        for (std::uint32_t zone = 1; zone < extent.zone; ++zone)
            base += call.settings.zoneBlocks[zone];
        next = std::max(next, base + extent.block + extent.count);
    }
    const RVFS_TRACK_INFORMATION track{1, static_cast<std::uint32_t>(next),
                                       static_cast<std::uint32_t>(dataBlocks(call.settings))};
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.Data)), &track, sizeof track);
    return 0;
}

int checkedRange(const Call& call, State&)
{
    RVFS_RANGE range;
    std::memcpy(&range, call.record, sizeof range);
    return inZone(call.settings, Extent{range.ZoneId, range.BlockOffset, range.NumberOfBlocks}) ? 0 : EINVAL;
}

int reserveReadRange(const Call& call, State&)
{
    RVFS_SPACE_ENTRIES_BUFFER buffer;
    std::memcpy(&buffer, call.record, sizeof buffer);
    std::vector<Extent> entries;
    if (const int error = readEntries(buffer, kMaxReserveReadEntries, entries))
        return error;
    // Count 0: the reservation is closed.
    for (const Extent& entry : entries)
        if (!inZone(call.settings, entry))
            return EINVAL;
    return 0;
}

int markDirty(const Call& call, State& state)
{
    RVFS_MARK_VOLUME_DIRTY_RECORD request;
    std::memcpy(&request, call.record, sizeof request);
    state.dirty = true;
    state.flushPolicy = request.FlushPolicy;
    return 0;
}

int fileSystemVersion(const Call& call, State& state)
{
    RVFS_FILE_SYSTEM_VERSION_RECORD request;
    std::memcpy(&request, call.record, sizeof request);
    state.fsversion = request.Version;
    return 0;
}

int reserveFileCreation(const Call& call, State& state)
{
    RVFS_RESERVE_FILE_CREATION_RECORD request;
    std::memcpy(&request, call.record, sizeof request);
    if (request.Files < 0 || request.Folders < 0)
        return EINVAL;
    state.reserveFiles = static_cast<std::uint64_t>(request.Files);
    state.reserveFolders = static_cast<std::uint64_t>(request.Folders);
    return 0;
}

int markIsolated(const Call&, State& state)
{
    state.isolated = true;
    return 0;
}

int incrementRotation(const Call&, State& state)
{
    ++state.rotation;
    return 0;
}

int registerProcess(const Call&, State& state)
{
    // Processes that have ended leave the list.
    state.registered.erase(std::remove_if(state.registered.begin(), state.registered.end(),
                                          [](std::uint64_t pid) {
                                              return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
                                          }),
                           state.registered.end());
    const std::uint64_t self = static_cast<std::uint64_t>(::getpid());
    if (std::find(state.registered.begin(), state.registered.end(), self) != state.registered.end())
        return 0;
    if (state.registered.size() >= kMaxRegistered)
        return EBUSY;
    state.registered.push_back(self);
    return 0;
}

int enterPrivileged(const Call&, State& state)
{
    const std::uint64_t self = static_cast<std::uint64_t>(::getpid());
    if (std::find(state.registered.begin(), state.registered.end(), self) == state.registered.end())
        return EPERM;
    if (state.privileged == UINT32_MAX)
        return EBUSY;
    ++state.privileged;
    return 0;
}

int exitPrivileged(const Call&, State& state)
{
    if (state.privileged == 0)
        return EINVAL;
    --state.privileged;
    return 0;
}

int deviceInformation(const Call& call, State&)
{
    RVFS_DEVICE_INFORMATION info{};
    std::memcpy(info.Bytes + 24, call.settings.firmware.data(), 4);
    std::memcpy(call.record, &info, sizeof info);
    return 0;
}

// A NUL-terminated text of at most `size` bytes; none without the terminator.
std::optional<std::string> boundedText(const char* text, std::size_t size)
{
    const void* end = std::memchr(text, '\0', size);
    if (end == nullptr)
        return std::nullopt;
    return std::string(text, static_cast<const char*>(end));
}

int moveUserDataDirectory(const Call& call, State&)
{
    const auto* request = static_cast<const RVFS_MOVE_USERDATA_DIRECTORY_RECORD*>(call.record);
    const auto name = boundedText(request->NewName, sizeof request->NewName);
    const auto parent = boundedText(request->ParentPath, sizeof request->ParentPath);
    if (!name || !parent || name->empty() || *name == "." || *name == ".." || *name == kDiscMarkerFolder ||
        name->find('/') != std::string::npos)
        return EINVAL;
    // The parent is volume-relative and may not climb out of the volume or into the marker.
    for (const std::string& part : split(*parent, '/'))
        if (part == ".." || part == kDiscMarkerFolder)
            return EINVAL;
    if (insideMarker(call.path))
        return EINVAL;
    struct stat st {};
    if (::lstat(call.path, &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    const std::string parentFolder = call.root + (parent->empty() || (*parent)[0] != '/' ? "/" : "") + *parent;
    char resolvedRoot[PATH_MAX];
    char resolvedParent[PATH_MAX];
    char resolvedSource[PATH_MAX];
    if (::realpath(call.root.c_str(), resolvedRoot) == nullptr ||
        ::realpath(parentFolder.c_str(), resolvedParent) == nullptr ||
        ::realpath(call.path, resolvedSource) == nullptr)
        return errno;
    const std::string rootText = resolvedRoot;
    auto within = [&](const std::string& path) {
        return path.size() > rootText.size() && path.compare(0, rootText.size(), rootText) == 0 &&
               path[rootText.size()] == '/';
    };
    // The source is a folder below the root; the parent the root or a folder below it (links
    // resolved).
    if (!within(resolvedSource) || (std::string(resolvedParent) != rootText && !within(resolvedParent)))
        return EINVAL;
    const std::string destination = std::string(resolvedParent) + "/" + *name;
    if (::rename(resolvedSource, destination.c_str()) != 0)
        return errno;
    return 0;
}

// Requests on the blocks of files: the volume's files are walked for them.
bool readsFiles(std::uint32_t request, const void* record)
{
    switch (request) {
    case RVFSCTL_GET_FILE_ALLOCATION:
    case RVFSCTL_ADD_FILE_ALLOCATION:
    case RVFSCTL_REALLOCATE_FILE_RANGE:
    case RVFSCTL_SET_DEFECTED_SPACE:
    case RVFSCTL_GET_VOLUME_TRACK_INFORMATION: return true;
    case RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP: {
        RVFS_SPACE_BITMAP bitmap;
        std::memcpy(&bitmap, record, sizeof bitmap);
        return bitmap.Data != 0; // not for the size alone
    }
    default: return false;
    }
}

using Handler = int (*)(const Call&, State&);

Handler handlerOf(std::uint32_t request)
{
    switch (request) {
    case RVFSCTL_GET_VOLUME_MOUNT_INFORMATION: return mountInformation;
    case RVFSCTL_GET_VOLUME_ZONE_INFORMATION: return zoneInformation;
    case RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP: return spaceBitmap;
    case RVFSCTL_GET_FILE_ALLOCATION: return fileAllocation;
    case RVFSCTL_ADD_FILE_ALLOCATION: return addFileAllocation;
    case RVFSCTL_REALLOCATE_FILE_RANGE: return reallocateFileRange;
    case RVFSCTL_SET_DEFECTED_SPACE: return defectedSpace;
    case RVFSCTL_GET_VOLUME_TRACK_INFORMATION: return trackInformation;
    case RVFSCTL_VERIFY_RANGE:
    case RVFSCTL_RESERVE_WRITE_RANGE: return checkedRange;
    case RVFS_RESERVE_READ_RANGE: return reserveReadRange;
    case RVFSCTL_MARK_VOLUME_DIRTY: return markDirty;
    case RVFS_SET_FILE_SYSTEM_VERSION: return fileSystemVersion;
    case RVFS_RESERVE_FILE_CREATION: return reserveFileCreation;
    case RVFS_MARK_VOLUME_ISOLATED: return markIsolated;
    case RVFSCTL_INCREMENT_WRITE_ROTATION_COUNTER: return incrementRotation;
    case RVFSCTL_REGISTER_PRIVILEGED_PROCESS: return registerProcess;
    case RVFSCTL_ENTER_PRIVILEGED_MODE: return enterPrivileged;
    case RVFSCTL_EXIT_PRIVILEGED_MODE: return exitPrivileged;
    case RVFSCTL_GET_DEVICE_INFORMATION: return deviceInformation;
    case RVFS_MOVE_USERDATA_DIRECTORY: return moveUserDataDirectory;
    default: return nullptr;
    }
}

// The volumes this process made requests on. When it ends, their records follow their files once
// more, so that what it changed after its last request (a clip folder renamed into place, a file
// written after its blocks were added) is in the state that a copy of the volume takes along.
std::set<std::string>& requestedVolumes()
{
    static std::set<std::string> roots;
    return roots;
}

platform::ForkKeptMutex& requestedVolumesMutex()
{
    static platform::ForkKeptMutex mutex(platform::ForkRank::DriverVolumes);
    return mutex;
}

void followRequestedVolumes()
{
    const std::unique_lock<platform::ForkKeptMutex> guard(requestedVolumesMutex(), std::try_to_lock);
    if (!guard)
        return;
    for (const std::string& root : requestedVolumes()) {
        // Never waits: a volume in use by another thread or process is brought up by its next
        // request.
        VolumeLock lock(root, false);
        Settings settings;
        State state;
        VolumeFiles seen;
        if (!lock.held() || !loadSettings(root, settings) || !loadState(root, settings, state))
            continue;
        const std::string before = stateText(state);
        if (followFiles(root, settings, state, seen) && stateText(state) != before)
            replaceMarkerFile(root, "state", stateText(state));
    }
}

void rememberVolume(const std::string& root)
{
    const std::lock_guard<platform::ForkKeptMutex> guard(requestedVolumesMutex());
    // The list is made before the exit handler is registered, so that it outlives the handler.
    std::set<std::string>& roots = requestedVolumes();
    static const bool registered = std::atexit(followRequestedVolumes) == 0;
    if (registered)
        roots.insert(root);
}

int failWith(int error)
{
    errno = error;
    return -1;
}

} // namespace

std::string requestName(std::uint32_t request)
{
    for (const auto& kind : kRequests)
        if (kind.code == request)
            return kind.name;
    return {};
}

int fsctl(const char* path, std::uint32_t request, void* record, unsigned int)
{
    if (path == nullptr)
        return failWith(EFAULT);
    // The volume's root resolved, whatever names it: its records and walks are the same through
    // a link, a relative path or a path with "..".
    const std::optional<DiscLocation> location = discVolumeLocation(path);
    const Handler handler = handlerOf(request);
    if (!location || handler == nullptr)
        return failWith(ENOTTY);
    const std::string& root = location->root;
    path = location->path.c_str();
    if (fsctlRecordSize(request) != 0 && record == nullptr)
        return failWith(EFAULT);
    VolumeLock lock(root);
    if (!lock.held())
        return failWith(EIO);
    Settings settings;
    State state;
    if (!loadSettings(root, settings) || !loadState(root, settings, state))
        return failWith(EIO);
    const std::string name = requestName(request);
    const std::uint64_t nth = ++state.counts[name];
    state.log.push_back(name);
    while (state.log.size() > kLogLength)
        state.log.pop_front();
    // On a volume that is not the one its state was written for (a copy, a restore) or whose
    // state file was missing, the records take their files by path before anything changes them.
    VolumeFiles seen;
    bool walked = false;
    if (!state.volume || !(state.volume == rootIdentity(root)))
        walked = followFiles(root, settings, state, seen);
    int error = 0;
    for (const FailRule& rule : settings.fails)
        if (error == 0 && rule.request == name && (rule.nth == 0 || rule.nth == nth))
            error = rule.error;
    if (error == 0) {
        // A refused request changes nothing but the counts and the log. Before a request on
        // blocks the records follow the files: renames, deletes and copies since the last walk.
        State changed = state;
        if (!walked && readsFiles(request, record) &&
            !(request == RVFSCTL_GET_FILE_ALLOCATION && recordAtPath(root, path, changed) != nullptr))
            walked = followFiles(root, settings, changed, seen);
        error = handler(Call{root, path, request, record, settings, walked ? &seen : nullptr}, changed);
        if (error == 0 || error == ERANGE) {
            changed.counts = state.counts;
            changed.log = state.log;
            state = std::move(changed);
        }
    }
    if (!replaceMarkerFile(root, "state", stateText(state)))
        return failWith(EIO);
    rememberVolume(root);
    return error == 0 ? 0 : failWith(error);
}

void install()
{
    platform::setFsctlDriver(&fsctl);
}

namespace {

// The zones of settings, each not given sized to hold what the volume at root holds: its kept
// records and the files met there for the first time. A zone whose blocks reach past its default
// size takes kRemadeRoomBlocks after them, so that a volume made again over its files still has
// room to record. False with a message when a zone given cannot hold them; otherwise the state
// holds a record of every file.
bool sizeZonesToHold(const std::string& root, const bool (&given)[3], Settings& settings, State& state,
                     std::string& error)
{
    Settings roomy = settings;
    for (std::uint32_t zone = 0; zone < 3; ++zone)
        if (!given[zone])
            roomy.zoneBlocks[zone] = kMaxZoneBlocks;
    if (!loadState(root, roomy, state))
        state = State{};
    VolumeFiles seen;
    if (!followFiles(root, roomy, state, seen)) {
        error = root + ": cannot walk the volume's files";
        return false;
    }
    std::uint64_t missing = 0;
    for (const auto& entry : seen.byPath) {
        const FileRecord* record = recordOf(state, seen, entry.second.id);
        const std::uint64_t held = record == nullptr ? 0 : blocksHeld(record->extents);
        missing += blocksOfSize(entry.second.size) - std::min(held, blocksOfSize(entry.second.size));
    }
    if (missing != 0) {
        error = root + ": the zones given cannot hold the files the volume holds (" + std::to_string(missing) +
                " blocks more are needed; a zone left out is sized to hold them)";
        return false;
    }
    std::uint64_t end[3] = {};
    for (const Extent& extent : usedExtents(state))
        end[extent.zone] = std::max<std::uint64_t>(end[extent.zone], std::uint64_t{extent.block} + extent.count);
    const Settings defaults{};
    for (std::uint32_t zone = 0; zone < 3; ++zone)
        if (!given[zone] && end[zone] > defaults.zoneBlocks[zone])
            settings.zoneBlocks[zone] = std::min(end[zone] + kRemadeRoomBlocks, kMaxZoneBlocks);
    return true;
}

} // namespace

bool makeVolume(const std::string& root, const std::vector<std::string>& settingLines, std::string& error,
                std::string* made)
{
    Settings settings;
    bool zoneGiven[3] = {};
    for (const std::string& line : settingLines) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            error = "expected key=value: " + line;
            return false;
        }
        const std::string key = line.substr(0, equals);
        if (!applySetting(settings, key, line.substr(equals + 1), error))
            return false;
        for (std::uint32_t zone = 0; zone < 3; ++zone)
            zoneGiven[zone] = zoneGiven[zone] || key == "zone" + std::to_string(zone) + "_blocks";
    }
    if (::mkdir(root.c_str(), 0777) != 0 && errno != EEXIST) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    if (::mkdir(markerPath(root, nullptr).c_str(), 0777) != 0 && errno != EEXIST) {
        error = markerPath(root, nullptr) + ": " + std::strerror(errno);
        return false;
    }
    // The root itself holds the marker, whatever names it.
    const auto location = discVolumeLocation(root);
    if (!location || location->path != location->root) {
        error = root + ": the marker is not a folder";
        return false;
    }
    const std::string& volume = location->root;
    VolumeLock lock(volume);
    if (!lock.held()) {
        error = cannotLock(root, volume);
        return false;
    }
    // Settings that the volume kept hold its size; where there were none, what is made is said.
    Settings kept;
    const bool hadSettings = loadSettings(volume, kept);
    // The state is kept, its request counts restart with the new settings.
    State state;
    if (!sizeZonesToHold(volume, zoneGiven, settings, state, error))
        return false;
    state.counts.clear();
    if (!replaceMarkerFile(volume, kDiscSettingsFile, settingsText(settings)) ||
        !replaceMarkerFile(volume, "state", stateText(state))) {
        error = root + ": cannot write the marker files";
        return false;
    }
    if (made != nullptr && !hadSettings && !state.files.empty()) {
        std::uint64_t held[3] = {};
        for (const Extent& extent : usedExtents(state))
            held[std::min<std::uint32_t>(extent.zone, 2)] += extent.count;
        std::uint64_t free = 0;
        std::ostringstream text;
        for (std::uint32_t zone = 0; zone < settings.zones; ++zone) {
            if (zone != 0)
                free += settings.zoneBlocks[zone] - std::min(held[zone], settings.zoneBlocks[zone]);
            text << (zone == 0 ? "" : ", ") << "zone" << zone << "_blocks=" << settings.zoneBlocks[zone] << " ("
                 << settings.zoneBlocks[zone] * kBlockBytes / (1024 * 1024) << " MiB)";
        }
        text << "; its files take " << held[0] + held[1] + held[2] << " blocks, " << free
             << " are free to record (a block is " << kBlockBytes << " bytes)";
        *made = text.str();
    }
    return true;
}

std::optional<std::uint64_t> blocksOfFiles(const std::string& root)
{
    VolumeFiles files;
    if (!walkVolume(root, files))
        return std::nullopt;
    std::uint64_t blocks = 0;
    for (const auto& entry : files.byPath)
        blocks += blocksOfSize(entry.second.size);
    return blocks;
}

std::string defaultSettings() { return settingsText(Settings{}); }

std::string settingsRefused(const std::string& root)
{
    Settings settings;
    std::string error;
    const std::string volume = discVolumeRoot(root);
    return volume.empty() || loadSettings(volume, settings, error) ? std::string() : error;
}

namespace {

// The settings and the state of the volume holding path, its records brought up to its files as
// at a request on blocks (the state keeps what that changed); false with a message when there is
// no such volume or it cannot be read or kept.
bool lookAtVolume(const std::string& path, Settings& settings, State& state, VolumeFiles& seen, std::string& error)
{
    const std::string volume = discVolumeRoot(path);
    if (volume.empty()) {
        error = path + ": not a volume";
        return false;
    }
    VolumeLock lock(volume);
    if (!lock.held()) {
        error = cannotLock(volume, volume);
        return false;
    }
    if (!loadSettings(volume, settings) || !loadState(volume, settings, state)) {
        error = volume + ": unreadable or corrupt settings or state";
        return false;
    }
    const std::string before = stateText(state);
    if (followFiles(volume, settings, state, seen) && stateText(state) != before &&
        !replaceMarkerFile(volume, "state", stateText(state))) {
        error = volume + ": cannot write the state";
        return false;
    }
    return true;
}

} // namespace

bool showVolume(const std::string& root, std::string& text, std::string& error)
{
    Settings settings;
    State state;
    VolumeFiles seen;
    if (!lookAtVolume(root, settings, state, seen, error))
        return false;
    std::ostringstream out;
    out << "dirty=" << state.dirty << "\nisolated=" << state.isolated << "\nfsversion=" << state.fsversion
        << "\nprivileged=" << state.privileged << "\nrotation=" << state.rotation
        << "\nfree_blocks=" << freeBlocks(state, settings)
        << "\nfiles=" << state.files.size() + state.unplaced.size() << "\ndefects=" << state.defects.size()
        << "\nreserve_files=" << state.reserveFiles << "\nreserve_folders=" << state.reserveFolders << "\n";
    text = out.str();
    return true;
}

bool fileExtents(const std::string& path, std::optional<std::vector<platform::RVFS_SPACE_ENTRY>>& extents,
                 std::string& error)
{
    Settings settings;
    State state;
    VolumeFiles seen;
    FileId id;
    std::uint64_t size = 0;
    if (!lookAtVolume(path, settings, state, seen, error))
        return false;
    if (insideMarker(path)) {
        error = path + ": a file of the volume's marker";
        return false;
    }
    if (!identityOf(path.c_str(), id, size)) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    extents.reset();
    if (const FileRecord* record = recordOf(state, seen, id)) {
        extents.emplace();
        for (const Extent& extent : record->extents)
            extents->push_back(platform::RVFS_SPACE_ENTRY{extent.zone, extent.block, extent.count});
    }
    return true;
}

VolumeCheck checkVolume(const std::string& root, std::string& problem)
{
    const std::string volume = discVolumeRoot(root);
    Settings settings;
    State state;
    VolumeFiles seen;
    if (volume.empty()) {
        problem = root + ": not a volume";
        return VolumeCheck::Unreadable;
    }
    VolumeLock lock(volume);
    if (!lock.held()) {
        problem = cannotLock(volume, volume);
        return VolumeCheck::Unreadable;
    }
    if (!loadSettings(volume, settings) || !loadState(volume, settings, state)) {
        problem = volume + ": unreadable or corrupt settings or state";
        return VolumeCheck::Unreadable;
    }
    if (!followFiles(volume, settings, state, seen)) {
        problem = volume + ": cannot be walked";
        return VolumeCheck::Unreadable;
    }
    std::set<FileId> held;
    for (const auto& [path, record] : state.files) {
        held.insert(record.id);
        const std::uint64_t blocks = blocksHeld(record.extents);
        if (blocks < blocksOfSize(record.size)) {
            problem = path + ": " + std::to_string(blocks) + " blocks for " + std::to_string(record.size) + " bytes";
            return VolumeCheck::Unsound;
        }
    }
    for (const auto& [path, file] : seen.byPath)
        if (held.count(file.id) == 0) {
            problem = path + ": no blocks";
            return VolumeCheck::Unsound;
        }
    // Each block held once, inside its zone: the free blocks and the held ones make up the zone.
    const std::vector<Extent> used = usedExtents(state);
    std::vector<std::uint64_t> taken(settings.zones, 0);
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (!inZone(settings, used[i])) {
            problem = "extent " + extentText(used[i]) + " lies outside its zone";
            return VolumeCheck::Unsound;
        }
        if (i > 0 && used[i - 1].zone == used[i].zone &&
            std::uint64_t{used[i - 1].block} + used[i - 1].count > used[i].block) {
            problem = "extents " + extentText(used[i - 1]) + " and " + extentText(used[i]) + " share blocks";
            return VolumeCheck::Unsound;
        }
        taken[used[i].zone] += used[i].count;
    }
    // The free blocks as the bitmap request answers them.
    for (std::uint32_t zone = 0; zone < settings.zones; ++zone) {
        std::vector<std::uint32_t> bits((settings.zoneBlocks[zone] + 31) / 32);
        RVFS_SPACE_BITMAP bitmap{reinterpret_cast<std::uintptr_t>(bits.data()), zone, 0,
                                 static_cast<std::uint32_t>(bits.size() * 4)};
        std::uint64_t free = 0;
        if (spaceBitmap(Call{volume, volume.c_str(), RVFSCTL_GET_UNALLOCATED_SPACE_BITMAP, &bitmap, settings, &seen},
                        state) == 0)
            for (const std::uint32_t word : bits)
                free += static_cast<std::uint64_t>(__builtin_popcount(word));
        if (free + taken[zone] != settings.zoneBlocks[zone]) {
            problem = "zone " + std::to_string(zone) + ": " + std::to_string(free) + " free and " +
                      std::to_string(taken[zone]) + " held blocks of " + std::to_string(settings.zoneBlocks[zone]);
            return VolumeCheck::Unsound;
        }
    }
    return VolumeCheck::Sound;
}

} // namespace rvudf
