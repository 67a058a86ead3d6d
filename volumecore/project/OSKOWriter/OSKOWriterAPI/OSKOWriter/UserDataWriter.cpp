// OSKOWriter::UserDataWriter: a file of a free area through NALOKQE::UserDataFileIO, its failures
// raised as OSKOWriterException.
#include <OSKOWriter/UserDataWriter.h>

#include <cstdio>

#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/VolumeManagerWrapper.h>

// Wraps one open file of a volume's free area in an object whose methods throw instead of
// returning codes. createFile opens the file and makes the writer only if that succeeded; the
// methods then work on the shared m_file. Each of them passes refuseInherited() before touching
// the file, and those that read, size, cut or close it also flush earlier writes first. Non-zero
// codes go through udwCheck to errorThrowFunc, which builds the exception.
#define UDW_WIDEN2(x) L##x
#define UDW_WIDEN(x) UDW_WIDEN2(x)
#define UDW_FILE UDW_WIDEN(__FILE__)
// Raises a non-zero code with the text of the operation.
#define UDW_CHECK(text, code) udwCheck((text), (code), __PRETTY_FUNCTION__, __LINE__)

namespace OSKOWriter {

namespace {

// Silent on success; there is no trace of the code here, unlike the folder and file functions.
void udwCheck(const char* text, KQE_RESULT code, const char* function, int line)
{
    if (code != 0)
        errorThrowFunc(text, code, UDW_FILE, function, line);
}

} // namespace

// Does not return. Code 0x1F with the text "UserDataFileIO::read" gives "UserDataFileIO::read
// error : KQE_RESULT=0x1f", followed by the lock's reason if there is one.
void errorThrowFunc(const char* what, unsigned code, const wchar_t* file, const char* function, int line)
{
    // A 32-bit code needs at most eight digits and the terminator, so 16 characters are enough.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", code);
    // A file refused by the volume's writer lock says why.
    throw OSKOWriterException(std::string(what) + " error : KQE_RESULT=0x" + hex +
                                  VolumeManagerWrapper::lockRefusal(code),
                              code, file, function, line, OSKOWriterException::OSKO_NOREPAIR);
}

std::shared_ptr<UserDataWriter> UserDataWriter::createFile(const std::wstring& root, const std::wstring& path,
                                                           std::uint32_t desiredAccess, std::uint32_t shareMode,
                                                           const void* securityAttributes,
                                                           std::uint32_t creationDisposition,
                                                           std::uint32_t flagsAndAttributes,
                                                           const void* templateFile, bool general)
try {
    OSKOLogger::LibraryCall call;
    // Filled by the call below through a reference. If the open fails, UDW_CHECK throws and no
    // writer is made.
    std::shared_ptr<NALOKQE::UserDataFileIO> file;
    UDW_CHECK("UserDataFileIO::createFile",
              NALOKQE::UserDataFileIO::createFile(root, path, desiredAccess, shareMode, securityAttributes,
                                                  creationDisposition, flagsAndAttributes, templateFile, file,
                                                  general));
    auto writer = handOut(new UserDataWriter(std::move(file)));
    // Has to wait until the shared pointer exists, so the constructor cannot do it.
    writer->m_self = writer;
    return call.returns(writer);
}
OSKOLOGGER_HAND_OVER_ON_THROW

UserDataWriter::UserDataWriter(std::shared_ptr<NALOKQE::UserDataFileIO> file)
    : m_file(std::move(file))
{
}

// Calls neither flushFirst() nor Close(); it just gives up this object's share of the file.
UserDataWriter::~UserDataWriter() = default;

// A failed flush throws, so the operation that called this is not attempted.
void UserDataWriter::flushFirst() const
{
    refuseInherited();
    UDW_CHECK("UserDataFileIO::flush", m_file->flush());
}

void UserDataWriter::Close()
try {
    OSKOLogger::LibraryCall call;
    // Flushing separately gives a write error its own text, distinct from an error of the close.
    flushFirst();
    UDW_CHECK("UserDataFileIO::close", m_file->close());
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void UserDataWriter::Read(void* buffer, std::uint32_t size, std::uint32_t* read)
try {
    OSKOLogger::LibraryCall call;
    // Pushes earlier writes down first, so the read comes after them.
    flushFirst();
    UDW_CHECK("UserDataFileIO::read", m_file->read(buffer, size, read));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void UserDataWriter::Seek(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence)
try {
    OSKOLogger::LibraryCall call;
    // Seek needs no flush here, just the check on the object.
    refuseInherited();
    UDW_CHECK("UserDataFileIO::seek", m_file->seek(offset, newPosition, whence));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void UserDataWriter::Write(const void* data, std::uint32_t size, std::uint32_t* written)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    UDW_CHECK("UserDataFileIO::write", m_file->write(data, size, written));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

std::int64_t UserDataWriter::GetFileSize() const
try {
    OSKOLogger::LibraryCall call;
    // The size is asked for after the flush, so that earlier writes are counted.
    flushFirst();
    std::int64_t size = 0;
    UDW_CHECK("UserDataFileIO::getFileSize", m_file->getFileSize(size));
    return call.returns(size);
}
OSKOLOGGER_HAND_OVER_ON_THROW

OSKO_FileType UserDataWriter::GetFileType() const
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    unsigned long type = 0;
    UDW_CHECK("UserDataFileIO::getFileType", m_file->getFileType(type));
    // Types 0 to 3 are passed on as they are; any larger value, such as 4, becomes -1.
    return call.returns(type > 3 ? -1 : static_cast<OSKO_FileType>(type));
}
OSKOLOGGER_HAND_OVER_ON_THROW

void UserDataWriter::SetEndOfFile()
try {
    OSKOLogger::LibraryCall call;
    // Earlier writes go down before the end is set, so they cannot land after the cut.
    flushFirst();
    UDW_CHECK("UserDataFileIO::setEndOfFile", m_file->setEndOfFile());
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

void UserDataWriter::SetFileTime(std::int64_t creation, std::int64_t access, std::int64_t write)
try {
    OSKOLogger::LibraryCall call;
    refuseInherited();
    UDW_CHECK("UserDataFileIO::setFileTime", m_file->setFileTime(creation, access, write));
    call.returns();
}
OSKOLOGGER_HAND_OVER_ON_THROW

} // namespace OSKOWriter
