// OSKOWriter::ComponentWriter: records a component (one clip-wrapped audio element between a
// header and a footer partition) from an MXF byte stream written in blocks of any size. The
// stream is parsed one block behind the caller's writes; the audio body goes to the component
// recording driver, which writes it under a header and footer of the volume's own form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/GenericReaderWriter.h>
#include <OSKOWriter/OSKOWriterException.h>

class ComponentWriterImpl;

namespace OSKOWriter {

class ComponentWriter : public GenericReaderWriter {
public:
    // Makes the component's target on the volume at rootPath (its id from componentName and the
    // naming mode) and the recording driver; throws OSKOWriterException.
    static std::shared_ptr<ComponentWriter> create(const std::wstring& rootPath, const std::wstring& componentName,
                                                   const _Component_Param& param);

    ~ComponentWriter() override;
    ComponentWriter(const ComponentWriter&) = delete;
    ComponentWriter& operator=(const ComponentWriter&) = delete;

    using GenericReaderWriter::GetFileSize;
    using GenericReaderWriter::GetFileType;

    // Passes the last held block to the parser; the recording ends when the footer is parsed.
    void Close() override;
    // Never moves: stores the accepted size where newPosition points.
    void Seek(std::int64_t offset, std::int64_t* newPosition, OSKOCORE::OSKO_Whence whence) override;
    void Write(const void* data, std::uint32_t size, std::uint32_t* written) override;
    // Bytes of the stream accepted by the parser (one block behind the writes).
    virtual std::int64_t GetFileSize() const;
    virtual std::uint32_t GetFileType() const;
    virtual void SetFileSize(std::int64_t size);

private:
    ComponentWriter();

    std::unique_ptr<ComponentWriterImpl> m_impl;
};

} // namespace OSKOWriter
