// ClipReadManager: a pool that keeps at most a given number of clip readers of the read-only view
// open. A clip whose reader the pool closed is reopened, at its kept position, when it is used
// again; the least recently read clip gives way first.
#pragma once

#include <cstdint>
#include <string>

#include <OSKOCOREAPI/OSKOReaderAPI.h>

// One open clip handle of the pool.
class ClipRead {
public:
    OSKO_HANDLE m_handle = -1;   // -1 while closed by the pool
    std::int64_t m_position = 0; // byte offset of the caller's next read
    std::wstring m_path;
    std::uint32_t m_access = 0;
    std::uint32_t m_share = 0;
    std::uint32_t m_disposition = 0;
    std::uint32_t m_flags = 0;
    void* m_template = nullptr;         // &m_templateCopy when the flags ask for partial retrieval
    unsigned char m_templateCopy[8] = {}; // the 8 bytes the caller's template pointed to
    OSKO_BOOL m_lastCloseResult = OSKO_TRUE; // result of the last real close
    OSKO_ERROR m_savedError = 0;        // the reader's error of a failed real close
    std::wstring m_savedMessage;
    ClipRead* m_prev = nullptr;
    ClipRead* m_next = nullptr;
};

class ClipReadManager {
public:
    // Partial retrieval: the template points at the retrieval parameters.
    static constexpr std::uint32_t kPartialRetrieval = 0x40000;

    ClipReadManager(std::uint32_t maximum, OSKO_HANDLE readerVolume);
    // Frees the records without closing their readers.
    ~ClipReadManager();
    ClipReadManager(const ClipReadManager&) = delete;
    ClipReadManager& operator=(const ClipReadManager&) = delete;

    // Opens path on the read-only view; null when that fails (the reader's last error is set).
    ClipRead* create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                     std::uint32_t flags, void* templateFile);
    // The open reader handle, reopened when the pool had closed it; -1 on failure.
    OSKO_HANDLE getHandle(ClipRead* record);
    OSKO_BOOL read(ClipRead* record, void* buffer, std::uint32_t length, std::uint32_t* read);
    OSKO_BOOL setFilePointer(ClipRead* record, std::int64_t offset, std::int64_t* newPosition,
                             OSKOCORE::OSKO_Whence whence);
    // Result of the record's last real close; a failed close at eviction is put back as the
    // reader's last error. The record is freed.
    OSKO_BOOL close(ClipRead* record);

    std::uint32_t openCount() const { return m_openCount; }

private:
    void realClose(ClipRead* record);
    void closeOldestIfMax();
    OSKO_BOOL moveCurentPointer(ClipRead* record);
    void pushBack(ClipRead* record);
    void moveBack(ClipRead* record);
    void erase(ClipRead* record);

    std::uint32_t m_maximum;
    std::uint32_t m_openCount = 0;
    OSKO_HANDLE m_readerVolume;
    ClipRead* m_head = nullptr; // least recently used
    ClipRead* m_tail = nullptr;
};
