// The component writer's engine: the stream parser in thirteen steps (header partition pack,
// header partition, body key and length, body, optional fill item, footer partition pack) and
// the recording driver it feeds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <OSKOWriter/ClipParam.h>
#include <OSKOWriter/OSKOWriterException.h>
#include <OSKOWriter/WriterBuffer.h>

class ComponentDriver;
class VolumeWriterLock;
class ComponentMasterMetadata;
struct RecordingContext;

class ComponentWriterImpl : public OSKOWriter::WriterBufferIf {
public:
    ComponentWriterImpl();
    ~ComponentWriterImpl() override;
    ComponentWriterImpl(const ComponentWriterImpl&) = delete;
    ComponentWriterImpl& operator=(const ComponentWriterImpl&) = delete;

    void create(const std::wstring& rootPath, const std::wstring& componentName, const _Component_Param& param);
    void Write(const void* data, std::uint32_t size, std::uint32_t* written);
    void Close();
    void SetFileSize(std::int64_t size);
    void Seek(std::int64_t offset, std::int64_t* newPosition);
    std::int64_t GetFileSize() const { return static_cast<std::int64_t>(m_fileSize); }
    std::uint32_t GetFileType() const { return 1; }

    int WriteImpl(const void* data, std::uint32_t size, std::uint32_t* accepted, bool more) override;

private:
    void parse(const std::uint8_t* block, std::uint32_t size, std::uint32_t* accepted);
    // Moves n bytes of the block into the step.
    void consume(const std::uint8_t*& cursor, std::uint64_t n);
    void transition();
    void nextStep(int step, std::uint64_t need, bool keep);
    void importHeaderPack();
    void analyseHeader();
    void startBody(std::uint64_t length);
    // The big-endian value of the collected length bytes; code when it exceeds 64 bits.
    std::uint64_t longLength(unsigned code) const;
    void checkFooter();
    [[noreturn]] void fail(const char* text, unsigned code, int line) const;
    void rethrowFirst() const;

    // The recording's own state, bound for each call (and on the driver's threads); it outlives
    // everything below.
    std::unique_ptr<RecordingContext> m_recording;
    // The volume's writer lock, from create to the end of Close (it outlives the driver).
    std::unique_ptr<VolumeWriterLock> m_writerLock;
    std::shared_ptr<ComponentDriver> m_driver;
    std::unique_ptr<ComponentMasterMetadata> m_masterMetadata;
    OSKOWriter::WriterBuffer m_buffer;
    _Component_Param m_param{};
    std::uint64_t m_fileSize = 0;
    int m_umidMode = 1;
    std::optional<OSKOWriterException> m_firstError;
    std::vector<std::uint8_t> m_collection;
    int m_step = 0;
    std::uint64_t m_need = 512;
    std::uint64_t m_got = 0;
    bool m_keep = true;
};
