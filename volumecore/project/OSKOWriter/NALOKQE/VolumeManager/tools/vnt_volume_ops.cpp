// vnt_volume: the commands after init. The rename, delete, lock, label, check and recordable
// commands call the writer API's volume functions; the rewrite commands hand a file's bytes to the
// volume manager as the metadata editors do.
#include "vnt_volume.h"
#include "vnt_volume_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <NALOKQE/AliasName.h>
#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/ComponentTableInfo.h>
#include <NALOKQE/EditListTableInfo.h>
#include <NALOKQE/OEditList.h>
#include <NALOKQE/OUserMeta.h>
#include <NALOKQE/RefChecker.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQE/WriterUtil.h>
#include <NALOKQEAPI/DataBuffer.h>
#include <OSKOCOREAPI/xstring.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <rvudf/rvudf.h>
#include <NRTFileIO/EnumText.h>
#include <OSKOWriter/VolumeFunctions.h>
#include <VolumeManager/CalcRecordableFrame.h>
#include <VolumeManager/VolumeManager.h>
#include <VolumeManager/VolumeManagerImpl.h>
#include <VolumeManager/VolumeManagerResult.h>

namespace {

constexpr std::size_t kOpsMaxFileBytes = 64u << 20;
constexpr _OSKO_UMID_MODE kOpsUmidMode = 1;
constexpr unsigned kOpsAliasMaxBytes = 56;
// The alias list's records refuse a value longer than their field (the list does not load).
constexpr unsigned kOpsAliasRecordRefused = 0x84000008;

struct OpsCall {
    const std::wstring& root;
    std::vector<std::wstring> args; // the positional arguments after R
    _OSKO_NAMING_MODE mode;
    mutable std::wstring made; // the id of the item a command made, for its result line
    mutable std::vector<std::wstring> takenAlong; // the edit lists a clip's deletion removed with it
};

struct OpsCommand {
    std::size_t positional;
    bool takesMode;
    // Runs the operation and returns its status; may throw OSKOWriterException.
    std::function<NALOKQE::VolumeManagerStatus(const OpsCall&)> run;
};

NALOKQE::VolumeManagerStatus opsDone() { return NALOKQE::VolumeManagerStatus(); }

bool opsReadFile(const std::wstring& path, std::vector<unsigned char>& out)
{
    std::ifstream file(xercesc_x::w2c(path.c_str()), std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kOpsMaxFileBytes)
        return false;
    out.resize(static_cast<std::size_t>(size));
    file.seekg(0);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(out.data()), size));
}

// The bytes of FILE for a rewrite; stays alive with the call.
std::shared_ptr<NALOKQE::DataBuffer> opsBuffer(const std::wstring& path, std::vector<unsigned char>& bytes)
{
    if (!opsReadFile(path, bytes))
        throw std::runtime_error("cannot read " + xercesc_x::w2c(path.c_str()));
    return std::make_shared<NALOKQE::DataBuffer>(bytes.data(), bytes.size());
}

// An existing item's target (write mode 3), or a new one's (write mode 0) when none is known by
// that name or the name is empty.
template <class Make>
auto opsTarget(const std::wstring& name, KQE_RESULT unknown1, KQE_RESULT unknown2, Make make)
{
    if (name.empty())
        return make(0);
    auto existing = make(3);
    if (existing->good() != unknown1 && existing->good() != unknown2)
        return existing;
    return make(0);
}

// lock-clip and lock-component: the item and on or off.
template <class Lock>
NALOKQE::VolumeManagerStatus opsLock(const OpsCall& c, Lock lock)
{
    if (c.args[1] != L"on" && c.args[1] != L"off")
        throw std::invalid_argument("on or off");
    lock(c.root, c.args[0], c.args[1] == L"on", c.mode);
    return opsDone();
}

