// Test support of the clip reader: damage done to the files of a recorded clip on a copy of its volume.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <Reader/ClipReader.h>
#include <RVXML/IndexFileManager.h>
#include <Volume/VolumeMetadataCache.h>

namespace clip_reader_test {

// The file's bytes in one read (a byte at a time, the essence files cost seconds under the sanitizers).
inline std::vector<char> damagedClipRead(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        in.clear();
        in.seekg(0);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline void damagedClipWrite(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Entry k of a picture pointer file: a little-endian word after the 8-byte header, the data size in bits 40 to 62.
inline std::uint64_t pictureWord(const std::vector<char>& file, std::size_t k)
{
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = word << 8 | static_cast<unsigned char>(file.at(8 + 8 * k + static_cast<std::size_t>(i)));
    return word;
}

inline std::uint32_t pictureDataSize(const std::filesystem::path& ppn, std::size_t k)
{
    return static_cast<std::uint32_t>(pictureWord(damagedClipRead(ppn), k) >> 40 & 0x7FFFFF);
}

inline void setPictureDataSize(const std::filesystem::path& ppn, std::size_t k, std::uint32_t size)
{
    std::vector<char> file = damagedClipRead(ppn);
    std::uint64_t word = pictureWord(file, k);
    word = (word & ~(std::uint64_t{0x7FFFFF} << 40)) | (std::uint64_t{size & 0x7FFFFFu} << 40);
    for (std::size_t i = 0; i < 8; ++i)
        file.at(8 + 8 * k + i) = static_cast<char>(word >> (8 * i));
    damagedClipWrite(ppn, file);
}

// The same text replaced in the volume's index and its backup.
inline void replaceInIndex(const std::filesystem::path& root, const std::string& from, const std::string& to)
{
    for (const char* name : {"INDEX.XML", "INDEX.BUP"}) {
        const std::filesystem::path path = root / "KESTO" / name;
        const std::vector<char> bytes = damagedClipRead(path);
        std::string text(bytes.begin(), bytes.end());
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        damagedClipWrite(path, std::vector<char>(text.begin(), text.end()));
    }
}

// An ANC element key and a 4-byte length at offset in every block of a real-time metadata file.
inline void writeAncItems(const std::filesystem::path& bim, std::size_t header, std::size_t block,
                          std::size_t offset, std::uint32_t length)
{
    static const unsigned char key[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                          0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
    std::vector<char> file = damagedClipRead(bim);
    for (std::size_t at = header + offset; at + 20 <= file.size(); at += block) {
        std::copy(key, key + 16, file.begin() + static_cast<std::ptrdiff_t>(at));
        file[at + 16] = static_cast<char>(0x83);
        for (std::size_t i = 0; i < 3; ++i)
            file[at + 17 + i] = static_cast<char>(length >> (8 * (2 - i)));
    }
    damagedClipWrite(bim, file);
}

// A fresh copy of the volume at copy, damaged, and its clip C0001 opened on it.
inline std::shared_ptr<OSKOCORE::GenericReaderWriter> openDamagedCopy(
    const std::filesystem::path& original, const std::filesystem::path& copy,
    const std::function<void(const std::filesystem::path& root)>& damage, _OSKO_DATA_ITEM_MODE dataItemMode)
{
    namespace fs = std::filesystem;
    fs::remove_all(copy);
    fs::copy(original, copy, fs::copy_options::recursive);
    damage(copy);
    auto cache = OSKOCORE::VolumeMetadataCache::create(copy.wstring());
    cache->addMaterial(L"C0001");
    auto index = std::make_shared<OSKOCORE::RVXML::IndexFileManager>();
    index->parse(*cache->getIndexCache()->getStream());
    return OSKOCORE::ClipReader::create(nullptr, cache, index, copy.wstring(), L"C0001", 0, dataItemMode, false, 0, 0);
}

} // namespace clip_reader_test
