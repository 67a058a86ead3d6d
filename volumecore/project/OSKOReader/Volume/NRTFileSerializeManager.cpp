// The non-real-time file service: the stream of a volume's non-real-time files and its table.
#include <Volume/NRTFileSerializeManager.h>

#include <algorithm>
#include <cstring>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/IndexFileManager.h>
#include <Volume/VolumeMetadataCache.h>

namespace OSKOCORE {

namespace {

// The caller passes its own line, so the exception points at the check that failed and not at this
// helper. Because the function is marked noreturn, code after a call may rely on the condition
// that was tested, such as a file pointer not being null.
[[noreturn]] void throwNrtFileInvalid(unsigned long line, const wchar_t* what, const std::wstring& key)
{
    throw SDKException(__FILE__, line, OSKO_ERROR_FILE_INVALID, std::wstring(what) + L"\"" + key + L"\"");
}

} // namespace

NRTFileSerializeManager::NRTFileSerializeManager() = default;

NRTFileSerializeManager::~NRTFileSerializeManager() = default;

// Serves the volume's files as one stream, read in pieces. A reader starts at offset 0, which
// builds the file list, and goes on with higher offsets against that same list until islast is
// set. Starting at 0 again rebuilds the list from the cache.
std::uint32_t NRTFileSerializeManager::GetNRTdata(const OSKO_REQ_GET_NRT_DATA_T& request,
                                                  OSKO_ANS_GET_NRT_DATA_T& answer,
                                                  const std::shared_ptr<RVXML::IndexFileManager>& index,
                                                  const std::shared_ptr<VolumeMetadataCache>& cache)
{
    assertionCheck(__FILE__, __LINE__, answer.data != nullptr, OSKO_ERROR_INVALID_PARAMETER,
                   "[ans_getNRTdata.data] should not be NULL");
    assertionCheck(__FILE__, __LINE__, request.bytelen != 0, OSKO_ERROR_INVALID_PARAMETER,
                   "[req_getNRTdata.bytelen] should not be zero");
    if (request.byteoffset == 0)
        createNRTFileInfo(index, cache);
    // Still 0 when the first request did not start at offset 0 or when the last build failed.
    assertionCheck(__FILE__, __LINE__, m_serializedSize != 0, OSKO_ERROR_INTERNAL, "NRT File Serialize Error");
    // The last offset accepted is the total size minus 1. This also keeps the subtraction in
    // getNRTFileData from going below zero.
    if (request.byteoffset >= m_serializedSize)
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           "[req_getNRTdata.byteoffset] should be less than serializedFileSize[" +
                               std::to_string(m_serializedSize) + "]");
    return getNRTFileData(request.byteoffset, request.bytelen, answer);
}

std::uint32_t NRTFileSerializeManager::GetNRTinfo(const OSKO_REQ_GET_NRT_INFO_T& request,
                                                  OSKO_ANS_GET_NRT_INFO_T& answer)
{
    // The table describes the stream, so it exists only after GetNRTdata has built the list.
    assertionCheck(__FILE__, __LINE__, m_serializedSize != 0, OSKO_ERROR_UNSUPPORTED_OPERATION,
                   "The Calling order is wrong");
    // The start is counted from zero: with 5 files, 0 to 4 are accepted.
    if (request.startfileinfo >= m_files.size())
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INVALID_PARAMETER,
                           "[req_getNRTinfo.numofreqfileinfo] should be less than serializedFileCount[" +
                               std::to_string(m_files.size()) + "]");
    assertionCheck(__FILE__, __LINE__, request.numofreqfileinfo != 0, OSKO_ERROR_INVALID_PARAMETER,
                   "[req_getNRTinfo.numofreqfileinfo] should not be zero");
    assertionCheck(__FILE__, __LINE__, answer.fileinfos != nullptr, OSKO_ERROR_INVALID_PARAMETER,
                   "[ans_getNRTinfo.fileinfos] should not be NULL");
    return getNRTFileInfo(request.startfileinfo, request.numofreqfileinfo, answer);
}

