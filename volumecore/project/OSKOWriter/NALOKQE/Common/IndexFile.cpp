// The volume index read into memory, for one caller.
#include "NALOKQE/IndexFile.h"

#include <cstring>
#include <vector>

#include <OSKOCOREAPI/xstring.h>

#include "CommonLog.h"
#include "NALOKQE/VolumeFile.h"

// Reads the file into a local vector first, so a failed read or an empty file returns false with
// the buffer, size and path unchanged.
bool IndexFile::FileStream::open(std::string path)
{
    std::vector<unsigned char> bytes;
    if (!VolumeFile::read(path, bytes) || bytes.empty())
        return false;
    // The buffer may stay larger than the file, so m_size, not m_capacity, tells how many bytes
    // are valid.
    reset(bytes.size());
    std::memcpy(m_buffer.get(), bytes.data(), bytes.size());
    m_size = bytes.size();
    m_path = std::move(path);
    return true;
}

// Grows only. A new buffer starts without the old bytes, so the caller must fill it again.
void IndexFile::FileStream::reset(std::size_t n)
{
    if (m_buffer && m_capacity >= n)
        return;
    m_buffer.reset(new unsigned char[n]);
    m_capacity = n;
}

IndexFile::IndexFile(FileStream* stream) : m_stream(stream) {}

IndexFile::~IndexFile() = default;

std::unique_ptr<IndexFile> IndexFile::loadIndexFile(const wchar_t* kestoPath)
{
    const std::string folder = kestoPath ? xercesc_x::w2c(kestoPath) : std::string();
    if (folder.empty())
        return nullptr;
    // The names are appended without a separator, so the path must already end in one.
    return loadIndexFile(folder + "INDEX.XML", folder + "INDEX.BUP");
}

std::unique_ptr<IndexFile> IndexFile::loadIndexFile(const std::string& xmlPath, const std::string& backupPath)
{
    std::unique_ptr<IndexFile> file;
    try {
        file = getIndex(xmlPath);
    } catch (...) {
        KQE_LOG_INFO(L"getIndex throw exception");
    }
    if (file)
        return file;
    // Reached when the first file gave null or threw. An exception from this second read goes to
    // the caller.
    return getIndex(backupPath);
}

std::unique_ptr<IndexFile> IndexFile::getIndex(const std::string& path)
{
    auto stream = std::make_unique<FileStream>();
    if (!stream->open(path))
        return nullptr;
    return std::make_unique<IndexFile>(stream.release());
}
