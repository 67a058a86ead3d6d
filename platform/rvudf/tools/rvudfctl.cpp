// rvudfctl: makes and inspects emulated disc volumes.
//   rvudfctl make R [key=value...]   make R a volume, or rewrite its settings keeping its state
//   rvudfctl show R                  the volume's state as key=value lines
//   rvudfctl extents FILE            the driver's extents of a file, one extent=<zone>,<block>,<count> a line
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <platform/fsctl.h>
#include <rvudf/rvudf.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: rvudfctl make R [key=value...] | show R | extents FILE\n");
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
            std::fprintf(stderr, "rvudfctl: %s\n", error.c_str());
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