const std::map<std::string, OpsCommand>& opsCommands()
{
    static const std::map<std::string, OpsCommand> commands = {
        {"rename-clip", {2, true, [](const OpsCall& c) {
             OSKOWriter::RenameClipFile(c.root, c.args[0], c.args[1], c.mode);
             return opsDone();
         }}},
        {"delete-clip", {1, true, [](const OpsCall& c) {
             const std::vector<std::wstring> editlists = vntEditListsUsing(c.root, c.args[0], c.mode);
             OSKOWriter::DeleteClipFile(c.root, c.args[0], c.mode);
             for (const std::wstring& editlist : editlists)
                 if (!vntIsFolder(vntNarrowPath(c.root + L"/KESTO/EDTR/" + editlist)))
                     c.takenAlong.push_back(editlist);
             return opsDone();
         }}},
        {"lock-clip", {2, true, [](const OpsCall& c) { return opsLock(c, OSKOWriter::LockClipFile); }}},
        {"rename-component", {2, true, [](const OpsCall& c) {
             OSKOWriter::RenameComponentFile(c.root, c.args[0], c.args[1], c.mode);
             return opsDone();
         }}},
        {"delete-component", {1, true, [](const OpsCall& c) {
             OSKOWriter::DeleteComponentFile(c.root, c.args[0], c.mode);
             return opsDone();
         }}},
        {"lock-component", {2, true, [](const OpsCall& c) { return opsLock(c, OSKOWriter::LockComponentFile); }}},
        {"rename-edl", {2, true, [](const OpsCall& c) {
             OSKOWriter::RenameEdlFile(c.root, vntEditListName(c.root, c.args[0], false, c.mode),
                                       vntEditListName(c.root, c.args[1], false, c.mode), c.mode);
             return opsDone();
         }}},
        {"delete-edl", {1, true, [](const OpsCall& c) {
             OSKOWriter::DeleteEdlFile(c.root, vntEditListName(c.root, c.args[0], false, c.mode), c.mode);
             return opsDone();
         }}},
        {"delete-usermeta", {1, true, [](const OpsCall& c) {
             OSKOWriter::DeleteUserMetaFile(c.root, c.args[0], c.mode);
             return opsDone();
         }}},
        {"label", {1, false, [](const OpsCall& c) {
             OSKOWriter::SetVolumeLabel(c.root, c.args[0]);
             return opsDone();
         }}},
        {"rewrite-edl", {2, true, [](const OpsCall& c) {
             std::vector<unsigned char> bytes;
             const auto buffer = opsBuffer(c.args[1], bytes);
             const std::wstring name = vntEditListName(c.root, c.args[0], false, c.mode);
             const auto target = opsTarget(name, OEditList::KQE_OEDITLIST_ID_UNKNOWN,
                                           OEditList::KQE_OEDITLIST_ALIAS_UNKNOWN, [&c, &name](int writeMode) {
                                               return std::make_shared<OEditList>(c.root, name, c.mode, writeMode,
                                                                                  4);
                                           });
             const NALOKQE::VolumeManagerStatus status =
                 NALOKQE::RewriteEdlFile(c.root, name, target, buffer, c.mode, kOpsUmidMode);
             c.made = target->getTargetId();
             return status;
         }}},
        {"rewrite-nrt", {2, false, [](const OpsCall& c) {
             std::vector<unsigned char> bytes;
             const auto buffer = opsBuffer(c.args[1], bytes);
             // The clip's folder is named by the id: nothing else may become a path.
             const std::wstring& id = c.args[0];
             if (id.size() != 5 || id[0] != L'C' || id.find_first_not_of(L"0123456789", 1) != std::wstring::npos)
                 throw std::invalid_argument("a clip id");
             auto target = std::make_shared<VntClipTarget>(c.root, id, 3, 3);
             return NALOKQE::RewriteClipNRTMetaFile(c.root, c.args[0], target, buffer, c.mode);
         }}},
        {"rewrite-usermeta", {2, true, [](const OpsCall& c) {
             std::vector<unsigned char> bytes;
             const auto buffer = opsBuffer(c.args[1], bytes);
             const auto target = opsTarget(c.args[0], OUserMeta::KQE_OUSERMETA_MISSING,
                                           OUserMeta::KQE_OUSERMETA_MISSING, [&c](int writeMode) {
                                               return std::make_shared<OUserMeta>(c.root, c.args[0], c.mode,
                                                                                  writeMode);
                                           });
             return NALOKQE::RewriteUserMetaFile(c.root, c.args[0], target, buffer, c.mode);
         }}},
        {"rewrite-discmeta", {1, false, [](const OpsCall& c) {
             std::vector<unsigned char> bytes;
             const auto buffer = opsBuffer(c.args[0], bytes);
             return NALOKQE::RewriteDiscMetaFile(c.root, std::make_shared<OBase>(c.root, L"", 1, 3, 1, 0), buffer);
         }}},
        {"rewrite-alias", {1, false, [](const OpsCall& c) {
             std::vector<unsigned char> bytes;
             const auto buffer = opsBuffer(c.args[0], bytes);
             return NALOKQE::RewriteAliasFile(c.root, std::make_shared<OBase>(c.root, L"", 1, 3, 0, 0), buffer);
         }}},
    };
    return commands;
}

