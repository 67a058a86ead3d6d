// The process's table of the volumes' settings.
#include "NALOKQE/VolumeSettings.h"

#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <OSKOCOREAPI/RealReaderWriter.h>
#include <OSKOCOREAPI/xstring.h>
#include <platform/forkguard.h>

namespace {

struct SettingsEntry {
    VolumeSettings settings;
    bool newlyAllocated = true;
};

// The volumes by identity. The lock is held for a lookup or a copy only; a forked child keeps the
// parent's entries (the host gave the settings to the process, and a count done is done).
struct SettingsTable {
    platform::ForkKeptMutex lock{platform::ForkRank::ProcessTables};
    std::map<std::string, SettingsEntry> volumes;
};

SettingsTable& settingsTable()
{
    static SettingsTable* const table = new SettingsTable;
    return *table;
}

using SettingsGuard = std::lock_guard<platform::ForkKeptMutex>;

// The identity of the volume that holds path: its root's device and inode, with the root's birth
// time where the file system keeps one (a volume made anew where a removed one stood is another
// volume); the root's path when it cannot be read; empty for no path.
std::string settingsKeyOf(const std::wstring& path)
{
    if (path.empty())
        return std::string();
    std::string root;
    try {
        root = OSKOCORE::RealReaderWriterRR::path2volume(xercesc_x::w2c(path.c_str()));
    } catch (...) {
        return std::string();
    }
    struct statx status {};
    if (root.empty() || ::statx(AT_FDCWD, root.c_str(), 0, STATX_INO | STATX_BTIME, &status) != 0)
        return "path:" + root;
    std::string key = "id:" + std::to_string(::makedev(status.stx_dev_major, status.stx_dev_minor)) + ":" +
                      std::to_string(status.stx_ino);
    if (status.stx_mask & STATX_BTIME)
        key += ":" + std::to_string(status.stx_btime.tv_sec) + "." + std::to_string(status.stx_btime.tv_nsec);
    return key;
}

} // namespace

VolumeSettings VolumeSettings::of(const std::wstring& path)
{
    const std::string key = settingsKeyOf(path);
    if (key.empty())
        return VolumeSettings();
    SettingsTable& table = settingsTable();
    const SettingsGuard guard(table.lock);
    const auto found = table.volumes.find(key);
    return found == table.volumes.end() ? VolumeSettings() : found->second.settings;
}

void VolumeSettings::set(const std::wstring& path, const VolumeSettings& settings)
{
    update(path, [&settings](VolumeSettings& kept) { kept = settings; });
}

void VolumeSettings::update(const std::wstring& path, const std::function<void(VolumeSettings&)>& change)
{
    const std::string key = settingsKeyOf(path);
    if (key.empty())
        return;
    SettingsTable& table = settingsTable();
    const SettingsGuard guard(table.lock);
    change(table.volumes[key].settings);
}

bool VolumeSettings::takeNewlyAllocated(const std::wstring& path)
{
    const std::string key = settingsKeyOf(path);
    if (key.empty())
        return false;
    SettingsTable& table = settingsTable();
    const SettingsGuard guard(table.lock);
    SettingsEntry& entry = table.volumes[key];
    const bool newly = entry.newlyAllocated;
    entry.newlyAllocated = false;
    return newly;
}

void VolumeSettings::resetAll()
{
    SettingsTable& table = settingsTable();
    const SettingsGuard guard(table.lock);
    table.volumes.clear();
}
