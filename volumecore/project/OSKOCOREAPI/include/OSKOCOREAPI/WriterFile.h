// WriterFile: one file the volume API has open for writing, as an adapter from volume path names
// and Win32-style file operations to the writer objects of the writer's public layer. Each kind
// of file has its subclass; every operation runs inside one guard that turns exceptions into a
// WriterStatus, and an operation a kind does not offer answers status 2 (not supported).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <OSKOCOREAPI/FileNameManage.h>
#include <OSKOCOREAPI/WriterStatus.h>
#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/UserDataWriter.h>

namespace OSKOWriter {
class ClipWriter;
class ComponentWriter;
class UserMetaWriter;
class XMLReaderWriter;
} // namespace OSKOWriter

class WriterVolume;
class WriterFile;

// The outcome of opening a file for writing: the file only when the status is 0 or 1.
typedef std::pair<std::unique_ptr<WriterFile>, WriterStatus> WriterFileResult;

class WriterFile {
public:
    // A new object of the subclass for the path's kind; null for a kind without one.
    static std::unique_ptr<WriterFile> factory(const FileNameManage& path);
    static WriterFileResult create(WriterVolume* volume, const FileNameManage& path, _OSKO_UMID_MODE umidMode);
    static WriterFileResult open(WriterVolume* volume, const FileNameManage& path, _OSKO_UMID_MODE umidMode);
    static WriterFileResult create_or_open(WriterVolume* volume, const FileNameManage& path,
                                           _OSKO_UMID_MODE umidMode, bool create);
    // Files below the user-data and general folders; the Win32-style arguments pass unchanged.
    static WriterFileResult createFile(WriterVolume* volume, const FileNameManage& path, std::uint32_t access,
                                       std::uint32_t share, const void* security, std::uint32_t disposition,
                                       std::uint32_t flags, const void* templateFile);
    // Status 2 with no truncation, after the debug line "ERROR_NOIMPLEMENT\n".
    static WriterStatus returnNoImplement();

    WriterStatus close();
    WriterStatus getClipId(std::wstring& id);
    WriterStatus getFileSize(std::int64_t* size);
    WriterStatus getFileType(OSKOWriter::OSKO_FileType* type);
    WriterStatus readFile(void* buffer, std::uint32_t length, std::uint32_t* read);
    WriterStatus setFileSize(std::int64_t size);
    WriterStatus setFilePointer(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence);
    WriterStatus writeFile(const void* data, std::uint32_t length, std::uint32_t* written);
    WriterStatus setEndOfFile();
    WriterStatus setFileTime(std::int64_t creation, std::int64_t access, std::int64_t write);
    WriterStatus create(const FileNameManage& path);
    WriterStatus open(const FileNameManage& path);

    WriterFile(const WriterFile&) = delete;
    WriterFile& operator=(const WriterFile&) = delete;

protected:
    WriterFile();

    // Slot order of the operations that subclasses override; each answers returnNoImplement() here.
    virtual WriterStatus createFileImpl(const FileNameManage& path, std::uint32_t access, std::uint32_t share,
                                        const void* security, std::uint32_t disposition, std::uint32_t flags,
                                        const void* templateFile);
    virtual WriterStatus createImpl(const FileNameManage& path);
    virtual WriterStatus openImpl(const FileNameManage& path);
    virtual WriterStatus closeImpl();
    virtual WriterStatus getClipIdImpl(std::wstring& id);
    virtual WriterStatus getFileSizeImpl(std::int64_t* size);
    virtual WriterStatus getFileTypeImpl(OSKOWriter::OSKO_FileType* type);
    virtual WriterStatus readFileImpl(void* buffer, std::uint32_t length, std::uint32_t* read);
    virtual WriterStatus setFileSizeImpl(std::int64_t size);
    virtual WriterStatus setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                            OSKOCORE::OSKO_Whence whence);
    virtual WriterStatus writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written);
    virtual WriterStatus setEndOfFileImpl();
    virtual WriterStatus setFileTimeImpl(std::int64_t creation, std::int64_t access, std::int64_t write);

public:
    virtual ~WriterFile();

protected:
    _OSKO_UMID_MODE m_umidMode;
    WriterVolume* m_volume; // not owned
    bool m_modified;
};

// The in-memory management-file writers (ALIAS.XML, DISCMETA.XML, M01.XML, E01.SMI): close
// stores the file only when it was written to or resized (status 1 otherwise).
class WriterXMLReaderWriter : public WriterFile {
protected:
    WriterStatus closeImpl() override;
    WriterStatus getFileSizeImpl(std::int64_t* size) override;
    WriterStatus readFileImpl(void* buffer, std::uint32_t length, std::uint32_t* read) override;
    WriterStatus setFileSizeImpl(std::int64_t size) override;
    WriterStatus setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                    OSKOCORE::OSKO_Whence whence) override;
    WriterStatus writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written) override;

    std::shared_ptr<OSKOWriter::XMLReaderWriter> m_writer;
};

