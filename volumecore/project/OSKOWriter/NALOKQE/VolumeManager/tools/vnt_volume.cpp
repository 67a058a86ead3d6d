// vnt_volume: the commands' run from a command line's words on, and the result line every command
// prints.
#include "vnt_volume.h"
#include "vnt_stop_signals.h"
#include "vnt_volume_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <NALOKQE/EditListTableInfo.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQE/WriterUtil.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/WriterStatus.h>
#include <OSKOCOREAPI/xstring.h>
#include <VolumeManager/VolumeManagerResult.h>

int vntVolumeUsage()
{
    std::fprintf(stderr,
                 "usage: vnt_volume COMMAND R ...   R: the root folder of a clip volume (rvudfctl make R, then init)\n"
                 "  init R [--kesto-id HEX32] [--clips N]\n"
                 "      a fresh volume: KESTO with its index, disc meta, CLPR, EDTR and USERDATA, the general\n"
                 "      area's folder Dummies, and N test clips of 25p without essence (default 0); refused\n"
                 "      (0x8700000B) on a root that already holds KESTO, but for what an interrupted init\n"
                 "      left, which it completes\n"
                 "  check R [--repair]                  the volume's check; --repair completes or rolls back\n"
                 "                                      an interrupted update\n"
                 "  recordable R                        the frames and seconds that still fit a recording of\n"
                 "                                      the basis it names: 1920x1080 50i MPEG-2 4:2:2 50 Mbit/s\n"
                 "                                      with eight channels of 24-bit sound, whatever the\n"
                 "                                      volume holds\n"
                 "  label R TEXT\n"
                 "  rename-clip|rename-component|rename-edl R FROM TO [--mode 2]\n"
                 "  delete-clip|delete-component|delete-edl|delete-usermeta R NAME [--mode 1|2]\n"
                 "  lock-clip|lock-component R NAME on|off [--mode 1|2]\n"
                 "      NAME: an id (C0001, P0001, E0001) with --mode 1, an alias or an id with --mode 2\n"
                 "      (the default); a rename refuses --mode 1 (0x87000001). An edit list is named by its\n"
                 "      id (E0001), its file name (E0001E01) or, with --mode 2, its alias; an id that an\n"
                 "      alias entry carries names that alias (a lower-case e0007 is always an alias)\n"
                 "  component R NAME IN [--mode 1|2]    records the component stream IN as the component\n"
                 "                                      NAME ('' with --mode 1, the default for '': the next\n"
                 "                                      free id). IN: one recorded essence file such as a\n"
                 "                                      clip's KESTO/CLPR/C0001/C0001A01.MXF, not a recording\n"
                 "                                      stream\n"
                 "  usermeta R CLIP FILE                FILE: the clip's user metadata, the header metadata\n"
                 "                                      KLV of that clip (vnt_volume usermeta-template makes one)\n"
                 "  usermeta-template R CLIP FILE       writes to FILE the header metadata of the recorded clip\n"
                 "  edit R alias|discmeta FILE          FILE: a whole ALIAS.XML or DISCMETA.XML\n"
                 "  edit R nrt|edl|edl-nrt ID FILE      FILE: a clip's M01.XML (nrt, ID C0001), an edit list's\n"
                 "                                      E01.SMI (edl, ID E0001, E0001E01 or its alias; a new\n"
                 "                                      list when none has that name) or its M01.XML (edl-nrt,\n"
                 "                                      ID E0001, E0001M01 or its alias followed by M01)\n"
                 "  rewrite-edl|rewrite-usermeta R NAME FILE [--mode 1|2]\n"
                 "      rewrite-edl R '' FILE --mode 1 makes a new edit list under the next free id\n"
                 "  rewrite-nrt R CLIP-ID FILE\n"
                 "  rewrite-discmeta|rewrite-alias R FILE\n"
                 "      the files as edit and usermeta take them, handed to the volume manager whole\n"
                 "  userdata R [--general] mkdir|rmdir|rm P | put|get P FILE | mv A B | attr P N\n"
                 "      P: a path in the user-data area (KESTO/USERDATA), with --general in the general area\n"
                 "      (Dummies); a leading / is the area's top (/a.txt and a.txt are the same file)\n"
                 "Prints result=0x%%08X (its name when not 0: what the tool found) repair=<n> ...; exits 0 when\n"
                 "the result is 0, 1 when it is not, 2 on a bad command line.\n");
    return 2;
}

