// ClipReaderImpl: the open file of a clip's synthesised interleaved MXF file, with its pipeline:
// metadata preprocessor, file structure database, application mode estimator, real-time file reader
// and synthesizer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <Reader/OSKOExtent.h>

namespace OSKOCORE {

namespace NS_ClipReader {
class ApplicationModeEstimator;
class FileStructureDatabase;
class InterleavedFileSynthesizer;
class MetadataPreprocessor;
class RealtimeFileReader;
} // namespace NS_ClipReader

// Open flags of a clip file.
constexpr std::uint32_t kClipReaderPartialRetrieval = 0x00040000;

// Read, Seek and GetFileSize hold the object's mutex, so one open file may be used from several
// threads.
class ClipReaderImpl : public GenericReaderWriter {
public:
    ClipReaderImpl(std::weak_ptr<FileStructureManager> parent,
                   std::shared_ptr<NS_ClipReader::MetadataPreprocessor> preprocessor,
                   std::shared_ptr<NS_ClipReader::FileStructureDatabase> database,
                   std::shared_ptr<NS_ClipReader::ApplicationModeEstimator> estimator,
                   std::shared_ptr<NS_ClipReader::RealtimeFileReader> reader,
                   std::shared_ptr<NS_ClipReader::InterleavedFileSynthesizer> synthesizer,
                   const std::wstring& rootPath, const std::wstring& clipId);
    ~ClipReaderImpl() override;

    std::wstring GetClipId() const override;
    std::int64_t GetFileSize() override;
    void Read(void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) override;
    // Whence 0, 1, 2 from the start, the position, the end; any other leaves the position. Never
    // below 0; beyond the end reads give 0 bytes.
    void Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin) override;

    const std::shared_ptr<NS_ClipReader::MetadataPreprocessor>& getPreprocessor() const { return m_preprocessor; }
    const std::shared_ptr<NS_ClipReader::InterleavedFileSynthesizer>& getSynthesizer() const { return m_synthesizer; }

private:
    std::shared_ptr<NS_ClipReader::MetadataPreprocessor> m_preprocessor;
    std::shared_ptr<NS_ClipReader::FileStructureDatabase> m_database;
    std::shared_ptr<NS_ClipReader::ApplicationModeEstimator> m_estimator;
    std::shared_ptr<NS_ClipReader::RealtimeFileReader> m_reader;
    std::shared_ptr<NS_ClipReader::InterleavedFileSynthesizer> m_synthesizer;
    std::wstring m_rootPath;
    std::wstring m_clipId;
    std::int64_t m_position = 0;
    std::int64_t m_fileSize = 0;
    bool m_bodyTouched = false;
};

// The frame range a partial open of a clip of `duration` frames gives: first frame and count, both
// 0 for the whole clip. halfRate rounds the range to even frames (HD 4:2:0 720p).
std::pair<std::uint32_t, std::uint32_t> normalisePartialRange(std::uint32_t start, std::uint32_t count,
                                                              std::uint32_t duration, bool halfRate);

} // namespace OSKOCORE
