// NRTFileSerializeManager: a volume's non-real-time files as one byte stream, each file at a
// multiple of 2048 bytes with zero bytes between, and the table of where each file lies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/OSKONRTData.h>
#include <OSKOCOREAPI/object_map.h>

namespace OSKOCORE {

class VolumeMetadataCache;
namespace RVXML {
class IndexFileManager;
}

// Keeps the list between calls and takes no lock: the calls of one volume must not overlap.
// Failures throw SDKException.
class NRTFileSerializeManager : public object {
public:
    struct NRTFileInfo {
        std::wstring key;
        std::uint32_t size;
        std::uint64_t offset;
    };

    // Longest key a table entry holds (its 256th character is the NUL).
    static constexpr std::size_t kMaxKeyLength = 255;
    // Every file starts at a multiple of this.
    static constexpr std::uint64_t kFileAlignment = 2048;

    NRTFileSerializeManager();
    ~NRTFileSerializeManager() override;

    // The whole of a block request: checks the answer's buffer and the length, rebuilds the list
    // from the index and the cache when the offset is 0, checks the offset against the stream,
    // then fills the block. Returns the bytes delivered. Errors: OSKO_ERROR_INVALID_PARAMETER
    // for a null buffer, a zero length or an offset at or past the end; OSKO_ERROR_INTERNAL
    // "NRT File Serialize Error" without a list; OSKO_ERROR_FILE_INVALID from the build.
    std::uint32_t GetNRTdata(const OSKO_REQ_GET_NRT_DATA_T& request, OSKO_ANS_GET_NRT_DATA_T& answer,
                             const std::shared_ptr<RVXML::IndexFileManager>& index,
                             const std::shared_ptr<VolumeMetadataCache>& cache);
    // The whole of a table request; returns the number of files. Errors:
    // OSKO_ERROR_UNSUPPORTED_OPERATION "The Calling order is wrong" without a list;
    // OSKO_ERROR_INVALID_PARAMETER for a first entry past the list, a zero count or a null array.
    std::uint32_t GetNRTinfo(const OSKO_REQ_GET_NRT_INFO_T& request, OSKO_ANS_GET_NRT_INFO_T& answer);

    // Rebuilds the list: DISCMETA.XML, DISCINFO.XML (optional), INDEX.XML, ALIAS.XML (optional),
    // each clip's M01.XML and I01.PPN (optional), each edit list's M01.XML and E01.SMI. A failure
    // leaves the serialized size 0.
    void createNRTFileInfo(const std::shared_ptr<RVXML::IndexFileManager>& index,
                           const std::shared_ptr<VolumeMetadataCache>& cache);
    // Appends the cached file of key at the next aligned offset; a missing optional file is skipped.
    void addNRTFile(const std::wstring& key, bool optional);
    // Clears length bytes of answer.data and copies the stream's bytes [offset, offset + length).
    std::uint32_t getNRTFileData(std::uint64_t offset, std::uint32_t length, OSKO_ANS_GET_NRT_DATA_T& answer);
    void flushFileCache(const std::wstring& key, std::uint32_t offsetInFile, std::uint32_t length,
                        unsigned char* destination);
    // Fills count entries from first on; returns the number of files.
    std::uint32_t getNRTFileInfo(std::uint32_t first, std::uint32_t count, OSKO_ANS_GET_NRT_INFO_T& answer);

    std::uint64_t getSerializedSize() const;
    const std::vector<NRTFileInfo>& getFileInfos() const;

private:
    std::wstring m_lastKey;
    std::uint32_t m_lastSize = 0;
    std::uint64_t m_lastOffset = 0;
    std::vector<NRTFileInfo> m_files;
    std::uint64_t m_serializedSize = 0;
    std::shared_ptr<VolumeMetadataCache> m_cache;
};

} // namespace OSKOCORE
