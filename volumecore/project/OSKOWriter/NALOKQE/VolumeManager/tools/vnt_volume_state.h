// What the volume tools tell a user about the state of a volume that a command failed on or that
// check reports: a disc driver that does not answer for it, an interrupted update pending (what it
// left and that check --repair settles it), a DISCMETA.XML that does not load or is missing, a
// management file no update or repair can settle, or no volume at all.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <OSKOCOREAPI/xstring.h>
#include <platform/boundedfile.h>
#include <platform/fsinfo.h>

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

// The line for a root whose disc driver does not answer: the emulated driver's file it cannot read
// (its settings, else its state, else either), or that the root lies on no disc volume; empty when
// the driver answers.
inline std::string vntDriverLine(const std::string& tool, const std::string& root)
{
    const std::string volume = platform::discVolumeRoot(root);
    if (RvfsCtrlVolume::mountInformationOf(vntWidePath(root)))
        return std::string();
    // A root without a disc volume that holds no index either is no volume at all (its own line).
    if (volume.empty() &&
        !vntKestoHolds(root, {"INDEX.XML", "INDEX.BUP", "$INDEX.XML", "$INDEX.BUP", "~INDEX.XML", "~INDEX.BUP"}))
        return std::string();
    if (volume.empty())
        return tool + ": the disc driver does not answer for " + root + ": it lies on no disc volume (no " +
               platform::kDiscMarkerFolder + " folder in it or above it; rvudfctl make " + root +
               " makes it one, keeping what it holds); no update is made until it does (nothing on the volume "
               "is changed)\n";
    const std::string marker = volume + "/" + platform::kDiscMarkerFolder + "/";
    const std::string settings = marker + platform::kDiscSettingsFile;
    const std::string state = marker + "state";
    std::error_code error;
    std::string files = "it refuses its settings " + settings + " or its state " + state;
    if (!platform::readKeyValueFile(settings, std::size_t{1} << 16))
        files = "it cannot read its settings " + settings;
    else if (std::filesystem::symlink_status(state, error).type() != std::filesystem::file_type::not_found &&
             !platform::readKeyValueFile(state, std::size_t{64} << 20))
        files = "it cannot read its state " + state;
    return tool + ": the disc driver does not answer for " + root + ": " + files +
           "; no update is made until it does (nothing on the volume is changed)\n";
}

// The reason shown with a result that has one of its own here: another writer holds the volume.
// Empty for every other result.
inline std::string vntResultReason(unsigned result)
{
    return result == VolumeWriterLock::kInUse ? std::string("the volume is in use by another process") : std::string();
}

// The line for a root whose writer lock another process holds: an update, a recording or a repair
// is running there; empty otherwise.
inline std::string vntRunningLine(const std::string& tool, const std::string& root)
{
    if (!VolumeWriterLock::heldElsewhere(vntWidePath(root)))
        return std::string();
    return tool + ": " + root + " is in use by another process: an update, a recording or a repair is running "
                  "on it; nothing is changed here (try again when it has ended)\n";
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
           "vnt_volume edit " + root + " alias FILE takes a mended list in " + (aside.size() == 1 ? "its" : "their") +
           " place, or the repair sets " + (aside.size() == 1 ? "it" : "them") + " aside as " + names +
           " and the volume goes on without aliases";
}

// The line for a root with an interrupted update pending: what it left (the temporary names, or an
// INDEX.XML that does not load beside an INDEX.BUP that does), the copies that do not load, which
// the repair passes over, and that check --repair settles it; empty when nothing is pending.
inline std::string vntPendingLine(const std::string& tool, const std::string& root)
{
    VolumeChecker checker(vntWidePath(root));
    if (checker.checkVolume() != VolumeChecker::CHECK_PENDING)
        return std::string();
    std::string left;
    for (const std::wstring& name : checker.pendingNames())
        left += (left.empty() ? "" : ", ") + vntNarrowPath(name);
    std::string mend;
    for (const std::wstring& line : checker.pairFilesToMend())
        mend += (mend.empty() ? "" : ", ") + vntNarrowPath(line);
    const std::string what = !left.empty()   ? "an interrupted update left " + left + " under temporary names"
                             : !mend.empty() ? mend
                             : !checker.aliasListSetAside().empty()
                                 ? std::string()
                                 : std::string("an interrupted update left it unsettled");
    const std::string damaged = left.empty() ? std::string() : vntCopiesNotLoading(checker, false);
    const bool one = damaged.find(',') == std::string::npos;
    const std::string passed =
        damaged.empty() ? std::string()
                        : "; " + damaged + (one ? " does not load, and the repair passes over it"
                                                : " do not load, and the repair passes over them");
    std::string taken;
    for (const std::wstring& name : checker.takenFinalNames())
        taken += "; " + vntNarrowPath(name) + " is taken by something else (the repair rolls its creation back, or, "
                 "while the index lists it, leaves it until that is moved away)";
    // What the copies an interrupted update left list beside the files the updates read.
    std::string listed;
    if (!left.empty()) {
        for (const std::wstring& line : checker.copiesListingMore())
            listed += "; " + vntNarrowPath(line);
    }
    const std::string aliases = vntAliasListAsideText(checker, root);
    return tool + ": an update of " + root + " is pending: " + (what.empty() ? aliases : what) + passed + taken +
           listed + (what.empty() || aliases.empty() ? "" : "; " + aliases) + " (vnt_volume check " + root +
           " --repair settles it)\n";
}

