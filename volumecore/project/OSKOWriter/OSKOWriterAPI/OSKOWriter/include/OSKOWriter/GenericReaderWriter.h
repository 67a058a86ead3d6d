// OSKOWriter::GenericReaderWriter: the base of every writer file object, so that the file API can
// hold any of them through one interface. Operations a kind of file does not offer throw
// OSKOWriter::SDKException with OSKO_ERROR_UNSUPPORTED_OPERATION.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <OSKOCOREAPI/GenericReaderWriter.h>

namespace OSKOWriter {

// The writer side's exception of unsupported operations: a text and a signed code.
class SDKException : public std::runtime_error {
public:
    SDKException(const long& code, const std::string& message);
    ~SDKException() override;

    // "message (code)".
    static std::string format(const long& code, const std::string& message);
    long error() const;

private:
    long m_error;
};

class GenericReaderWriter {
public:
    GenericReaderWriter();
    virtual ~GenericReaderWriter();

    virtual void Close();
    virtual const std::wstring& GetClipId() const;
    virtual std::int64_t GetFileSize();
    // 1 unless overridden.
    virtual std::uint32_t GetFileType();
    virtual void Read(void* buffer, std::uint32_t size, std::uint32_t* read);
    virtual void Seek(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence);
    virtual void Write(const void* data, std::uint32_t size, std::uint32_t* written);

protected:
    std::weak_ptr<GenericReaderWriter> m_self;
};

} // namespace OSKOWriter
