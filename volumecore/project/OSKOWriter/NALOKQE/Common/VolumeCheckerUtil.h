// File, folder and index services of the volume check and repair: wide paths, the logged file
// operations and the ids of the volume index.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "NALOKQE/VolumeChecker.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VolumeCheckerUtil {

// Regular files and sub-folders of a folder in directory order ("." and "..", symbolic links and
// other kinds skipped, and files whose names are not UTF-8); false when the folder cannot be read
// or holds a sub-folder whose name is not UTF-8.
bool getFileList(const std::wstring& folder, std::vector<std::wstring>& names);
bool getSubFolderList(const std::wstring& folder, std::vector<std::wstring>& names);
bool deleteFile(const std::wstring& path);
// Fails when the target exists: a rename never replaces an item.
bool renameFile(const std::wstring& from, const std::wstring& to);
// Renames a file over an existing one in one step (the target is never missing in between).
bool replaceFile(const std::wstring& from, const std::wstring& to);
// Deletes the folder's files (and what stands in place of one, never followed; a folder in place
// of a file where Util::itemSubFoldersRemovable allows it), then the folder; false at the first
// failure.
bool deleteFolder(const std::wstring& folder);
// Removes the entry of the folder (a wide path ending in "/") whose name is these bytes (text or
// not), never following it: a folder as deleteFolder removes one, anything else as one update step.
bool deleteEntry(const std::wstring& folder, const std::string& name, bool isFolder);
bool isFileExist(const std::wstring& path);
// The UTF-8 form of a wide path in narrow; false when it has none.
bool narrowPath(const std::wstring& wide, std::string& narrow);
// Makes the folder (Util::createFolder), recorded for syncTouchedFolders.
bool createFolder(const std::wstring& path);
// Writes bytes as the new copy "~" + name in the KESTO folder (a new file that follows no link),
// synced, and renames it over name (syncTouchedFolders syncs the folder). A step that fails takes
// the new copy away again; one cut short leaves it beside its file, which the next repair drops.
bool replaceWithNewCopy(const std::wstring& kestoPath, const wchar_t* name, const std::string& bytes);
// Whether the management file at path (INDEX.XML, INDEX.BUP, ALIAS.XML, ALIAS.BUP, DISCMETA.XML,
// or a "~" or "$" copy of one) loads as its kind; any other file counts as loading.
bool managementFileLoads(const std::wstring& path);
// Every deletion and rename above records the folder it changed; this syncs each of them that
// still exists (through the update step hook) and forgets them. False when a sync failed.
bool syncTouchedFolders();
// The file of the index pair every step of the repair reads (kesto ends with a separator):
// INDEX.XML when it loads as an update loads the index, else INDEX.BUP when that does; where
// neither does, the first of them that parses, else INDEX.XML.
std::string chosenIndexName(const std::string& kesto);
// The ids of one kind listed by the index of the KESTO folder (chosenIndexName's file), read
// afresh from the volume; false when it cannot be read or parsed.
bool readIndexIds(const std::wstring& kestoPath, VolumeChecker::IndexKind kind, std::vector<std::wstring>& ids);
// The same with each entry's UMID attribute beside its id (when umids is given); from the file
// of that name in the KESTO folder alone when fileName is given.
bool readIndexEntries(const std::wstring& kestoPath, VolumeChecker::IndexKind kind, std::vector<std::wstring>& ids,
                      std::vector<std::wstring>* umids, const wchar_t* fileName = nullptr);
// Whether the item folder kestoPath + folder ("CLPR/") + id stands as a folder under its own name
// (never followed; an id that would leave the folder names none).
bool itemFolderStands(const std::wstring& kestoPath, const wchar_t* folder, const std::wstring& id);
// The clip and edit-list ids the index copy at path (in the KESTO folder kestoPath) lists (with
// standingOnly, only those whose folder stands under its own name); false when it cannot be read.
bool listedItemIds(const std::wstring& kestoPath, const std::wstring& path, bool standingOnly,
                   std::set<std::wstring>& ids);
// Each clip the index of the KESTO folder lists (INDEX.XML, else INDEX.BUP; the file of that name
// alone when fileName is given): its id and the files the index gives it (its own and those of its
// parts but a proxy, in the clip's folder); false when neither can be read or parsed. With kind
// Component, the same of each component.
bool readIndexClipFiles(const std::wstring& kestoPath,
                        std::vector<std::pair<std::wstring, std::vector<std::wstring>>>& clips,
                        const wchar_t* fileName = nullptr,
                        VolumeChecker::IndexKind kind = VolumeChecker::IndexKind::Clip);
// Each item of kind the index of the KESTO folder (as readIndexClipFiles reads it) lists, with the
// files it names for it: its own and those of its parts (a proxy's too); none when it cannot be read.
std::vector<std::pair<std::wstring, std::vector<std::wstring>>> indexItemFiles(const std::wstring& kestoPath,
                                                                               VolumeChecker::IndexKind kind);
// The UMID the index (the file of that name in the KESTO folder alone when fileName is given) gives
// the item with this id; empty when none.
std::wstring indexUmidOf(const std::wstring& kestoPath, const std::wstring& id, const wchar_t* fileName = nullptr);
// Whether the file at path loads as every writer loads the index (read, parsed, read into its
// entries and taken by the index library), or as an update loads the disc meta (and as the
// volume's opening judges it: taken by the metadata library for the index's kesto id). The same
// in every process that has set up the metadata libraries, whatever clip limit it has set.
bool indexFileLoads(const std::string& path);
bool discMetaFileLoads(const std::string& path);
// The kestoId of the index of the KESTO folder (chosenIndexName's file); empty when none.
std::string indexKestoId(const std::wstring& kestoPath);
// Reads from fd until piece is full or the file ends: how many bytes it holds (failed: a read
// failed there).
std::size_t readUpTo(int fd, std::string& piece, bool& failed);
// Whether a file of the folder (ending in "/") carries the UMID the index gives an item (its hex
// digits) in its first 64 KiB, as text (the metadata files) or as bytes (the essence files).
bool carriesUmid(const std::wstring& folder, const std::vector<std::wstring>& files, const std::wstring& umid);
// Every value an XML file of the volume gives, by its place: each attribute
// ("kesto/clipTable/clip C0001/audio 2@umid") and each element's text ("...#text"). An element with
// an attribute of its own name and "Id" (clipId) is placed by that id, any other by its count among
// the siblings of its name (from the second on). Comments, white space between tags, the encoding
// and a byte-order mark give no value. False when the file is not a regular one below the size
// limit or does not parse.
using DocumentValues = std::map<std::wstring, std::wstring>;
bool readDocumentValues(const std::wstring& path, DocumentValues& values);
// The same of a document given as bytes (refused from the size a volume file is refused at).
bool readDocumentValuesOf(const std::string& bytes, DocumentValues& values);
// Loads the XML file at path and hands its document to use; with stored, the document as use left
// it, stored as an update stores the index. False when it does not load, use answers false or
// nothing is stored.
bool withXmlDocument(const std::wstring& path,
                     const std::function<bool(xercesc::DOMDocument& dom, xercesc::DOMElement& root)>& use,
                     std::string* stored = nullptr);
// The index file at path with the attributes at the places of changes (as readDocumentValues
// places them) given those values, stored as an update stores the index; false when it does not
// load or a place names no attribute of one of its elements.
bool indexWithValues(const std::wstring& path, const DocumentValues& changes, std::string& bytes);

} // namespace VolumeCheckerUtil
