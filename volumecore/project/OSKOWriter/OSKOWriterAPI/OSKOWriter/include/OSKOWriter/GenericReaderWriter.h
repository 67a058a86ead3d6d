// OSKOWriter::GenericReaderWriter: the base of every writer file object, so that the file API can
// hold any of them through one interface. Operations a kind of file does not offer throw
// OSKOWriter::SDKException with OSKO_ERROR_UNSUPPORTED_OPERATION.
//
// A writer belongs to the process that made it. In a process forked from that one, every call of a
// writer is refused as another process's writer is (OSKOWriterException, VolumeWriterLock::kInUse)
// and the child's last release of its copy keeps the writer as it stands, never destroyed: its
// recording, driver requests, threads and hold of the volume stay the parent's, untouched.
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
    // The pointer a factory hands out for writer, made with new: its last release destroys the
    // writer in the process that made it and keeps it in any other.
    template <class Writer>
    static std::shared_ptr<Writer> handOut(Writer* writer)
    {
        return std::shared_ptr<Writer>(writer, [](Writer* made) { release(made); });
    }
    // Throws the refusal of a call made in a process forked from the one that made the writer.
    void refuseInherited() const;

    std::weak_ptr<GenericReaderWriter> m_self;

private:
    static void release(GenericReaderWriter* writer);

    unsigned long m_generation; // the forks between the first process and the one that made it
};

} // namespace OSKOWriter
