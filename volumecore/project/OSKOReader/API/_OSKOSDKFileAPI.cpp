// Reader API: searches, open files, attributes, real paths, the refused changes and the
// non-real-time file stream of a volume.
#include "OSKOSDKFrame.h"

#include <cstring>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <VFS/Finder.h>
#include <VFS/VFSPath.h>
#include <Volume/FileStructureManager.h>

namespace OSKOCORE {

// Runs the file, directory and search calls of the reader API against an opened volume. A body
// checks its arguments, finds the object behind the handle in the table, casts it to the kind the
// call needs and forwards to it; an exception on the way becomes the last error and a failure
// value. _OSKO_CreateFile and _OSKO_FindFirstFile turn a volume handle into a handle of a reader
// or a search, which the read, seek, size and find-next calls take until _OSKO_CloseHandle or
// _OSKO_FindClose removes it. _OSKO_WriteFile alone fails without looking at the table.
OSKO_HANDLE _OSKO_CreateFile(object_map* table, OSKO_HANDLE volume, const wchar_t* path, std::uint32_t access,
                             std::uint32_t share, void* security, std::uint32_t disposition, std::uint32_t flags,
                             void* templateFile)
{
    return guarded(kFailedHandle, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        // Must come before the next check, which reads path[0], and before the std::wstring is
        // built further down: neither may be given a null pointer. A failed check throws, so later
        // lines can rely on the earlier ones.
        OSKO_API_CHECK(path != nullptr, "null filename");
        OSKO_API_CHECK(path[0] != L'\0', "invalid filename");
        // The value -1 was refused above as OSKO_ERROR_INVALID_PARAMETER. A handle of another
        // kind, say an open file passed as the volume, fails the dynamic cast here and gives
        // OSKO_ERROR_INVALID_HANDLE (-4).
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        const std::shared_ptr<GenericReaderWriter> file =
            opened->CreateFile(std::wstring(path), access, share, security, disposition, flags, templateFile);
        // The table's entry keeps the reader alive after the local pointer is gone, until
        // _OSKO_CloseHandle erases it. Should insert throw, the caller gets -1 and has no handle
        // to close.
        return OSKO_HANDLE(table->insert(file));
    });
}

// Closes the reader first and erases its handle afterwards. If the erase finds the object still
// held elsewhere, the call returns OSKO_FALSE with -7 although the reader is closed; the handle
// then stays in the table, and a repeated call runs Close on the same reader again.
OSKO_BOOL _OSKO_CloseHandle(object_map* table, OSKO_HANDLE file)
{
    return closeAndErase(table, file, [&] {
        // Also protects the erase: closeAndErase uses table only after this body has returned
        // OSKO_TRUE, so a null table never gets that far.
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(file != -1, "invalid handle");
        const auto reader = cast<GenericReaderWriter>(table->find(file), "invalid file handle", __FILE__, __LINE__);
        reader->Close();
        // A reader without a parent skips this step. Any reference the volume still kept after it
        // would make the erase fail as in use; the locals reader and opened are gone by then,
        // since the lambda has ended.
        if (const std::shared_ptr<FileStructureManager> opened = reader->getParent())
            opened->CloseHandle(reader);
        return OSKO_TRUE;
    });
}

// The call carries no offset: the place to read from is the reader's own state, which
// _OSKO_SetFilePointer changes through Seek. A null buffer is refused even for a length of 0,
// unlike in _OSKO_GetRLAPath.
OSKO_BOOL _OSKO_ReadFile(object_map* table, OSKO_HANDLE file, void* buffer, std::uint32_t length, std::uint32_t* read)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(file != -1, "invalid file handle");
        OSKO_API_CHECK(buffer != nullptr, "null buffer");
        const auto reader = cast<GenericReaderWriter>(table->find(file), "invalid reader handle", __FILE__, __LINE__);
        // The read pointer is passed on without a check here. OSKO_TRUE means only that Read did
        // not throw.
        reader->Read(buffer, length, read);
        return OSKO_TRUE;
    });
}

