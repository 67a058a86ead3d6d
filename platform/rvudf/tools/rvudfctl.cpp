// rvudfctl: makes and inspects emulated disc volumes.
//   rvudfctl make R [key=value...]   make R a volume, or rewrite its settings keeping its state; over
//                                    files R holds without settings, says the zones made and what is
//                                    free on stderr
//   rvudfctl show R                  the volume's state as key=value lines
//   rvudfctl extents FILE            the driver's extents of a file, one extent=<zone>,<block>,<count> a line
//                                    (a file it never met is placed first); one without blocks is said so
//                                    (status 1)
//   rvudfctl check R                 every file holds the blocks of its size, none held twice (status 1
//                                    with the first problem)
// Exit status 0 on success, 1 when the request fails, 2 on a bad command line.
#include <cstdio>
#include <cstring>
#include <optional>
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
                 "                                        settings and state), or rewrites its settings;\n"
                 "                                        a zone not given holds the files R holds\n"
                 "       rvudfctl show R                  the volume's state\n"
                 "       rvudfctl extents FILE            the blocks the volume records for a file (a file\n"
                 "                                        met for the first time takes its blocks; status 1\n"
                 "                                        when it holds none)\n"
                 "       rvudfctl check R                 every file holds the blocks of its size and no\n"
                 "                                        block is held twice (status 1 with the problem)\n"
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

// A message as one line: each control byte of a name in it (a line feed, CR, TAB, DEL) as \xHH.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
        line += byte < 0x20 || byte == 0x7F ? std::string(escaped) : std::string(1, c);
    }
    return line;
}

int printExtents(const char* file)
{
    std::optional<std::vector<platform::RVFS_SPACE_ENTRY>> extents;
    std::string error;
    if (!rvudf::fileExtents(file, extents, error)) {
        std::fprintf(stderr, "rvudfctl: %s\n", oneLine(error).c_str());
        return 1;
    }
    if (!extents) {
        std::fprintf(stderr, "rvudfctl: %s: the volume holds no blocks for this file (no free ones left)\n",
                     oneLine(file).c_str());
        return 1;
    }
    for (const platform::RVFS_SPACE_ENTRY& entry : *extents)
        std::printf("extent=%u,%u,%u\n", entry.ZoneId, entry.BlockOffset, entry.NumberOfBlocks);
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
        std::string made;
        if (!rvudf::makeVolume(argv[2], std::vector<std::string>(argv + 3, argv + argc), error, &made)) {
            std::fprintf(stderr, "rvudfctl: %s (rvudfctl alone lists the keys)\n", oneLine(error).c_str());
            return 1;
        }
        // Over files it holds without settings, the sizes taken are said: the disc's own are lost.
        if (!made.empty())
            std::fprintf(stderr, "rvudfctl: %s holds %s\n", argv[2], made.c_str());
        return 0;
    }
    if (argc != 3)
        return usage();
    if (command == "show") {
        std::string text;
        if (!rvudf::showVolume(argv[2], text, error)) {
            std::fprintf(stderr, "rvudfctl: %s\n", oneLine(error).c_str());
            return 1;
        }
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    if (command == "extents")
        return printExtents(argv[2]);
    if (command == "check") {
        if (rvudf::checkVolume(argv[2], error) != rvudf::VolumeCheck::Sound) {
            std::fprintf(stderr, "rvudfctl: %s\n", oneLine(error).c_str());
            return 1;
        }
        return 0;
    }
    return usage();
}
