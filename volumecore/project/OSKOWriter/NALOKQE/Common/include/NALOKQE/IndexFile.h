// The volume index read into memory for the index stream writer, with the backup copy as fallback.
// Each load reads the volume afresh and belongs to its caller: nothing is kept between calls, so
// that two volumes (or two threads) never share one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class IndexFile {
public:
    // The bytes of one file and the path they were read from.
    class FileStream {
    public:
        // Reads the whole file; false for a file that cannot be opened, is empty, or is not a regular
        // file below VolumeFile::kMaxSize (refused before anything is allocated).
        bool open(std::string path);
        // Makes the buffer at least n bytes.
        void reset(std::size_t n);

        const unsigned char* data() const { return m_buffer.get(); }
        std::size_t size() const { return m_size; }
        const std::string& path() const { return m_path; }

    private:
        std::unique_ptr<unsigned char[]> m_buffer;
        std::size_t m_capacity = 0;
        std::size_t m_size = 0;
        std::string m_path;
    };

    explicit IndexFile(FileStream* stream);
    ~IndexFile();
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;

    const unsigned char* getData() const { return m_stream->data(); }
    std::size_t getSize() const { return m_stream->size(); }

    // kestoPath + "INDEX.XML", else kestoPath + "INDEX.BUP" (the path ends with a separator).
    // An empty path names no volume: null without touching the file system.
    static std::unique_ptr<IndexFile> loadIndexFile(const wchar_t* kestoPath);
    static std::unique_ptr<IndexFile> loadIndexFile(const std::string& xmlPath, const std::string& backupPath);
    // The file read from this path; null for a file that cannot be read or is empty.
    static std::unique_ptr<IndexFile> getIndex(const std::string& path);
    // A load never answers from an earlier one: nothing to forget.
    static void clear() {}

private:
    std::unique_ptr<FileStream> m_stream;
};
