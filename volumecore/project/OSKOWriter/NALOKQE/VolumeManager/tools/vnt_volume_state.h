// What the volume tools tell a user about the state of a volume that a command failed on or that
// check reports: a disc driver that does not answer for it, an interrupted update pending (what it
// left and that check --repair settles it), a DISCMETA.XML that does not load or is missing, a
// management file no update or repair can settle, or no volume at all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/ComponentTableInfo.h>
#include <NALOKQE/EditListTableInfo.h>
#include <NALOKQE/FolderTemporaries.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQE/WriterUtil.h>
#include <OSKOCOREAPI/xstring.h>
#include <VolumeManager/VolumeManagerResult.h>
#include <platform/boundedfile.h>
#include <platform/fsinfo.h>
#include <rvudf/rvudf.h>

// Whether the root's KESTO holds one of the names (links are not followed).
inline bool vntKestoHolds(const std::string& root, std::initializer_list<const char*> names)
{
    std::error_code error;
    const std::filesystem::path kesto = std::filesystem::path(root) / "KESTO";
    for (const char* name : names)
        if (std::filesystem::symlink_status(kesto / name, error).type() != std::filesystem::file_type::not_found)
            return true;
    return false;
}

inline std::wstring vntWidePath(const std::string& path)
{
    try {
        return xercesc_x::c2w(path.c_str());
    } catch (...) {
        return std::wstring();
    }
}

inline std::string vntNarrowPath(const std::wstring& path)
{
    try {
        return xercesc_x::w2c(path.c_str());
    } catch (...) {
        return std::string();
    }
}

// The byte as \xHH.
inline std::string vntHexByte(unsigned char byte)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
    return escaped;
}

// A text as one line: each control byte (a line feed, CR, TAB, DEL) as \xHH.
inline std::string vntOneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7F ? vntHexByte(byte) : std::string(1, c);
    }
    return line;
}

