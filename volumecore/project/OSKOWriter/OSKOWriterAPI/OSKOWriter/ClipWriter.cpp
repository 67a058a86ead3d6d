// OSKOWriter::ClipWriter: every operation forwards to its ClipWriterImpl, as a call of the library
// (OSKOLogger::LibraryCall) whose log lines reach the host's callback once it returns or throws.
#include <OSKOWriter/ClipWriter.h>

#include <ClipWriterImpl/ClipWriterImpl.h>
#include <OSKOCOREAPI/OSKOLogger.h>

namespace OSKOWriter {

// Forwards the public clip writer's calls to the ClipWriterImpl it owns. Except for
// setLoggerCallBack, each operation opens a LibraryCall, does its work and leaves through
// call.returns; a throw goes to the handler macro that closes the function's try block. On an
// existing writer refuseInherited comes before the implementation is used. create has to run
// first, since it is what sets the implementation up.
ClipWriter::ClipWriter()
    : m_impl(std::make_unique<ClipWriterImpl>())
{
}

ClipWriter::~ClipWriter() = default;

std::shared_ptr<ClipWriter> ClipWriter::create(const std::wstring& volumePath, const std::wstring& clipName,
                                               const _Clip_Param& param)
try {
    OSKOLogger::LibraryCall call;
    // A failed set-up releases the half-built writer on the way out.
    auto writer = handOut(new ClipWriter());
    // Set before the implementation's create, so it is already in place while the set-up runs.
    writer->m_self = writer;
    writer->m_impl->create(volumePath, clipName, param);
    return call.returns(writer);
}
// This is the handler of the function's try block: by the time it runs, call and the other locals
// have been destroyed.
OSKOLOGGER_HAND_OVER_ON_THROW

const std::wstring& ClipWriter::GetClipId() const
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    return call.returns(m_impl->GetClipId());
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ClipWriter::Seek(std::int64_t distance, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    // The implementation writes through a long long pointer, which need not be the same type as
    // std::int64_t, so the position passes through a local.
    long long position = 0;
    m_impl->Seek(distance, &position, whence);
    // The caller may pass null, and its variable is left alone when the seek throws.
    if (newPosition)
        *newPosition = position;
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ClipWriter::Write(const void* data, std::uint32_t size, std::uint32_t* written)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    m_impl->Write(data, size, written);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::int64_t ClipWriter::GetFileSize() const
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    return call.returns(m_impl->GetFileSize());
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::uint32_t ClipWriter::GetFileType() const
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    return call.returns(static_cast<std::uint32_t>(m_impl->GetFileType()));
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ClipWriter::Close(OSKO_TRUNCATE_STATUS& status)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    m_impl->Close(status);
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

bool ClipWriter::SetFileSize(std::int64_t size)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    return call.returns(m_impl->SetFileSize(size));
}
OSKOLOGGER_HAND_OVER_ON_THROW

void ClipWriter::setLoggerCallBack(std::function<void(std::string)> callback)
{
    // Runs outside a LibraryCall and without the refuseInherited check.
    m_impl->setLoggerCallBack(std::move(callback));
}

} // namespace OSKOWriter
