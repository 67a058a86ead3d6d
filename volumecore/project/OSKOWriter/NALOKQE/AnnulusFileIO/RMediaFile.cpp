// The write-once media file over the user-data file writer.
#include "AnnulusFileIO/RMediaFile.h"

#include <algorithm>

#include "AnnulusFileIO/AnnulusResult.h"
#include "AnnulusFileIO/Buffers.h"
#include "AnnulusFileIO/RVFSFile.h"
#include "AnnulusFileIO/USBManager.h"
#include "AnnulusFileIO/UserDataFileIOImpl.h"
#include "CommonLog.h"
#include "NALOKQE/VolumeFile.h"

#include <OSKOCOREAPI/xstring.h>

namespace AnnulusFileIO {

namespace {

constexpr std::uint32_t kRMediaAccess = 0xC0000000; // read and write
constexpr std::uint32_t kRMediaNoBuffering = 0x20000000;
constexpr std::int64_t kRMediaBlockBytes = 2048;
// One read through the writer; its length is 32-bit.
constexpr std::int64_t kRMediaReadPiece = 0x40000000;

// The UTF-8 form of a path; empty (names nothing) when it has none.
std::string rmediaNarrow(const std::wstring& path)
{
    try {
        return xercesc_x::w2c(path.c_str());
    } catch (...) {
        return std::string();
    }
}

} // namespace

std::optional<ClipTableInfo::CLIP_TYPE> RMediaFile::m_clip_type_option;
bool RMediaFile::m_isWritingZorv_option = false;

RMediaFile::RMediaFile(const std::wstring& volumePath)
    : m_buffer(std::make_shared<BufferUserData>()), m_volumePath(volumePath)
{
}

RMediaFile::~RMediaFile()
{
    closeFile();
}

bool RMediaFile::createFile(const wchar_t* path, std::int64_t size)
{
    m_lastError = create(path, kCreateNew, size);
    return m_lastError == 0;
}

bool RMediaFile::openFile(const wchar_t* path)
{
    m_lastError = create(path, kOpenExisting, -1);
    return m_lastError == 0;
}

KQE_RESULT RMediaFile::create(const std::wstring& path, std::uint32_t disposition, std::int64_t size)
{
    m_lastError = kNotCreated;
    if (!m_buffer)
        m_buffer = std::make_shared<BufferUserData>();
    m_writer = std::make_shared<UserDataFileIOImpl>(m_volumePath, UserDataFileIOImpl::WRITE_TYPE_RMEDIAFILE, false);
    const ClipTableInfo::CLIP_TYPE clipType =
        m_clip_type_option ? *m_clip_type_option : ClipTableInfo(m_volumePath.c_str()).checkClipType();
    USBManager::USBParam params;
    USBManager::getDefaultParam(params, USBManager::MODE_RMEDIAFILE, clipType, m_isWritingZorv_option);
    const KQE_RESULT setUp = m_writer->setup(static_cast<std::size_t>(params.maxAnnulusSize * kRMediaBlockBytes),
                                             clipType, m_isWritingZorv_option, size);
    if (setUp != 0)
        return setUp;

    // The extended create keeps the dispositions apart: a new file is never an old one reused,
    // and an existing one is never made up. What an earlier step left under a new file's name is
    // removed first (never followed), as for every file a writer makes.
    if (disposition == kCreateNew && !VolumeFile::clearForNewFile(rmediaNarrow(path))) {
        KQE_LOG_DEBUG(L"ERROR : RMediaFile::create name not free error=0x%08X", kDiscFileFailed);
        return kDiscFileFailed;
    }
    m_file = std::make_shared<RVFSFile>(true, RVFSFile::FS_TYPE_NRT);
    if (!m_file->createFile(path.c_str(), kRMediaAccess, 0, nullptr, disposition, kRMediaNoBuffering, nullptr)) {
        KQE_LOG_DEBUG(L"ERROR : RMediaFile::create createFile error=0x%08X", kDiscFileFailed);
        return kDiscFileFailed;
    }
    if (!m_file->customizeFileSetting()) {
        KQE_LOG_DEBUG(L"ERROR : RMediaFile::create customizeFileSetting error=0x%08X", kFileSettingFailed);
        return kFileSettingFailed;
    }
    return m_writer->setFile(m_file);
}

KQE_RESULT RMediaFile::writerError() const
{
    const KQE_RESULT error = m_writer->getLastManagerError();
    if (error != 0)
        KQE_LOG_DEBUG(L"already error exist. last error=0x%08X", error);
    return error;
}

bool RMediaFile::isOpen()
{
    // A closed file answers as one never created.
    if (!m_writer && m_lastError == 0)
        m_lastError = kNotCreated;
    return m_lastError == 0;
}

bool RMediaFile::writeFile(const std::uint8_t* data, std::int64_t& size)
{
    if (!isOpen())
        return false;
    m_lastError = writerError();
    if (m_lastError != 0)
        return false;
    if (size < 0) {
        m_lastError = KQE_RESULT_ERROR_PARAMETER;
        return false;
    }
    m_buffer->setSize(size);
    std::size_t taken = 0;
    m_buffer->addData(data, static_cast<std::size_t>(size), taken);
    m_lastError = m_writer->flush(m_buffer);
    size = static_cast<std::int64_t>(taken);
    return m_lastError == 0;
}

bool RMediaFile::readFile(void* buffer, std::int64_t size)
{
    if (!isOpen())
        return false;
    m_lastError = writerError();
    if (m_lastError != 0)
        return false;
    // Pieces the writer's 32-bit length can carry, until the request is met or the file ends.
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::int64_t done = 0; done < size;) {
        const auto piece = static_cast<std::uint32_t>(std::min(size - done, kRMediaReadPiece));
        std::uint32_t count = 0;
        m_lastError = m_writer->read(out + done, piece, &count);
        if (m_lastError != 0)
            return false;
        if (count == 0)
            break;
        done += count;
    }
    return true;
}

bool RMediaFile::getFileSize(std::int64_t& size)
{
    if (!isOpen()) {
        KQE_LOG_DEBUG(L"last_error_ error=0x%08X", m_lastError);
        return false;
    }
    m_lastError = writerError();
    if (m_lastError != 0)
        return false;
    size = m_writer->getFileSize();
    return true;
}

std::vector<UsbBlockArea> RMediaFile::getallocatedAreas() const
{
    return m_writer ? m_writer->getallocatedAreas() : std::vector<UsbBlockArea>();
}

bool RMediaFile::closeFile()
{
    if (!m_writer)
        return true;
    if (m_lastError == 0) {
        m_lastError = m_writer->close();
        m_file->closeFile();
    }
    m_file.reset();
    m_writer.reset();
    m_buffer.reset();
    return m_lastError == 0;
}

} // namespace AnnulusFileIO