int vntVolumeResult(unsigned result, const std::string& rest, const std::string& reason)
{
    std::string shown = xercesc_x::w2c(WriterStatus::resultName(result).c_str());
    // A stop signal ends a wait for another writer with nothing changed; one that came while the
    // command ran to its end is said beside its success.
    const int signal = vntSettledStopSignal();
    const std::string why = result == VolumeWriterLock::kInUse && g_vntWaitCutShort
                                ? vntStoppedBy(signal) + ", nothing is changed"
                            : signal != 0 && result == 0 ? vntFinishedDespite(signal)
                            : reason.empty()             ? vntResultReason(result)
                                                         : reason;
    if (!why.empty() && (result != 0 || signal != 0))
        shown += (shown.empty() ? "" : ": ") + why;
    if (!shown.empty())
        shown = " (" + shown + ")";
    // A name given or met (an argument, an alias) breaks no line.
    std::printf("result=0x%08X%s\n", result, vntOneLine(shown + rest).c_str());
    return result == 0 ? 0 : 1;
}

std::string vntVolumeRepair(int repair) { return " repair=" + std::to_string(repair); }

std::wstring vntEditListName(const std::wstring& root, const std::wstring& name, bool metadataFile,
                             _OSKO_NAMING_MODE mode)
{
    if (!EditListTableInfo::NameChecker::checkEditListId(name, false))
        return name;
    if (mode != 1) {
        EditListTableInfo table((root + L"/KESTO/").c_str());
        if (table.isExistArbitraryName(name, nullptr).second)
            return name;
    }
    return name + (metadataFile ? L"M01" : L"E01");
}

namespace {

int vntVolumeCommand(const std::string& command, const std::wstring& root, const std::vector<std::string>& args)
{
    // A command that writes is one run under the volume's writer lock, from the names it looks up
    // (and the new id it picks) to its last write. The check takes the lock only to repair, and the
    // user-data commands take it in the calls they make (a put for all of its calls).
    const bool writes = command != "check" && command != "recordable" && command != "usermeta-template" &&
                        command != "userdata";
    std::optional<VolumeWriterLock> writer;
    if (writes)
        writer.emplace(root);
    if (writer && writer->result() != 0)
        return vntVolumeResult(writer->result(), vntVolumeRepair(0));
    if (command == "init")
        return vntVolumeInit(root, args);
    if (command == "component")
        return vntVolumeComponent(root, args);
    if (command == "userdata")
        return vntVolumeUserData(root, args);
    if (command == "edit")
        return vntVolumeEdit(root, args);
    if (command == "usermeta")
        return vntVolumeUserMeta(root, args);
    if (command == "usermeta-template")
        return vntVolumeUserMetaTemplate(root, args);
    return vntVolumeOperation(command, root, args);
}

} // namespace

bool vntVolumeStartLibraries()
{
    // The library starts the metadata libraries itself on first use; started here, a failure is
    // told before any command runs.
    return Util::startMetaLibraries();
}

int vntVolumeRun(const std::string& command, const std::string& given, const std::vector<std::string>& args)
{
    std::wstring root;
    try {
        root = xercesc_x::c2w(given.c_str());
    } catch (...) {
        std::fprintf(stderr, "vnt_volume: the path is not UTF-8\n");
        return 2;
    }
    while (root.size() > 1 && root.back() == L'/')
        root.pop_back();
    // The volume is the folder the path names, whatever path names it: every command and every
    // line it prints work on that folder.
    root = OSKOCORE::resolvedVolumeRoot(root);
    const int status = vntVolumeCommand(command, root, args);
    // A failed command says what keeps the volume from taking it (check and init have said so
    // already); a wait for another writer that a signal ended has said all in its line.
    if (status == 1 && command != "check" && command != "init" && !g_vntWaitCutShort)
        std::fputs(vntVolumeStateLines("vnt_volume", xercesc_x::w2c(root.c_str())).c_str(), stderr);
    return status;
}
