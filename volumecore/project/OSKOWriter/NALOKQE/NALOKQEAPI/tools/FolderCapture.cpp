// The capture hooks of a recording into files of a folder.
#include "FolderCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include <AnnulusFileIO/WriterThread.h>
#include <NRTFileIO/NRTMetaStreamWriter.h>

namespace NALOKQERecord {

namespace {

// Saves what a recording produces into files of one folder by way of two hooks that the
// constructor installs and the destructor removes. Each hook turns a file index or a writer type
// into a file name and hands the bytes to write, which opens the file on first use and keeps its
// descriptor in m_files. Essence blocks go to their own offsets in a file that stays open, while a
// metadata document arrives whole at offset 0. The lock covers both the map and the first error.
const char* metadataFileName(StreamWriterType type)
{
    switch (type) {
    case STREAM_WRITER_CLIP_INFO: return "C01.SMI";
    case STREAM_WRITER_CLIP_NRT_META: return "M01.XML";
    case STREAM_WRITER_PICTURE_POINTER: return "I01.PPN";
    case STREAM_WRITER_INDEX: return "INDEX.XML";
    case STREAM_WRITER_ALIAS: return "ALIAS.XML";
    case STREAM_WRITER_DISC_INFO: return "DISCINFO.XML";
    case STREAM_WRITER_GENERAL_META: return "M02.KLV";
    default: return nullptr;
    }
}

} // namespace

FolderCapture::FolderCapture(std::filesystem::path folder) : m_folder(std::move(folder))
{
    AnnulusFileIO::setWriteCaptureHook([this](const AnnulusFileIO::CapturedWrite& w) {
        // The file's own name only: nothing outside the folder is written.
        const std::string name = AnnulusFileIO::fileNameOfIndex(w.fileIndex);
        if (!name.empty())
            write(name, w.offset, w.data, w.size, false);
    });
    setNRTMetaStoreHook([this](StreamWriterType type, const unsigned char* bytes, std::size_t size) {
        if (const char* name = metadataFileName(type))
            write(name, 0, bytes, static_cast<long long>(size), true);
    });
}

FolderCapture::~FolderCapture()
{
    // The hooks capture this, so they go before the descriptors are closed and the map is
    // destroyed.
    AnnulusFileIO::setWriteCaptureHook(nullptr);
    setNRTMetaStoreHook(nullptr);
    for (auto& file : m_files)
        ::close(file.second);
}

std::string FolderCapture::error() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_error;
}

void FolderCapture::write(const std::string& name, long long offset, const unsigned char* data, long long size,
                          bool whole)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_files.find(name);
    if (whole && it != m_files.end()) { // a document stored again replaces the earlier one
        ::close(it->second);
        m_files.erase(it);
        it = m_files.end();
    }
    if (it == m_files.end()) {
        const std::string path = (m_folder / name).string();
        // O_TRUNC empties a file left by an earlier run; later blocks reuse the descriptor and
        // keep what is written.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            if (m_error.empty())
                m_error = "cannot write " + path;
            return;
        }
        it = m_files.emplace(name, fd).first;
    }
    long long done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(it->second, data + done, static_cast<std::size_t>(size - done), offset + done);
        // pwrite may take only part of the block, so the loop goes on from done; a return of 0
        // counts as failure, or the loop could spin.
        if (n <= 0) {
            if (m_error.empty())
                m_error = "cannot write " + name;
            return;
        }
        done += n;
    }
}

} // namespace NALOKQERecord
