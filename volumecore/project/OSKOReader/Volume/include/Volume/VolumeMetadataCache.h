// VolumeMetadataCache: a volume's management and metadata files held in memory, keyed by their
// volume-relative paths; NRTFileCache, one such file; MemorySource and MemorySink, the stream
// devices over a byte vector.
#pragma once

#include <cstdint>
#include <ios>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/concepts.hpp>
#include <boost/iostreams/positioning.hpp>

#include <Volume/VolumeModes.h>

namespace OSKOCORE {

namespace FSM {

// One file's bytes, read once and never changed afterwards (except the generated-file buffers,
// which their owner rewrites in place). Always held by std::shared_ptr.
class NRTFileCache : private boost::noncopyable {
public:
    // Largest file the cache reads: the writer keeps every management file below 64 MiB, so a
    // bigger one is not a file of the volume and is refused before anything is allocated.
    static constexpr std::int64_t kMaxFileSize = std::int64_t{64} << 20;

    // An empty buffer without a path (a generated file).
    static std::shared_ptr<NRTFileCache> create();
    // The whole file at path; an empty path gives an empty buffer with no path. Only a regular
    // file below kMaxFileSize opens (links are followed; a FIFO or a device is refused at once):
    // else OSKO_ERROR_IO "<path> open error"; a short read OSKO_ERROR_IO "<path> read error".
    static std::shared_ptr<NRTFileCache> create(const std::wstring& path);
    // As create(path), and the file, once every link is resolved, must lie inside the folder
    // confineTo (else OSKO_ERROR_IO "<path> open error").
    static std::shared_ptr<NRTFileCache> create(const std::wstring& path, const std::wstring& confineTo);

    virtual ~NRTFileCache();
    virtual const std::wstring& getPath() const;
    virtual std::size_t getSize() const;
    // Null or dangling for an empty file: read only getSize() bytes.
    virtual const char* getBuffer() const;
    virtual std::vector<char>& getVector();
    // A new stream at position 0 over the bytes, on every call; it reads the vector in place, so
    // this cache must outlive it.
    virtual std::shared_ptr<std::istream> getStream() const;

protected:
    explicit NRTFileCache(const std::wstring& path);

private:
    std::wstring m_path;
    std::vector<char> m_buffer;
};

} // namespace FSM

// Every key-based primitive holds the cache's lock for its whole length; the operations by kind
// are atomic step by step. Keys are volume-relative paths beginning with "/".
class VolumeMetadataCache : private boost::noncopyable {
public:
    // Reads DISCMETA.XML (a failure is ignored), then DISCINFO.XML, INDEX.XML (INDEX.BUP when
    // INDEX.XML fails) and ALIAS.XML; a failure of DISCINFO.XML or of both index files gives
    // OSKO_ERROR_DISC_CORRUPTED with the root path as message.
    static std::shared_ptr<VolumeMetadataCache> create(const std::wstring& rootPath);

    virtual ~VolumeMetadataCache();

    virtual bool updateIndex();
    virtual bool updateIndexBUP();
    virtual bool updateDiscMeta();
    // An ALIAS.XML that cannot be read (a FIFO, a folder, too large, a link out of the volume) is
    // left uncached, as a missing one: false.
    virtual bool updateAlias();
    virtual bool updateDiscinfo();
    virtual bool addMaterial(const std::wstring& id);
    virtual void addMaterials(const std::vector<std::wstring>& ids);
    virtual void eraseMaterial(const std::wstring& id);
    virtual void eraseMaterials(const std::vector<std::wstring>& ids);
    virtual void moveMaterial(const std::wstring& fromId, const std::wstring& toId);
    virtual bool updateNrtMeta(const std::wstring& id);
    virtual bool updatePictPtr(const std::wstring& id);
    virtual bool updateEditList(const std::wstring& id);
    virtual bool updateKlvMeta(const std::wstring& id);
    virtual bool updateKlvMetaFileSize(const std::wstring& id, std::int64_t size);
    virtual bool testIndex();
    virtual bool testDiscMeta();
    virtual bool testAlias();
    virtual bool testNrtMeta(const std::wstring& id);
    virtual bool testPictPtr(const std::wstring& id);
    virtual bool testEditList(const std::wstring& id);
    virtual bool testKlvMeta(const std::wstring& id);
    virtual std::shared_ptr<FSM::NRTFileCache> getIndexCache();
    virtual std::shared_ptr<FSM::NRTFileCache> getDiscMetaCache();
    virtual std::shared_ptr<FSM::NRTFileCache> getAliasCache();
    virtual std::shared_ptr<FSM::NRTFileCache> getNrtMetaCache(const std::wstring& id);
    virtual std::shared_ptr<FSM::NRTFileCache> getPictPtrCache(const std::wstring& id);
    virtual std::shared_ptr<FSM::NRTFileCache> getEditListCache(const std::wstring& id);
    // Loads the KLV file on first use.
    virtual std::shared_ptr<FSM::NRTFileCache> getKlvMetaCache(const std::wstring& id);
    virtual std::shared_ptr<FSM::NRTFileCache> getRLANRTCache(const std::wstring& key);
    // The size table's entry unless negative, else the cached byte count; false when neither.
    virtual bool getKlvMetaSize(const std::wstring& id, std::int64_t& size);
    // The size table's entry only (-1 included).
    virtual bool getKlvMapMetaSize(const std::wstring& id, std::int64_t& size);

