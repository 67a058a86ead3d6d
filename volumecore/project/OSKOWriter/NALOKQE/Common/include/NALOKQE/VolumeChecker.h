// The volume check and repair: finds what an interrupted update left on a clip volume (temporary
// names, index and folders in disagreement) and finishes or rolls back one interrupted change.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class RvfsCtrlVolume;

// 0 nothing needed repair; 1 finished (the new state stands); 2 rolled back (the old state
// stands); 3 the repair failed.
typedef std::int32_t KQEREPAIR_STATUS;

class VolumeChecker {
public:
    // 0 consistent; 1 an interrupted change is pending; 2 index and folders disagree; 3 a folder or
    // the index cannot be read.
    typedef std::int32_t CheckState;
    enum { CHECK_OK = 0, CHECK_PENDING = 1, CHECK_MISMATCH = 2, CHECK_UNREADABLE = 3 };
    enum { REPAIR_NONE = 0, REPAIR_NEW = 1, REPAIR_OLD = 2, REPAIR_FAILED = 3 };

    // The direction already decided: 0 finish, 1 roll back, 2 nothing decided.
    struct RepairDir {
        std::int32_t value;
    };

    // The ids a repair folder reads from the index.
    enum class IndexKind { None, Clip, Component, Editlist };

    // What the repair makes of an interrupted creation ("~" and the id): it cannot be judged; it is
    // finished or rolled back; its final name is taken and the index lists it, and either the
    // listed item stands whole there (the creation's folder is dropped) or not (it is left).
    enum class CreationOutcome { Failed, Finish, RollBack, DropBesideListed, LeaveTaken };

    // What the repair makes of a folder under the temporary name of a deletion, rename, edit-list
    // replacement or user-metadata update ("$", "$~", "~1", "$1" and the id) beside a folder under
    // the id itself, which no update leaves (whatever KESTO holds pending): None, not such a
    // folder (the interrupted update is repaired); Drop, the index lists the id, its item stands
    // whole there and the folder holds only copies of that item's files (byte for byte) or links to
    // them: removed;
    // Leave, anything else: left until it is moved out of the volume by hand.
    enum class LeftoverOutcome { None, Drop, Leave };

    // The one decision for each folder of the clip, edit-list and component folders, which the
    // check's lines name and the repair carries out: Settle, no folder under a temporary name or one
    // whose interrupted update the repair settles (no line); DropLeftover, a leftover whose
    // LeftoverOutcome is Drop: removed; DropCreation, a creation beside the listed item standing
    // whole under its final name: removed; RollBackTaken, a creation whose final name something else
    // took: rolled back; LeaveLeftover and LeaveCreation, left untouched (the item and the folder)
    // until what the line names is moved out of the volume by hand. A folder under a temporary name
    // of an id of no item (no copy of the index lists it, nothing stands under it): FinishNoItem,
    // a deletion's or creation's ("$" or "~" and the id) holding nothing but what an interrupted
    // update of the id leaves (entries of the id's names, or of an id a copy lists without its
    // folder: a rename's): the deletion or rename finished, the creation rolled back; LeaveNoItem,
    // any other: left untouched until it is moved out of the volume by hand. LeaveUserFolder, a
    // folder under a "~" or "$" name that no update of this program leaves (no temporary name of an
    // id of the folder's kind: "~Backup", "$2C0001"): the user's, left untouched until it is moved
    // out of the volume by hand.
    enum class FolderOutcome {
        Settle,
        DropLeftover,
        DropCreation,
        RollBackTaken,
        LeaveLeftover,
        LeaveCreation,
        FinishNoItem,
        LeaveNoItem,
        LeaveUserFolder
    };

    class CheckVolumeRepairDir {
    public:
        explicit CheckVolumeRepairDir(const std::wstring& kestoPath);
        virtual ~CheckVolumeRepairDir();
        // The ids of the folder's kind in the index; false when the index cannot be read.
        virtual bool getIndexIdList();

        static bool getFileList(const std::wstring& folder, std::vector<std::wstring>& out);
        static bool getFolderList(const std::wstring& folder, std::vector<std::wstring>& out);
        // Any name beginning with "~" or "$".
        static bool checkFolderList(const std::vector<std::wstring>& names);
        // Any name beginning with "~".
        static bool checkFileList(const std::vector<std::wstring>& names);
        static bool isExistNewFileNameID(const std::vector<std::wstring>& names, std::wstring& out);
        static bool isExistDelFileNameID(const std::vector<std::wstring>& names, std::wstring& out);

        // The folder names and the index ids are equal as sets of the same size.
        bool checkIndex(const std::vector<std::wstring>& folderNames) const;

        // Direction of an interrupted update of the KESTO files: 0 finish, 1 roll back, 2 nothing
        // pending, 3 unreadable.
        std::int32_t checkRepairDir(const std::wstring& kestoPath) const;
        // The direction the repair takes: checkRepairDir's, or the other one where that would drop
        // the last copy of a management file that loads and the other keeps one of each; 3 where
        // neither does (or the folder is unreadable).
        std::int32_t kestoRepairDir() const;
        bool repairOld() const;
        bool repairNew() const;
        std::int32_t renameOptionalName() const;
        std::int32_t defragCleaning(const std::wstring& contentsPath, const std::vector<std::wstring>& folderNames,
                                    RepairDir direction) const;

