// The metadata file provider of an update: permitted writers per write type, file paths, last error.
#include <NRTFileIO/NRTMetaFileProvider.h>

#include <cwchar>
#include <memory>

#include <NALOKQE/OBase.h>
#include <NRTFileIO/UpdateFileBase.h>
#include <OSKOCOREAPI/xstring.h>

namespace {

// The provider of the update that runs on this thread. An update is one call on one thread, so
// updates of other volumes on other threads (and a forked child, which keeps only the forking
// thread's) each have their own.
thread_local std::unique_ptr<NRTMetaFileProvider> t_threadProvider;

// Permitted StreamWriterType values of each write type, as bits 1 to 11.
constexpr unsigned bit(unsigned type) { return 1u << type; }
// The index is the write type, 0 to 16. No entry has bit 0, so writer type 0 is refused for each
// write type. Entry 12 is 0x400, so writer type 10 passes there, while type 4 (0x10) gives 0 in
// the test and is refused.
constexpr unsigned kPermitted[17] = {
    bit(1) | bit(2) | bit(3) | bit(4) | bit(5) | bit(9) | bit(10), // 0
    bit(4) | bit(5) | bit(8) | bit(9),                             // 1
    bit(1) | bit(4) | bit(5) | bit(8) | bit(9),                    // 2
    bit(2) | bit(3) | bit(4) | bit(9),                             // 3
    bit(4) | bit(5) | bit(6) | bit(7),                             // 4
    bit(4) | bit(5) | bit(9),                                      // 5
    bit(4) | bit(5) | bit(9),                                      // 6
    bit(4) | bit(5) | bit(6) | bit(7) | bit(9),                    // 7
    bit(4) | bit(7),                                               // 8
    bit(4) | bit(8),                                               // 9
    bit(4) | bit(5),                                               // 10
    bit(4) | bit(10),                                              // 11
    bit(10),                                                       // 12
    bit(4),                                                        // 13
    bit(4) | bit(5) | bit(11),                                     // 14
    bit(4) | bit(5) | bit(9) | bit(11),                            // 15
    bit(4) | bit(5) | bit(11),                                     // 16
};

} // namespace

CreateInfo::CreateInfo(unsigned int writeType, const wchar_t* targetId) : m_writeType(writeType), m_targetId{}
{
    // wcsncpy copies at most five characters and adds no terminator when the id has five or more.
    // The array was zeroed by the initialiser, so whatever follows the copied characters is zero.
    std::wcsncpy(m_targetId, targetId, 5);
}

// Answers whether this update may use a writer of the given type, and registers it if so. A second
// writer of a permitted type also gets true, but getStreamWriter keeps returning the first. The
// map holds plain pointers, so a registered writer has to outlive the lookups.
bool CreateInfo::isCreateOK(NRTMetaStreamWriter* writer, StreamWriterType type)
{
    // The range tests must come first: the write type indexes the table, and shifting by the width
    // of unsigned or more is undefined.
    if (m_writeType >= sizeof kPermitted / sizeof kPermitted[0] || type > 11 || !(kPermitted[m_writeType] & bit(type)))
        return false;
    m_writers.emplace(type, writer); // the first writer of a type stays registered
    return true;
}

// Returns null for a type that was never registered, which includes the types isCreateOK refused.
NRTMetaStreamWriter* CreateInfo::getStreamWriter(StreamWriterType type) const
{
    const auto found = m_writers.find(type);
    return found == m_writers.end() ? nullptr : found->second;
}

// Reads the paths and the id from the base while initialising members, so parameter.base must not
// be null; createNRTMetaFileProvider checks that before it constructs anything.
NRTMetaFileProviderImpl::NRTMetaFileProviderImpl(const NRTMetaFileProviderParameter& parameter)
    : m_base(parameter.base),
      m_flag(parameter.flag),
      m_basePath(parameter.base->getBasePath()),
      m_targetId(parameter.base->getTargetId()),
      m_kestoPath(parameter.base->getKestoPath()),
      m_createInfo(parameter.writeType, parameter.targetId)
{
    // Clip folders are built as base path + id + "/", so the separator is guaranteed here once. An
    // empty path becomes "/".
    if (m_basePath.empty() || m_basePath.back() != L'/')
        m_basePath += L'/';
    // From here on, updaters constructed on this thread take their folders and id from this
    // object.
    UpdateFileBase::setProviderImpl(this);
}

