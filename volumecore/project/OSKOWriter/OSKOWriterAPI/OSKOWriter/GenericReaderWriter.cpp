// OSKOWriter::GenericReaderWriter and OSKOWriter::SDKException.
#include <OSKOWriter/GenericReaderWriter.h>

#include <NALOKQE/VolumeWriterLock.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <platform/forkguard.h>

namespace OSKOWriter {

namespace {

// Supplies the fallback behaviour of a reader or writer. The data operations throw an SDKException
// naming the operation unless a derived class provides its own, while Close does nothing and
// GetFileType answers 1. The constructor records the current fork generation; refuseInherited and
// release later compare it with the generation then in force.
[[noreturn]] void unsupported(const char* operation)
{
    throw SDKException(OSKO_ERROR_UNSUPPORTED_OPERATION,
        std::string("GenericReaderWriter::") + operation + ": unsupported operation");
}

} // namespace

SDKException::SDKException(const long& code, const std::string& message)
    : std::runtime_error(format(code, message))
    , m_error(code)
{
}

SDKException::~SDKException() = default;

// Runs while the runtime_error base is still being built, so it must use no member of the object.
// Message "Read failed" with code 5 gives "Read failed (5)".
std::string SDKException::format(const long& code, const std::string& message)
{
    return message + " (" + std::to_string(code) + ")";
}

long SDKException::error() const
{
    return m_error;
}

GenericReaderWriter::GenericReaderWriter()
    : m_generation(platform::forkGeneration())
{
}

GenericReaderWriter::~GenericReaderWriter() = default;

void GenericReaderWriter::refuseInherited() const
{
    if (m_generation == platform::forkGeneration())
        return;
    // The lock supplies both the code and its text, so the exception explains the refusal in the
    // lock's own words.
    const KQE_RESULT refused = VolumeWriterLock::refuseInherited();
    throw OSKOWriterException(VolumeWriterLock::lastRefusal(refused), refused, L"" __FILE__, __PRETTY_FUNCTION__,
                              __LINE__, OSKOWriterException::OSKO_NOREPAIR);
}

void GenericReaderWriter::release(GenericReaderWriter* writer)
{
    // Declared ahead of the delete so that it outlives the writer's destructor and ends only when
    // release returns.
    const OSKOLogger::LinesHeld teardown;
    // writer must not be null, as its generation is read first. On a mismatch the destructor does
    // not run here; ownership goes to keepFromParent.
    if (writer->m_generation == platform::forkGeneration())
        delete writer;
    else
        platform::keepFromParent(std::shared_ptr<GenericReaderWriter>(writer));
}

void GenericReaderWriter::Close()
{
}

const std::wstring& GenericReaderWriter::GetClipId() const
{
    unsupported("GetClipId");
}

std::int64_t GenericReaderWriter::GetFileSize()
{
    unsupported("GetFileSize");
}

std::uint32_t GenericReaderWriter::GetFileType()
{
    return 1;
}

void GenericReaderWriter::Read(void*, std::uint32_t, std::uint32_t*)
{
    unsupported("Read");
}

void GenericReaderWriter::Seek(std::int64_t, std::int64_t*, OSKOCORE::OSKO_Whence)
{
    unsupported("Seek");
}

void GenericReaderWriter::Write(const void*, std::uint32_t, std::uint32_t*)
{
    unsupported("Write");
}

} // namespace OSKOWriter