        // Steps of the content repairs (F a content folder path ending in "/").
        bool createOld(const std::wstring& F, const std::wstring& tempName) const;
        bool createNew(const std::wstring& F, const std::wstring& id) const;
        bool deleteNew(const std::wstring& F, const std::wstring& tempName, bool withEditlists) const;
        bool renameDeleteOld(const std::wstring& F, const std::wstring& id, bool withEditlists) const;
        bool delOrRenameDollEditlist(bool remove) const;
        bool renameOld(const std::wstring& F, const std::wstring& id, const std::wstring& other) const;
        bool renameNew(const std::wstring& F, const std::wstring& id, const std::wstring& other) const;
        bool updateOld(const std::wstring& F, const std::vector<std::wstring>& files,
                       const std::wstring& tempName) const;
        bool updateNew(const std::wstring& F, const std::vector<std::wstring>& files,
                       const std::wstring& tempName) const;

        const std::wstring& kestoPath() const { return m_kestoPath; }

        // The outcome of the creation whose folder is F + name ("~" and the id); changes nothing.
        CreationOutcome creationOutcome(const std::wstring& F, const std::wstring& name);
        // Whether the item the index lists under id stands whole in the folder F + id: a folder (not
        // a link) holding the item's info file and, for a clip, every file the index gives it, its
        // files carrying the UMID the index (the copy of that name in KESTO where given) gives the item.
        bool listedItemStandsWhole(const std::wstring& F, const std::wstring& id,
                                   const wchar_t* indexFile = nullptr) const;
        // The id of such a temporary name ("$", "$~", "~1" or "$1" and an id: a letter and four
        // digits); empty for any other name.
        static std::wstring leftoverId(const std::wstring& name);
        // The id of an item of the folder's kind under a temporary name of it: "~", "$", "$~", "~1"
        // or "$1" and the id. Empty for any other name: no update leaves it.
        std::wstring updateNameId(const std::wstring& name) const;
        // Whether the folder F + name is under a "~" or "$" name that no update leaves, there: the
        // user's (FolderOutcome::LeaveUserFolder).
        bool userFolderName(const std::wstring& F, const std::wstring& name) const;
        LeftoverOutcome leftoverOutcome(const std::wstring& F, const std::wstring& name);
        // The outcome of the folder F + name; changes nothing.
        FolderOutcome folderOutcome(const std::wstring& F, const std::wstring& name);
        // The folders of the list whose outcome leaves them by hand taken out.
        std::vector<std::wstring> withoutLeftByHand(const std::wstring& F, const std::vector<std::wstring>& names);
        static bool leftByHand(FolderOutcome outcome);
        // The copy of the index in KESTO ("INDEX.BUP") that a leftover beside its item is judged by
        // (the one the repair writes INDEX.XML from first); null: the index as the updates read it.
        void judgeLeftoversBy(const wchar_t* indexFile) { m_leftoverIndexFile = indexFile; }

    protected:
        // A roll back (finish) of the KESTO files; without apply only whether it keeps a copy that
        // loads of every management file that has one, changing nothing.
        bool rollBackKesto(bool apply) const;
        bool finishKesto(bool apply) const;
        // The creation of the folder F + name ("~" + id) finished (1) or rolled back (2); 3 on failure.
        std::int32_t checkRepairNewFolder(const std::wstring& F, const std::wstring& name);
        // A deletion or rename of the folder F + "$" + id whose new state stands: the KESTO files
        // are finished, then the folder takes the id that the index gives the item in place of id
        // (an index id without a folder: a rename), or is deleted with the edit-list folders set
        // aside with it (no such id: a deletion).
        bool finishDelOrRename(const std::wstring& F, const std::wstring& id, bool withEditlists);
        // Whether the index (the copy of that name in KESTO where given) lists id: 1 yes, 0 no, -1
        // unreadable.
        int indexListsId(const std::wstring& id, const wchar_t* indexFile = nullptr);
        // FinishNoItem, LeaveNoItem (also where the folder cannot be read), or Settle where the
        // folder's id has an item or no copy of the index can be read.
        FolderOutcome noItemOutcome(const std::wstring& F, const std::wstring& name);
        // Reads the ids of one kind of the index into m_idList.
        bool readIndexIds(IndexKind kind);

        std::wstring m_kestoPath;
        std::wstring m_fileNameInfo;
        std::vector<std::wstring> m_idList;
        IndexKind m_indexKind = IndexKind::None;
        const wchar_t* m_leftoverIndexFile = nullptr;
    };

    class CheckContentsRepairDir : public CheckVolumeRepairDir {
    public:
        CheckContentsRepairDir(const std::wstring& kestoPath, const std::wstring& contentsPath);
        ~CheckContentsRepairDir() override;

        std::int32_t checkRepairDelContents(const std::wstring& name);
        std::int32_t checkRepairNewContents(const std::wstring& name);
        // Which way checkRepairDelContents takes the deletion or rename whose folder is name ("$"
        // and the id), changing nothing: 1 it is finished, 0 rolled back, -1 it cannot tell.
        int delDirection(const std::wstring& name);

    protected:
        std::wstring m_contentsPath;
    };

    class CheckClipRepairDir : public CheckContentsRepairDir {
    public:
        CheckClipRepairDir(const std::wstring& kestoPath, const std::wstring& clipPath);
        ~CheckClipRepairDir() override;
        bool getIndexIdList() override;