    // Drops the entry, then reads the file; a read failure propagates and leaves no entry.
    virtual bool update(const std::wstring& key);
    // Drops the entry of key, then stores the file of sourceKey under it.
    virtual bool updateForBUP(const std::wstring& sourceKey, const std::wstring& key);
    // Drops the entry; reads the file when it exists, else false.
    virtual bool updateIfExist(const std::wstring& key);
    virtual bool erase(const std::wstring& key);
    // The same NRTFileCache under toKey, none under fromKey; false and no change without fromKey.
    virtual bool move(const std::wstring& fromKey, const std::wstring& toKey);
    virtual bool test(const std::wstring& key);
    virtual std::size_t getSize(const std::wstring& key);
    virtual const char* getBuffer(const std::wstring& key);
    // Both fail for a key that is not cached: OSKO_ERROR_INTERNAL "file \"<key>\" not cached".
    virtual std::vector<char>& getVector(const std::wstring& key);
    virtual std::shared_ptr<std::istream> getStream(const std::wstring& key);
    virtual std::shared_ptr<FSM::NRTFileCache> getCache(const std::wstring& key);
    virtual bool updateKLVSizeIfExist(const std::wstring& key, std::int64_t size);
    virtual bool updateKLVSize(const std::wstring& key, std::int64_t size);
    virtual bool eraseKLVSize(const std::wstring& key);
    virtual bool moveKLVSize(const std::wstring& fromKey, const std::wstring& toKey);

    const std::wstring& getRootPath() const;

    // The size listed for a clip's file in a data-item mode, kept until the clip's material or the
    // index is re-read. Without an entry: false, and stamp is what setClipFileSize wants, which
    // stores the size only when no entry was dropped since (a size worked out from files that
    // changed meanwhile is not kept).
    bool getClipFileSize(const std::wstring& id, _OSKO_DATA_ITEM_MODE mode, std::int64_t& size, std::uint64_t& stamp);
    void setClipFileSize(const std::wstring& id, _OSKO_DATA_ITEM_MODE mode, std::int64_t size, std::uint64_t stamp);

    // As addMaterial when a volume opens: a file of the material that cannot be read is left
    // uncached, so that it costs that material only.
    void prefetchMaterial(const std::wstring& id);

protected:
    explicit VolumeMetadataCache(const std::wstring& rootPath);

private:
    // Reads the file of sourceKey inside the root and stores it under key; the lock is held.
    void readInto(const std::wstring& sourceKey, const std::wstring& key);
    // Drops the clip's listed size (every clip's for an empty id).
    void dropClipFileSize(const std::wstring& id);
    // addMaterial; with tolerant, each file's read failure leaves only that file uncached.
    bool addMaterialFiles(const std::wstring& id, bool tolerant);

    struct ClipFileSize {
        _OSKO_DATA_ITEM_MODE mode;
        std::int64_t size;
    };

    const std::wstring m_rootPath;
    std::recursive_mutex m_mutex;
    std::map<std::wstring, std::shared_ptr<FSM::NRTFileCache>> m_files;
    std::map<std::wstring, std::int64_t> m_klvSizes;
    std::map<std::wstring, ClipFileSize> m_clipFileSizes;
    std::uint64_t m_clipFileSizeDrops = 0;
};

// base + offset kept within [0, size] (base itself may lie past size), without overflow: the
// seek rule of MemorySource and of the readers over cached files.
std::int64_t clampedSeekPosition(std::int64_t base, std::int64_t offset, std::int64_t size);

// A seekable input device over a byte vector it does not own; the vector must outlive it. Used
// through boost::iostreams::stream<MemorySource>.
class MemorySource {
public:
    typedef char char_type;
    struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

    explicit MemorySource(const std::vector<char>& buffer);

    // min(n, bytes left) bytes from the position; -1 when none is left.
    std::streamsize read(char* s, std::streamsize n);
    // The new position, always kept within 0 and the vector's size.
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way);

private:
    std::int64_t m_position;
    const std::vector<char>* m_buffer;
};

// An output device that appends every write to a byte vector it does not own. Used through
// boost::iostreams::stream<MemorySink>; bytes arrive when the stream is flushed or destroyed.
class MemorySink : public boost::iostreams::sink {
public:
    explicit MemorySink(std::vector<char>& buffer);

    std::streamsize write(const char* s, std::streamsize n);

private:
    std::vector<char>* m_buffer;
};

} // namespace OSKOCORE
