// rvudfctl: makes and inspects emulated disc volumes.
//   rvudfctl make R [key=value...]   make R a volume, or rewrite its settings keeping its state
//   rvudfctl show R                  the volume's state as key=value lines
//   rvudfctl extents FILE            the driver's extents of a file, one extent=<zone>,<block>,<count> a line
// Exit status 0 on success, 1 when the request fails, 2 on a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <platform/fsctl.h>
#include <rvudf/rvudf.h>

namespace {

struct KeyHelp {
    const char* key;
    const char* text;
};

const KeyHelp kKeyHelp[] = {
    {"fstype", "the file-system type the volume reports"},
    {"medium_type", "the medium kind (83 = 0x53)"},
    {"zones", "2 or 3: the management zone 0 and one or two data zones"},
    {"zone0_blocks", "blocks of the management zone (metadata files)"},
    {"zone1_blocks", "blocks of the first data zone (essence)"},
    {"zone2_blocks", "blocks of the second data zone (with zones=3)"},
    {"write_protect_flags", "the medium's write-protect flags"},
    {"mount_status", "the mount status the driver reports"},
    {"access_mode", "the access mode the driver reports"},
    {"media_status", "the medium status the driver reports"},
    {"volume_status", "the volume status the driver reports"},
    {"firmware", "the drive's firmware version, four digits"},
};

int usage()
{
    std::fprintf(stderr,
                 "usage: rvudfctl make R [key=value...]   makes the folder R a volume (R/.rvudf holds its\n"
                 "                                        settings and state), or rewrites its settings\n"
                 "       rvudfctl show R                  the volume's state\n"
                 "       rvudfctl extents FILE            the blocks of a file on its volume\n"
                 "Keys of make, with their defaults (a block is 2048 bytes):\n");
    std::istringstream defaults(rvudf::defaultSettings());
    for (std::string line; std::getline(defaults, line);) {
        const std::string key = line.substr(0, line.find('='));
        const char* text = "";
        for (const KeyHelp& help : kKeyHelp)
            if (key == help.key)
                text = help.text;
        std::fprintf(stderr, "  %-24s %s\n", line.c_str(), text);
    }
    std::fprintf(stderr,
                 "  fail=REQUEST:ERRNO[@N]   makes the N-th (or every) driver request of that kind fail\n"
                 "A recording of 50 Mbit/s with eight sound channels takes about 220 000 blocks a minute:\n"
                 "zone1_blocks=1048576 (2 GiB) holds a few minutes.\n"
                 "Exit status 0 on success, 1 when the request fails, 2 on a bad command line.\n");
    return 2;
}

int printExtents(const char* file)
{
    rvudf::install();
    platform::RVFS_SPACE_ENTRIES_BUFFER record{nullptr, 0};
    if (platform::fsctl(file, platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0) == -1) {
        std::fprintf(stderr, "rvudfctl: %s: %s\n", file, std::strerror(errno));
        return 1;
    }
    std::vector<platform::RVFS_SPACE_ENTRY> entries(record.TotalSpaceCount);
    record.SpaceEntries = entries.data();
    if (!entries.empty() && platform::fsctl(file, platform::RVFSCTL_GET_FILE_ALLOCATION, &record, 0) == -1) {
        std::fprintf(stderr, "rvudfctl: %s: %s\n", file, std::strerror(errno));
        return 1;
    }
    for (std::uint32_t i = 0; i < record.TotalSpaceCount && i < entries.size(); ++i)
        std::printf("extent=%u,%u,%u\n", entries[i].ZoneId, entries[i].BlockOffset, entries[i].NumberOfBlocks);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    std::string error;
    if (command == "make") {
        if (!rvudf::makeVolume(argv[2], std::vector<std::string>(argv + 3, argv + argc), error)) {
            std::fprintf(stderr, "rvudfctl: %s (rvudfctl alone lists the keys)\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 3)
        return usage();
    if (command == "show") {
        std::string text;
        if (!rvudf::showVolume(argv[2], text, error)) {
            std::fprintf(stderr, "rvudfctl: %s\n", error.c_str());
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (command == "extents")
        return printExtents(argv[2]);
    return usage();
}
