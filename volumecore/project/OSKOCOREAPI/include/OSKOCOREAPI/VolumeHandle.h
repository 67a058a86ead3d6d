// VolumeHandle: the one object behind the volume API OSKOAPI_*. It opens one clip volume at a time
// as a writer volume coupled with the read-only view, and keeps the handle and open-file tables,
// the write-protect factors, the clip reader pool, and the process-wide last error with its table
// of codes and messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKOCOREAPILog.h>
#include <OSKOCOREAPI/OSKOReaderAPI.h>
#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/OSKOCacheReader.h>

class ClipReadManager;
class FileNameManage;
class HandleControl;
class OpenFileControl;
class WriterStatus;
class WriterVolume;
struct HandleStruct;

typedef std::uint32_t _OSKO_FILE_TYPE;

// One row of the volume API's message table.
struct OSKOErrorItem {
    long code;
    const wchar_t* message;
};

// The 129 codes of the volume API with their messages; code 0 has the empty message.
extern OSKO_API const OSKOErrorItem error_item[129];

// Implemented by VolumeHandle; called by VolumeHandle::UserDataError when it found a system error.
class ClearOSKOLastErrorIf {
public:
    virtual ~ClearOSKOLastErrorIf() = default;
    virtual void clearOSKOLastError() = 0;
};

// Implemented by VolumeHandle: takes the last error as the status of the volume opening.
class SetVolumeStatusIf {
public:
    virtual ~SetVolumeStatusIf() = default;
    virtual void setVolumeStatus() = 0;
};

class VolumeHandle : public SetVolumeStatusIf, public ClearOSKOLastErrorIf, public OSKOWriter::OSKOCacheReader {
public:
    // Write-protect factors besides the caller's recInhMode.
    static constexpr std::uint32_t kProtectUnwritable = 0x10;       // management files or CMPTR folder
    static constexpr std::uint32_t kProtectCompatibility = 0x40000000; // metadata versions refuse mode 2.3
    static constexpr std::uint32_t kProtectCorrupted = 0x80000000;  // a failed writer change altered the volume

    // What a writer result means for its caller.
    struct CheckResult {
        bool succeeded;
        bool changed; // the read-only view must be notified
    };

    VolumeHandle();
    ~VolumeHandle() override;
    VolumeHandle(const VolumeHandle&) = delete;
    VolumeHandle& operator=(const VolumeHandle&) = delete;

