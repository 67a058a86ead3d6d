// VirtualDirectoryReader: what opening a folder of the virtual tree gives: an empty file that
// cannot be read and whose position is always 0.
#pragma once

#include <memory>

#include <OSKOCOREAPI/GenericReaderWriter.h>

namespace OSKOCORE {

class VirtualDirectoryReader : public GenericReaderWriter {
public:
    static std::shared_ptr<VirtualDirectoryReader> create(std::shared_ptr<FileStructureManager> volume);

    explicit VirtualDirectoryReader(std::weak_ptr<FileStructureManager> volume);
    ~VirtualDirectoryReader() override;

    // 0.
    std::int64_t GetFileSize() override;
    // Position 0 whatever is asked; never fails.
    void Seek(std::int64_t offset, std::int64_t* newPosition, OSKO_Whence origin) override;
};

} // namespace OSKOCORE
