// Small shared services of the writer: file and folder operations with uniform logging, folder
// listings, the process-wide time snapshot of a recording, the short UMID of index and alias
// entries, the reader of existing volume files and the library's version text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/MXFTimestamp.h>

namespace OSKOWriter {
class OSKOCacheReader;
}

namespace Util {

// The most clips an index of a volume of any medium lists.
constexpr std::int32_t kMostClipsOfAVolume = 1200;

// Starts the metadata libraries once for the process, from any thread, and answers whether their
// arena is there; later calls return at once. Every entry point that reads or writes a volume's
// metadata calls it, so that no program has to start them itself. The index reader's clip limit
// is then kMostClipsOfAVolume unless the program had set one.
bool startMetaLibraries();

// File and folder operations on wide paths; each logs its begin, success or error.
bool deleteFile(const std::wstring& path);
bool renameFile(const std::wstring& from, const std::wstring& to);
// Deletes every entry of the folder that is not a folder (files, and links, FIFOs, sockets or
// devices in their place, none followed or opened) in listing order, then the folder; false at
// the first failure (a folder holding sub-folders fails at its removal).
bool deleteFolder(const std::wstring& folder);
// Whether the folder holds a sub-folder; true also when it cannot be read.
bool holdsSubFolder(const std::wstring& folder);
// Whether every sub-folder of an item's folder (named by the item's id, after any temporary
// prefix) may go with the item: it stands where a file of the item belongs, holding no folder and
// no entry named after another item. False when a folder cannot be read.
bool itemSubFoldersRemovable(const std::wstring& folder);
// The same for a folder whose name is no item id (a user's stray folder): nothing in it, nor in
// its sub-folders, is named after an item, and its sub-folders hold no folder. The second form
// takes the folder's bytes (folderNamedNotText's path).
bool strayFolderRemovable(const std::wstring& folder);
bool strayFolderRemovable(const std::string& path);
// What keeps the deletion of the folder at path (its bytes) from it (stray: a folder whose name is
// no item id, as strayFolderRemovable judges it; else an item's folder), below the folder as
// shownName shows it ("C5000A01.MXF/C0002V01.MXF"): an entry named after another item, or a folder
// in a sub-folder. Empty when nothing does or the folder cannot be read.
std::wstring folderDeletionObstacle(const std::string& path, bool stray);
// Deletes an item's folder as deleteFolder does, each sub-folder first when itemSubFoldersRemovable
// allows it (else nothing is deleted); false at the first failure. The second form takes the
// folder's bytes.
bool deleteItemFolder(const std::wstring& folder);
bool deleteItemFolder(const std::string& path);
// Whether the bytes are well-formed UTF-8 text.
bool isText(const std::string& bytes);
// A name on the volume as the tools show it: its text, each byte that is no part of UTF-8 as \xHH
// and a backslash as \\, so that a name that is no text is still shown whole.
std::wstring shownName(const std::string& name);
// The bytes of a name so shown; false for a text that is no such form (a lone backslash).
bool bytesOfShownName(const std::wstring& shown, std::string& bytes);
// A name listed as text (an entry of a folder) as the tools show it: as it stands where it holds
// no control character, else as shownName shows its bytes ("x\x0Ay"). The deletions in naming
// mode 1 take it so shown.
std::wstring shownText(const std::wstring& name);
// The path (bytes) of the folder in contentsPath (ending in "/") that shown names as shownName
// shows a name that is no UTF-8 text or holds a control character ("C\xFF01", "x\x0Ay"); empty
// when shown is no such name or no folder (not a link) stands there.
std::string folderNamedNotText(const std::wstring& contentsPath, const std::wstring& shown);
// Whether the folders of the volume whose KESTO folder is kestoPath (ending in "/") are its own:
// KESTO, CLPR and EDTR, and CMPTR and USERDATA where they exist, are real folders, and no entry of
// CLPR, EDTR or CMPTR is a symbolic link. A folder that does not exist is left to the caller.
bool kestoFoldersAreReal(const std::wstring& kestoPath);
// The first of those folders that is not the volume's own, below the root and with what stands
// there ("KESTO/CLPR is a link, not a folder", "KESTO/CLPR/C0001 is a link, not a folder", "KESTO/EDTR
// cannot be read"); empty when kestoFoldersAreReal holds.
std::wstring kestoFolderNotReal(const std::wstring& kestoPath);
// True also when the folder exists already (a folder itself, not a link to one).
bool createFolder(const std::wstring& folder);
bool isFileExist(const std::wstring& path);
// Whether anything stands under the name: a file, folder, link (not followed), FIFO or the like.
bool nameTaken(const std::wstring& path);
// Whether anything stands in the folder (ending in "/") under the item id or its "~" or "$" name:
// a new item cannot take that id.
bool itemIdTaken(const std::wstring& folder, const std::wstring& id);

// The files or sub-folders of one folder in the directory's order, without "." and "..". The
// pattern is not used (callers pass "*.*"). False when the folder cannot be read.
class FolderList {
public:
    explicit FolderList(const std::wstring& folder) : m_folder(folder) {}
    bool getFileList(std::vector<std::wstring>& names, const std::wstring& pattern) const;
    bool getSubFolderList(std::vector<std::wstring>& names, const std::wstring& pattern) const;

private:
    bool list(std::vector<std::wstring>& names, bool folders) const;

    std::wstring m_folder;
};

// The process-wide reader of existing volume files (not owned); null until set.
void setOSKOCacheReader(OSKOWriter::OSKOCacheReader* reader);
OSKOWriter::OSKOCacheReader* getOSKOCacheReader();

// One UTC time (quarter-milliseconds 0) that every file of one recording carries. Process-wide;
// set from one thread at a time.
class TimeNow {
public:
    // The snapshot, taken first when there is none.
    static MXFTimestamp get();
    // Takes a new snapshot in place of the old one.
    static void reset();
    // Drops the snapshot (the state at load), for tests.
    static void clear();

private:
    static std::unique_ptr<MXFTimestamp> m_p;
};

// The value with its eight bytes in reverse order.
std::uint64_t reverseBytes64(std::uint64_t value);

// Whether XML 1.0 can hold the text as character data (tab, line feed, carriage return, and
// U+0020 to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF): what a management file is given.
bool xmlCanHold(const std::wstring& text);

// The four-part file version "%u.%u.%u.%u" of the library; empty where the platform gives none.
std::string getFileVersionString();

// The short UMID is bytes 10 to 31 of a 32-byte UMID.
const unsigned char* getUmid22from32(const unsigned char (&umid)[32]);
const unsigned char* getUmid22from32(const char (&umid)[32]);
const unsigned char* getUmid22from32p(const unsigned char* umid);
bool equalUmid22_32(const unsigned char (&umid22)[22], const unsigned char (&umid32)[32]);
bool equalUmid22_32(const unsigned char (&umid22)[22], const char (&umid32)[32]);
bool equalUmid22_32p(const unsigned char (&umid22)[22], const unsigned char* umid32);
void cpyUmid22_32(unsigned char (&out)[22], const unsigned char (&in)[32]);
void cpyUmid22_32p(unsigned char (&out)[22], const unsigned char* in);
void cpyUmid22_22(unsigned char (&out)[22], const unsigned char (&in)[22]);
void cpyUmid22_22p(unsigned char (&out)[22], const unsigned char* in);
void cpyUmid32_32(unsigned char (&out)[32], const unsigned char (&in)[32]);
void cpyUmid32_32p(unsigned char (&out)[32], const unsigned char* in);
void cpyUmid32p_32(unsigned char* out, const unsigned char (&in)[32]);

} // namespace Util