// Whether the file at path holds only zero bytes from offset on (holes are skipped).
bool opsZerosFrom(const std::string& path, std::uint64_t offset)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    std::vector<char> buffer(std::size_t{1} << 20);
    const std::vector<char> zero(buffer.size(), 0);
    bool zeros = true;
    for (off_t at = static_cast<off_t>(offset); zeros;) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            zeros = errno == ENXIO;
            break;
        }
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole <= data)
            break;
        for (at = data; zeros && at < hole;) {
            const ssize_t got = ::pread(fd, buffer.data(), std::min<off_t>(hole - at, buffer.size()), at);
            if (got <= 0) {
                zeros = false;
                break;
            }
            zeros = std::memcmp(buffer.data(), zero.data(), static_cast<std::size_t>(got)) == 0;
            at += got;
        }
    }
    ::close(fd);
    return zeros;
}

// The end of the KLV items the MXF file at path holds from its start, where only zeros follow them
// (a file grown with zeros); 0 otherwise.
std::uint64_t opsMxfEndBeforeZeros(const std::string& path)
{
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in)
        return 0;
    const unsigned char prefix[4] = {0x06, 0x0E, 0x2B, 0x34};
    std::uint64_t end = 0;
    for (unsigned char key[16]; size - end >= sizeof key;) {
        if (!in.read(reinterpret_cast<char*>(key), sizeof key) || std::memcmp(key, prefix, sizeof prefix) != 0)
            break;
        // The BER length: one octet below 0x80, else 1 to 8 octets, big-endian, after its form.
        const int form = in.get();
        std::uint64_t length = form < 0x80 ? static_cast<std::uint64_t>(form) : 0;
        for (int octets = form & 0x7F; form > 0x80 && octets > 0 && form <= 0x88; --octets)
            length = (length << 8) | static_cast<unsigned char>(in.get());
        const std::streamoff value = in.tellg();
        if (form < 0 || form == 0x80 || form > 0x88 || !in || value < 0 ||
            length > size - static_cast<std::uint64_t>(value))
            return 0;
        end = static_cast<std::uint64_t>(value) + length;
        in.seekg(static_cast<std::streamoff>(end));
    }
    return end > 0 && end < size && opsZerosFrom(path, end) ? end : 0;
}

