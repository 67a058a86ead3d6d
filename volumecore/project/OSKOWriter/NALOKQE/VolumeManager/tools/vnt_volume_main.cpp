// vnt_volume COMMAND R ...: changes and checks the clip volume at R through the writer's volume
// functions. Each command prints "result=0x%08X", the result's name in parentheses when it is not 0
// (followed by what the tool found, as in "(MoveFile error: no clip named X)"), "repair=<n>" and what
// it reports besides; names and paths are UTF-8 whatever the locale. It exits 0 when the result is
// 0, 1 when it is not, 2 on a bad command line or an unreadable input file. A command that writes
// finishes its update when SIGINT, SIGTERM or SIGHUP comes (a put rolls back unless it has replaced
// its file, a wait for another writer ends with nothing changed), prints its line ("finished despite
// SIGINT" beside a success) and exits with 128 + the signal's number; one it was started ignoring
// stays ignored.
#include "vnt_volume.h"
#include "vnt_stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/xstring.h>
#include <VolumeManager/VolumeManagerResult.h>

namespace {

// Every command but check without --repair, recordable, usermeta-template and userdata get.
bool vntCommandWrites(const std::string& command, const std::vector<std::string>& args)
{
    if (command == "check")
        return std::find(args.begin(), args.end(), "--repair") != args.end();
    if (command == "userdata") {
        const std::size_t op = !args.empty() && args[0] == "--general" ? 1 : 0;
        return op >= args.size() || args[op] != "get";
    }
    return command != "recordable" && command != "usermeta-template";
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is changed or a thread started: no stop signal ends a writing command in the
    // middle of an update.
    if (argc >= 3 && vntCommandWrites(argv[1], std::vector<std::string>(argv + 3, argv + argc)))
        vntHoldStopSignals();
    if (argc < 3)
        return vntVolumeUsage();
    const std::string command = argv[1];
    const char* given = argv[2];
    // A path whose bytes are no UTF-8 has no text form to work on: the commands that take no file
    // of their own work in the folder it names, as the working folder.
    if (!OSKOCORE::isText(given)) {
        const std::string shown = xercesc_x::w2c(OSKOCORE::shownName(given).c_str());
        if (command != "check" && command != "recordable") {
            std::fprintf(stderr, "vnt_volume: the path %s is not UTF-8: give it as . from a working folder in it "
                                 "(cd into it first), or give a link to it whose path is UTF-8\n", shown.c_str());
            return 2;
        }
        if (::chdir(given) != 0) {
            std::fprintf(stderr, "vnt_volume: %s is no clip volume: it cannot be entered (%s)\n", shown.c_str(),
                         std::strerror(errno));
            return vntVolumeResult(VolumeManagerResult::CHECK_FAILED, vntVolumeRepair(0));
        }
        std::fprintf(stderr, "vnt_volume: the path %s is not UTF-8: %s works in it as its working folder, which the "
                             "lines below name . (the commands they give run from there)\n", shown.c_str(),
                     command.c_str());
        given = ".";
    }
    if (!vntVolumeStartLibraries()) {
        std::fprintf(stderr, "vnt_volume: no memory for the data pool\n");
        return 1;
    }
    return vntStoppedStatus(vntVolumeRun(command, given, std::vector<std::string>(argv + 3, argv + argc)));
}
