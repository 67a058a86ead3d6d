// The read-only (locked) state of a file or folder as its permission bits carry it.
#pragma once

namespace OSKOCORE {

// Read-only means no write bit at all: what a read-only SetFileAttributesW leaves (every write bit
// cleared). A mode the file-creation mask trimmed, such as 0755 or 0700, is still writable.
constexpr bool isReadOnlyMode(unsigned mode)
{
    return (mode & 0222) == 0;
}

} // namespace OSKOCORE