void NRTFileSerializeManager::createNRTFileInfo(const std::shared_ptr<RVXML::IndexFileManager>& index,
                                                const std::shared_ptr<VolumeMetadataCache>& cache)
{
    // Everything is reset before the arguments are checked, and the total is set only at the very
    // end. A build that throws halfway therefore leaves a total of 0, and later requests are
    // refused instead of being served from part of a list.
    m_files.clear();
    m_lastKey.clear();
    m_lastSize = 0;
    m_lastOffset = 0;
    m_cache = cache;
    m_serializedSize = 0;
    assertionCheck(__FILE__, __LINE__, index != nullptr && cache != nullptr, OSKO_ERROR_INTERNAL,
                   "NRT File Serialize Error");

    const std::wstring none;
    // The order of these calls is the order of the files in the stream. With false as the second
    // argument a file that is not cached fails the whole build; with true it is left out.
    addNRTFile(PATH::RLADiscMetaPath(none), false);
    addNRTFile(PATH::RLADiscinfoPath(none), true);
    addNRTFile(PATH::RLAIndexPath(none), false);
    addNRTFile(PATH::RLAAliasListPath(none), true);
    for (const auto& id : index->getClipIds()) {
        addNRTFile(PATH::RLANRTMetaPath(none, id), false);
        addNRTFile(PATH::RLAPictPtrPath(none, id), true);
    }
    for (const auto& id : index->getEditlistIds()) {
        addNRTFile(PATH::RLANRTMetaPath(none, id), false);
        addNRTFile(PATH::RLAEditlistPath(none, id), false);
    }
    // The end of the last file, without padding up to the next alignment boundary.
    m_serializedSize = m_lastOffset + m_lastSize;
}

