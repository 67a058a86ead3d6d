// The writer API over the free areas of a volume: OSKOWriter::UserDataWriter, a file of the
// user-data (or general) area, and the folder and file functions of both areas. Every failure is
// an OSKOWriterException.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <NALOKQEAPI/UserDataFileIO.h>
#include <OSKOWriter/GenericReaderWriter.h>

namespace OSKOWriter {

// 1 file, 2 character device, 3 FIFO, 0 other; -1 for anything else.
typedef std::int32_t OSKO_FileType;

// what + " error : KQE_RESULT=0x" + code in lower-case hexadecimal, then why the volume's writer
// lock refused it where it did; no repair.
[[noreturn]] void errorThrowFunc(const char* what, unsigned code, const wchar_t* file, const char* function, int line);

class UserDataWriter : public GenericReaderWriter {
public:
    // Arguments of NALOKQE::UserDataFileIO::createFile without its output.
    static std::shared_ptr<UserDataWriter> createFile(const std::wstring& root, const std::wstring& path,
                                                      std::uint32_t desiredAccess, std::uint32_t shareMode,
                                                      const void* securityAttributes,
                                                      std::uint32_t creationDisposition,
                                                      std::uint32_t flagsAndAttributes, const void* templateFile,
                                                      bool general);

    ~UserDataWriter() override;

    void Close() override;
    void Read(void* buffer, std::uint32_t size, std::uint32_t* read) override;
    void Seek(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence) override;
    void Write(const void* data, std::uint32_t size, std::uint32_t* written) override;

    // These hide the base's virtual GetFileSize and GetFileType, whose slots keep the base's
    // answers. The buffered bytes are flushed first.
    std::int64_t GetFileSize() const;
    OSKO_FileType GetFileType() const;
    void SetEndOfFile();
    void SetFileTime(std::int64_t creation, std::int64_t access, std::int64_t write);

private:
    explicit UserDataWriter(std::shared_ptr<NALOKQE::UserDataFileIO> file);

    void flushFirst() const;

    std::shared_ptr<NALOKQE::UserDataFileIO> m_file;
};

// The user-data area, KESTO/USERDATA.
void CreateUserDataDirectory(const std::wstring& root, const std::wstring& path, const void* securityAttributes);
void RemoveUserDataDirectory(const std::wstring& root, const std::wstring& path);
void MoveUserDataFile(const std::wstring& root, const std::wstring& from, const std::wstring& to);
void DeleteUserDataFile(const std::wstring& root, const std::wstring& path);
void SetUserDataFileAttributes(const std::wstring& root, const std::wstring& path, OSKO_FileAttributes attributes);
void MoveUserDataFileEx(const std::wstring& root, const std::wstring& from, const std::wstring& to,
                        std::uint32_t flags);

// The general area, Dummies.
void CreateGeneralDirectory(const std::wstring& root, const std::wstring& path, const void* securityAttributes);
void RemoveGeneralDirectory(const std::wstring& root, const std::wstring& path);
void MoveGeneralFile(const std::wstring& root, const std::wstring& from, const std::wstring& to);
void MoveGeneralFileEx(const std::wstring& root, const std::wstring& from, const std::wstring& to,
                       std::uint32_t flags);
void DeleteGeneralFile(const std::wstring& root, const std::wstring& path);
void SetGeneralFileAttributes(const std::wstring& root, const std::wstring& path, OSKO_FileAttributes attributes);

} // namespace OSKOWriter