// A file of the volume the disc driver holds fewer blocks for than its bytes take (grown outside the
// driver past the blocks left free): the line naming it, with its way out (an MXF file grown with
// zeros cut back to its own end, else its item's deletion, else moved out by hand); empty when the
// driver holds every file's blocks.
std::string opsDriverBlocksLine(const std::wstring& root)
{
    const std::string path = xercesc_x::w2c(root.c_str());
    const std::string volume = platform::discVolumeRoot(path);
    std::string problem;
    if (volume.empty() || rvudf::checkVolume(volume, problem) != rvudf::VolumeCheck::Unsound)
        return std::string();
    const std::size_t at = problem.rfind(": ");
    const std::string tail = at == std::string::npos ? std::string() : problem.substr(at + 2);
    if (tail != "no blocks" && tail.find(" blocks for ") == std::string::npos)
        return std::string();
    const std::string shown = problem.substr(0, at);
    const std::string file = volume + "/" + shown;
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(file, error);
    if (error)
        return std::string();
    // The name as the check shows names: no byte of it breaks the line.
    const std::string named =
        OSKOCORE::isPlainText(shown) ? shown : xercesc_x::w2c(::Util::shownName(shown).c_str());
    const std::string line = named + ": " + std::to_string(size) + " bytes, more than the disc holds blocks for";
    std::string wayOut;
    try {
        wayOut = vntWayOut(root, xercesc_x::c2w(line.c_str()));
    } catch (...) {
        // A name that is no UTF-8 text names no item's deletion.
    }
    const std::string clip = "KESTO/CLPR/";
    const std::uint64_t end = shown.compare(0, clip.size(), clip) == 0 && shown.size() > 4 &&
                                      shown.compare(shown.size() - 4, 4, ".MXF") == 0
                                  ? opsMxfEndBeforeZeros(file)
                                  : 0;
    if (end != 0)
        wayOut = " (truncate -s " + std::to_string(end) + " " + vntShellWord(file) +
                 " cuts it back to its MXF's own end, only zeros follow it" +
                 (wayOut.empty() ? ")" : "; else " + wayOut.substr(2));
    if (wayOut.empty())
        wayOut = " (move it out of the volume by hand)";
    return "vnt_volume: " + line + wayOut + "\n";
}

// check R [--repair]: the check, and with --repair the repair of a pending update. On a volume
// that checks clean, or whose index and folders disagree, the repair only puts back a damaged
// alias list from its copy (and a DISCMETA.XML that does not load) and sweeps the temporaries of
// killed writers, and the line stays the check's unless that fails (a write-protected volume takes
// no repair). The repair holds the volume's writer lock from its check on; the check alone takes
// none (where it finds fault while another process holds the lock, it answers that the volume is in
// use: an update is running).
int opsCheck(const std::wstring& root, bool repair)
{
    NALOKQE::VolumeManagerStatus status;
    std::optional<VolumeWriterLock> writer;
    if (repair)
        writer.emplace(root);
    if (writer && writer->result() != 0)
        status.result = writer->result();
    else try {
        std::uint32_t result = 0;
        OSKOWriter::CheckVolume(root, false, &result);
        status.result = result;
        // The library's repair for the check's answer, as every caller of it makes it.
        if (repair)
            status = NALOKQE::RepairChecked(root, result);
        if (repair && result == 0x87000004) {
            // A disagreement of the index and the folders that stood before is left by the repair,
            // and so is what it leaves until it is moved out by hand: the line says it stands.
            if (status.result == 0) {
                std::uint32_t after = 0;
                try {
                    OSKOWriter::CheckVolume(root, false, &after);
                } catch (const OSKOWriterException&) {
                    after = 0;
                }
                if (after == VolumeManagerResult::INDEX_FOLDERS_DIFFER || after == 0x87000004)
                    status.result = after;
            }
        }
    } catch (const OSKOWriterException& e) {
        status = NALOKQE::VolumeManagerStatus(e.resultCode(), e.repairStatus());
    }
    // A file the disc driver holds too few blocks for keeps the volume from passing; the repair
    // leaves it.
    const std::string blocks = status.result == 0 || status.result == VolumeManagerResult::INDEX_FOLDERS_DIFFER
                                   ? opsDriverBlocksLine(root)
                                   : std::string();
    if (!blocks.empty() && status.result == 0)
        status.result = VolumeManagerResult::INDEX_FOLDERS_DIFFER;
    std::fputs(blocks.c_str(), stderr);
    // Say which items the index and the folders disagree on, and what stands where a file belongs.
    if (status.result == VolumeManagerResult::INDEX_FOLDERS_DIFFER)
        std::fputs(vntDifferenceLines("vnt_volume", root).c_str(), stderr);
    if (status.result != 0 && status.result != VolumeWriterLock::kInUse) {
        // An item's file that is not one is left with its item: the clip's deletion takes it.
        const bool itemFiles = status.result == VolumeManagerResult::INDEX_FOLDERS_DIFFER;
        for (const std::wstring& line : VolumeChecker(root).entriesNotFiles())
            std::fprintf(stderr, "vnt_volume: %s%s\n", xercesc_x::w2c(line.c_str()).c_str(),
                         itemFiles ? vntWayOut(root, line).c_str() : "");
    }
    // Say what keeps the volume from passing; of a volume that passes, a DISCMETA.XML that the
    // next update or opening replaces and a file of a pair that the repair writes back. The writer
    // lock's reason is the one of the refusal met.
    const std::string path = xercesc_x::w2c(root.c_str());
    const std::string reason = status.result == VolumeManagerResult::CHECK_FAILED ? vntNoIndexLoadsReason(path)
                                                                                    : vntResultReason(status.result);
    const std::string lines =
        status.result != 0 ? vntVolumeStateLines("vnt_volume", path, !repair)
                           : vntDiscMetaLine("vnt_volume", path) + vntPairRestoreLines("vnt_volume", path);
    std::fputs(lines.c_str(), stderr);
    return vntVolumeResult(status.result, vntVolumeRepair(status.repairStatus), reason);
}

