// VolumeManagerWrapper: the volume manager's results as writer exceptions, and the edit buffer.
#include <OSKOWriter/VolumeManagerWrapper.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include <NALOKQE/VolumeFile.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <OSKOCOREAPI/OSKOLogger.h>
#include <OSKOCOREAPI/xstring.h>

// Turns result codes and statuses of the volume manager into OSKOWriterException, and keeps a
// growable in-memory copy of a file for editing. The throwing functions differ in what they are
// given: a bare code, a ready text, or a status with its repair state. FileBuffer loads bytes with
// readFile and then changes them in place with writeData and setFileSize. Its m_fileSize marks the
// end of the valid bytes, and growth past it is filled so that no undefined bytes show.
#define VMW_WIDEN2(x) L##x
#define VMW_WIDEN(x) VMW_WIDEN2(x)
#define VMW_DEBUG(...) \
    OSKOLogger::WriteLog(1, OSKOLogger::LOG_LEVEL_DEBUG, 0, VMW_WIDEN(__FILE__), __FUNCTION__, __LINE__, __VA_ARGS__)

namespace VolumeManagerWrapper {

namespace {

// Gives no padding: 0x1F becomes "1f" and 0 becomes "0".
std::string lowerHex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

} // namespace

// A refusal of the volume's writer lock says why: what holds the volume, or what keeps the lock
// from being taken. The reason follows the status deliberately: it is all a user is told of which
// program or recording to wait for or end, and the status before it stays as callers parse it.
std::string lockRefusal(unsigned code)
{
    const std::string reason = VolumeWriterLock::lastRefusal(code);
    // An empty reason adds nothing, so messages of other failures keep their plain form.
    return reason.empty() ? reason : " (" + reason + ")";
}

void throwExceptionFunc(const char* text, unsigned code, const wchar_t* file, const char* function, int line)
{
    throw OSKOWriterException(std::string(text) + " : KQE_RESULT=0x" + lowerHex(code) + lockRefusal(code), code, file,
                              function, line, OSKOWriterException::OSKO_NOREPAIR);
}

// Uses the text exactly as given: the code is stored in the exception but is not added to the
// message, nor is a lock reason.
void throwExceptionOSKOCodeFunc(const char* text, unsigned code, const wchar_t* file, const char* function, int line)
{
    throw OSKOWriterException(text, code, file, function, line, OSKOWriterException::OSKO_NOREPAIR);
}

// The only one of the throwing functions here that passes on a repair status, both in the message
// and, converted, in the exception.
void throwExceptionFunc(const char* text, const NALOKQE::VolumeManagerStatus& status, const wchar_t* file,
                        const char* function, int line)
{
    throw OSKOWriterException(std::string(text) + " : KQE_RESULT=0x" + lowerHex(status.result)
                                  + " KQEREPAIR_STATUS=0x" + lowerHex(static_cast<std::uint32_t>(status.repairStatus))
                                  + lockRefusal(status.result),
                              status.result, file, function, line, repairStatusConv(status.repairStatus));
}

std::wstring getVolumeManagerStatusMessage(const NALOKQE::VolumeManagerStatus& status)
{
    // The longest text is 45 characters (eight hex digits and an eleven-character integer), so 64
    // leaves room. The size given to swprintf counts wide characters, not bytes.
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"kqeresult=0x%08X repairStatus=%d",
                  static_cast<unsigned>(status.result), static_cast<int>(status.repairStatus));
    return text;
}

// Builds an argument list for a trace: V, C, 1, 2 and 3 give "V","C",1,2,3 with the two names
// quoted.
std::wstring getNewOBaseMessage(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode,
                                int writeMode, int fileType)
{
    return L"\"" + volumePath + L"\",\"" + name + L"\"," + std::to_wstring(mode) + L"," + std::to_wstring(writeMode)
        + L"," + std::to_wstring(fileType);
}

OSKOWriterException::OSKOREPAIR_STATUS repairStatusConv(KQEREPAIR_STATUS status)
{
    // Values 0 to 2 are cast straight across, so both enums must agree on them; -1 or 3 becomes
    // OSKO_REPAIR_FAIL.
    return status >= 0 && status <= 2 ? static_cast<OSKOWriterException::OSKOREPAIR_STATUS>(status)
                                      : OSKOWriterException::OSKO_REPAIR_FAIL;
}

FileBuffer::FileBuffer(unsigned capacity)
    : FileBufferBase(capacity)
{
}

bool FileBuffer::readFile(const std::wstring& path, std::uint64_t offset, std::uint32_t maxLength)
{
    // A volume's file is read by the rule of every volume read: bounded, never through a link out.
    std::vector<unsigned char> bytes;
    if (!VolumeFile::read(xercesc_x::w2c(path.c_str()), bytes)) {
        VMW_DEBUG(L"ERROR : FileBuffer::readFile : open error: path=%ls\n", path.c_str());
        return false;
    }
    // An offset at the end counts as failure, so an empty file returns false even for offset 0.
    // The buffer is left as it was.
    if (offset >= bytes.size())
        return false;
    const auto remaining = static_cast<std::uint32_t>(bytes.size() - offset);
    // A maxLength of 0 means up to the end. With 100 bytes, offset 90 and maxLength 20, the length
    // is 10.
    const std::uint32_t length = maxLength != 0 && maxLength < remaining ? maxLength : remaining;
    allocate(length, false);
    std::memcpy(m_buffer, bytes.data() + offset, length);
    m_fileSize = length;
    return true;
}

void FileBuffer::writeData(const std::uint8_t* data, std::uint64_t offset, std::uint32_t length, std::uint8_t fill)
{
    // Compared by subtraction, because offset + length could wrap for a huge offset and pass the
    // test.
    if (offset > kMaxFileSize - length)
        throw std::length_error("FileBuffer::writeData: size over");
    const std::uint64_t end = offset + length;
    allocate(static_cast<std::size_t>(end), true);
    // Fills the gap before the new data: with 10 bytes held, 4 bytes written at offset 15 fill
    // bytes 10 to 14 and make the size 19.
    if (offset > m_fileSize)
        std::memset(m_buffer + m_fileSize, fill, static_cast<std::size_t>(offset - m_fileSize));
    if (length != 0)
        std::memcpy(m_buffer + offset, data, length);
    // Overwriting inside the file must not shorten it.
    if (end > m_fileSize)
        m_fileSize = end;
}

void FileBuffer::setFileSize(std::uint64_t size, std::uint8_t fill)
{
    if (size > kMaxFileSize)
        throw std::length_error("FileBuffer::setFileSize: size over");
    allocate(static_cast<std::size_t>(size), true);
    // Only growth writes bytes; shrinking just lowers m_fileSize.
    if (size > m_fileSize)
        std::memset(m_buffer + m_fileSize, fill, static_cast<std::size_t>(size - m_fileSize));
    m_fileSize = size;
}

} // namespace VolumeManagerWrapper
