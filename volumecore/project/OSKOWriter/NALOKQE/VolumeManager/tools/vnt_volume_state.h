// What the volume tools tell a user of a root whose index is missing: no volume at all, or one whose
// interrupted update set the index aside under a temporary name.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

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

// The line for a failed command on root when its KESTO holds neither INDEX.XML nor INDEX.BUP: an
// update is pending when a copy of the index is left under a temporary name ("$" or "~" first),
// otherwise the root is no volume. Empty when the index or its backup is there.
inline std::string vntMissingIndexLine(const std::string& tool, const std::string& root)
{
    if (vntKestoHolds(root, {"INDEX.XML", "INDEX.BUP"}))
        return std::string();
    if (vntKestoHolds(root, {"$INDEX.XML", "$INDEX.BUP", "~INDEX.XML", "~INDEX.BUP"}))
        return tool + ": an update of " + root + " is pending: an interrupted update left its index under a "
                      "temporary name (vnt_volume check R --repair settles it)\n";
    return tool + ": " + root + " is no clip volume: it holds no KESTO/INDEX.XML nor INDEX.BUP (rvudfctl make R, "
                  "then vnt_volume init R, makes one)\n";
}