// recordable R: the frames and seconds the next clip may take, counted in the one recording format
// whatever the volume holds (so that a recording never raises them), which the line names: its
// rate, video codec and sound as the index writes them. A failure gives no figures.
int opsRecordable(const std::wstring& root)
{
    KQE_RESULT result = 0;
    std::int32_t frames = 0;
    int seconds = 0;
    try {
        frames = OSKOWriter::getRecordableFrame(root);
        int again = 0;
        result = VolumeManagerImpl(root).getRecordableFrame(again, seconds);
    } catch (const OSKOWriterException& e) {
        result = e.resultCode();
    }
    const CalcRecordableFrame::CodecSpecificInfo basis = CalcRecordableFrame::CodecSpecificInfo::recordingFormat();
    const std::wstring named = std::wstring(FpsToXML(basis.fps)) + L"," + VideoCodecToXML(basis.video) + L"," +
                               std::to_wstring(basis.channels) + L"x" +
                               AudioCodecToXML(AudioCodecFromParam(1, static_cast<unsigned>(basis.quantizationBits)));
    const std::string figures =
        result != 0 ? std::string() : " frames=" + std::to_string(frames) + " seconds=" + std::to_string(seconds);
    return vntVolumeResult(result, vntVolumeRepair(0) + figures + " basis=" + xercesc_x::w2c(named.c_str()));
}