        std::int32_t checkRepairDelFile(const std::wstring& name);
        std::int32_t checkRepairNewFile(const std::wstring& name);
        bool userMetaOld(const std::wstring& F, const std::wstring& name) const;
        bool userMetaNew(const std::wstring& F, const std::wstring& name) const;

    private:
        std::int32_t checkRepairUserMeta(const std::wstring& name, bool deletion);

        std::wstring m_clipPath;
        std::wstring m_userMetaFileName;
    };

    class CheckComponentRepairDir : public CheckContentsRepairDir {
    public:
        CheckComponentRepairDir(const std::wstring& kestoPath, const std::wstring& componentPath);
        ~CheckComponentRepairDir() override;
        bool getIndexIdList() override;
    };

    class CheckEditlistRepairDir : public CheckVolumeRepairDir {
    public:
        CheckEditlistRepairDir(const std::wstring& kestoPath, const std::wstring& editlistPath);
        ~CheckEditlistRepairDir() override;
        bool getIndexIdList() override;

        std::int32_t checkRepairDelEditlist(const std::wstring& name);
        std::int32_t checkRepairNewEditlist(const std::wstring& name);
        std::int32_t checkRepairUpdateEditlist(const std::wstring& name);

    private:
        std::wstring m_editlistPath;
    };

    explicit VolumeChecker(const std::wstring& volumeRoot);

