// HandleStruct: the record of one handle of the volume API: a file opened through the writer or
// the read-only view, or a search.
#pragma once

#include <cstdint>
#include <string>

#include <OSKOCOREAPI/OpenFileControl.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>

class WriterFile;
class ClipRead;

struct HandleStruct {
    enum Kind : std::int32_t {
        KIND_WRITER = 0,          // opened through the writer, not readable
        KIND_WRITER_READABLE = 1, // opened through the writer and readable
        KIND_READER = 2,          // opened through the read-only view
        KIND_SEARCH = 3,
    };

    // What lies behind the handle, by kind: the writer file (owned), the reader's handle or the
    // pooled clip reader, or the reader's search handle.
    union Inner {
        WriterFile* writerFile;
        ClipRead* clipRead;
        OSKO_HANDLE handle;
    };

    std::int32_t m_kind = KIND_WRITER;
    Inner m_inner = {nullptr};
    OpenFileControl::OpenFileStruct* m_openFile = nullptr; // shared by all handles of the file
    std::uint32_t m_shareMode = 0;  // 0x1 others may read, 0x2 write, 0x4 delete
    bool m_innerClosed = false;     // a writer took the file over and closed the reader
    bool m_mediumFull = false;      // the last end-of-file request failed with -3003
    OSKO_ERROR m_savedError = 0;    // result of closing the reader at the take-over
    std::wstring m_savedMessage;
    bool m_writeAttempted = false;
    bool m_deleteAllowed = false;   // opened for writing with delete access
    bool m_lockAtClose = false;     // lock the clip when its writer closes
};