// What the writer's name of some codes leaves unsaid ("MoveFile error" for a name that names
// nothing or a clip without user metadata, "File is already existed" for a rename to the same
// name, "API call is invalid" for a locked item, the naming mode of a rename in mode 1), why a new
// name is no alias, the alias a list
// cannot store (the list given, else the volume's), and the file of a rewrite that does not parse;
// empty for every other result.
std::string opsReason(const std::wstring& root, const std::string& command, unsigned result,
                      const std::vector<std::string>& names, int mode)
{
    const std::string kind = command.find("-clip") != std::string::npos        ? "clip"
                             : command.find("-component") != std::string::npos ? "component"
                             : command.find("-edl") != std::string::npos       ? "edit list"
                             : command == "delete-usermeta"                    ? "clip"
                                                                               : "item";
    if (result == VolumeManagerResult::LOCKED)
        return "the " + kind + " is locked";
    // Naming mode 1 names an item by its id, which no rename changes.
    if (result == VolumeManagerResult::NAMING_MODE && command.rfind("rename-", 0) == 0 && mode == 1 &&
        names.size() == 2)
        return "naming mode 1 renames no " + kind + ", whose id stays; without --mode 1 the rename gives " + names[0] +
               " the name " + names[1] + "; the volume is unchanged";
    if (result == VolumeManagerResult::INVALID_NAME && command == "label")
        return "the label holds a character that XML 1.0 cannot hold; the volume is unchanged";
    // A new name no alias may take.
    if (result == VolumeManagerResult::INVALID_NAME && command.rfind("rename-", 0) == 0 && names.size() == 2) {
        std::wstring name;
        try {
            name = xercesc_x::c2w(names[1].c_str());
        } catch (...) {
            return std::string();
        }
        const std::string refusal = alstAliasRefusal(name, kOpsAliasMaxBytes);
        return refusal.empty() ? refusal : refusal + "; the volume is unchanged";
    }
    // An alias the list cannot store, in the list given or in the volume's own: no update cuts it.
    if (result == kVntParseError || result == kOpsAliasRecordRefused) {
        std::vector<std::wstring> unfit;
        if (command == "rewrite-alias" && !names.empty())
            unfit = AliasStreamWriterImpl::unfitAliases(names.back());
        else if (command.rfind("rewrite-", 0) != 0)
            unfit = VolumeChecker(root).unstorableAliases();
        if (!unfit.empty())
            return xercesc_x::w2c(unfit.front().c_str()) + "; the volume is unchanged";
    }
    if (result == VolumeManagerResult::NOT_FOUND && !names.empty())
        return vntVolumeNoItem(kind, names[0]);
    if (result == VolumeManagerResult::EXISTS && command.rfind("rename-", 0) == 0 && names.size() == 2 &&
        names[0] == names[1])
        return "the " + kind + " is already named " + names[0];
    if (result == OUserMeta::KQE_OUSERMETA_MISSING && command == "delete-usermeta" && !names.empty())
        return "no user metadata of " + names[0];
    // A clip's M01.XML of another clip, whose UMID it carries.
    if ((result == kVntParseError || result == KQE_REF_UMID_DIFFERS) && command == "rewrite-nrt" && names.size() == 2) {
        const std::string other = vntNrtOtherClipReason(root, names[0], names[1]);
        if (!other.empty())
            return other;
    }
    // A clip's M01.XML that another clip's, or another take of it, is: what the index gives it.
    if (command == "rewrite-nrt" && (result == KQE_REF_UMID_DIFFERS || result == KQE_REF_DURATION_DIFFERS) &&
        !names.empty())
        return std::string("the M01.XML given names another ") +
               (result == KQE_REF_UMID_DIFFERS ? "clip (its TargetMaterial umidRef)" : "duration (its Duration)") +
               " than KESTO/INDEX.XML gives clip " + names.front() + "; the volume is unchanged";
    // The XML file a rewrite hands on, which the writer did not parse.
    if (result == kVntParseError && command.rfind("rewrite-", 0) == 0 && command != "rewrite-usermeta" &&
        !names.empty())
        return vntXmlFileReason(names.back());
    return std::string();
}

// Of a deletion or rename refused before it changed anything because a folder it would move holds
// what is none of its item's files (a user's file, a folder where a file belongs): what was refused
// and why; said: the lines above name what stands there. Of a hidden folder's deletion, that it is
// the user's. Empty for any other command.
std::string opsFolderStepRefusal(const std::string& command, const std::vector<std::string>& names, bool said)
{
    const bool deletion = command.rfind("delete-", 0) == 0;
    if ((!deletion && command.rfind("rename-", 0) != 0) || names.empty())
        return std::string();
    const std::string kind = command.find("-clip") != std::string::npos   ? "clip"
                             : command.find("-edl") != std::string::npos  ? "edit list"
                             : command.find("-component") != std::string::npos ? "component"
                                                                             : std::string();
    if (kind.empty())
        return std::string();
    if (deletion && !names[0].empty() && names[0][0] == '.')
        return "the deletion of " + names[0] + " is refused: it is a hidden folder, what a system leaves (a user's "
               "trash), no " + kind + "'s" + (said ? " (named above, with what to do)" : "") + "; nothing is changed";
    return std::string("the ") + (deletion ? "deletion" : "rename") + " of " + kind + " " + names[0] +
           " is refused: a folder it would " + (deletion ? "remove" : "move") + " holds what is none of its item's "
           "files" + (said ? " (named above, with what to do)" : "") + "; nothing is changed";
}

} // namespace

std::string vntVolumeNoItem(const std::string& kind, const std::string& name) { return "no " + kind + " named " + name; }