// Refuses every write. As no argument is looked at, even a null table or a handle of -1 reports
// OSKO_ERROR_ACCESS_DENIED and not a parameter error, and *written is left as it was.
OSKO_BOOL _OSKO_WriteFile(object_map*, OSKO_HANDLE, const void*, std::uint32_t, std::uint32_t*)
{
    // The return type has to be spelled out: a lambda that only throws would be deduced as void,
    // and guarded could not return its result.
    return guarded(OSKO_FALSE, []() -> OSKO_BOOL {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_ACCESS_DENIED, std::string("invalid operation"));
    });
}

// Moves the reader's position, with the origin checked as a plain number before it is used as an
// OSKO_Whence.
OSKO_BOOL _OSKO_SetFilePointer(object_map* table, OSKO_HANDLE file, std::int64_t offset, std::int64_t* newPosition,
                               OSKO_Whence origin)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(file != -1, "invalid file handle");
        // A C caller may pass any number: it is read as the unsigned it is, never as an enum value.
        std::uint32_t rawOrigin = 0;
        // The memcpy below copies exactly four bytes, so an enum of another size must stop the
        // build rather than leave part of the value out.
        static_assert(sizeof origin == sizeof rawOrigin, "the origin is a 32-bit value");
        std::memcpy(&rawOrigin, &origin, sizeof rawOrigin);
        // One upper bound is enough because the value is unsigned: an origin of -1 arrives as
        // 4294967295 and is refused along with the numbers just past OSKO_WHENCE_END.
        OSKO_API_CHECK(rawOrigin <= OSKO_WHENCE_END, "invalid seek reference");
        const auto reader = cast<GenericReaderWriter>(table->find(file), "invalid volume handle", __FILE__, __LINE__);
        // newPosition goes through unchecked, so how a null is treated is up to Seek.
        reader->Seek(offset, newPosition, origin);
        return OSKO_TRUE;
    });
}

// *size is written only after the reader has answered; on a failure the caller's variable keeps
// its old value, so the return value has to be tested first.
OSKO_BOOL _OSKO_GetFileSize(object_map* table, OSKO_HANDLE file, std::int64_t* size)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(file != -1, "invalid file handle");
        OSKO_API_CHECK(size != nullptr, "null file size pointer");
        const auto reader = cast<GenericReaderWriter>(table->find(file), "invalid file handle", __FILE__, __LINE__);
        *size = reader->GetFileSize();
        return OSKO_TRUE;
    });
}

// Follows the same rule as _OSKO_GetFileSize: *type changes only when the reader has given its
// answer.
OSKO_BOOL _OSKO_GetFileType(object_map* table, OSKO_HANDLE file, std::uint32_t* type)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(file != -1, "invalid file handle");
        OSKO_API_CHECK(type != nullptr, "null file type pointer");
        const auto reader =
            cast<GenericReaderWriter>(table->find(file), "invalid readerwriter handle", __FILE__, __LINE__);
        *type = reader->GetFileType();
        return OSKO_TRUE;
    });
}

// Starts a search and hands back its first match together with the handle for the rest. When
// nothing matches, no handle is made, so there is nothing to pass to _OSKO_FindClose.
OSKO_HANDLE _OSKO_FindFirstFile(object_map* table, OSKO_HANDLE volume, const wchar_t* pattern, _OSKO_FIND_DATA* data)
{
    return guarded(kFailedHandle, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(pattern != nullptr, "null filename");
        OSKO_API_CHECK(pattern[0] != L'\0', "invalid filename");
        OSKO_API_CHECK(data != nullptr, "null finddata structure");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        // Comes after the checks and the lookup, so a bad argument or handle leaves the caller's
        // structure untouched, while fields the search does not set read as zero. It clears the
        // full size of _OSKO_FIND_DATA, which the caller must therefore provide.
        std::memset(data, 0, sizeof *data);
        std::shared_ptr<FSM::Finder> search;
        // Covers the search alone; other exceptions, and those of insert below, go on to guarded.
        try {
            search = opened->FindFirstFile(std::wstring(pattern), data);
        } catch (const VFS::VFSNotFound&) {
            // No match is an ordinary outcome with a fixed code and an empty text. Left to
            // guarded, the last error would take its code and text from the exception instead.
            OSKO_SetLastErrorWithMessage(OSKO_ERROR_NOT_FOUND, nullptr);
            return kFailedHandle;
        }
        // The conversion gives this return the same type as kFailedHandle above, which the lambda
        // needs to deduce a single return type.
        return OSKO_HANDLE(table->insert(search));
    });
}