// Places a file at the first aligned offset after the previous one. Were the alignment 16, a file
// of 20 bytes at offset 0 would put the next at (0 + 20 + 15) / 16 * 16 = 32. The first file lands
// at 0, since the last offset and size are both 0 then.
void NRTFileSerializeManager::addNRTFile(const std::wstring& key, bool optional)
{
    // getNRTFileInfo copies the key into a fixed array with its terminator at kMaxKeyLength, so a
    // longer key could not be reported whole.
    if (key.size() > kMaxKeyLength)
        throwNrtFileInvalid(__LINE__, L"Target FilePath is too long (addNRTFile) ", key);
    const std::shared_ptr<FSM::NRTFileCache> file = m_cache ? m_cache->getRLANRTCache(key) : nullptr;
    if (!file) {
        if (optional)
            return;
        throwNrtFileInvalid(__LINE__, L"Target File is not cached (addNRTFile) ", key);
    }
    // The cache holds no file of 64 MiB or more, so every size fits 32 bits.
    const std::uint64_t offset = (m_lastOffset + m_lastSize + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
    const auto size = static_cast<std::uint32_t>(file->getSize());
    m_files.push_back(NRTFileInfo{key, size, offset});
    // Moved on only once a file is in the list, so an optional file that is left out takes no room
    // in the stream.
    m_lastKey = key;
    m_lastSize = size;
    m_lastOffset = offset;
}

std::uint32_t NRTFileSerializeManager::getNRTFileData(std::uint64_t offset, std::uint32_t length,
                                                      OSKO_ANS_GET_NRT_DATA_T& answer)
{
    // The whole piece is zeroed first: the gaps between aligned files are never written below and
    // have to read as zeros.
    std::memset(answer.data, 0, length);
    answer.databytelen = 0;
    answer.islast = 0;
    const std::uint64_t end = offset + length;
    for (const NRTFileInfo& file : m_files) {
        // A file that ends exactly at offset passes this test, but its piece is 0 bytes long and
        // nothing is copied.
        if (file.offset + file.size < offset)
            continue;
        // Offsets rise through the list, so no later file can reach into the piece either.
        if (file.offset >= end)
            break;
        // For a file of 50 bytes at offset 32, a request for 40 bytes from 20 gives offsetInFile
        // 0, destination 12 and a piece of min(50, 28) = 28. The next request, from 60, gives
        // offsetInFile 28, destination 0 and a piece of min(22, 40) = 22.
        const std::uint64_t offsetInFile = offset > file.offset ? offset - file.offset : 0;
        const std::uint64_t destination = file.offset > offset ? file.offset - offset : 0;
        const std::uint64_t piece = std::min<std::uint64_t>(file.size - offsetInFile, length - destination);
        flushFileCache(file.key, static_cast<std::uint32_t>(offsetInFile), static_cast<std::uint32_t>(piece),
                       answer.data + destination);
    }
    std::uint32_t delivered = length;
    // The last piece is cut at the end of the stream: with a total of 82, 40 bytes asked for from
    // 60 deliver 22.
    if (end >= m_serializedSize) {
        answer.islast = 1;
        delivered = static_cast<std::uint32_t>(m_serializedSize - offset);
    }
    answer.databytelen = delivered;
    return delivered;
}

void NRTFileSerializeManager::flushFileCache(const std::wstring& key, std::uint32_t offsetInFile,
                                             std::uint32_t length, unsigned char* destination)
{
    // The list keeps only key, size and offset, so the content is looked up afresh for each piece,
    // and an entry that has left the cache since then is an error.
    const std::shared_ptr<FSM::NRTFileCache> file = m_cache ? m_cache->getRLANRTCache(key) : nullptr;
    if (!file)
        throwNrtFileInvalid(__LINE__, L"Target File is not cached (flushFileCache) ", key);
    // The entry may have been re-read shorter since the list was built: copy only what it holds
    // and leave the rest of the piece zero.
    const std::size_t size = file->getSize();
    if (offsetInFile >= size)
        return;
    // If a file listed with 100 bytes now holds 60, a request for 50 bytes from 50 copies 10.
    const std::size_t count = std::min<std::size_t>(length, size - offsetInFile);
    std::memcpy(destination, file->getBuffer() + offsetInFile, count);
}

std::uint32_t NRTFileSerializeManager::getNRTFileInfo(std::uint32_t first, std::uint32_t count,
                                                      OSKO_ANS_GET_NRT_INFO_T& answer)
{
    // Clears every entry asked for, not just those filled below, so the caller's array must have
    // room for count entries.
    for (std::uint32_t i = 0; i < count; ++i) {
        OSKO_NRT_FILE_INFO_T& entry = answer.fileinfos[i];
        std::fill(std::begin(entry.filename), std::end(entry.filename), L'\0');
        entry.byteoffset = 0;
        entry.bytelen = 0;
    }
    answer.numoffileinfo = 0;
    answer.islast = 0;
    const auto n = static_cast<std::uint32_t>(m_files.size());
    // With 7 files, first 5 and count 4, two entries are delivered, islast is set and 7 is
    // returned: the return value is the number of files in the list, not the number delivered.
    const std::uint32_t delivered = first < n ? std::min(n - first, count) : 0;
    for (std::uint32_t i = 0; i < delivered; ++i) {
        const NRTFileInfo& file = m_files[first + i];
        OSKO_NRT_FILE_INFO_T& entry = answer.fileinfos[i];
        const std::size_t chars = std::min(file.key.size(), kMaxKeyLength);
        std::copy_n(file.key.begin(), chars, entry.filename);
        entry.filename[kMaxKeyLength] = L'\0';
        entry.byteoffset = file.offset;
        entry.bytelen = file.size;
    }
    // Added in 64 bits so that the sum cannot wrap.
    if (static_cast<std::uint64_t>(first) + delivered >= n)
        answer.islast = 1;
    answer.numoffileinfo = delivered;
    return n;
}

std::uint64_t NRTFileSerializeManager::getSerializedSize() const
{
    return m_serializedSize;
}

const std::vector<NRTFileSerializeManager::NRTFileInfo>& NRTFileSerializeManager::getFileInfos() const
{
    // A reference to the live list: the next GetNRTdata call with offset 0 clears and refills it.
    return m_files;
}

} // namespace OSKOCORE