// The line for a root where some copy of the index stands but none loads: no repair settles that
// volume. Empty otherwise.
inline std::string vntNoIndexLoadsLine(const std::string& tool, const std::string& root)
{
    const VolumeChecker checker(vntWidePath(root));
    const std::string copies = vntCopiesNotLoading(checker, true);
    if (copies.empty() || checker.anyIndexCopyLoads())
        return std::string();
    return tool + ": no copy of the index of " + root + " loads (" + copies +
           "); no repair settles the volume until one does\n";
}

// The line for a root whose DISCMETA.XML does not load or is missing (a folder in its place is
// not meant); empty otherwise.
inline std::string vntDiscMetaLine(const std::string& tool, const std::string& root)
{
    const VolumeChecker checker(vntWidePath(root));
    if (checker.discMetaMissing())
        return tool + ": " + root + "/KESTO/DISCMETA.XML is missing; the next update, recording or user-data write (a "
                      "lock excepted) writes a new one for the index (the volume's opening refuses the volume until "
                      "then)\n";
    if (checker.checkDiscMeta() != VolumeChecker::CHECK_PENDING)
        return std::string();
    return tool + ": " + root + "/KESTO/DISCMETA.XML does not load; the next update, recording or user-data write (a "
                  "lock excepted), the volume's opening or vnt_volume check " + root +
           " --repair writes a new one for the index\n";
}

// The line for a root the check refuses for a management file no update or repair can settle: a
// folder in place of DISCMETA.XML, or an index of which neither file loads; empty otherwise.
inline std::string vntRefusedFileLine(const std::string& tool, const std::string& root)
{
    const VolumeChecker checker(vntWidePath(root));
    if (checker.checkDiscMeta() == VolumeChecker::CHECK_UNREADABLE)
        return tool + ": " + root + "/KESTO/DISCMETA.XML is a folder, not a file: no update or repair replaces it "
                      "(once it is moved out of KESTO by hand, vnt_volume check " + root +
               " --repair writes a new one)\n";
    if (!vntKestoHolds(root, {"INDEX.XML", "INDEX.BUP"}) || checker.checkIndexFiles() != VolumeChecker::CHECK_UNREADABLE)
        return std::string();
    return tool + ": neither " + root + "/KESTO/INDEX.XML nor INDEX.BUP loads: no update or repair can settle the "
                  "volume (nothing on it is changed)\n";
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
                              root + " --repair keeps the file that lists the others"
                        : "vnt_volume edit " + root + " alias FILE takes a list that holds them all") +
                 "\n";
    }
    return lines;
}

// The line for a root whose KESTO holds neither INDEX.XML nor INDEX.BUP and no update is pending:
// the root is no volume. Empty otherwise.
inline std::string vntMissingIndexLine(const std::string& tool, const std::string& root)
{
    if (vntKestoHolds(root, {"INDEX.XML", "INDEX.BUP", "$INDEX.XML", "$INDEX.BUP", "~INDEX.XML", "~INDEX.BUP"}))
        return std::string();
    return tool + ": " + root + " is no clip volume: it holds no KESTO/INDEX.XML nor INDEX.BUP (rvudfctl make R, "
                  "then vnt_volume init R, makes one)\n";
}

// Every line above that applies to root, in that order; another process at work on the volume, a
// driver that does not answer, or an update pending, hides the lines after it (the repair comes
// first, and no repair runs beside a writer).
inline std::string vntVolumeStateLines(const std::string& tool, const std::string& root)
{
    const std::string running = vntRunningLine(tool, root);
    if (!running.empty())
        return running;
    const std::string driver = vntDriverLine(tool, root);
    if (!driver.empty())
        return driver;
    const std::string pending = vntPendingLine(tool, root);
    if (!pending.empty())
        return pending;
    return vntDiscMetaLine(tool, root) + vntRefusedFileLine(tool, root) + vntPairsDivergingLines(tool, root) +
           vntMissingIndexLine(tool, root) + vntNoIndexLoadsLine(tool, root);
}
