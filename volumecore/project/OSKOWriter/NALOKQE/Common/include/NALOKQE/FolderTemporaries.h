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

// Removes every empty folder named with the prefix in the free areas of the volume at root (UTF-8,
// no trailing "/"); no other folder. Links are never followed; at most a bounded number of entries
// and levels are looked at, so a hostile tree costs bounded time.
void removeFolderTemporaries(const std::string& root);

// The volume tool's put writes a file NAME of a free area as this prefix followed by NAME beside
// it, then renames it over NAME; it refuses to make a name of that form. A file so named that
// stands outside a put is what a killed put left.
constexpr char kPutTemporaryPrefix[] = ".~";

// The regular files named with kPutTemporaryPrefix and more in the free areas of the volume at
// root, relative to the root ("KESTO/USERDATA/.~big.bin"), found as removeFolderTemporaries looks
// (links never followed, bounded).
std::vector<std::string> putTemporaries(const std::string& root);

} // namespace NALOKQE
