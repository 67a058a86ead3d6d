// File buffer, file name and the common steps of the stream writer facades and implementations.
#include <NRTFileIO/NRTMetaStreamWriter.h>

#include <cstring>
#include <mutex>
#include <utility>

#include <NALOKQE/VolumeSettings.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <NRTFileIO/XMLImpl.h>
#include <platform/forkguard.h>

// Holds the bytes of a stored metadata file and the steps common to the stream writers. A writer
// is first admitted by createFor, which asks the provider for permission and then remembers it, so
// that record can report later failures there. A finished store can be handed to one process-wide
// hook, which publishStored calls with a copy of the bytes. In store, setSize replaces the old
// block before the copy, so bytes must not point into this buffer.
void FileBuffer::store(const unsigned char* bytes, std::size_t size)
{
    setSize(size);
    if (size != 0)
        std::memcpy(m_buffer.get(), bytes, size);
}

void FileBuffer::setSize(std::size_t size)
{
    // The array deleter is needed because the block comes from new[]. The new bytes are
    // uninitialised and the old contents are not carried over.
    m_buffer.reset(new unsigned char[size], std::default_delete<unsigned char[]>());
    m_size = size;
}

void FileBuffer::relBuffer()
{
    m_buffer.reset();
}

KQE_RESULT NRTMetaStreamWriter::createFor(NRTMetaFileProvider& provider, StreamWriterType type)
{
    // A refused writer gets no m_provider, so the error is given to the provider directly and not
    // through record.
    if (!provider.getImpl()->isCreateOK(this, type)) {
        provider.getImpl()->setLastError(NRTFileIOResult::kNotPermitted, type);
        return NRTFileIOResult::kNotPermitted;
    }
    m_provider = &provider;
    // A document is made and stored in the schema versions of the provider's volume.
    if (XMLImpl* document = dynamic_cast<XMLImpl*>(getImpl()))
        document->setOsko23Mode(VolumeSettings::of(provider.getImpl()->getKestoPath()).osko23Mode);
    return 0;
}

KQE_RESULT NRTMetaStreamWriter::record(KQE_RESULT result, StreamWriterType type) const
{
    if (result != 0 && m_provider)
        m_provider->getImpl()->setLastError(result, type);
    return result;
}

void NRTMetaStreamWriterImpl::getFileBuffer(FileBuffer& out)
{
    out.store(m_storedFile.getBuffer(), m_storedFile.getBufferSize());
}

namespace {

// A fork takes the lock, so that a child's stores find it free.
platform::ForkKeptMutex& storeHookLock()
{
    // Deliberately never deleted, so the lock still exists while static objects are destroyed at
    // exit.
    static platform::ForkKeptMutex* const mutex = new platform::ForkKeptMutex(platform::ForkRank::ProcessTables);
    return *mutex;
}
NRTMetaStoreHook g_storeHook;

} // namespace

void setNRTMetaStoreHook(NRTMetaStoreHook hook)
{
    {
        std::lock_guard<platform::ForkKeptMutex> lock(storeHookLock());
        // Swapping leaves the old hook in the parameter, which is destroyed after the lock is
        // released.
        g_storeHook.swap(hook);
    }
}

void NRTMetaStreamWriter::publishStored(StreamWriterType type, NRTMetaStreamWriterImpl& impl)
{
    NRTMetaStoreHook hook;
    {
        std::lock_guard<platform::ForkKeptMutex> lock(storeHookLock());
        if (!g_storeHook)
            return;
        // The hook is copied and called outside the lock, so it may itself call
        // setNRTMetaStoreHook. A hook that was just replaced can therefore still be running.
        hook = g_storeHook;
    }
    FileBuffer stored;
    impl.getFileBuffer(stored);
    hook(type, stored.getBuffer(), stored.getBufferSize());
}
