// The volume index read into memory for the index stream writer, with the backup copy as fallback
// and a process-wide cache of the file read last.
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
    // An empty path names no volume: null without touching the file system or the cache.
    static IndexFile* loadIndexFile(const wchar_t* kestoPath);
    static IndexFile* loadIndexFile(const std::string& xmlPath, const std::string& backupPath);
    // The cached file when it was read from this path; otherwise reads it and replaces the cache.
    // Null (cache unchanged) for a file that cannot be read or is empty.
    static IndexFile* getIndex(const std::string& path);
    // Empties the cache, so that the next load reads the volume again.
    static void clear();

private:
    std::unique_ptr<FileStream> m_stream;

    // Owned by the class; read from one thread at a time.
    static std::unique_ptr<IndexFile> m_pIndexFile;
};
