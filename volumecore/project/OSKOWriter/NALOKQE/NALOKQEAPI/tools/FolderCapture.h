// Writes the files of a recording into a folder: the essence files as the annulus writer thread
// would write them and the metadata documents as their stream writers store them.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace NALOKQERecord {

// Installs the writer thread's capture hook and the metadata store hook for its lifetime; one at
// a time in a process.
class FolderCapture {
public:
    explicit FolderCapture(std::filesystem::path folder);
    ~FolderCapture();
    FolderCapture(const FolderCapture&) = delete;
    FolderCapture& operator=(const FolderCapture&) = delete;

    // The first failure to write a file, empty when there was none.
    std::string error() const;

private:
    void write(const std::string& name, long long offset, const unsigned char* data, long long size, bool whole);

    std::filesystem::path m_folder;
    mutable std::mutex m_lock;
    std::map<std::string, int> m_files; // name -> descriptor
    std::string m_error;
};

} // namespace NALOKQERecord
