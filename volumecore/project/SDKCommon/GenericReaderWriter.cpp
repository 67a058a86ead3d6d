// GenericReaderWriter: the base behaviour of an open file.
#include <OSKOCOREAPI/GenericReaderWriter.h>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {

// The parent is held weakly: an open file does not keep its file structure manager alive.
GenericReaderWriter::GenericReaderWriter(std::weak_ptr<FileStructureManager> parent)
    : m_parent(std::move(parent))
{
}

GenericReaderWriter::~GenericReaderWriter() = default;

// Does nothing, so a file type with nothing to release needs no version of its own.
void GenericReaderWriter::Close()
{
}

// A call that ends in this base version raises the unsupported-operation error with the name of
// the call. Size, read, seek and write do the same.
std::wstring GenericReaderWriter::GetClipId() const
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("GetClipId"));
}

std::int64_t GenericReaderWriter::GetFileSize()
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("GetFileSize"));
}

// Unlike its neighbours this has a default answer and does not throw.
std::uint32_t GenericReaderWriter::GetFileType()
{
    return 1;
}

void GenericReaderWriter::Read(void*, std::uint32_t, std::uint32_t*)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("Read"));
}

void GenericReaderWriter::Seek(std::int64_t, std::int64_t*, OSKO_Whence)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("Seek"));
}

void GenericReaderWriter::Write(const void*, std::uint32_t, std::uint32_t*)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("Write"));
}

// Returns an empty pointer once the manager is gone, so the result must be tested before use.
std::shared_ptr<FileStructureManager> GenericReaderWriter::getParent() const
{
    return m_parent.lock();
}

} // namespace OSKOCORE
