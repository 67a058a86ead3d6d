// The volume metadata cache: files read whole into memory, keyed by volume-relative path.
#include <Volume/VolumeMetadataCache.h>

#include <istream>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>

namespace OSKOCORE {

namespace FSM {

std::shared_ptr<NRTFileCache> NRTFileCache::create() { return std::shared_ptr<NRTFileCache>(new NRTFileCache(std::wstring())); }
std::shared_ptr<NRTFileCache> NRTFileCache::create(const std::wstring& path) { return create(path, std::wstring()); }
std::shared_ptr<NRTFileCache> NRTFileCache::create(const std::wstring& path, const std::wstring&)
{
    throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, path);
}
NRTFileCache::NRTFileCache(const std::wstring& path) : m_path(path) {}
NRTFileCache::~NRTFileCache() = default;
const std::wstring& NRTFileCache::getPath() const { return m_path; }
std::size_t NRTFileCache::getSize() const { return m_buffer.size(); }
const char* NRTFileCache::getBuffer() const { return m_buffer.data(); }
std::vector<char>& NRTFileCache::getVector() { return m_buffer; }
std::shared_ptr<std::istream> NRTFileCache::getStream() const { return nullptr; }

} // namespace FSM

namespace {
[[noreturn]] void throwCacheStub() { throw SDKException(__FILE__, __LINE__, OSKO_ERROR_UNSUPPORTED_OPERATION, std::string("cache")); }
}

std::shared_ptr<VolumeMetadataCache> VolumeMetadataCache::create(const std::wstring& rootPath)
{
    return std::shared_ptr<VolumeMetadataCache>(new VolumeMetadataCache(rootPath));
}
VolumeMetadataCache::VolumeMetadataCache(const std::wstring& rootPath) : m_rootPath(rootPath) {}
VolumeMetadataCache::~VolumeMetadataCache() = default;
bool VolumeMetadataCache::updateIndex() { throwCacheStub(); }
bool VolumeMetadataCache::updateIndexBUP() { throwCacheStub(); }
bool VolumeMetadataCache::updateDiscMeta() { throwCacheStub(); }
bool VolumeMetadataCache::updateAlias() { throwCacheStub(); }
bool VolumeMetadataCache::updateDiscinfo() { throwCacheStub(); }
bool VolumeMetadataCache::addMaterial(const std::wstring&) { throwCacheStub(); }
void VolumeMetadataCache::addMaterials(const std::vector<std::wstring>&) { throwCacheStub(); }
void VolumeMetadataCache::eraseMaterial(const std::wstring&) { throwCacheStub(); }
void VolumeMetadataCache::eraseMaterials(const std::vector<std::wstring>&) { throwCacheStub(); }
void VolumeMetadataCache::moveMaterial(const std::wstring&, const std::wstring&) { throwCacheStub(); }
bool VolumeMetadataCache::updateNrtMeta(const std::wstring&) { throwCacheStub(); }
bool VolumeMetadataCache::updatePictPtr(const std::wstring&) { throwCacheStub(); }
bool VolumeMetadataCache::updateEditList(const std::wstring&) { throwCacheStub(); }
bool VolumeMetadataCache::updateKlvMeta(const std::wstring&) { throwCacheStub(); }
bool VolumeMetadataCache::updateKlvMetaFileSize(const std::wstring&, std::int64_t) { throwCacheStub(); }
bool VolumeMetadataCache::testIndex() { return false; }
bool VolumeMetadataCache::testDiscMeta() { return false; }
bool VolumeMetadataCache::testAlias() { return false; }
bool VolumeMetadataCache::testNrtMeta(const std::wstring&) { return false; }
bool VolumeMetadataCache::testPictPtr(const std::wstring&) { return false; }
bool VolumeMetadataCache::testEditList(const std::wstring&) { return false; }
bool VolumeMetadataCache::testKlvMeta(const std::wstring&) { return false; }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getIndexCache() { return nullptr; }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getDiscMetaCache() { return nullptr; }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getAliasCache() { return nullptr; }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getNrtMetaCache(const std::wstring&) { return nullptr; }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getPictPtrCache(const std::wstring&) { return nullptr; }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getEditListCache(const std::wstring&) { return nullptr; }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getKlvMetaCache(const std::wstring&) { return nullptr; }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getRLANRTCache(const std::wstring&) { return nullptr; }
bool VolumeMetadataCache::getKlvMetaSize(const std::wstring&, std::int64_t&) { return false; }
bool VolumeMetadataCache::getKlvMapMetaSize(const std::wstring&, std::int64_t&) { return false; }
bool VolumeMetadataCache::update(const std::wstring&) { throwCacheStub(); }
bool VolumeMetadataCache::updateForBUP(const std::wstring&, const std::wstring&) { throwCacheStub(); }
bool VolumeMetadataCache::updateIfExist(const std::wstring&) { throwCacheStub(); }
bool VolumeMetadataCache::erase(const std::wstring&) { return false; }
bool VolumeMetadataCache::move(const std::wstring&, const std::wstring&) { return false; }
bool VolumeMetadataCache::test(const std::wstring&) { return false; }
std::size_t VolumeMetadataCache::getSize(const std::wstring&) { return 0; }
const char* VolumeMetadataCache::getBuffer(const std::wstring&) { return nullptr; }
std::vector<char>& VolumeMetadataCache::getVector(const std::wstring&) { throwCacheStub(); }
std::shared_ptr<std::istream> VolumeMetadataCache::getStream(const std::wstring&) { throwCacheStub(); }
std::shared_ptr<FSM::NRTFileCache> VolumeMetadataCache::getCache(const std::wstring&) { return nullptr; }
bool VolumeMetadataCache::updateKLVSizeIfExist(const std::wstring&, std::int64_t) { return false; }
bool VolumeMetadataCache::updateKLVSize(const std::wstring&, std::int64_t) { return false; }
bool VolumeMetadataCache::eraseKLVSize(const std::wstring&) { return false; }
bool VolumeMetadataCache::moveKLVSize(const std::wstring&, const std::wstring&) { return false; }
const std::wstring& VolumeMetadataCache::getRootPath() const { return m_rootPath; }
void VolumeMetadataCache::readInto(const std::wstring&, const std::wstring&) { throwCacheStub(); }

MemorySource::MemorySource(const std::vector<char>& buffer) : m_position(0), m_buffer(&buffer) {}
std::streamsize MemorySource::read(char*, std::streamsize) { return -1; }
std::streampos MemorySource::seek(boost::iostreams::stream_offset, std::ios_base::seekdir) { return 0; }

MemorySink::MemorySink(std::vector<char>& buffer) : m_buffer(&buffer) {}
std::streamsize MemorySink::write(const char* s, std::streamsize n)
{
    m_buffer->insert(m_buffer->end(), s, s + n);
    return n;
}

} // namespace OSKOCORE
