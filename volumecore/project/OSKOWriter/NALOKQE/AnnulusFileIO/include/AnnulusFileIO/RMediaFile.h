// RMediaFile: a plain metadata file on a write-once medium, written through the user-data file
// writer in its metadata-file mode. Every operation keeps a sticky last error: once one is
// recorded, later operations do nothing and fail until the file is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/KQEResult.h>

#include "AnnulusFileIO/RVFSVolume.h"

namespace AnnulusFileIO {

class BufferUserData;
class RVFSFile;
class UserDataFileIOImpl;

class RMediaFile {
public:
    // The recorded error before a successful create or open.
    static constexpr KQE_RESULT kNotCreated = 0x82000006;
    static constexpr KQE_RESULT kDiscFileFailed = 0x82000005;
    static constexpr KQE_RESULT kFileSettingFailed = 0x82000027;

    // Dispositions of create.
    static constexpr std::uint32_t kCreateNew = 1;
    static constexpr std::uint32_t kOpenExisting = 3;

    // Settings for a host: a clip type used instead of asking the volume, and whether Zorv
    // material is being written.
    static std::optional<ClipTableInfo::CLIP_TYPE> m_clip_type_option;
    static bool m_isWritingZorv_option;

    explicit RMediaFile(const std::wstring& volumePath);
    virtual ~RMediaFile();
    RMediaFile(const RMediaFile&) = delete;
    RMediaFile& operator=(const RMediaFile&) = delete;

    // size is the writer's disc margin in blocks; negative keeps the default.
    bool createFile(const wchar_t* path, std::int64_t size);
    bool openFile(const wchar_t* path);
    KQE_RESULT create(const std::wstring& path, std::uint32_t disposition, std::int64_t size);
    // size becomes the count taken.
    bool writeFile(const std::uint8_t* data, std::int64_t& size);
    bool readFile(void* buffer, std::int64_t size);
    bool getFileSize(std::int64_t& size);
    KQE_RESULT getLastError() const { return m_lastError; }
    std::vector<UsbBlockArea> getallocatedAreas() const;
    bool closeFile();

private:
    // False, with the error recorded, when the file is not open or an error is recorded.
    bool isOpen();
    // The writer's recorded error; logged when there is one.
    KQE_RESULT writerError() const;

    std::shared_ptr<BufferUserData> m_buffer;
    std::shared_ptr<RVFSFile> m_file;
    std::shared_ptr<UserDataFileIOImpl> m_writer;
    std::wstring m_volumePath;
    KQE_RESULT m_lastError = kNotCreated;
};

} // namespace AnnulusFileIO
