// FileBuffer: the bytes of a stored metadata file, shared with the buffers copied from it;
// FileName: a file's base name and extension.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class FileBuffer {
public:
    FileBuffer() = default;

    // Drops the current bytes and keeps a copy of `size` bytes.
    void store(const unsigned char* bytes, std::size_t size);
    // Drops the current bytes and allocates `size` uninitialised ones.
    void setSize(std::size_t size);
    // Drops the bytes; the size stays.
    void relBuffer();
    unsigned char* getBuffer() { return m_buffer.get(); }
    const unsigned char* getBuffer() const { return m_buffer.get(); }
    std::size_t getBufferSize() const { return m_size; }

private:
    std::shared_ptr<unsigned char> m_buffer;
    std::size_t m_size = 0;
};

class FileName {
public:
    std::wstring getFullFileName() const { return m_baseName + L"." + m_extension; }
    std::wstring getFullFileNameBakup() const { return m_baseName + L".BUP"; }

    std::wstring m_baseName;
    std::wstring m_extension;
};
