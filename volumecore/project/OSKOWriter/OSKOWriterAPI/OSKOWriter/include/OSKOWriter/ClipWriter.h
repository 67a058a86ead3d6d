// OSKOWriter::ClipWriter: records one clip from an MXF byte stream written in blocks of any size.
// A thin facade over its ClipWriterImpl, which checks the bytes on the caller's thread and records
// them on its own worker thread. Every failure leaves as OSKOWriterException.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/GenericReaderWriter.h>
#include <OSKOWriter/OSKOWriterException.h>

class ClipWriterImpl;

namespace OSKOWriter {

class ClipWriter : public GenericReaderWriter {
public:
    // Starts the worker and waits until the recording pipeline is set up. An empty volume path
    // records nothing to disc.
    static std::shared_ptr<ClipWriter> create(const std::wstring& volumePath, const std::wstring& clipName,
                                              const _Clip_Param& param);

    ~ClipWriter() override;
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // The base's Close(), GetFileSize(), GetFileType() and Read() stay as inherited.
    using GenericReaderWriter::Close;

    const std::wstring& GetClipId() const override;
    // Never moves: stores the bytes accepted so far where newPosition points.
    void Seek(std::int64_t distance, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence) override;
    // Accepts the next size bytes; *written becomes size.
    void Write(const void* data, std::uint32_t size, std::uint32_t* written) override;
    // The stream bytes accepted so far.
    virtual std::int64_t GetFileSize() const;
    virtual std::uint32_t GetFileType() const;
    // Ends the input, waits for the clip to be finished and hands out the truncation status.
    virtual void Close(OSKO_TRUNCATE_STATUS& status);
    // Declares the final size, which may only cut into the last block written; true or throws.
    virtual bool SetFileSize(std::int64_t size);

    // Process-wide: the last function set receives every log line of the library.
    void setLoggerCallBack(std::function<void(std::string)> callback);

private:
    ClipWriter();

    std::unique_ptr<ClipWriterImpl> m_impl;
};

} // namespace OSKOWriter