// A name as a shell takes it: as it stands when it holds only safe characters, else in single
// quotes; one that holds a control character or is no UTF-8 text as $'...' with every such byte and
// every byte past ASCII as \xHH, so that the line it is shown in stays one line.
inline std::string vntShellWord(const std::string& name)
{
    if (!name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+@%,=") ==
                             std::string::npos)
        return name;
    if (!OSKOCORE::isPlainText(name)) {
        std::string quoted = "$'";
        for (const char c : name) {
            const unsigned char byte = static_cast<unsigned char>(c);
            quoted += byte < 0x20 || byte >= 0x7F ? vntHexByte(byte)
                      : c == '\\' || c == '\''  ? std::string("\\") + c
                                                 : std::string(1, c);
        }
        return quoted + "'";
    }
    std::string quoted = "'";
    for (const char c : name)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The bytes of the path below the root that shown names as Util::shownName shows it; empty when
// it names none.
inline std::string vntBytesBelow(const std::wstring& root, const std::wstring& shown)
{
    std::string bytes;
    const std::string top = vntNarrowPath(root);
    return top.empty() || !Util::bytesOfShownName(shown, bytes) ? std::string() : top + "/" + bytes;
}

// The same for a path shown as the check shows the names of folders and files it lists
// (Util::shownText: as it stands where it is plain text, else as Util::shownName shows its bytes).
inline std::string vntBytesOfShownText(const std::wstring& root, const std::wstring& shown)
{
    std::string bytes;
    if (Util::bytesOfShownName(shown, bytes) && Util::shownName(bytes) == shown && !OSKOCORE::isPlainText(bytes))
        return vntBytesBelow(root, shown);
    bytes = vntNarrowPath(shown);
    const std::string top = vntNarrowPath(root);
    return top.empty() || bytes.empty() || !OSKOCORE::isPlainText(bytes) ? std::string() : top + "/" + bytes;
}

inline bool vntIsFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

// Where a deletion of the folder shown (below the root) would take another item's file or a folder
// along (Util::folderDeletionObstacle; stray: a folder whose name is no item id), what to move out
// of the volume by hand and why: " (no command removes it: ...)"; empty where nothing keeps the
// deletion from it.
inline std::string vntMoveByHand(const std::wstring& root, const std::wstring& shown, bool stray)
{
    const std::string folder = vntBytesBelow(root, shown);
    const std::wstring obstacle = folder.empty() ? std::wstring() : Util::folderDeletionObstacle(folder, stray);
    if (obstacle.empty())
        return std::string();
    const std::string inside = vntNarrowPath(obstacle);
    const bool nested = vntIsFolder(vntBytesBelow(root, shown + L"/" + obstacle));
    // A stray folder goes as a whole; of an item's folder the sub-folder that holds it.
    const std::string away = vntNarrowPath(shown) + (stray ? "" : "/" + inside.substr(0, inside.find('/')));
    return " (no command removes it: " + vntNarrowPath(shown) + "/" + inside +
           (nested ? " is a folder in a folder" : stray ? " is named after an item" : " is named after another item") +
           ", which a deletion would take along; move " + away + " out of the volume by hand)";
}

// The ids of the edit lists that use the clip a deletion names (by its id, or by its alias where
// the naming mode takes one), which the deletion takes along; empty where none does or the index
// does not say.
inline std::vector<std::wstring> vntEditListsUsing(const std::wstring& root, const std::wstring& name,
                                                   _OSKO_NAMING_MODE mode)
{
    ClipTableInfo table((root + L"/KESTO/").c_str());
    std::wstring id = name;
    if (ClipTableInfo::getContentsIdType(name) == 2 && (mode == 1 || !table.isExistArbitraryName(name, &id).second))
        return {};
    std::vector<std::wstring> editlists;
    if (table.getEditlistIdRefContents(id, editlists) != 0)
        return {};
    return editlists;
}

// The names joined with the separator, as UTF-8.
inline std::string vntJoined(const std::vector<std::wstring>& names, const char* separator)
{
    std::string joined;
    for (const std::wstring& name : names)
        joined += (joined.empty() ? "" : separator) + vntNarrowPath(name);
    return joined;
}

// What removes the item a line of the check names: an index entry without its folder, a folder
// the index does not list (a stray name included), an entry that is no file in an item's folder,
// an alias whose item is gone. " (vnt_volume delete-... R NAME [--mode 1] removes ...)", what to
// move out of the volume by hand where a deletion would take another item's file along, or "".
inline std::string vntWayOut(const std::wstring& root, const std::wstring& line)
{
    const struct {
        const wchar_t* kind;
        const wchar_t* folder; // below the root
        const char* command;
    } kinds[] = {{L"clip", L"KESTO/CLPR/", "delete-clip"},
                 {L"edit list", L"KESTO/EDTR/", "delete-edl"},
                 {L"component", L"KESTO/CMPTR/", "delete-component"}};
    const auto startsWith = [&](const std::wstring& head) { return line.compare(0, head.size(), head) == 0; };
    // An alias no update can store: the list given again whole, with that alias mended.
    if (startsWith(L"the alias ") && line.find(L" where the alias list stores it") != std::wstring::npos)
        return " (vnt_volume rewrite-alias " + vntNarrowPath(root) +
               " FILE, FILE a copy of KESTO/ALIAS.XML with that alias shortened, keeps the other aliases)";
    // What an operating system added beside the items' files: the repair moves it all out.
    if (line.find(L" that macOS or Windows adds beside others") != std::wstring::npos)
        return " (vnt_volume check " + vntShellWord(vntNarrowPath(root)) + " --repair moves them to " +
               vntShellWord(vntNarrowPath(root) + ".system-files") + ")";
    // A whole item the index does not list (or lists renamed beside its old entry): the repair
    // lists it again.
    for (const std::wstring relisted : {L": the repair lists it again", L": the repair drops the old entry"}) {
        if (line.size() > relisted.size() && line.compare(line.size() - relisted.size(), relisted.size(), relisted) == 0)
            return " (vnt_volume check " + vntShellWord(vntNarrowPath(root)) + " --repair does it)";
    }
    const std::wstring byHandEnd = L" by hand";
    const bool endsByHand = line.size() > byHandEnd.size() &&
                            line.compare(line.size() - byHandEnd.size(), byHandEnd.size(), byHandEnd) == 0;
    // Folders swapped by name (VolumeChecker::swappedFoldersLine): the first folder set aside under
    // its name and ".swap", then each folder moved onto the name just freed, and the first last.
    std::size_t swap = line.find(L" hold each other's files: move ");
    if (swap == std::wstring::npos)
        swap = line.find(L" hold one another's files: move ");
    if (swap != std::wstring::npos && endsByHand) {
        const std::size_t start = line.find(L": move ", swap) + 7;
        std::wstring rest = line.substr(start, line.size() - byHandEnd.size() - start);
        std::vector<std::pair<std::string, std::string>> moves;
        for (std::size_t back = rest.find(L" back to "); back != std::wstring::npos; back = rest.find(L" back to ")) {
            const std::size_t end = std::min(rest.find(L", ", back), rest.find(L" and ", back));
            moves.emplace_back(vntBytesOfShownText(root, rest.substr(0, back)),
                               vntBytesOfShownText(root, rest.substr(back + 9, end == std::wstring::npos
                                                                                   ? std::wstring::npos
                                                                                   : end - back - 9)));
            rest = end == std::wstring::npos ? std::wstring() : rest.substr(end + (rest[end] == L',' ? 2 : 5));
        }
        const bool named = moves.size() >= 2 && std::none_of(moves.begin(), moves.end(), [](const auto& move) {
                               return move.first.empty() || move.second.empty();
                           });
        if (named) {
            const std::string first = moves.front().first;
            std::string command = "mv -T " + vntShellWord(first) + " " + vntShellWord(first + ".swap");
            std::string freed = first;
            for (std::size_t step = 0; step + 1 < moves.size(); ++step) {
                const auto onto = std::find_if(moves.begin(), moves.end(),
                                               [&freed](const auto& move) { return move.second == freed; });
                if (onto == moves.end() || onto->first == first)
                    break;
                command += " && mv -T " + vntShellWord(onto->first) + " " + vntShellWord(freed);
                freed = onto->first;
            }
            // The cycle closes with the first folder.
            if (freed == moves.front().second)
                return " (" + command + " && mv -T " + vntShellWord(first + ".swap") + " " + vntShellWord(freed) + ")";
        }
    }
    // A folder or file a user renamed: the move back, as a command (VolumeChecker::moveBack).
    const std::size_t move = line.rfind(L": move ") != std::wstring::npos ? line.rfind(L": move ") : line.rfind(L"; move ");
    const std::size_t back = move == std::wstring::npos ? move : line.find(L" back to ", move);
    if (back != std::wstring::npos && endsByHand) {
        const std::string from = vntBytesOfShownText(root, line.substr(move + 7, back - move - 7));
        const std::string to = vntBytesOfShownText(root, line.substr(back + 9, line.size() - byHandEnd.size() - back - 9));
        if (!from.empty() && !to.empty())
            return " (mv " + vntShellWord(from) + " " + vntShellWord(to) + ")";
    }
    // What the line itself says to move away by hand keeps its item: no deletion is named.
    if (line.find(L" by hand") != std::wstring::npos)
        return std::string();
    for (const auto& kind : kinds) {
        const std::wstring kindName = kind.kind;
        const std::wstring folderLine = kindName + L" folder " + kind.folder;
        const std::wstring aliasLine = kindName + L" alias ";
        const std::wstring unlisted = L": not listed in the index";
        std::wstring name;
        const char* removes = nullptr;
        bool byAlias = false;
        bool stray = false;
        if (startsWith(folderLine) && line.size() > folderLine.size() + unlisted.size() &&
            line.compare(line.size() - unlisted.size(), unlisted.size(), unlisted) == 0) {
            name = line.substr(folderLine.size(), line.size() - unlisted.size() - folderLine.size());
            removes = "the folder";
            stray = kindName == L"clip"        ? !ClipTableInfo::checkContentsId(name)
                    : kindName == L"edit list" ? !EditListTableInfo::NameChecker::checkEditListId(name, false)
                                               : !ComponentTableInfo::checkContentsId(name);
        } else if (startsWith(aliasLine) && line.rfind(L": names ") != std::wstring::npos) {
            name = line.substr(aliasLine.size(), line.rfind(L": names ") - aliasLine.size());
            removes = "the alias";
            byAlias = true;
        } else if (startsWith(kindName + L" ") && line.find(L": listed in the index, no folder") != std::wstring::npos) {
            name = line.substr(kindName.size() + 1, line.find(L':') - kindName.size() - 1);
            removes = "the entry";
        } else if (startsWith(kind.folder) && line.find(L" is a folder whose name is no UTF-8 text") != std::wstring::npos) {
            // Named as the line shows it; the deletion takes it by its bytes.
            const std::size_t start = std::wcslen(kind.folder);
            name = line.substr(start, line.find(L" is a folder whose name") - start);
            removes = "it";
            stray = true;
        } else if (startsWith(kind.folder) && line.find(L'/', std::wcslen(kind.folder)) != std::wstring::npos) {
            const std::size_t start = std::wcslen(kind.folder);
            name = line.substr(start, line.find(L'/', start) - start);
            removes = kindName == L"clip" ? "the clip" : kindName == L"edit list" ? "the edit list" : "the component";
        } else {
            continue;
        }
        if (name.empty())
            return std::string();
        // The deletion refuses a folder holding another item's file or a folder where a file
        // belongs: what to move away by hand instead. A file in place of an item's folder goes with
        // the deletion of its entry.
        const std::wstring shown = std::wstring(kind.folder) + name;
        const std::string folder = vntBytesBelow(root, shown);
        if (!byAlias && vntIsFolder(folder)) {
            const std::string byHand = vntMoveByHand(root, shown, stray);
            if (!byHand.empty())
                return byHand;
            if (!(stray ? Util::strayFolderRemovable(folder) : Util::itemSubFoldersRemovable(root + L"/" + shown)))
                return std::string();
        }
        // An alias shown escaped is named by its bytes ($'...'): the deletion by alias takes it as it is.
        std::string word = vntNarrowPath(name);
        std::string bytes;
        if (byAlias && Util::bytesOfShownName(name, bytes) && Util::shownName(bytes) == name && !OSKOCORE::isPlainText(bytes))
            word = bytes;
        // A listed clip's deletion takes the edit lists that use it along.
        std::string along;
        if (kindName == L"clip" && (std::strcmp(removes, "the entry") == 0 || std::strcmp(removes, "the clip") == 0)) {
            const std::vector<std::wstring> editlists = vntEditListsUsing(root, name, 1);
            if (!editlists.empty())
                along = std::string(editlists.size() == 1 ? " and the edit list " : " and the edit lists ") +
                        vntJoined(editlists, ", ") + (editlists.size() == 1 ? " that uses it" : " that use it");
        }
        const std::string deletion = "vnt_volume " + std::string(kind.command) + " " + vntShellWord(vntNarrowPath(root)) + " " +
                                     vntShellWord(word) + (byAlias ? "" : " --mode 1") + " removes " + removes + along;
        // A folder moved out of the volume goes back where nothing stands; its entry's removal is
        // the other way.
        std::error_code error;
        if (std::strcmp(removes, "the entry") == 0 && !folder.empty() &&
            std::filesystem::symlink_status(folder, error).type() == std::filesystem::file_type::not_found)
            return " (a folder moved out of the volume goes back as " + vntNarrowPath(shown) + "; else " + deletion + ")";
        // A file of a clip that a copy back did not bring: the file put back keeps the clip.
        const std::wstring missing = L", missing";
        if (kindName == L"clip" && line.find(L": listed in the index for clip ") != std::wstring::npos &&
            line.size() > missing.size() && line.compare(line.size() - missing.size(), missing.size(), missing) == 0)
            return " (the file put back in its place from a copy keeps the clip; else " + deletion + ")";
        // A clip's M01.XML that does not load is replaced by a sound one, the clip kept.
        if (kindName == L"clip" && line.find(L"M01.XML: does not load") != std::wstring::npos)
            return " (vnt_volume rewrite-nrt " + vntShellWord(vntNarrowPath(root)) + " " + vntShellWord(vntNarrowPath(name)) +
                   " FILE with a sound M01.XML keeps the clip, or " + deletion + ")";
        // An edit list's file that the view does not read is written anew from a sound edit list.
        if (kindName == L"edit list" && line.find(L", which the view does not read") != std::wstring::npos)
            return " (vnt_volume rewrite-edl " + vntShellWord(vntNarrowPath(root)) + " " + vntShellWord(vntNarrowPath(name)) +
                   " FILE with a sound E01.SMI keeps the edit list, or " + deletion + ")";
        return " (" + deletion + ")";
    }
    return std::string();
}

// Where the index and the folders disagree, the check's lines on it, each with its way out (an
// index entry without its folder, a folder the index does not list, a clip's missing or unreadable
// file); empty where they agree.
inline std::string vntDifferenceLines(const std::string& tool, const std::wstring& root)
{
    const VolumeChecker checker(root);
    std::string lines;
    for (const auto& found :
         {checker.indexFolderDifferences(), checker.listedFilesMissing(), checker.itemFilesNotReading()}) {
        for (const std::wstring& line : found)
            lines += tool + ": " + vntNarrowPath(line) + vntWayOut(root, line) + "\n";
    }
    // The last step's: the items the read-only view does not read where every other step passes.
    for (const std::wstring& line : VolumeChecker(root).itemsNotReadingInView())
        lines += tool + ": " + vntNarrowPath(line) + vntWayOut(root, line) + "\n";
    return lines;
}

// The disc's size, which its settings kept: where they are gone, the command that makes the disc
// again with a data zone for the files the root holds and 2 GiB (a few minutes of recording) after
// them ("rvudfctl make R zone1_blocks=N"), and (after "; ") that the size cannot be known and how
// N was chosen.
inline std::pair<std::string, std::string> vntRemakeWithSize(const std::string& root, const std::string& gone)
{
    constexpr std::uint64_t room = 1048576;
    const std::uint64_t files = rvudf::blocksOfFiles(root).value_or(0);
    const std::string blocks = std::to_string(std::min<std::uint64_t>(files + room, 0x40000000));
    return {"rvudfctl make " + vntShellWord(root) + " zone1_blocks=" + blocks,
            "; the disc's size went with " + gone + " and cannot be known: zone1_blocks=" + blocks +
                " gives its data zone the " + std::to_string(files) + " blocks of 2048 bytes its files take and " +
                std::to_string(room) + " (2 GiB, a few minutes of recording) after them"};
}

// The line for a root whose disc driver does not answer: the emulated driver's lock file that it
// cannot lock, else the file it cannot read (its settings, else its state, else either, with the
// command that writes a new state), or that the root lies on no disc volume; empty when the driver
// answers.
inline std::string vntDriverLine(const std::string& tool, const std::string& root)
{
    const std::string volume = platform::discVolumeRoot(root);
    if (RvfsCtrlVolume::mountInformationOf(vntWidePath(root)))
        return std::string();
    // A root without a disc volume that holds no index either is no volume at all (its own line).
    if (volume.empty() &&
        !vntKestoHolds(root, {"INDEX.XML", "INDEX.BUP", "$INDEX.XML", "$INDEX.BUP", "~INDEX.XML", "~INDEX.BUP"}))
        return std::string();
    std::error_code error;
    // What stands in place of the marker folder is moved away by hand first: rvudfctl make refuses it.
    const std::string ownMarker = root + "/" + platform::kDiscMarkerFolder;
    const std::filesystem::file_status markerStatus = std::filesystem::symlink_status(ownMarker, error);
    if (volume.empty()) {
        const auto remake = vntRemakeWithSize(root, platform::kDiscMarkerFolder);
        if (std::filesystem::exists(markerStatus) && !std::filesystem::is_directory(markerStatus))
            return tool + ": the disc driver does not answer for " + root + ": " + ownMarker + " is " +
                   (std::filesystem::is_symlink(markerStatus) ? "a link" : "no folder") +
                   ", not the disc's marker folder: move it out of the volume by hand (" + remake.first +
                   " then makes it a disc volume, keeping what it holds" + remake.second +
                   "); no update is made until it does (nothing on the volume is changed)\n";
        return tool + ": the disc driver does not answer for " + root + ": it lies on no disc volume (no " +
               platform::kDiscMarkerFolder + " folder in it or above it; " + remake.first +
               " makes it one, keeping what it holds" + remake.second +
               "); no update is made until it does (nothing on the volume is changed)\n";
    }
    const std::string marker = volume + "/" + platform::kDiscMarkerFolder + "/";
    const std::string settings = marker + platform::kDiscSettingsFile;
    const std::string state = marker + "state";
    // Where the settings read as lines of keys, making the volume again with them writes a new state
    // in place of one the driver cannot take (and refuses settings it cannot take, changing nothing).
    const std::string remake = " (rvudfctl make " + vntShellWord(volume) + " $(cat " + vntShellWord(settings) +
                               ") writes a new state, keeping those settings; the blocks of the volume's files "
                               "are recorded again as they are met)";
    std::string files = "it refuses its settings " + settings + " or its state " + state + remake;
    const std::string lock = platform::discLockFileProblem(volume);
    const std::filesystem::file_status stateStatus = std::filesystem::symlink_status(state, error);
    const std::filesystem::file_status settingsStatus = std::filesystem::symlink_status(settings, error);
    // Settings written anew keep the state; the zones are sized to hold the volume's files.
    const auto sized = vntRemakeWithSize(volume, "its settings");
    const std::string renew = sized.first +
                              " writes new ones with the default keys (key=value after it gives others), keeping "
                              "its state, each zone not given sized to hold the volume's files" + sized.second;
    if (!lock.empty())
        files = "it cannot lock the volume: " + lock;
    else if (std::filesystem::is_directory(settingsStatus))
        files = "it cannot read its settings " + settings + ": it is a folder, not a file; move it out of " + marker +
                " by hand, then " + renew;
    else if (!platform::readKeyValueFile(settings, std::size_t{1} << 16))
        files = "it cannot read its settings " + settings + " (" + renew + ")";
    else if (const std::string refused = rvudf::settingsRefused(volume); !refused.empty())
        // Given again they are refused again: new ones are written in their place.
        files = "it refuses its settings " + settings + ": " + refused + " (" + renew + ")";
    else if (std::filesystem::is_directory(stateStatus))
        // No new state is written over a folder: it goes first.
        files = "it cannot read its state " + state + ": it is a folder, not a file; move it out of " + marker +
                " by hand, then " + remake.substr(2, remake.size() - 3);
    else if (stateStatus.type() != std::filesystem::file_type::not_found &&
             !platform::readKeyValueFile(state, std::size_t{64} << 20))
        files = "it cannot read its state " + state + remake;
    return tool + ": the disc driver does not answer for " + root + ": " + files +
           "; no update is made until it does (nothing on the volume is changed)\n";
}

// Whether a writer's result is the check's refusal of the volume (an update pending, the index and
// the folders disagreeing, a volume no update reads, a disc driver that does not answer) and the
// check's line on it (vntVolumeStateLines) says why: the writer's own step is then no reason.
inline bool vntRefusedAsTheCheckSays(unsigned result, const std::string& stateLines)
{
    return (result == VolumeManagerResult::INTERRUPTED || result == VolumeManagerResult::INDEX_FOLDERS_DIFFER ||
            result == VolumeManagerResult::CHECK_FAILED || result == VolumeManagerResult::KESTO_CHECK_UNOPENED) &&
           !stateLines.empty();
}

// The reason shown with a result that has one of its own here: the writer lock's refusal (another
// writer holds the volume, the lock cannot be taken, the wait is no wait). Empty for every other
// result.
inline std::string vntResultReason(unsigned result)
{
    const std::string refused = VolumeWriterLock::lastRefusal(result);
    if (refused.empty() && result == VolumeWriterLock::kInUse)
        return "the volume is in use by another process";
    return refused;
}

// The line for a root whose writer lock another process holds (an update, a recording or a repair
// is running there; a check is made again when it has ended) or that no writer can take; empty
// otherwise.
inline std::string vntRunningLine(const std::string& tool, const std::string& root, bool check)
{
    std::string reason;
    const KQE_RESULT refused = VolumeWriterLock::refusal(vntWidePath(root), &reason);
    if (refused == VolumeWriterLock::kUnusable)
        return tool + ": " + reason + " (nothing on the volume is changed)\n";
    if (refused == 0)
        return std::string();
    return tool + ": " + root + " is in use by another process: an update, a recording or a repair is running "
                  "on it; " +
           (check ? "check again when it has ended\n" : "nothing is changed here (try again when it has ended)\n");
}

// The copies of management files (with indexOnly, of the index pair) that are files and do not
// load, joined ("KESTO/INDEX.XML, KESTO/~ALIAS.XML"); empty when there are none.
inline std::string vntCopiesNotLoading(const VolumeChecker& checker, bool indexOnly)
{
    std::string copies;
    for (const std::wstring& name : checker.copiesNotLoading(indexOnly))
        copies += (copies.empty() ? "" : ", ") + vntNarrowPath(name);
    return copies;
}

// Of an alias list that loads from neither file: which files, and its two ways out (a mended list
// through vnt_volume edit, or the repair setting the files aside under the names given); empty
// otherwise.
inline std::string vntAliasListAsideText(const VolumeChecker& checker, const std::string& root)
{
    const std::vector<std::pair<std::wstring, std::wstring>> aside = checker.aliasListSetAside();
    if (aside.empty())
        return std::string();
    std::string files;
    std::string names;
    for (const auto& file : aside) {
        files += (files.empty() ? "KESTO/" : " and KESTO/") + vntNarrowPath(file.first);
        names += (names.empty() ? "KESTO/" : " and KESTO/") + vntNarrowPath(file.second);
    }
    return files + (aside.size() == 1 ? " does" : " do") + " not load, and no copy of the alias list does: "
           "vnt_volume edit " + vntShellWord(root) + " alias FILE takes a mended list in " + (aside.size() == 1 ? "its" : "their") +
           " place, or the repair sets " + (aside.size() == 1 ? "it" : "them") + " aside as " + names +
           " and the volume goes on without aliases";
}

// The line for a root with an interrupted update pending: what it left (the temporary names, or an
// INDEX.XML that does not load beside an INDEX.BUP that does), the copies that do not load, which
// the repair passes over, and that check --repair settles it; empty when nothing is pending.
inline std::string vntPendingLine(const std::string& tool, const std::string& root)
{
    VolumeChecker checker(vntWidePath(root));
    // Values of the index that only a copy by hand settles are named by vntPairRestoreLines.
    if (checker.checkVolume() != VolumeChecker::CHECK_PENDING || checker.pendingByValuesAlone())
        return std::string();
    std::string left;
    for (const std::wstring& name : checker.pendingNames())
        left += (left.empty() ? "" : ", ") + vntNarrowPath(name);
    std::string mend;
    for (const std::wstring& line : checker.pairFilesToMend())
        mend += (mend.empty() ? "" : ", ") + vntNarrowPath(line);
    std::string missing;
    for (const std::wstring& name : checker.foldersMissing())
        missing += (missing.empty() ? "" : " and ") + vntNarrowPath(name);
    if (!missing.empty())
        missing += (missing.find(" and ") == std::string::npos ? " is" : " are") +
                   std::string(" missing (the repair makes it again, empty)");
    // What stands where a file belongs that the repair removes or replaces.
    std::string entries;
    for (const std::wstring& line : checker.entriesNotFiles())
        entries += (entries.empty() ? "" : "; ") + vntNarrowPath(line);
    std::string taken;
    // A listed item's folder renamed by hand: its move back, as a command.
    for (const std::wstring& line : checker.takenFinalNames()) {
        const std::string move = vntWayOut(vntWidePath(root), line);
        taken += "; " + vntNarrowPath(line) + (move.rfind(" (mv ", 0) == 0 ? move : std::string());
    }
    // A user's folder under a name no update leaves is named by its own line alone.
    std::string what = !left.empty()   ? "an interrupted update left " + left + " under temporary names"
                       : !mend.empty() ? mend
                       : !missing.empty() ? missing
                       : !checker.aliasListSetAside().empty() ? std::string()
                       : !entries.empty() ? entries
                       : !taken.empty()   ? taken.substr(2)
                                          : std::string("an interrupted update left it unsettled");
    const bool byHand = taken.find(" by hand") != std::string::npos;
    // Users' folders under update-like names alone leave the repair nothing to settle: their lines
    // say what to do, and nothing is added.
    bool usersAlone = !taken.empty() && what == taken.substr(2);
    for (const std::wstring& line : checker.takenFinalNames())
        usersAlone = usersAlone && line.find(L" is a folder whose name no update of this program leaves ") !=
                                       std::wstring::npos;
    if (!taken.empty() && what == taken.substr(2))
        taken.clear();
    if (!missing.empty() && what != missing)
        what += "; " + missing;
    const std::string damaged = left.empty() ? std::string() : vntCopiesNotLoading(checker, false);
    const bool one = damaged.find(',') == std::string::npos;
    const std::string passed =
        damaged.empty() ? std::string()
                        : "; " + damaged + (one ? " does not load, and the repair passes over it"
                                                : " do not load, and the repair passes over them");
    // What the copies an interrupted update left list beside the files the updates read.
    std::string listed;
    if (!left.empty()) {
        for (const std::wstring& line : checker.copiesListingMore())
            listed += "; " + vntNarrowPath(line);
    }
    const std::string aliases = vntAliasListAsideText(checker, root);
    return tool + ": an update of " + root + " is pending: " + (what.empty() ? aliases : what) + passed + taken +
           listed + (what.empty() || aliases.empty() ? "" : "; " + aliases) +
           (usersAlone ? std::string()
                       : (byHand ? " (once that is moved away, vnt_volume check " : " (vnt_volume check ") +
                             vntShellWord(root) + " --repair settles it)") +
           "\n";
}

// Whether the root's KESTO holds only what an init killed before its index was in place leaves:
// the folders CLPR, EDTR and USERDATA, empty, and new copies of the index (~INDEX.XML, ~INDEX.BUP)
// none of which loads. Init completes such a root (links are not followed).
inline bool vntInterruptedInit(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path kesto = fs::path(root) / "KESTO";
    if (!fs::is_directory(fs::symlink_status(kesto, error)))
        return false;
    for (fs::directory_iterator it(kesto, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const fs::file_status status = it->symlink_status(error);
        const bool folder = name == "CLPR" || name == "EDTR" || name == "USERDATA";
        if (folder ? !fs::is_directory(status) || !fs::is_empty(it->path(), error)
                   : (name != "~INDEX.XML" && name != "~INDEX.BUP") || !fs::is_regular_file(status))
            return false;
    }
    return !error && !VolumeChecker(vntWidePath(root)).anyIndexCopyLoads();
}

// Whether the file begins as UTF-16 text does: a byte-order mark, or one NUL byte in its first
// two.
inline bool vntSavedAsUtf16(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char head[2] = {};
    if (!file.read(head, 2))
        return false;
    const unsigned char first = static_cast<unsigned char>(head[0]);
    const unsigned char second = static_cast<unsigned char>(head[1]);
    return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF) || ((first == 0) != (second == 0));
}

// Where some copy of the index stands but none loads (no update reads the volume, and no repair
// settles it), those copies ("KESTO/INDEX.XML, KESTO/INDEX.BUP"); empty otherwise.
inline std::string vntIndexCopiesNoneLoading(const std::string& root)
{
    const VolumeChecker checker(vntWidePath(root));
    const std::string copies = vntCopiesNotLoading(checker, true);
    if (copies.empty() || checker.anyIndexCopyLoads() || vntInterruptedInit(root))
        return std::string();
    return copies;
}

// The reason a command refused on such a volume gives: "no copy of the index loads (...)".
inline std::string vntNoIndexLoadsReason(const std::string& root)
{
    const std::string copies = vntIndexCopiesNoneLoading(root);
    return copies.empty() ? std::string() : "no copy of the index loads (" + copies + ")";
}

// The line for a root where some copy of the index stands but none loads, with what makes one load
// again: no repair settles that volume until then. Empty otherwise.
inline std::string vntNoIndexLoadsLine(const std::string& tool, const std::string& root)
{
    const std::string copies = vntIndexCopiesNoneLoading(root);
    if (copies.empty())
        return std::string();
    std::string utf16;
    for (const char* name : {"INDEX.XML", "INDEX.BUP"})
        if (vntSavedAsUtf16(root + "/KESTO/" + name))
            utf16 += (utf16.empty() ? "KESTO/" : " and KESTO/") + std::string(name);
    const bool both = utf16.find(" and ") != std::string::npos;
    const std::string loadAgain =
        utf16.empty() ? "put back a copy of INDEX.XML or INDEX.BUP that loads (from a copy of the volume)"
                      : utf16 + (both ? " are" : " is") + " saved as UTF-16, which the UTF-8 the index declares does "
                        "not match: save " + (both ? "one of them" : "it") + " back as UTF-8, or put back a copy "
                        "that loads";
    return tool + ": no copy of the index of " + root + " loads (" + copies + "); no repair settles the volume until one does: " + loadAgain + ", then vnt_volume check " +
           vntShellWord(root) + " --repair writes the other from it\n";
}

// The line for a root whose DISCMETA.XML does not load or is missing (a folder in its place is
// not meant); empty otherwise.
inline std::string vntDiscMetaLine(const std::string& tool, const std::string& root)
{
    const VolumeChecker checker(vntWidePath(root));
    if (checker.discMetaMissing())
        return tool + ": " + root + "/KESTO/DISCMETA.XML is missing; the next update, recording or user-data write (a "
                      "lock excepted) or vnt_volume check " + vntShellWord(root) + " --repair writes a new one for the index (the "
                      "volume's opening refuses the volume until then)\n";
    if (checker.checkDiscMeta() != VolumeChecker::CHECK_PENDING)
        return std::string();
    return tool + ": " + root + "/KESTO/DISCMETA.XML does not load; the next update, recording or user-data write (a "
                  "lock excepted), the volume's opening or vnt_volume check " + vntShellWord(root) +
           " --repair writes a new one for the index\n";
}

// The line for a root the check refuses for a management file no update or repair can settle: a
// folder in place of DISCMETA.XML, or an index of which neither file loads (where no copy of it
// loads, vntNoIndexLoadsLine says so with the way out); empty otherwise.
inline std::string vntRefusedFileLine(const std::string& tool, const std::string& root)
{
    const VolumeChecker checker(vntWidePath(root));
    if (checker.checkDiscMeta() == VolumeChecker::CHECK_UNREADABLE)
        return tool + ": " + root + "/KESTO/DISCMETA.XML is a folder, not a file: no update or repair replaces it "
                      "(once it is moved out of KESTO by hand, vnt_volume check " + vntShellWord(root) +
               " --repair writes a new one)\n";
    if (!vntKestoHolds(root, {"INDEX.XML", "INDEX.BUP"}) || checker.checkIndexFiles() != VolumeChecker::CHECK_UNREADABLE ||
        !vntIndexCopiesNoneLoading(root).empty())
        return std::string();
    return tool + ": neither " + root + "/KESTO/INDEX.XML nor INDEX.BUP loads: no update or repair can settle the "
                  "volume (nothing on it is changed)\n";
}

// The lines for folders in the clip, edit-list and component folders whose names are no UTF-8
// text, which keep the check from reading the volume, each with its way out; empty when there are
// none.
inline std::string vntFoldersNotTextLines(const std::string& tool, const std::string& root)
{
    const std::wstring wide = vntWidePath(root);
    std::string lines;
    for (const std::wstring& line : VolumeChecker(wide).foldersNamedNotText())
        lines += tool + ": " + vntNarrowPath(line) + vntWayOut(wide, line) + "\n";
    return lines;
}

// The lines for a root whose index or alias pair has two files that each list items (or aliases of
// items) whose folders stand, which the other lacks: no repair chooses between them. Empty
// otherwise.
inline std::string vntPairsDivergingLines(const std::string& tool, const std::string& root)
{
    std::string lines;
    for (const std::wstring& line : VolumeChecker(vntWidePath(root)).pairsDiverging()) {
        const bool index = line.compare(0, 11, L"KESTO/INDEX") == 0;
        lines += tool + ": the two files of the " + (index ? "index" : "alias list") + " of " + root +
                 " disagree: " + vntNarrowPath(line) +
                 "; no repair chooses between them, and no update is made (nothing on the volume is changed): " +
                 (index ? "move the folders of the items to give up out of the volume by hand, and vnt_volume check " +
                              vntShellWord(root) + " --repair keeps the file that lists the others"
                        : "vnt_volume edit " + vntShellWord(root) + " alias FILE takes a list that holds them all") +
                 "\n";
    }
    return lines;
}

// The lines for a file of the index or alias pair that is missing or lacks what the other lists,
// which the repair writes from the other, for values the index's files give differently that the
// repair leaves, and for a copy of a management file under a name no
// update makes; empty when there is none.
inline std::string vntPairRestoreLines(const std::string& tool, const std::string& root)
{
    const VolumeChecker checker(vntWidePath(root));
    std::string lines;
    for (const std::wstring& line : checker.pairFilesToRestore())
        lines += tool + ": " + vntNarrowPath(line) + " (vnt_volume check " + vntShellWord(root) + " --repair)\n";
    for (const std::wstring& line : checker.pairValuesUnsettled())
        lines += tool + ": " + vntNarrowPath(line) + "\n";
    for (const std::wstring& line : checker.strayKestoCopies())
        lines += tool + ": " + vntNarrowPath(line) + "\n";
    return lines;
}

// The line for a root whose KESTO holds neither INDEX.XML nor INDEX.BUP and no update is pending:
// the root is no volume. Empty otherwise.
inline std::string vntMissingIndexLine(const std::string& tool, const std::string& root)
{
    if (vntInterruptedInit(root))
        return tool + ": " + root + " holds what an interrupted init left (KESTO with no index, nothing in it but "
                      "empty folders and copies of the index that do not load): vnt_volume init " + vntShellWord(root) +
               " completes it\n";
    if (vntKestoHolds(root, {"INDEX.XML", "INDEX.BUP", "$INDEX.XML", "$INDEX.BUP", "~INDEX.XML", "~INDEX.BUP"}))
        return std::string();
    std::error_code error;
    if (std::filesystem::symlink_status(std::filesystem::path(root) / "KESTO", error).type() !=
        std::filesystem::file_type::not_found)
        return tool + ": " + root + "/KESTO holds neither INDEX.XML nor INDEX.BUP, and more than an interrupted init "
                      "leaves: no command makes an index for it, and init makes no volume over it; move KESTO out of "
                      "the volume by hand, then vnt_volume init " + vntShellWord(root) + " makes a new one\n";
    const std::string word = vntShellWord(root);
    const std::filesystem::file_type type = std::filesystem::status(root, error).type();
    if (type == std::filesystem::file_type::not_found)
        return tool + ": " + root + " is no clip volume: it does not exist (rvudfctl make " + word +
               ", then vnt_volume init " + word + ", makes one there)\n";
    if (type != std::filesystem::file_type::directory)
        return tool + ": " + root + " is no clip volume: it is not a folder\n";
    if (platform::discVolumeRoot(root) == root)
        return tool + ": " + root + " is no clip volume: it is an emulated disc that holds none yet (vnt_volume init " +
               word + " makes one)\n";
    return tool + ": " + root + " is no clip volume: it holds no KESTO/INDEX.XML nor INDEX.BUP (rvudfctl make " + word +
           ", then vnt_volume init " + word + ", makes one)\n";
}

// The line for a root whose KESTO, one of its folders or an item's folder is not the volume's own
// (a link, a file): which one, that nothing goes through it, and the way out; empty otherwise.
inline std::string vntFoldersNotRealLine(const std::string& tool, const std::string& root)
{
    const std::string found = vntNarrowPath(Util::kestoFolderNotReal(vntWidePath(root) + L"/KESTO/"));
    if (found.empty())
        return std::string();
    const bool unreadable = found.find(" cannot be read") != std::string::npos;
    return tool + ": " + root + "/" + found + ": no check, repair, update or recording goes through it, and nothing "
                  "on the volume is changed" +
           (unreadable ? std::string()
                       : "; move it out of the volume by hand, and the folder it stands for into its place") +
           "\n";
}

// The lines for what killed puts left in the free areas, each with the file it was to replace and
// its way out; empty when there is none.
inline std::string vntPutTemporaryLines(const std::string& tool, const std::string& root)
{
    std::string lines;
    const VolumeChecker checker(vntWidePath(root));
    for (const std::wstring& path : checker.putTemporaries()) {
        const std::string shown = vntNarrowPath(path);
        const std::size_t name = shown.rfind('/') + 1;
        const std::string target = shown.substr(0, name) + shown.substr(name + 2);
        lines += tool + ": " + shown + " is what a killed put of " + target + " left: " + target +
                 " is as it was before that put (vnt_volume check " + vntShellWord(root) +
                 " --repair removes it and frees its blocks)\n";
    }
    // A record of temporaries with no put's temporary standing: a put killed before it made one or
    // after its file was in place, or a folder creation of the areas killed; or the record's new
    // copy alone, of one killed as it wrote the record's first line.
    if (!lines.empty() || !checker.temporaryRecordStands())
        return lines;
    struct stat info {};
    if (::lstat((root + "/" + NALOKQE::kTemporaryRecord).c_str(), &info) == 0)
        return tool + ": " + std::string(NALOKQE::kTemporaryRecord) + " records a put or mkdir of the user-data "
               "areas that was killed, which left no file in the way (vnt_volume check " + vntShellWord(root) +
               " --repair removes what it left and the record)\n";
    return tool + ": " + std::string(NALOKQE::kTemporaryRecordNew) + " is what a put or mkdir of the user-data areas "
           "left, killed as it wrote its record of temporaries, before it made any (vnt_volume check " +
           vntShellWord(root) + " --repair removes it)\n";
}

// Every line above that applies to root, in that order (check: of a plain check); another process
// at work on the volume, a driver that does not answer, a folder of the volume that is not its own,
// or an update pending, hides the lines after it (the repair comes first, and no repair runs beside
// a writer). None where this thread's last writer lock was refused for its VNT_WRITER_WAIT_MS: the
// refused setting is the one reason given.
inline std::string vntVolumeStateLines(const std::string& tool, const std::string& root, bool check = false)
{
    if (!VolumeWriterLock::lastRefusal(VolumeWriterLock::kBadWait).empty())
        return std::string();
    const std::string running = vntRunningLine(tool, root, check);
    if (!running.empty())
        return running;
    const std::string driver = vntDriverLine(tool, root);
    if (!driver.empty())
        return driver;
    const std::string notReal = vntFoldersNotRealLine(tool, root);
    if (!notReal.empty())
        return notReal;
    const std::string pending = vntPendingLine(tool, root);
    if (!pending.empty())
        return pending;
    return vntDiscMetaLine(tool, root) + vntRefusedFileLine(tool, root) + vntFoldersNotTextLines(tool, root) +
           vntPairsDivergingLines(tool, root) + vntPairRestoreLines(tool, root) +
           vntMissingIndexLine(tool, root) + vntNoIndexLoadsLine(tool, root) + vntPutTemporaryLines(tool, root);
}
