// VirtualFileReader: the open file over one cached or generated metadata file of a volume
// (INDEX.XML, DISCMETA.XML, ALIAS.XML, MEDIAPRO.XML, SYSPRO.XML, a material's M01.XML).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <Volume/VolumeModes.h>

namespace OSKOCORE {

namespace FSM {
class NRTFileCache;
}

// The reader holds its cache weakly: once the volume drops or replaces that cache, GetFileSize,
// Read and Seek fail with OSKO_ERROR_ACCESS_DENIED "cache has been invalidated". A generated
// buffer rewritten in place stays the same object, so the next Read sees the new bytes. GetFileSize,
// Read and Seek hold the volume's lock (under which the volume rewrites its buffers), then Read and
// Seek the object's mutex; a failure leaves the position unchanged.
class VirtualFileReader : public GenericReaderWriter {
public:
    // OSKO_ERROR_INTERNAL "no cache specified" for a null cache.
    static std::shared_ptr<VirtualFileReader> create(std::shared_ptr<FileStructureManager> parent,
                                                     std::shared_ptr<FSM::NRTFileCache> cache,
                                                     const std::wstring& path, _OSKO_NAMING_MODE namingMode);

    VirtualFileReader(std::weak_ptr<FileStructureManager> parent, std::weak_ptr<FSM::NRTFileCache> cache,
                      const std::wstring& path, _OSKO_NAMING_MODE namingMode);
    ~VirtualFileReader() override;

    std::int64_t GetFileSize() override;
    // Copies min(length, size - position) bytes; the count (when not null) is 0 at the end.
    // OSKO_ERROR_INVALID_PARAMETER "null buffer" for a null buffer, also with length 0.
    void Read(void* buffer, std::uint32_t length, std::uint32_t* read) override;
    // Whence 0, 1, 2 from the start, the position, the end; the result is clamped into [0, size].
    // newPosition gets the old position first, so a failing call reports it. Another whence:
    // OSKO_ERROR_INVALID_PARAMETER "invalid seek reference (<whence>)".
    void Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence whence) override;

    const std::wstring& getPath() const;
    _OSKO_NAMING_MODE getNamingMode() const;

private:
    std::wstring m_path;
    _OSKO_NAMING_MODE m_namingMode;
    std::weak_ptr<FSM::NRTFileCache> m_cache;
    std::int64_t m_position = 0;
};

} // namespace OSKOCORE