int vntVolumeOperation(const std::string& command, const std::wstring& root, const std::vector<std::string>& args)
{
    if (command == "check" && args.size() <= 1 && (args.empty() || args[0] == "--repair"))
        return opsCheck(root, !args.empty());
    if (command == "recordable" && args.empty())
        return opsRecordable(root);
    const auto found = opsCommands().find(command);
    if (found == opsCommands().end())
        return vntVolumeUsage();
    const OpsCommand& op = found->second;
    OpsCall call{root, {}, 2, {}, {}};
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (op.takesMode && args[i] == "--mode" && i + 1 < args.size() && (args[i + 1] == "1" || args[i + 1] == "2")) {
            call.mode = args[++i][0] - '0';
            continue;
        }
        positional.push_back(args[i]);
    }
    for (const std::string& arg : positional) {
        // A deletion in naming mode 1 takes a folder's name that is no text by its bytes, as the
        // check shows it.
        const bool deletion = command.rfind("delete-", 0) == 0 && command != "delete-usermeta" && call.mode == 1;
        if (deletion && call.args.empty() && !::Util::isText(arg)) {
            call.args.push_back(::Util::shownName(arg));
            continue;
        }
        try {
            call.args.push_back(xercesc_x::c2w(arg.c_str()));
        } catch (...) {
            std::fprintf(stderr, "vnt_volume: an argument is not UTF-8\n");
            return 2;
        }
    }
    if (call.args.size() != op.positional)
        return vntVolumeUsage();
    NALOKQE::VolumeManagerStatus status;
    try {
        status = op.run(call);
    } catch (const OSKOWriterException& e) {
        status = NALOKQE::VolumeManagerStatus(e.resultCode(), e.repairStatus());
    } catch (const std::invalid_argument&) {
        return vntVolumeUsage();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "vnt_volume: %s\n", e.what());
        return 2;
    }
    // A folder step refused before anything changed: what stands where on the volume, and what
    // removes it.
    bool said = false;
    if (status.result == VolumeManagerResult::FOLDER_STEP && status.repairStatus == 0) {
        const VolumeChecker checker(root);
        std::vector<std::wstring> lines;
        const auto say = [&](const std::wstring& line) {
            if (line.empty() || std::find(lines.begin(), lines.end(), line) != lines.end())
                return;
            std::fprintf(stderr, "vnt_volume: %s%s\n", xercesc_x::w2c(line.c_str()).c_str(), vntWayOut(root, line).c_str());
            lines.push_back(line);
            said = true;
        };
        for (const std::wstring& line : checker.entriesNotFiles())
            say(line);
        // A folder a user renamed, or the entry of the item whose files it holds: the move back; and
        // the line the item's refusal took (a file of the item standing in another folder).
        const wchar_t* contents = command.find("-clip") != std::string::npos        ? L"CLPR"
                                  : command.find("-edl") != std::string::npos       ? L"EDTR"
                                  : command.find("-component") != std::string::npos ? L"CMPTR"
                                                                                    : nullptr;
        if (contents != nullptr && !call.args.empty()) {
            say(checker.itemElsewhereLine(contents, call.args[0]));
            say(checker.swappedFolderLine(contents, call.args[0]));
            say(checker.entryLeftByHand(contents, call.args[0]));
            // A hidden folder the deletion would remove: check's line for it, which says what to do.
            if (command.rfind("delete-", 0) == 0) {
                const std::wstring hidden =
                    L"KESTO/" + std::wstring(contents) + L"/" + call.args[0] + L" is a hidden folder, ";
                for (const std::wstring& line : checker.indexFolderDifferences())
                    if (line.compare(0, hidden.size(), hidden) == 0)
                        say(line);
            }
        }
    }
    std::string rest = vntVolumeRepair(status.repairStatus);
    if (status.result == 0 && !call.made.empty())
        rest += " edl=" + xercesc_x::w2c(call.made.c_str());
    if (status.result == 0 && !call.takenAlong.empty())
        rest += " edl=" + vntJoined(call.takenAlong, ",") + " deleted with it";
    std::string reason = opsReason(root, command, status.result, positional, call.mode);
    if (reason.empty() && status.result == VolumeManagerResult::FOLDER_STEP && status.repairStatus == 0)
        reason = opsFolderStepRefusal(command, positional, said);
    return vntVolumeResult(status.result, rest, reason);
}
