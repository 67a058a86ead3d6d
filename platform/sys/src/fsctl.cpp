// The entry point of the disc file-system driver's requests.
#include <platform/fsctl.h>

#include <cerrno>
#include <mutex>
#include <utility>

#include <platform/forkguard.h>

namespace platform {

namespace {

// Being fork-kept, it is taken before a fork and let go on both sides, so a child never starts
// with it held.
ForkKeptMutex& driverMutex()
{
    static ForkKeptMutex mutex(ForkRank::DriverSlot);
    return mutex;
}

FsctlDriver& installedDriver()
{
    static FsctlDriver driver;
    return driver;
}

} // namespace

int fsctl(const char* path, std::uint32_t request, void* record, unsigned int options)
{
    FsctlDriver driver;
    {
        // The driver is copied under the lock and called after it is let go, so the driver may
        // itself call fsctl or setFsctlDriver.
        std::lock_guard<ForkKeptMutex> lock(driverMutex());
        driver = installedDriver();
    }
    if (!driver) {
        errno = ENOTTY;
        return -1;
    }
    return driver(path, request, record, options);
}

FsctlDriver setFsctlDriver(FsctlDriver driver)
{
    // A request that copied the replaced driver earlier may still be running in it.
    std::lock_guard<ForkKeptMutex> lock(driverMutex());
    return std::exchange(installedDriver(), std::move(driver));
}

} // namespace platform
