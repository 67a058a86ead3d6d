// How the writer API reports the volume manager's results: exceptions from result codes and
// statuses, their log texts, and the growable edit buffer of the metadata-file editors.
#pragma once

#include <cstdint>
#include <string>

#include <AnnulusFileIO/FileBufferBase.h>
#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <VolumeManager/VolumeManagerStatus.h>

namespace VolumeManagerWrapper {

// Message text + " : KQE_RESULT=0x" + code in lower-case hexadecimal, and for a refusal of the
// volume's writer lock " (" + its reason + ")"; no repair.
[[noreturn]] void throwExceptionFunc(const char* text, unsigned code, const wchar_t* file, const char* function,
                                     int line);
// Message text as it stands; no repair.
[[noreturn]] void throwExceptionOSKOCodeFunc(const char* text, unsigned code, const wchar_t* file,
                                             const char* function, int line);
// Message text + " : KQE_RESULT=0x" + result + " KQEREPAIR_STATUS=0x" + repair status (lower-case
// hexadecimal), and for a refusal of the writer lock " (" + its reason + ")"; the exception's
// repair status is the converted one.
[[noreturn]] void throwExceptionFunc(const char* text, const NALOKQE::VolumeManagerStatus& status,
                                     const wchar_t* file, const char* function, int line);

// " (" + why the volume's writer lock refused code on this thread + ")", else empty: what holds the
// volume, or what keeps the lock from being taken.
std::string lockRefusal(unsigned code);
// "kqeresult=0x%08X repairStatus=%d", for log lines.
std::wstring getVolumeManagerStatusMessage(const NALOKQE::VolumeManagerStatus& status);
// The arguments of a write target as the log shows them.
std::wstring getNewOBaseMessage(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode,
                                int writeMode, int fileType);
// 0, 1 and 2 pass; anything else is a failed repair.
OSKOWriterException::OSKOREPAIR_STATUS repairStatusConv(KQEREPAIR_STATUS status);

// A file's bytes in memory: the file size counts the valid bytes, the capacity only grows. The
// file size stays within 32 bits, as the bytes of a loaded file do.
class FileBuffer : public FileBufferBase {
public:
    static constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

    explicit FileBuffer(unsigned capacity);

    // Loads the file from offset: maxLength bytes when not 0 and fewer than remain, else the rest.
    // False when VolumeFile::read refuses the file (not a regular file below the management file
    // limit inside its volume, or unreadable), or offset is not below its size (an empty file is
    // never loaded).
    bool readFile(const std::wstring& path, std::uint64_t offset, std::uint32_t maxLength);
    // Copies length bytes to offset; a gap between the old end and offset is filled with fill.
    // std::length_error when the end would pass kMaxFileSize.
    void writeData(const std::uint8_t* data, std::uint64_t offset, std::uint32_t length, std::uint8_t fill);
    // Shortens (the bytes beyond are left as they are) or extends with fill. std::length_error
    // above kMaxFileSize.
    void setFileSize(std::uint64_t size, std::uint8_t fill);
};

} // namespace VolumeManagerWrapper