// Steps the search behind the handle to its next match. The end shows as OSKO_FALSE with
// OSKO_ERROR_NOT_FOUND, so a loop must look at the last error to tell it from a real failure. The
// handle stays in the table at the end and still has to be closed.
OSKO_BOOL _OSKO_FindNextFile(object_map* table, OSKO_HANDLE search, _OSKO_FIND_DATA* data)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(search != -1, "invalid handle");
        OSKO_API_CHECK(data != nullptr, "null finddata structure");
        const auto finder = cast<FSM::Finder>(table->find(search), "invalid find handle", __FILE__, __LINE__);
        // Wipes the previous match, so a caller reusing one structure in a loop does not see old
        // fields beside new ones.
        std::memset(data, 0, sizeof *data);
        try {
            finder->Find(data);
        } catch (const VFS::VFSNotFound&) {
            OSKO_SetLastErrorWithMessage(OSKO_ERROR_NOT_FOUND, nullptr);
            return OSKO_FALSE;
        }
        return OSKO_TRUE;
    });
}

// Works like _OSKO_CloseHandle, with the erase after the close, but has no volume to inform. A
// reader's handle passed here fails the cast with -4, before anything is closed.
OSKO_BOOL _OSKO_FindClose(object_map* table, OSKO_HANDLE search)
{
    return closeAndErase(table, search, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(search != -1, "invalid handle");
        const auto finder = cast<FSM::Finder>(table->find(search), "invalid find handle", __FILE__, __LINE__);
        finder->Close();
        return OSKO_TRUE;
    });
}

// The caller's pointer goes straight to the volume, so unlike _OSKO_GetFileSize this body does not
// decide when the value is written.
OSKO_BOOL _OSKO_GetFileAttributes(object_map* table, OSKO_HANDLE volume, const wchar_t* path, std::uint32_t* attributes)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(path != nullptr, "null filename");
        OSKO_API_CHECK(path[0] != L'\0', "invalid filename");
        OSKO_API_CHECK(attributes != nullptr, "invalid fileAttributes structure");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->GetFileAttributes(std::wstring(path), attributes);
        return OSKO_TRUE;
    });
}

// The attribute bits are not examined here. Whether the change is allowed is the volume's
// decision: a refusal arrives as an exception and becomes OSKO_FALSE with its last error.
OSKO_BOOL _OSKO_SetFileAttributes(object_map* table, OSKO_HANDLE volume, const wchar_t* path, std::uint32_t attributes)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(path != nullptr, "null filename");
        OSKO_API_CHECK(path[0] != L'\0', "invalid filename");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->SetFileAttributes(std::wstring(path), attributes);
        return OSKO_TRUE;
    });
}

// Gives the volume's answer for a path as text. A first call with a null buffer and length 0
// yields the needed size in *required, a second one with a large enough buffer the text.
OSKO_BOOL _OSKO_GetRLAPath(object_map* table, OSKO_HANDLE volume, const wchar_t* path, wchar_t* buffer,
                           std::uint32_t length, std::uint32_t* required)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(path != nullptr, "null OSKO path");
        OSKO_API_CHECK(path[0] != L'\0', "invalid OSKO path");
        // Lets the size query through, but stops a null buffer with a length above 0, which
        // copyResultText would silently skip.
        OSKO_API_CHECK(buffer != nullptr || length == 0, "invalid buffer");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        std::wstring realPath;
        opened->GetRLAPath(std::wstring(path), realPath);
        // Cutting the text short is no failure: for 10 characters and a length of 5, the buffer
        // gets 4 characters and the terminator, *required is 11 and the call returns OSKO_TRUE.
        // Callers have to compare *required with length.
        copyResultText(realPath, buffer, length, required);
        return OSKO_TRUE;
    });
}

