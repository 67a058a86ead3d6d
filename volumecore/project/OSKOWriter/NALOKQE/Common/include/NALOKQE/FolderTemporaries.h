// The temporary names under which the folders of the free areas (KESTO/USERDATA, Dummies) are made
// before they are renamed into place, and their removal once a killed creation left one; the
// temporaries of the volume tool's put.
#pragma once

#include <string>
#include <vector>

namespace NALOKQE {

// A new folder NAME of a free area is first made as this prefix followed by NAME, beside it. The
// byte 0xFF occurs in no UTF-8 text, and every path of the free areas is a wide text made UTF-8, so
// no user path names such a folder: a user's own folders (".~keep" among them) are never taken for
// temporaries, and the view, which lists only UTF-8 names, never shows one.
constexpr char kFolderTemporaryPrefix[] = ".\xFF";

// Removes every empty folder named with the prefix, and every empty regular file named with
// kPutBlankPrefix, in the free areas of the volume at root (UTF-8, no trailing "/"); nothing else. Those the record of temporaries names (kTemporaryRecord: a
// creation records its temporary before it makes it) wherever they are; then those a walk finds,
// which never follows a link and looks at a bounded number of entries and levels, so that a hostile
// tree costs bounded time.
void removeFolderTemporaries(const std::string& root);

// The volume tool's put writes a file NAME of a free area as this prefix followed by NAME beside
// it, then renames it over NAME; it refuses to make a name of that form. The temporary is made by
// makePutTemporary, which records it with what identifies the file made (its inode and birth time)
// before it stands under that name; a put drops the line once the temporary is gone. Only a file
// that is the one recorded is what a killed put left: a file so named that the record does not
// name, or that is another file than the one recorded (made by hand at the path of a line that
// outlived its temporary), is a user's.
constexpr char kPutTemporaryPrefix[] = ".~";
// Before it takes its name, a put's temporary is made empty as this prefix followed by NAME (which
// no UTF-8 text holds, as kFolderTemporaryPrefix): a file so named is a put's whatever names it.
constexpr char kPutBlankPrefix[] = ".\xFE";

// The record of the temporaries of the puts and folder creations under way, below the root: one line
// each, the temporary's path below the root, for a put's temporary followed by a tab and the
// identity of the file made. Rewritten whole through its new copy (kTemporaryRecordNew), renamed over
// it, or removed when it would name none.
constexpr char kTemporaryRecord[] = "KESTO/TEMP.REC";
constexpr char kTemporaryRecordNew[] = "KESTO/TEMP.REC.new";

// The put temporaries the record names that stand as the regular files recorded in the free areas
// of the volume at root (paths below the root, "KESTO/USERDATA/.~big.bin"), wherever they are; a
// line that names no put's temporary of a free area (a ".." in it, a link on the way, another file
// or none at its path, no identity) is passed over.
std::vector<std::string> putTemporaries(const std::string& root);
// Whether the record or its new copy stands: a put or folder creation was killed, or is under way.
bool temporaryRecordStands(const std::string& root);
// The temporary at path (below the root) added to the record in one rename that is synced; each
// line whose temporary no longer stands is dropped. False with errno on failure (the record is then
// as it was).
bool recordTemporary(const std::string& root, const std::string& path);
// The put's temporary at path (below the root: a kPutTemporaryPrefix name beside the file it is
// for) made as an empty regular file that the record names with its identity, in steps a kill
// leaves nothing of that the record does not name: its blank (kPutBlankPrefix) recorded, made
// (one a killed put left, empty, taken again), recorded with its identity, then renamed to path,
// which must not stand. False with errno on failure, nothing made left standing (the record's
// lines are for settleTemporaryRecord to drop).
bool makePutTemporary(const std::string& root, const std::string& path);
// The file or folder at from renamed to to (full paths) where nothing stands at to, never over what
// does (EEXIST). False with errno on failure.
bool renameWithoutReplacing(const std::string& from, const std::string& to);
// The record made to name only the temporaries that stand (removed where none does): what a put or
// folder creation does once its temporary is gone. False with errno on failure.
bool settleTemporaryRecord(const std::string& root);

} // namespace NALOKQE
