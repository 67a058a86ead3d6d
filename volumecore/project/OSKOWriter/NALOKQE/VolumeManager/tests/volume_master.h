// A master volume made once per test run and copied by every shard: a CTest fixture of
// tools.cmake (vnt_volume_master_fixture) runs the executable's master test, which makes the
// master and publishes it in the build tree before any shard starts; a shard copies it instead of
// recording its own. Without it (a test run by hand) each process makes its own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace volume_master {

namespace fs = std::filesystem;

constexpr const char* kReady = "ready";

// The run's master folder (VNT_VOLUME_MASTER), or "".
inline fs::path shared()
{
    const char* folder = std::getenv("VNT_VOLUME_MASTER");
    return folder ? fs::path(folder) : fs::path();
}

// Copies the parts of the run's master into folder; false where the run has none. Copied, not
// linked: the rows change their copies, and the master may lie on another file system.
template <class Parts>
bool take(const fs::path& master, const fs::path& folder, const Parts& parts)
{
    if (master.empty() || !fs::exists(master / kReady))
        return false;
    for (const char* name : parts)
        fs::copy(master / name, folder / name, fs::copy_options::recursive);
    return true;
}

// Publishes the parts in folder as the run's master: made whole in a folder of its own beside it
// and renamed into place, so that no shard ever sees one half made.
template <class Parts>
void publish(const fs::path& folder, const fs::path& master, const Parts& parts)
{
    const std::string own = "." + std::to_string(::getpid());
    const fs::path made = master.string() + own + ".new";
    const fs::path old = master.string() + own + ".old";
    fs::remove_all(made);
    fs::create_directories(made);
    for (const char* name : parts)
        fs::copy(folder / name, made / name, fs::copy_options::recursive);
    std::ofstream(made / kReady) << "";
    // The master of an earlier run is moved aside first: a folder is renamed only onto an empty one.
    std::error_code absent;
    fs::rename(master, old, absent);
    fs::rename(made, master);
    fs::remove_all(old);
}

} // namespace volume_master
