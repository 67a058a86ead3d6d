// OSKOWriter::ClipWriter: every operation forwards to its ClipWriterImpl.
#include <OSKOWriter/ClipWriter.h>

#include <ClipWriterImpl/ClipWriterImpl.h>

namespace OSKOWriter {

ClipWriter::ClipWriter()
    : m_impl(std::make_unique<ClipWriterImpl>())
{
}

ClipWriter::~ClipWriter() = default;

std::shared_ptr<ClipWriter> ClipWriter::create(const std::wstring& volumePath, const std::wstring& clipName,
                                               const _Clip_Param& param)
{
    // A failed set-up releases the half-built writer on the way out.
    auto writer = handOut(new ClipWriter());
    writer->m_self = writer;
    writer->m_impl->create(volumePath, clipName, param);
    return writer;
}

const std::wstring& ClipWriter::GetClipId() const
{
    refuseInherited();
    return m_impl->GetClipId();
}

void ClipWriter::Seek(std::int64_t distance, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence)
{
    refuseInherited();
    long long position = 0;
    m_impl->Seek(distance, &position, whence);
    if (newPosition)
        *newPosition = position;
}

void ClipWriter::Write(const void* data, std::uint32_t size, std::uint32_t* written)
{
    refuseInherited();
    m_impl->Write(data, size, written);
}

std::int64_t ClipWriter::GetFileSize() const
{
    refuseInherited();
    return m_impl->GetFileSize();
}

std::uint32_t ClipWriter::GetFileType() const
{
    refuseInherited();
    return static_cast<std::uint32_t>(m_impl->GetFileType());
}

void ClipWriter::Close(OSKO_TRUNCATE_STATUS& status)
{
    refuseInherited();
    m_impl->Close(status);
}

bool ClipWriter::SetFileSize(std::int64_t size)
{
    refuseInherited();
    return m_impl->SetFileSize(size);
}

void ClipWriter::setLoggerCallBack(std::function<void(std::string)> callback)
{
    m_impl->setLoggerCallBack(std::move(callback));
}

} // namespace OSKOWriter