    // Reports only; the volume stays unchanged. Where no copy of the index loads (INDEX.XML,
    // INDEX.BUP or a "~" or "$" copy of either), a pending update is CHECK_UNREADABLE: no repair
    // settles that volume. With aliasListReplaced (the caller replaces the alias list whole), an
    // alias list that loads from neither file, or whose files diverge, is not reported.
    // Its last step, where every other passes and viewReads is set: the read-only view opens the
    // volume and every listed item reads through it (itemsNotReadingInView), else CHECK_MISMATCH.
    CheckState checkVolume(bool aliasListReplaced = false, bool viewReads = true);
    // Puts ALIAS.XML back from a sound ALIAS.BUP when it does not load, through a new copy renamed
    // over it (the list is never cut short in place). False when a list that needed it was not put
    // back.
    bool restoreAliasList() const;
    // The copies of the management files (INDEX.XML, INDEX.BUP, ALIAS.XML, ALIAS.BUP, DISCMETA.XML
    // and their "~" and "$" names; only the index pair's with indexOnly) that are regular files
    // and do not load, relative to the root ("KESTO/INDEX.XML"): those the repair's choice passes
    // over.
    std::vector<std::wstring> copiesNotLoading(bool indexOnly = false) const;
    bool anyIndexCopyLoads() const;
    // Each clip the index lists with the UMID it gives it (as the clip's files carry it), in the
    // index's order; none when the index does not load.
    std::vector<std::pair<std::wstring, std::wstring>> indexClipUmids() const;
    // Each name an interrupted creation's folder ("~" and the id) is to take that something else
    // stands under, with what the repair does about it, one line each ("KESTO/CLPR/C0002 is taken by
    // something else: the repair rolls the creation KESTO/CLPR/~C0002 back"): it rolls such a
    // creation back, or, where the settled index lists the name, drops the creation's folder beside
    // the listed item standing whole there, else leaves it and says what to move away by hand. So
    // too for each folder under another temporary name beside a folder under its id
    // (CheckVolumeRepairDir::leftoverOutcome: "KESTO/CLPR/C0002 holds the item the index lists,
    // whole, and KESTO/CLPR/$C0002 only copies of its files: the repair removes KESTO/CLPR/$C0002,
    // leaving C0002 as it is"), for a folder under a temporary name whose id has no item, and for
    // a deletion's or rename's folder ("$" and the id) whose id has no folder: which way the repair
    // takes that deletion or rename.
    std::vector<std::wstring> takenFinalNames() const;
    // Where the index and the clip and edit-list folders disagree, one line each, the edit lists'
    // first, in the order their deletions go through ("clip C0002: listed in the index, no folder
    // KESTO/CLPR/C0002"); empty when they agree or cannot be read.
    // Aliases whose item the index does not list and whose folder is not there close the list
    // ("clip alias Take One: names C0009, neither listed in the index nor a folder on the volume"),
    // then those of unstorableAliases.
    std::vector<std::wstring> indexFolderDifferences() const;
    // Those alias lines alone; empty also when the alias list or the index cannot be read.
    std::vector<std::wstring> aliasesOfNoItem() const;
    // Aliases of the list the updates load (ALIAS.XML, else ALIAS.BUP) that no update can store, their
    // stored form being longer than the list's field ("the alias ... of clip C5000 takes 64 bytes
    // where the alias list stores it, 56 fit"): every update refuses such a list, none cuts it.
    std::vector<std::wstring> unstorableAliases() const;
    // Files the index gives a clip that stands in its folder and that the folder lacks (where it
    // holds the clip's own file, the first the index gives), and the last
    // clip's M01.XML when a recording cannot read it, one line each ("KESTO/CLPR/C0001/C0001A01.MXF:
    // listed in the index for clip C0001, missing"); empty when there are none or the index cannot
    // be read. The check finds the index and the folders disagreeing where there are any. With
    // fileName, of that copy of the index in KESTO ("INDEX.BUP") alone.
    std::vector<std::wstring> listedFilesMissing(const wchar_t* fileName = nullptr) const;
    // Files of the listed items that stand but that the read-only view cannot read, one line each:
    // a clip's MXF file that ends before its own structure says (its header metadata or its footer
    // partition pack past its last byte, as a copy cut short leaves it), a clip's M01.XML that does
    // not load or gives a Duration that is no number (the last clip's that listedFilesMissing names
    // left out), an edit list's E01.SMI or M01.XML of 64 MiB or more. The check finds the index and
    // the folders disagreeing where there are any; empty when there are none.
    std::vector<std::wstring> itemFilesNotReading() const;
    // An item the read-only view does not read as a host reads it (kind and id), with the view's own
    // reason; kind None: the view does not open the volume.
    struct ViewFailure {
        IndexKind kind = IndexKind::None;
        std::wstring id;
        std::wstring reason;
    };
    // The items the index lists, in its order.
    struct ListedItems {
        std::vector<std::wstring> clips;
        std::vector<std::wstring> editlists;
        std::vector<std::wstring> components;
    };
    // The view's reading of the volume at root: it opens the volume, then each listed item as the
    // view shows it, reads its header, index and first and last edit units and closes it; the
    // failures, none where everything reads. The library that holds the view sets it as it loads;
    // unset, the last step passes. setViewReads returns the reading it replaces.
    using ViewReads = std::vector<ViewFailure> (*)(const std::wstring& root, const ListedItems& items);
    static ViewReads setViewReads(ViewReads reads);
    // The check's last step, run only where every other step passes (empty otherwise): each item
    // the view does not read, one line naming it, the view's reason and the way out that keeps the
    // most (a file missing from the item's folder that stands elsewhere on the volume: the move back;
    // a clip's M01.XML or an edit list's E01.SMI: their rewrite; else the file put back from a copy),
    // the item's deletion left to the tool's way out; a line for the volume where the view does not
    // open it and no item's files tell why.
    std::vector<std::wstring> itemsNotReadingInView();
    // Entries that are no regular file where the volume keeps files: under the name of a management
    // file of KESTO or of its "~" or "$" copy, and in the folder of a clip, component or edit list
    // (a link, FIFO, socket, device or folder). One line each saying what stands where and what
    // the repair does with it ("KESTO/~ALIAS.XML is a link: the repair removes it, not following
    // it"); empty when there are none. DISCMETA.XML itself is left to the disc-meta check.
    std::vector<std::wstring> entriesNotFiles() const;
    // What those entries make of the volume: CHECK_OK none; CHECK_UNREADABLE when one is left that
    // keeps the volume from being settled (a folder in a management file's place, or a link or the
    // like in place of one whose pair has no sound copy to replace it); else CHECK_PENDING when the
    // repair settles one; else CHECK_MISMATCH (only items' files, left with their items).
    CheckState checkEntriesNotFiles() const;
    // The line of entriesNotFiles for the first entry in the folder of item id (contents: "CLPR",
    // "EDTR" or "CMPTR") that is no part of the item and that the repair leaves until it is moved
    // out of the volume by hand, else for the first of the item's files or its folder standing in
    // another item's folder, else (of a clip) for a file the index gives it that stands in another
    // folder (each the move back); empty when there is none. The item's deletion and rename refuse it.
    std::wstring entryLeftByHand(const std::wstring& contents, const std::wstring& id) const;
    // What a user renamed or moved by hand. Where the item the index lists under id in contents
    // ("CLPR", "EDTR", "CMPTR") has nothing under its own name: the folder of foldersForMoves that
    // holds its info file (its name in any case) and is no listed item's own, below KESTO
    // ("CLPR/C0003", "CLPR/~C0002.bak", "CLPR/C0001/C0002", "EDTR/C0002"); empty otherwise.
    std::wstring folderHoldingItem(const std::wstring& contents, const std::wstring& id) const;
    // The listed item (of any contents folder) whose files the folder of contents holds in that way,
    // as its folder below KESTO ("CLPR/C0002"); folder may be one inside another ("C0001/C0002").
    // Empty when none.
    std::wstring itemHeldByFolder(const std::wstring& contents, const std::wstring& folder) const;
    // Where the folder of contents is such a folder, or holds one (one level in): that folder and the
    // item's, below KESTO ("CLPR/Backup/C0002", "CLPR/C0002"); empty when neither.
    std::pair<std::wstring, std::wstring> itemFolderIn(const std::wstring& contents, const std::wstring& folder) const;
    // "FROM holds the files of clip C0002, whose folder KESTO/CLPR/C0002 is missing: move FROM back
    // to KESTO/CLPR/C0002 by hand" (from below the root, shown as the check shows names; home below
    // KESTO).
    static std::wstring heldItemLine(const std::wstring& from, const std::wstring& home);
    // A folder a user may have moved an item's folder or file to, below KESTO.
    struct FolderForMoves {
        std::wstring path;
        bool listed; // a listed item's own folder
    };
    // Each folder of CLPR, EDTR and CMPTR but an update's leftover (a "~" or "$" name no update
    // leaves is the user's), then each folder inside one of those; no link followed, no deeper.
    std::vector<FolderForMoves> foldersForMoves() const;
    // The file of the folder (a wide path) whose name is file in another case, where file is
    // missing there (an extension's case changed by hand); empty when none.
    static std::wstring fileInOtherCase(const std::wstring& folder, const std::wstring& file);
    // Where a file the item id of contents lacks stands: in its folder under its name in another
    // case, else in another item's folder of any contents folder (dragged there by hand); the path
    // below the root ("KESTO/CLPR/C0001/C0002A02.MXF"), empty when none.
    // standing: itemFolderFiles, read once for every file asked about.
    std::wstring listedFileElsewhere(const std::wstring& contents, const std::wstring& id, const std::wstring& file,
                                     const std::map<std::wstring, std::wstring>& standing) const;
    // Each file of the folders of foldersForMoves by name, with the first path below the root that
    // holds it.
    std::map<std::wstring, std::wstring> itemFolderFiles() const;
    // Where file, standing in the folder of an item, belongs: that item's own file whose name it is
    // in another case, where the folder lacks it ("KESTO/EDTR/E0001/E0001E01.SMI" for E0001E01.smi);
    // else, standing in the folder of another item, the folder of the listed item whose entry names
    // it (its info and metadata files, a component's audio file, the files the index gives a clip),
    // where that folder stands and lacks it ("KESTO/CLPR/C0002/C0002A02.MXF"); empty when none.
    std::wstring strayFileHome(const std::wstring& contents, const std::wstring& folder, const std::wstring& file) const;
    // Cycles of listed folders of contents that each hold the next one's info file and not their own
    // (two folders swapped by name, three rotated, ...), each from its least id.
    std::vector<std::vector<std::wstring>> swappedFolders(const std::wstring& contents) const;
    // The check's line on such a cycle, naming each move back; of the cycle folder is one of, else
    // empty.
    static std::wstring swappedFoldersLine(const std::wstring& contents, const std::vector<std::wstring>& cycle);
    std::wstring swappedFolderLine(const std::wstring& contents, const std::wstring& folder) const;
    // The check's line on a folder of contents ("CLPR", "EDTR", "CMPTR") the index does not list that
    // holds a whole item (wholeItemIn: a clip, component or edit list whose own files agree and give
    // the entry its update wrote), its id free and its UMID too or a listed item's whose folder is
    // missing (renamed since): the repair lists it again (relistWholeItems). Empty otherwise.
    std::wstring unlistedWholeItemLine(const std::wstring& contents, const std::wstring& folder) const;
    // The check's line on a listed item id of contents without its folder where a folder the index
    // does not list holds it renamed (as unlistedWholeItemLine names it), or where the index lists
    // it renamed beside this entry (staleEntryHolder): no deletion, the repair's. Empty otherwise.
    std::wstring renamedItemLine(const std::wstring& contents, const std::wstring& id) const;
    // Where the listed item id of contents has no folder: the one other listed item of its UMID
    // whose folder stands and whose own info file gives that UMID (the item relisted under its new
    // id, the old entry not yet taken out); empty otherwise.
    std::wstring staleEntryHolder(const std::wstring& contents, const std::wstring& id) const;
    // Lists every such item again in both files of the index (each written whole and taken only
    // where it loads), every entry kept; then takes out in both the old entries staleEntryHolder
    // names (a renamed item's, whose referers follow it): REPAIR_OLD, REPAIR_NONE where there is
    // none, REPAIR_FAILED.
    std::int32_t relistWholeItems() const;
    // "move FROM back to TO by hand" (paths below the root, as the check shows them).
    static std::wstring moveBack(const std::wstring& from, const std::wstring& to);
    // The check's line on name in contents where it is a listed id whose files stand in another
    // folder, or such a folder, or a folder the index does not list that holds such a folder or a
    // listed item's file its folder lacks (strayFileHome), naming the move back; empty otherwise. No
    // deletion takes either.
    std::wstring itemElsewhereLine(const std::wstring& contents, const std::wstring& name) const;
    // Folders of the clip, edit-list and component folders whose names are no UTF-8 text (each
    // shown with its odd bytes as \xHH, Util::shownName, as the deletion in naming mode 1 takes the
    // name); they keep the check from reading the volume. Empty when there are none.
    std::vector<std::wstring> foldersNamedNotText() const;
    // The clip and edit-list folders missing from a KESTO folder that is one ("KESTO/CLPR"), which
    // the check finds pending and the repair makes again, empty; empty when none is.
    std::vector<std::wstring> foldersMissing() const;
    // The temporary names an interrupted update left that make the check find it pending, relative
    // to the root ("KESTO/CLPR/$C0002", "KESTO/~INDEX.XML"); empty when there are none.
    std::vector<std::wstring> pendingNames() const;
    // Whether the index loads as the updates load it: 0 yes; 1 an INDEX.XML that does not load
    // beside an INDEX.BUP that does; 3 no index that loads.
    CheckState checkIndexFiles() const;
    // Each file of the index and alias pairs that does not load beside the other that does, or
    // that the updates read and lacks what the other lists (copiesListingMore) while listing
    // nothing that the other lacks, or that gives values the items' own files contradict where they
    // attest the other's, which the check finds pending and the repair writes back from
    // the other, one line each ("KESTO/INDEX.BUP does not load while KESTO/INDEX.XML does",
    // "KESTO/INDEX.BUP lists clip C5000, whose folder stands, while KESTO/INDEX.XML does not");
    // empty when there is none.
    std::vector<std::wstring> pairFilesToMend() const;
    // Each file of the index and alias pairs that is missing beside the other, a regular file that
    // loads, or a backup that loads and lists other items (whose folders stand or not) than its
    // file while listing nothing of what stands that the file lacks, or gives values the items'
    // own files contradict where they attest the file's: the check's answer stays, the
    // repair writes it from the other. One line each ("KESTO/INDEX.BUP is missing while
    // KESTO/INDEX.XML loads: the repair writes it from KESTO/INDEX.XML", "KESTO/INDEX.XML lists clip
    // C0002, whose folder stands, while KESTO/INDEX.BUP does not: the repair writes KESTO/INDEX.BUP
    // from KESTO/INDEX.XML"); empty when there is none.
    std::vector<std::wstring> pairFilesToRestore() const;
    // Where INDEX.XML and INDEX.BUP give some value differently and the items' own files attest
    // neither file in every such value, so that the repair writes neither over the other, the line
    // naming the values ("KESTO/INDEX.XML and KESTO/INDEX.BUP give clip C0001 dur=\"90\" and
    // dur=\"70\"; the files of the item attest neither: ..."); empty otherwise.
    std::vector<std::wstring> pairValuesUnsettled() const;
    // Whether the last check found the volume pending for such values alone (nothing the repair
    // settles is pending).
    bool pendingByValuesAlone() const { return m_pendingByValues; }
    // Where the check finds the volume pending for such values alone, and meta (the bytes of an
    // M01.XML whose target is the UMID both files give clipId) attests, in the place of the clip's
    // own M01.XML, one file in each value the two give differently: both files written whole with
    // those values, as the repair writes them once that M01.XML stands (the rewrite of the clip's
    // M01.XML then goes through). 0 nothing to do, 2 written, 3 failed.
    std::int32_t settleIndexValuesBy(const std::wstring& clipId, const std::string& meta);
    // Where settleIndexValuesBy wrote the index and the rewrite then refuses the M01.XML it took the
    // values from: both files written back as they were before it (INDEX.BUP first, each through a
    // new copy renamed over it). 0 nothing to do, 2 written, 3 failed.
    std::int32_t undoIndexValuesSettled();
    // Each file of KESTO under a management file's name behind "~" and "$" marks that no update
    // makes ("$~INDEX.XML"), which the check and the repair leave, one line each saying to move it
    // out of the volume by hand; empty when there is none.
    std::vector<std::wstring> strayKestoCopies() const;
    // Each copy of the index or alias pair (INDEX.XML, INDEX.BUP, ALIAS.XML, ALIAS.BUP and their
    // "~" and "$" copies) that loads and lists items whose folders stand under their own names, or
    // aliases of such items, that the file of its pair the updates read lacks, one line each
    // ("KESTO/INDEX.BUP lists clip C5000, whose folder stands, while KESTO/INDEX.XML does not").
    std::vector<std::wstring> copiesListingMore() const;
    // The index or alias pair whose two files both load and each list such items that the other
    // lacks, one line each pair: no repair chooses between them (the check finds the volume
    // unreadable). Empty when there is none.
    std::vector<std::wstring> pairsDiverging(bool indexOnly = false) const;
    // Where the alias list stands (a regular ALIAS.XML or ALIAS.BUP, nothing else under either
    // name) and loads from neither file: each of them with the free name in KESTO that the repair
    // sets it aside under ({"ALIAS.XML", "ALIAS.XML.aside"}); the check finds that pending. Empty
    // otherwise.
    std::vector<std::pair<std::wstring, std::wstring>> aliasListSetAside() const;
    // Whether a DISCMETA.XML loads as the updates load it: 0 yes, or there is none; 1 no (a new
    // one can replace it); 3 a folder in its place.
    CheckState checkDiscMeta() const;
    // Whether nothing stands at DISCMETA.XML while the index gives a kesto id to write one for.
    bool discMetaMissing() const;
    // A new DISCMETA.XML for the index, initialised now, as a volume is initialised with; empty
    // when the index gives no kesto id.
    std::string freshDiscMeta() const;
    // Replaces a DISCMETA.XML that does not load (not a folder) by a new one for the index, as the
    // volume's opening does, through a new copy renamed over it (with missingToo, also writes one
    // where discMetaMissing): 0 nothing to do, 2 replaced, 3 failed.
    std::int32_t mendDiscMeta(bool missingToo = false) const;
    // Repairs every interrupted change pending, one after the other; 3 when the volume still
    // needs repair afterwards, or disagrees with its index where it did not before. A failure marks
    // the volume isolated. Unless it failed, each file of the index and alias pairs that does not
    // load or that pairFilesToRestore names is then written back from the other (ALIAS.XML from an
    // ALIAS.BUP that loads): the two files of each pair list the same. Empty
    // temporary folders that a killed folder creation left in the free areas are removed.
    std::int32_t repairVolume(RvfsCtrlVolume& volume);
    // The files a killed put of the volume tool left in the free areas beside the file it was to
    // replace (NALOKQE::putTemporaries: ".~" and the name, each the very file the put's record
    // names), relative to the root ("KESTO/USERDATA/.~big.bin"): the check finds them pending, and
    // the repair asked for removes them, their blocks freed. Empty when there are none.
    std::vector<std::wstring> putTemporaries() const;
    // Removes each of putTemporaries that no writer of this program holds open, the folder
    // creations' temporaries and the puts' blanks the record names, then the record's lines of what
    // does not stand:
    // REPAIR_NONE none, REPAIR_OLD removed, REPAIR_FAILED.
    std::int32_t removePutTemporaries() const;
    // Whether the record of temporaries (NALOKQE::kTemporaryRecord, or its new copy) stands: a put or
    // a folder creation of the free areas was killed (or is under way), the check finds it pending.
    bool temporaryRecordStands() const;

