// OSKOWriter::ClipWriter: every operation forwards to its ClipWriterImpl.
#include <OSKOWriter/ClipWriter.h>

#include <ClipWriterImpl/ClipWriterImpl.h>
#include <platform/forkguard.h>

namespace OSKOWriter {

ClipWriter::ClipWriter()
    : m_impl(std::make_unique<ClipWriterImpl>())
{
}

ClipWriter::~ClipWriter()
{
    // A recording of the process this one was forked from is that process's: its threads and its
    // hold of the volume are not here to end.
    if (m_impl && m_impl->inherited())
        platform::keepFromParent(std::shared_ptr<ClipWriterImpl>(m_impl.release()));
}

std::shared_ptr<ClipWriter> ClipWriter::create(const std::wstring& volumePath, const std::wstring& clipName,
                                               const _Clip_Param& param)
{
    // A failed set-up releases the half-built writer on the way out.
    std::shared_ptr<ClipWriter> writer(new ClipWriter());
    writer->m_self = writer;
    writer->m_impl->create(volumePath, clipName, param);
    return writer;
}

const std::wstring& ClipWriter::GetClipId() const
{
    return m_impl->GetClipId();
}

void ClipWriter::Seek(std::int64_t distance, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence)
{
    long long position = 0;
    m_impl->Seek(distance, &position, whence);
    if (newPosition)
        *newPosition = position;
}

void ClipWriter::Write(const void* data, std::uint32_t size, std::uint32_t* written)
{
    m_impl->Write(data, size, written);
}

std::int64_t ClipWriter::GetFileSize() const
{
    return m_impl->GetFileSize();
}

std::uint32_t ClipWriter::GetFileType() const
{
    return static_cast<std::uint32_t>(m_impl->GetFileType());
}

void ClipWriter::Close(OSKO_TRUNCATE_STATUS& status)
{
    m_impl->Close(status);
}

bool ClipWriter::SetFileSize(std::int64_t size)
{
    return m_impl->SetFileSize(size);
}

void ClipWriter::setLoggerCallBack(std::function<void(std::string)> callback)
{
    m_impl->setLoggerCallBack(std::move(callback));
}

} // namespace OSKOWriter