    // --- volume: open, close, queries ---
    // 0 when the volume is open, -1 on failure (last error set).
    OSKO_HANDLE createVolume(const wchar_t* rootPath, const Volume_Param* param);
    OSKO_BOOL closeVolume(OSKO_HANDLE volume);
    // Also while no volume is open, for any handle: the status of the last opening and the flags.
    OSKO_BOOL getVolumeInformation(OSKO_HANDLE volume, OSKO_ERROR* status, std::uint32_t* flags);
    OSKO_BOOL getVolumeCapacity(OSKO_HANDLE volume, std::uint64_t* total, std::uint64_t* freeBytes);
    OSKO_BOOL getVolumeLabel(OSKO_HANDLE volume, wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
    OSKO_BOOL flushVolume(OSKO_HANDLE volume);
    // 0 when changes are allowed, -3002 when the volume is corrupted, otherwise -3012.
    long checkWriteProtectFlag() const;
    void setVolumeStatus() override;
    // Failures (and only they) become the last error.
    static CheckResult checkStatus(const WriterStatus& status);
    static void getLastErrorWithMessageFromReader(OSKO_ERROR& code, std::wstring& message);
    static void setLastErrorWithMessageFromReader();
    const std::wstring& rootPath() const { return m_rootPath; }

    // --- the writer's way to read existing volume files; they set no last error ---
    OSKO_HANDLE oskoCreateFile(const wchar_t* path) override;
    OSKO_BOOL oskoCloseHandle(OSKO_HANDLE handle) override;
    OSKO_BOOL oskoReadFile(OSKO_HANDLE handle, void* buffer, std::uint32_t length, std::uint32_t* read) override;
    OSKO_BOOL oskoGetFileSize(OSKO_HANDLE handle, std::int64_t* size) override;

    // --- file handles ---
    OSKO_HANDLE createFile(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t access, std::uint32_t share,
                           void* security, std::uint32_t disposition, std::uint32_t flags, void* templateFile,
                           const OSKOCOREAPI_LOG::OpenTypeForLog& log);
    OSKO_BOOL closeHandle(OSKO_HANDLE file, OSKOCOREAPI_LOG::OpenTypeForLog& log, OSKO_TRUNCATE_STATUS& truncate);
    OSKO_BOOL readFile(OSKO_HANDLE file, void* buffer, std::uint32_t length, std::uint32_t* read, std::wstring& path);
    OSKO_BOOL writeFile(OSKO_HANDLE file, const void* data, std::uint32_t length, std::uint32_t* written);
    OSKO_BOOL setFilePointer(OSKO_HANDLE file, std::int64_t offset, std::int64_t* newPosition,
                             OSKOCORE::OSKO_Whence whence);
    OSKO_BOOL getFileSize(OSKO_HANDLE file, std::int64_t* size);
    OSKO_BOOL setFileSize(OSKO_HANDLE file, std::int64_t size);
    OSKO_BOOL getFileType(OSKO_HANDLE file, _OSKO_FILE_TYPE* type);
    OSKO_BOOL setEndOfFile(OSKO_HANDLE file);
    OSKO_BOOL setFileTime(OSKO_HANDLE file, std::int64_t creation, std::int64_t access, std::int64_t write);
    OSKO_BOOL getClipId(OSKO_HANDLE file, wchar_t* buffer, std::uint32_t length, std::uint32_t* required);
    OSKO_BOOL isReadableHandle(OSKO_HANDLE file, OSKO_BOOL* readable);
    OSKO_BOOL deleteFileWithHandle(OSKO_HANDLE file);
    // The file is a clip MXF and the pool exists.
    bool isClipRead(const FileNameManage* name) const;
    bool isClipRead(const HandleStruct* handle) const;
    // Closes the reader object of a handle opened through the read-only view.
    OSKO_BOOL closeRead(HandleStruct* handle);
    // Closes the reader objects of readers that a writer takes over.
    bool closeSharedRead(std::vector<HandleStruct*>& readers);

    // --- searches and operations on names ---
    OSKO_HANDLE findFirstFile(OSKO_HANDLE volume, const wchar_t* pattern, _OSKO_FIND_DATA* data);
    OSKO_BOOL findNextFile(OSKO_HANDLE find, _OSKO_FIND_DATA* data);
    OSKO_BOOL findClose(OSKO_HANDLE find);
    OSKO_BOOL getFileAttributes(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t* attributes);
    OSKO_BOOL deleteFile(OSKO_HANDLE volume, const wchar_t* path);
    OSKO_BOOL moveFile(OSKO_HANDLE volume, const wchar_t* from, const wchar_t* to);
    OSKO_BOOL moveFileEx(OSKO_HANDLE volume, const wchar_t* from, const wchar_t* to, std::uint32_t flags);
    OSKO_BOOL setFileAttributes(OSKO_HANDLE volume, const wchar_t* path, std::uint32_t attributes);
    // label holds length characters (not necessarily NUL-terminated); a null label is never read.
    OSKO_BOOL setVolumeLabel(OSKO_HANDLE volume, wchar_t* label, std::uint32_t length);
    OSKO_BOOL createDirectory(OSKO_HANDLE volume, const wchar_t* path, void* security);
    OSKO_BOOL removeDirectory(OSKO_HANDLE volume, const wchar_t* path);
    OSKO_BOOL getNRTdata(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_DATA_T* request, OSKO_ANS_GET_NRT_DATA_T* answer);
    OSKO_BOOL getNRTinfo(OSKO_HANDLE volume, const OSKO_REQ_GET_NRT_INFO_T* request, OSKO_ANS_GET_NRT_INFO_T* answer);
    // 0 movable, 1 not movable, 2 not a volume file.
    static int checkFileMoveKind(const FileNameManage& name);
    static int checkFileMoveExKind(const FileNameManage& name);

    // Characters of the message store, terminator included.
    static constexpr std::size_t kMessageLength = 256;

    // The last error of the process: initially 0 and the empty message. The message is always
    // NUL-terminated (at most 255 characters) and NUL-filled behind its end. Set and read by any
    // thread through the functions below, under a lock of their own (a fork takes it).
    static OSKO_API OSKO_ERROR m_lastError;
    static OSKO_API wchar_t m_lastErrorMessage[kMessageLength];

    // error_item as a map from code to message, built on first use and never changed.
    static const std::map<long, const wchar_t*>& errors();

    // Stores code and the first 255 characters of message.
    static void setLastErrorWithMessage(long code, const std::wstring& message);
    // Stores code with its table message.
    static void setLastErrorWithMessage(long code);
    // The table message of code, "not defined error" for a code the table lacks; never null.
    static const wchar_t* getOskoErrorMessage(long code);
    static OSKO_ERROR getLastError();
    static std::wstring getLastErrorMessage();
    // As OSKOAPI_GetLastErrorWithMessage; never fails, never changes the stored error.
    static OSKO_ERROR getLastErrorWithMessage(wchar_t* buffer, std::uint32_t length, std::uint32_t* required);

    // Sets the last error to 0 with the empty message.
    void clearOSKOLastError() override;

    // Placed around a call that may touch a user-data or general file. Construction (and set)
    // clears the calling thread's system error slot of the side (1 writer, 2 reader; any other
    // value does nothing). Destruction reads that slot: a non-zero number becomes errno and the
    // target's last error is cleared, replacing whatever code the guarded operation stored.
    class UserDataError {
    public:
        enum Type : std::int32_t {
            TYPE_WRITER = 1,
            TYPE_READER = 2,
        };

        UserDataError(ClearOSKOLastErrorIf* target, Type type);
        ~UserDataError();
        UserDataError(const UserDataError&) = delete;
        UserDataError& operator=(const UserDataError&) = delete;

        void set(Type type);

    private:
        Type m_type;
        ClearOSKOLastErrorIf* m_target;
    };

private:
    // True for handle 0 of an open volume; otherwise the last error -4.
    bool checkVolumeHandle(OSKO_HANDLE volume);
    // Closes what lies behind a handle at the volume's closing; results are ignored.
    void closeInnerHandle(HandleStruct* handle);
    // The steps of createVolume after its first.
    OSKO_HANDLE openVolume(const wchar_t* rootPath, const Volume_Param& param);
    // Closes the read-only view; false when the view refused.
    bool closeReaderVolume();
    // DISCMETA.XML through the read-only view, whole; one at or above the management file limit
    // fails (-3002) and is left as it is.
    bool readDiscmeta(const FileNameManage& name, std::vector<char>& buffer);
    // Parses DISCMETA.XML, rewrites it where allowed and checks the component folder.
    bool prepareDiscmeta(const Volume_Param& param, const Media_Param_& media, const std::string& indexId,
                         bool is23modeCheckOK);
    bool rewriteDiscmeta(const FileNameManage& name, const std::vector<char>& buffer, const char* reason);
    // Makes sure the component folder exists; a failure only protects the volume.
    void checkComponentFolder();

    bool m_isOpen = false;
    HandleControl* m_handleControl = nullptr;
    OpenFileControl* m_openFileControl = nullptr;
    bool m_arbitraryNaming = false;       // namingMode 2: clips and edit lists named by alias
    std::uint32_t m_writeProtectFlag = 0; // write-protect factors; any refuses changes
    std::uint32_t m_clipInhMode = 0;      // 1 refuses changing clip MXF files
    OSKO_ERROR m_volumeStatus = -9999;    // the last opening's status
    OSKO_HANDLE m_readerVolume = -1;
    WriterVolume* m_writerVolume = nullptr;
    ClipReadManager* m_clipReadManager = nullptr; // null without a pool
    std::wstring m_rootPath;
};

// The one object of the process.
extern "C" OSKO_API VolumeHandle g_VolumeHandle;
