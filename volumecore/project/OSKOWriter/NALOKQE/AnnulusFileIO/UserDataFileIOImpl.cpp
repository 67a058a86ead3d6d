// The user-data file writer.
#include <AnnulusFileIO/UserDataFileIOImpl.h>

namespace AnnulusFileIO {

Util::CriticalSection UserDataFileIOImpl::m_multi_handle_sect;

void UserDataFileIOImpl::UserDataThreadMsg::addRef()
{
    std::lock_guard<std::mutex> guard(m_refLock);
    ++m_refCount;
}

void UserDataFileIOImpl::UserDataThreadMsg::relRef()
{
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(m_refLock);
        last = --m_refCount == 0;
    }
    if (last)
        delete this;
}

UserDataFileIOImpl::UserDataThreadMsgSynchronize::UserDataThreadMsgSynchronize()
    : UserDataThreadMsg(UD_SYNCHRONIZE_REQ), m_event(false, false)
{
    addRef();
}

UserDataFileIOImpl::UserDataWriteController::UserDataWriteController(UserDataFileIOImpl* owner,
                                                                      std::shared_ptr<BufferUserData> buffer)
    : WriteControllerBase(owner, nullptr)
    , m_buffer(std::move(buffer))
    , m_owner(owner)
    , m_bytesWritten(0)
    , m_bytesAllocated(0)
    , m_reallocateOffset(0)
{
}

UserDataFileIOImpl::UserDataWriteController::~UserDataWriteController()
{
    clearnup();
}

void UserDataFileIOImpl::UserDataWriteController::clearnup()
{
    if (m_buffer)
        m_buffer->reset();
}

bool UserDataFileIOImpl::UserDataWriteController::chkDefect(bool& defect)
{
    defect = false;
    return true;
}

bool UserDataFileIOImpl::UserDataWriteController::setup()
{
    return true;
}

bool UserDataFileIOImpl::UserDataWriteController::writeProcImpl()
{
    return true;
}

bool UserDataFileIOImpl::UserDataWriteController::defectRollbackProc()
{
    return true;
}

void UserDataFileIOImpl::UserDataWriteController::writeCompleteProccess()
{
}

std::uint32_t UserDataFileIOImpl::UserDataWriteController::maxRetryNumber()
{
    return 3;
}

KQE_RESULT UserDataFileIOImpl::UserDataWriteController::rubAdjustAndAllocate(std::vector<std::uint8_t>&, long long&)
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::UserDataWriteController::allocateAndReallocate(long long, long long)
{
    return 0;
}

UserDataFileIOImpl::UserDataFileIOImpl(const std::wstring& kestoPath, WRITE_TYPE writeType, bool)
    : m_fileAllocatedSize(0)
    , m_currentFilePointer(0)
    , m_virtualFileSize(0)
    , m_sizeAtAttach(0)
    , m_maxAllocationUnit(0)
    , m_kestoPath(kestoPath)
    , m_workBuffer(std::make_shared<BufferUserData>())
    , m_firstWriteDone(false)
    , m_lastManagerError(0)
    , m_threadRunning(false)
    , m_writeType(writeType)
{
}

UserDataFileIOImpl::~UserDataFileIOImpl() = default;

KQE_RESULT UserDataFileIOImpl::setup(std::size_t maxAllocationUnit, ClipTableInfo::CLIP_TYPE, bool, std::int64_t)
{
    m_maxAllocationUnit = maxAllocationUnit;
    return 0;
}

KQE_RESULT UserDataFileIOImpl::setFile(std::shared_ptr<RVFSFile> file)
{
    m_file = std::move(file);
    return 0;
}

KQE_RESULT UserDataFileIOImpl::write(std::shared_ptr<BufferUserData> buffer)
{
    if (buffer)
        buffer->reset();
    return 0;
}

KQE_RESULT UserDataFileIOImpl::flush(std::shared_ptr<BufferUserData> buffer)
{
    return write(std::move(buffer));
}

KQE_RESULT UserDataFileIOImpl::writeSynchronize()
{
    return getLastManagerError();
}

KQE_RESULT UserDataFileIOImpl::setEndOfFile()
{
    m_virtualFileSize = m_currentFilePointer;
    return 0;
}

KQE_RESULT UserDataFileIOImpl::read(void*, std::uint32_t, std::uint32_t* read)
{
    if (read)
        *read = 0;
    return 0;
}

KQE_RESULT UserDataFileIOImpl::seek(std::int64_t position)
{
    m_currentFilePointer = position;
    return 0;
}

KQE_RESULT UserDataFileIOImpl::setFileTime(std::int64_t, std::int64_t, std::int64_t)
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::checkDefect()
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::close()
{
    return 0;
}

std::int64_t UserDataFileIOImpl::getFilePointer()
{
    return m_currentFilePointer;
}

std::int64_t UserDataFileIOImpl::getFileSize()
{
    return m_virtualFileSize;
}

KQE_RESULT UserDataFileIOImpl::getLastManagerError()
{
    std::lock_guard<std::mutex> guard(m_lastErrorLock);
    return m_lastManagerError;
}

std::vector<UsbBlockArea> UserDataFileIOImpl::getallocatedAreas()
{
    return m_allocatedAreas;
}

KQE_RESULT UserDataFileIOImpl::zeroFilledSetEndOfFile()
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::setEndOfFileReal()
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::allocate(std::int64_t, std::vector<UsbBlockArea>&, ALLOCATION_TYPE, bool)
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::reAllocate(std::int64_t, const std::vector<UsbBlockArea>&)
{
    return 0;
}

void UserDataFileIOImpl::getAllocatedArea(std::int64_t, std::int64_t, std::vector<UsbBlockArea>&)
{
}

KQE_RESULT UserDataFileIOImpl::getCurruentFreeBlockBytes(std::uint64_t& bytes)
{
    bytes = 0;
    return 0;
}

KQE_RESULT UserDataFileIOImpl::getBlockFromBytes(std::uint64_t bytes, UsbBlockArea& area, bool& rotation, bool)
{
    return WriterBase::getBlockFromBytes(bytes, area, rotation, false);
}

void UserDataFileIOImpl::setLastManagerError(unsigned code, const char*, int)
{
    std::lock_guard<std::mutex> guard(m_lastErrorLock);
    m_lastManagerError = code;
}

bool UserDataFileIOImpl::needVerifyRange()
{
    return m_writeType == WRITE_TYPE_RMEDIAFILE;
}

int UserDataFileIOImpl::OnThreadRun(void*)
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::filesizeSetup()
{
    return 0;
}

void UserDataFileIOImpl::execOrPostThreadRequest(UserDataThreadMsg* message)
{
    execThreadRequest(message);
    message->relRef();
}

bool UserDataFileIOImpl::execThreadRequest(UserDataThreadMsg*)
{
    return true;
}

KQE_RESULT UserDataFileIOImpl::writeImpl(const std::shared_ptr<BufferUserData>&)
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::readLocked(void*, std::uint32_t, std::uint32_t*)
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::closeLocked()
{
    return 0;
}

KQE_RESULT UserDataFileIOImpl::markDirty(int)
{
    return 0;
}

bool UserDataFileIOImpl::isRMedia() const
{
    return false;
}

} // namespace AnnulusFileIO
