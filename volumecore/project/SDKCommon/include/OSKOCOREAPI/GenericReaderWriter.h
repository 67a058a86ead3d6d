// GenericReaderWriter: the abstract open file of the read-only view, its operations in the order
// of the Win32 file calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <OSKOCOREAPI/object_map.h>

namespace OSKOCORE {

class FileStructureManager;

typedef enum _OSKO_WHENCE {
    OSKO_WHENCE_BEGIN = 0,
    OSKO_WHENCE_CURRENT = 1,
    OSKO_WHENCE_END = 2,
} OSKO_Whence;

class GenericReaderWriter : public object {
public:
    explicit GenericReaderWriter(std::weak_ptr<FileStructureManager> parent);
    ~GenericReaderWriter() override = 0;

    // The base: Close does nothing, GetFileType answers 1 (a disk file), the others throw
    // SDKException OSKO_ERROR_UNSUPPORTED_OPERATION with the operation's name.
    virtual void Close();
    virtual std::wstring GetClipId() const;
    virtual std::int64_t GetFileSize();
    virtual std::uint32_t GetFileType();
    virtual void Read(void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead);
    virtual void Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin);
    virtual void Write(const void* data, std::uint32_t bytesToWrite, std::uint32_t* bytesWritten);
    // Empty once the parent is gone.
    virtual std::shared_ptr<FileStructureManager> getParent() const;

private:
    std::weak_ptr<FileStructureManager> m_parent;
};

} // namespace OSKOCORE