// Asked of the base at each call, unlike the base path, the id and the kesto path, which are
// copies from construction.
std::wstring NRTMetaFileProviderImpl::getTargetFolderPath() const
{
    return m_base->getTargetFolderPath();
}

bool NRTMetaFileProviderImpl::isCreateOK(NRTMetaStreamWriter* writer, StreamWriterType type)
{
    return m_createInfo.isCreateOK(writer, type);
}

// Keeps one error only: a later call overwrites the earlier code and writer type.
void NRTMetaFileProviderImpl::setLastError(long long code, unsigned char writerType)
{
    m_lastError.writerType = writerType;
    m_lastError.errorCode = code;
}

// The name is appended to the kesto path as it stands, so that path must already end in a
// separator.
std::string NRTMetaFileProviderImpl::getIndexFilePath(bool main) const
{
    return xercesc_x::w2c((m_kestoPath + (main ? L"INDEX.XML" : L"INDEX.BUP")).c_str());
}

std::string NRTMetaFileProviderImpl::getAliasFilePath() const
{
    return xercesc_x::w2c((m_kestoPath + L"ALIAS.XML").c_str());
}

std::string NRTMetaFileProviderImpl::getDiscMetaFilePath() const
{
    return xercesc_x::w2c((m_kestoPath + L"DISCMETA.XML").c_str());
}

// Joins folder, target id and suffix with nothing between them: id ABCDE with suffix M01.XML gives
// ABCDEM01.XML in the target folder.
std::string NRTMetaFileProviderImpl::targetFile(const wchar_t* suffix) const
{
    return xercesc_x::w2c((getTargetFolderPath() + m_targetId + suffix).c_str());
}

std::string NRTMetaFileProviderImpl::getClipInfoFilePath() const
{
    return targetFile(L"C01.SMI");
}

std::string NRTMetaFileProviderImpl::getClipNrtMetaFilePath() const
{
    return targetFile(L"M01.XML");
}

std::string NRTMetaFileProviderImpl::getPicturePointerFilePath() const
{
    return targetFile(L"I01.PPN");
}

// Names the same C01.SMI file as getClipInfoFilePath.
std::string NRTMetaFileProviderImpl::getComponentInfoFilePath() const
{
    return targetFile(L"C01.SMI");
}

NRTMetaFileProvider::NRTMetaFileProvider(const NRTMetaFileProviderParameter& parameter)
    : m_impl(new NRTMetaFileProviderImpl(parameter))
{
}

// The thread's pointer is cleared only if it still refers to this object's implementation, so a
// provider registered since then stays in place.
NRTMetaFileProvider::~NRTMetaFileProvider()
{
    if (UpdateFileBase::getProviderImpl() == m_impl.get())
        UpdateFileBase::setProviderImpl(nullptr);
}

// Creates the thread's single provider and keeps ownership; the caller gets a borrowed pointer,
// valid until destroyNRTMetaFileProvider. Null means that one already exists, that there is no
// base, or that init failed.
NRTMetaFileProvider* createNRTMetaFileProvider(const NRTMetaFileProviderParameter& parameter)
{
    if (t_threadProvider)
        return nullptr; // "ERROR : NRTMetaFileProvider already create"
    if (!parameter.base)
        return nullptr;
    t_threadProvider.reset(new NRTMetaFileProvider(parameter));
    if (!t_threadProvider->getImpl()->init()) {
        // The reset runs the destructor, which also withdraws the pointer that the constructor
        // gave to UpdateFileBase.
        t_threadProvider.reset(); // "ERROR : NRTMetaFileProviderImpl init error"
        return nullptr;
    }
    return t_threadProvider.get();
}

// Has to run before the same thread can create its next provider. With no provider present it does
// nothing.
void destroyNRTMetaFileProvider()
{
    t_threadProvider.reset();
}