class WriterAliasFile : public WriterXMLReaderWriter {
protected:
    WriterStatus createImpl(const FileNameManage& path) override;
    WriterStatus openImpl(const FileNameManage& path) override;
};

class WriterDiscMetaFile : public WriterXMLReaderWriter {
protected:
    WriterStatus createImpl(const FileNameManage& path) override;
    WriterStatus openImpl(const FileNameManage& path) override;
};

class WriterClipNRTMetaFile : public WriterXMLReaderWriter {
protected:
    WriterStatus openImpl(const FileNameManage& path) override;
};

class WriterEditlistFile : public WriterXMLReaderWriter {
protected:
    WriterStatus createImpl(const FileNameManage& path) override;
    WriterStatus openImpl(const FileNameManage& path) override;
};

class WriterEdlNRTMetaFile : public WriterXMLReaderWriter {
protected:
    WriterStatus openImpl(const FileNameManage& path) override;
};

// A clip MXF file being recorded: created only, never opened or read back.
class WriterClipFile : public WriterFile {
protected:
    WriterStatus createImpl(const FileNameManage& path) override;
    WriterStatus closeImpl() override;
    WriterStatus getClipIdImpl(std::wstring& id) override;
    WriterStatus getFileSizeImpl(std::int64_t* size) override;
    WriterStatus getFileTypeImpl(OSKOWriter::OSKO_FileType* type) override;
    WriterStatus setFileSizeImpl(std::int64_t size) override;
    WriterStatus setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                    OSKOCORE::OSKO_Whence whence) override;
    WriterStatus writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written) override;

    std::shared_ptr<OSKOWriter::ClipWriter> m_writer;
};

// A component MXF file being recorded: as a clip, without a clip id or a truncation report.
class WriterComponentFile : public WriterFile {
protected:
    WriterStatus createImpl(const FileNameManage& path) override;
    WriterStatus closeImpl() override;
    WriterStatus getFileSizeImpl(std::int64_t* size) override;
    WriterStatus getFileTypeImpl(OSKOWriter::OSKO_FileType* type) override;
    WriterStatus setFileSizeImpl(std::int64_t size) override;
    WriterStatus setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                    OSKOCORE::OSKO_Whence whence) override;
    WriterStatus writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written) override;

    std::shared_ptr<OSKOWriter::ComponentWriter> m_writer;
};

// A clip's KLV user metadata file (M02.KLV), edited in memory.
class WriterUserMetaFile : public WriterFile {
protected:
    WriterStatus createImpl(const FileNameManage& path) override;
    WriterStatus openImpl(const FileNameManage& path) override;
    WriterStatus closeImpl() override;
    WriterStatus getFileSizeImpl(std::int64_t* size) override;
    WriterStatus readFileImpl(void* buffer, std::uint32_t length, std::uint32_t* read) override;
    WriterStatus setFileSizeImpl(std::int64_t size) override;
    WriterStatus setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                    OSKOCORE::OSKO_Whence whence) override;
    WriterStatus writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written) override;

    std::shared_ptr<OSKOWriter::UserMetaWriter> m_writer;
};

// A file below the user-data or general folder, made through createFile only.
class WriterUserDataFile : public WriterFile {
protected:
    WriterStatus createFileImpl(const FileNameManage& path, std::uint32_t access, std::uint32_t share,
                                const void* security, std::uint32_t disposition, std::uint32_t flags,
                                const void* templateFile) override;
    WriterStatus closeImpl() override;
    WriterStatus getFileSizeImpl(std::int64_t* size) override;
    WriterStatus getFileTypeImpl(OSKOWriter::OSKO_FileType* type) override;
    WriterStatus readFileImpl(void* buffer, std::uint32_t length, std::uint32_t* read) override;
    WriterStatus setFilePointerImpl(std::int64_t offset, std::int64_t* newPosition,
                                    OSKOCORE::OSKO_Whence whence) override;
    WriterStatus writeFileImpl(const void* data, std::uint32_t length, std::uint32_t* written) override;
    WriterStatus setEndOfFileImpl() override;
    WriterStatus setFileTimeImpl(std::int64_t creation, std::int64_t access, std::int64_t write) override;

    std::shared_ptr<OSKOWriter::UserDataWriter> m_writer;
};