    // The names of the files of item id in the contents folder at contentsPath (ending in "CLPR/",
    // "EDTR/" or "CMPTR/") that the updates give it: its info and metadata files, and those its
    // index entry names. An update's new copy of one is "~" and its name; no other file is the item's.
    static std::set<std::wstring> ownFileNames(const std::wstring& kestoPath, const std::wstring& contentsPath,
                                               const std::wstring& id);
    // Whether a file named name in an item's folder is the user's: neither one of the item's own
    // files nor an update's new copy of one.
    static bool isUserFileName(const std::wstring& name, const std::set<std::wstring>& own);
    // Whether name is an update's new copy ("~" and the name) of one of own.
    static bool isNewCopyOfOwn(const std::wstring& name, const std::set<std::wstring>& own);
private:
    // A whole item in a folder the index does not list, with the entry its own files give.
    struct RelistItem;
    bool wholeItemIn(const std::wstring& contents, const std::wstring& folder, RelistItem& item) const;
    // The lines of itemsNotReadingInView, the other steps taken to pass.
    std::vector<std::wstring> viewStepLines() const;
    // With leftByHandSettled, the folders that the repair leaves by hand count as settled.
    CheckState checkVolumeState(bool aliasListReplaced, bool leftByHandSettled = false);
    std::int32_t repairVolumeImpl();
    // Removes the first of the folders whose outcome is DropLeftover (REPAIR_OLD, or REPAIR_FAILED);
    // else takes those left by hand out of names, untouched (REPAIR_NONE).
    std::int32_t dropFolders(CheckVolumeRepairDir& dir, const std::wstring& F, std::vector<std::wstring>& names);
    // The copy of the index INDEX.XML is written from before any update reads it again (INDEX.BUP),
    // by which leftovers beside their items are judged; null when it is not.
    const wchar_t* indexAfterMend() const;
    // Whether the index can be read and lists no clip.
    bool indexListsNoClip() const;
    // Rewrites INDEX.XML from INDEX.BUP, and DISCMETA.XML afresh for the index, where they do not
    // load (through a new copy renamed over them): 0 nothing to do, 2 mended, 3 failed.
    std::int32_t mendManagementFiles() const;
    // The file of the index or alias pair that a regular file of this name (INDEX.XML, INDEX.BUP,
    // ALIAS.XML or ALIAS.BUP) is written back from: the other file of the pair, where that one
    // loads (as the updates load it) and this one does not, or this one is the file the updates
    // read and lists only part of what that one lists (copiesListingMore), or gives the clip
    // folders files they lack where that one, listing the same, gives none, or gives values the
    // items' own files contradict where they attest that one's (indexValuesDiffering); null
    // otherwise.
    const wchar_t* pairToMend(const wchar_t* name) const;
    // The files of the clip folders (below the root) that the copy of the index name gives its clips
    // and that they lack, and the line naming them beside the copy from, which gives none; empty
    // when there are none.
    std::vector<std::wstring> filesFoldersLack(const wchar_t* name) const;
    std::wstring filesFoldersLackLine(const wchar_t* name, const wchar_t* from) const;
    // The file of the pair that a file of this name is written from where pairFilesToRestore names
    // it (where neither is mended from the other: an alias list's backup that gives any value
    // otherwise than its file; the index's backup that lists other items than its file, or gives
    // values the items' own files contradict where they attest the file's); null otherwise.
    const wchar_t* pairToRestore(const wchar_t* name) const;
    // Each file pairToMend or pairToRestore names written back, through a new copy renamed over it:
    // 0 nothing to do, 2 mended, 3 failed.
    std::int32_t mendPairs() const;
    // Each file of the index pair given the values of the other that the items' files attest
    // (IndexValues::toXml, toBup), written whole through a new copy renamed over it; where they
    // attest every differing value only INDEX.BUP, and INDEX.XML is then written from it
    // (mendPairs). 0 nothing to do, 2 written, 3 failed.
    std::int32_t mendIndexValues() const;
    // Where INDEX.XML and INDEX.BUP, regular files that both load, give some value differently
    // (VolumeCheckerUtil::readDocumentValues: a byte-order mark, comments or white space are none):
    // the file whose values the items' own files attest in every such value (the UMIDs their files
    // carry, the files that stand in their folders, the duration, rate and channels of a clip's
    // M01.XML), null where they attest neither in some value or the one file in one value and the
    // other in another; and the line naming the values and what the repair does. The check's lines
    // and the repair read this one decision; an empty line: no value differs.
    // Where neither file is attested in every such value, each value is taken from the file whose
    // value the items' own files attest: toXml and toBup hold what each file is given from the
    // other (place -> value), and the repair writes both whole with them (mendIndexValues); a
    // value they attest in neither is named by unsettled, which keeps every update off the volume
    // until one file is copied over the other by hand (line names only those values then).
    struct IndexValues {
        const wchar_t* sound = nullptr;
        std::wstring line;
        std::map<std::wstring, std::wstring> toXml;
        std::map<std::wstring, std::wstring> toBup;
        bool unsettled = false;
    };
    IndexValues indexValuesDiffering() const;
    // Where INDEX.XML and INDEX.BUP, regular files that both load, give a clip's value alike that the
    // clip's own files contradict unambiguously: its duration, rate or channels where its M01.XML
    // parses and gives another; a part's file that its folder lacks where one file of the folder
    // alone, named by no other part, carries the UMID both give the part. changes holds each such
    // place with the value those files give; line names them and what the repair does (empty: none).
    struct IndexValuesAlike {
        std::wstring line;
        std::map<std::wstring, std::wstring> changes;
    };
    IndexValuesAlike indexValuesContradicted() const;
    // Both files of the index given those values, INDEX.BUP first, each written whole through a new
    // copy renamed over it. 0 nothing to do, 2 written, 3 failed.
    std::int32_t mendIndexValuesContradicted() const;
    // Whether INDEX.XML is to be given values of INDEX.BUP beside values of its own that the items'
    // files attest, every differing value attested (the check finds that pending).
    bool indexValuesMerged() const;
    // The lines of copiesListingMore for a beside b and for b beside a (file names in KESTO); each
    // empty where either does not load or the one lists nothing the other lacks.
    std::pair<std::wstring, std::wstring> listedOnlyByEach(const std::wstring& a, const std::wstring& b) const;
    // The files aliasListSetAside names renamed to their names: 0 nothing to do, 2 done, 3 failed.
    std::int32_t setAliasListAside() const;
    // Where the index (any copy of it) and the clip and edit-list folders disagree apart from
    // interrupted updates: ids with no folder under any name, folders under their own name that no
    // copy lists. madeNoDifference: the volume disagrees nowhere else now.
    std::set<std::wstring> standingDifferences() const;
    bool madeNoDifference(const std::set<std::wstring>& standing) const;