// The security pointer is passed on unread, and the outcome rests with the volume as in
// _OSKO_SetFileAttributes.
OSKO_BOOL _OSKO_CreateDirectory(object_map* table, OSKO_HANDLE volume, const wchar_t* path, void* security)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid handle");
        OSKO_API_CHECK(path != nullptr, "null pathname");
        OSKO_API_CHECK(path[0] != L'\0', "invalid pathname");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->CreateDirectory(std::wstring(path), security);
        return OSKO_TRUE;
    });
}

OSKO_BOOL _OSKO_RemoveDirectory(object_map* table, OSKO_HANDLE volume, const wchar_t* path)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(path != nullptr, "null pathname");
        OSKO_API_CHECK(path[0] != L'\0', "invalid pathname");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->RemoveDirectory(std::wstring(path));
        return OSKO_TRUE;
    });
}

OSKO_BOOL _OSKO_DeleteFile(object_map* table, OSKO_HANDLE volume, const wchar_t* path)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(path != nullptr, "null filename");
        OSKO_API_CHECK(path[0] != L'\0', "invalid filename");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->DeleteFile(std::wstring(path));
        return OSKO_TRUE;
    });
}

// Both names are checked before the volume is looked up, so a bad second name fails before
// MoveFile can act on the first.
OSKO_BOOL _OSKO_MoveFile(object_map* table, OSKO_HANDLE volume, const wchar_t* existing, const wchar_t* newName)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(existing != nullptr, "null existing filename");
        OSKO_API_CHECK(existing[0] != L'\0', "invalid existing filename");
        OSKO_API_CHECK(newName != nullptr, "null existing newfilename");
        OSKO_API_CHECK(newName[0] != L'\0', "invalid existing newfilename");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->MoveFile(std::wstring(existing), std::wstring(newName));
        return OSKO_TRUE;
    });
}

// Only the three names are checked; flags, exclude and reserved reach the volume as given. An
// empty backup is accepted, while the other two names must hold at least one character.
OSKO_BOOL _OSKO_ReplaceFile(object_map* table, OSKO_HANDLE volume, const wchar_t* replaced, const wchar_t* replacement,
                            const wchar_t* backup, std::uint32_t flags, void* exclude, void* reserved)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(replaced != nullptr, "null replaced file");
        OSKO_API_CHECK(replaced[0] != L'\0', "invalid replaced file");
        OSKO_API_CHECK(replacement != nullptr, "null replacement file");
        OSKO_API_CHECK(replacement[0] != L'\0', "invalid replacement file");
        // May be empty, but a null would be read as a text.
        OSKO_API_CHECK(backup != nullptr, "null backup file");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->ReplaceFile(std::wstring(replaced), std::wstring(replacement), std::wstring(backup), flags, exclude,
                            reserved);
        return OSKO_TRUE;
    });
}

// The checks on request and answer are needed because both are dereferenced into references for
// the volume. The answer is not zeroed first, unlike the find data, so it may keep old contents
// after a failure.
OSKO_BOOL _OSKO_GetNRTdata(object_map* table, OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_DATA_T* request,
                           OSKO_ANS_GET_NRT_DATA_T* answer)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(request != nullptr, "null req_getNRTdata");
        OSKO_API_CHECK(answer != nullptr, "null ans_getNRTdata");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->GetNRTdata(*request, *answer);
        return OSKO_TRUE;
    });
}

// Same path as _OSKO_GetNRTdata, with the info pair of structures.
OSKO_BOOL _OSKO_GetNRTinfo(object_map* table, OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_INFO_T* request,
                           OSKO_ANS_GET_NRT_INFO_T* answer)
{
    return guarded(OSKO_FALSE, [&] {
        OSKO_API_CHECK(table != nullptr, "null object map");
        OSKO_API_CHECK(volume != -1, "invalid volume handle");
        OSKO_API_CHECK(request != nullptr, "null req_getNRTinfo");
        OSKO_API_CHECK(answer != nullptr, "null ans_getNRTinfo");
        const auto opened = cast<FileStructureManager>(table->find(volume), "invalid volume handle", __FILE__, __LINE__);
        opened->GetNRTinfo(*request, *answer);
        return OSKO_TRUE;
    });
}

} // namespace OSKOCORE