    // One entry that is no regular file where a file belongs.
    struct EntryNotFile {
        std::wstring path;      // below the root: "KESTO/~ALIAS.XML"
        const wchar_t* kind;    // "a link", "a FIFO", ...
        CheckState state;       // PENDING: the repair settles it; MISMATCH (an item's file) or
                                // UNREADABLE: it is left
        std::wstring copyFrom;  // PENDING: the file whose copy replaces it; empty: it is removed;
                                // an update's new copy ("~" name): removed, the copy moved in
                                // by the repair of that update
        bool apart = false;     // beside a sound item's files (soundBesideEntry): a folder removed
                                // when empty (PENDING), else moved out by hand (MISMATCH); any
                                // other kind removed (PENDING)
        bool folder = false;
        std::string bytes = {}; // in an item's folder: its path as bytes, by which it is removed
        bool userFile = false;  // a regular file whose name is none of the item's (MISMATCH): left by
                                // hand, the item's deletion and rename refused
        bool systemFile = false; // a file an operating system adds beside others (MISMATCH): named
                                 // with the others of its kind in one line, moved out of the volume
                                 // by the repair (kept), the item's deletion and rename refused
        std::wstring home = {}; // of a user file: where it belongs as another item's (strayFileHome);
                                // of a folder: the listed item's folder it is ("KESTO/CLPR/C0002")
    };
    // The line for the systemFile entries of found (empty when there are none).
    static std::wstring systemFilesLine(const std::vector<EntryNotFile>& found);
    // Whether the clip, edit list or component id in contents ("CLPR", "EDTR", "CMPTR") that the
    // index lists stands whole with every file it needs (its info and metadata files, a clip's
    // files the index gives it) as regular files, name (an entry of its folder) being none of them.
    bool soundBesideEntry(const std::wstring& contents, const std::wstring& id, const std::wstring& name) const;
    std::vector<EntryNotFile> findEntriesNotFiles() const;
    // The entry's line of entriesNotFiles.
    static std::wstring entryNotFileLine(const EntryNotFile& entry);
    // Removes (never following) or replaces what the check finds pending among them: REPAIR_NONE
    // nothing to do, REPAIR_OLD done, REPAIR_FAILED.
    std::int32_t settleEntriesNotFiles() const;
    void removeFolderTemporariesOfVolume() const;
    // Makes each of foldersMissing again, empty: REPAIR_NONE none, REPAIR_OLD made, REPAIR_FAILED.
    std::int32_t remakeMissingFolders() const;

    // The volume's root: the KESTO path without its "/KESTO/".
    std::wstring volumeRootPath() const;

    std::wstring m_kestoPath;
    std::wstring m_clipPath;
    std::wstring m_editlistPath;
    std::wstring m_componentPath;
    bool m_pendingByValues = false;
    // An M01.XML's values read in the place of the clip's own (settleIndexValuesBy).
    std::pair<std::wstring, std::map<std::wstring, std::wstring>> m_metaGiven;
    // INDEX.XML and INDEX.BUP as settleIndexValuesBy found them, where it wrote them.
    std::vector<std::pair<const wchar_t*, std::string>> m_indexBeforeSettled;
};
