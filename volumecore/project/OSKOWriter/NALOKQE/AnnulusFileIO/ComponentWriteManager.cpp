// The write manager, disc writer and file writer of a component's audio file.
#include <AnnulusFileIO/ComponentWriteManager.h>

#include <OSKOCOREAPI/xstring.h>

#include "AnnulusFileIO/AnnulusResult.h"
#include "AnnulusFileIO/USBManager.h"
#include "CommonLog.h"

namespace AnnulusFileIO {

namespace {

constexpr long long kComponentBlockBytes = 2048;

std::string componentUtf8(const std::wstring& text)
{
    return xercesc_x::w2c(text.c_str());
}

} // namespace

KQE_RESULT WriterComponent::initialize(const initializeParameter& parameter)
{
    m_volume = std::make_shared<RVFSVolume>();
    m_volume->openVolume(parameter.volumeRoot.c_str());
    if (m_volume->getVolumePath().empty()) {
        KQE_LOG_INFO(L"## KQE_RESULT_ERROR_CMPT_DRIVEOPENERROR\n");
        return KQE_RESULT_ERROR_CMPT_DRIVEOPENERROR;
    }
    createUsbManager(USBManager::MODE_COMPONENT);
    USBManager::USBParam usbParam;
    USBManager::getDefaultParam(usbParam, USBManager::MODE_COMPONENT, parameter.clipType, false);
    const KQE_RESULT result = m_usbManager->readUSB(usbParam, parameter.clipFolderPath, parameter.lastClipId);
    if (result != 0) {
        KQE_LOG_INFO(L"## readUSB() error = 0x%08X\n", result);
        return result;
    }
    init();
    return 0;
}

KQE_RESULT WriterComponent::getBlockFromBytes(std::uint64_t bytes, UsbBlockArea& area, bool& noWrite, bool reportError)
{
    const KQE_RESULT result = WriterBase::getBlockFromBytes(bytes, area, noWrite, reportError);
    if (result != 0) {
        KQE_LOG_INFO(L"ERROR : getBlockFromBytes result=0x%08X\n", result);
        return result;
    }
    // Every component write reaches the disc: a volume without an earlier user-data or component
    // write area is not one mounted against such writes.
    noWrite = false;
    // A reservation that named no blocks leaves the last write area as it was.
    if (area.m_numBlocks != 0)
        USBManager::upadateLastUserDataComponentWriteArea(area);
    return 0;
}

WriterComponent::~WriterComponent()
{
    beforeDataCheck();
}

KQE_RESULT WriterComponent::write(RVFSFile& file, long long offset, const std::uint8_t* data, std::size_t size)
{
    UsbBlockArea area;
    bool noWrite = false;
    const KQE_RESULT reserved = getBlockFromBytes(size, area, noWrite, true);
    if (reserved != 0)
        return reserved;
    if (noWrite)
        return 0;
    long long written = static_cast<long long>(size);
    if (!file.seek(offset) || !file.writeFile(data, written) || written != static_cast<long long>(size)) {
        KQE_LOG_INFO(L"ERROR : component write offset=%lld size=%llu\n", offset, static_cast<unsigned long long>(size));
        return KQE_RESULT_ERROR_CMPT_FILE;
    }
    if (area.m_numBlocks != 0 && !file.addFileAllocation(area))
        return KQE_RESULT_ERROR_CMPT_FILE;
    return 0;
}

ComponentFileWriter::ComponentFileWriter(long long allocationUnit)
    : m_allocationUnit(allocationUnit)
    , m_file(RVFSFile::FS_TYPE_RT)
{
}

ComponentFileWriter::~ComponentFileWriter()
{
    if (m_file.isOpen())
        m_file.closeFile();
}

KQE_RESULT ComponentFileWriter::createFile()
{
    if (!m_manager)
        return KQE_RESULT_ERROR_PARAMETER;
    m_path = componentUtf8(m_manager->getContentsFolderPath() + m_manager->getContentsID()) + getAdditionalFilename();
    if (!m_file.createFileNRT(m_path.c_str())) {
        KQE_LOG_INFO(L"ERROR : createFile %hs\n", m_path.c_str());
        return KQE_RESULT_ERROR_CMPT_FILE;
    }
    return 0;
}

KQE_RESULT ComponentFileWriter::closeFile()
{
    if (!m_file.isOpen())
        return 0;
    return m_file.closeFile() ? 0 : KQE_RESULT_ERROR_CMPT_FILE;
}

KQE_RESULT ComponentFileWriter::processAnnulusComplete()
{
    m_rotation = (m_rotation + 1) % 3;
    ++m_annulusCount;
    return 0;
}

ComponentWriteManager::ComponentWriteManager()
    : m_writerComponent(std::make_shared<WriterComponent>())
{
}

ComponentWriteManager::~ComponentWriteManager()
{
    m_fileWriter.reset();
    m_writerComponent.reset();
}

std::wstring ComponentWriteManager::getContentsFolderPath() const
{
    return m_contentsFolderPath;
}

std::wstring ComponentWriteManager::getContentsID() const
{
    return m_contentsId;
}

KQE_RESULT ComponentWriteManager::create(const ComponentWriteParameter& parameter)
{
    m_contentsFolderPath = parameter.basePath + parameter.targetFolderName + L"/";
    m_contentsId = parameter.componentId;
    WriterComponent::initializeParameter init;
    init.volumeRoot = componentUtf8(parameter.volumeRoot);
    init.clipFolderPath = componentUtf8(parameter.clipFolderPath);
    init.lastClipId = componentUtf8(parameter.lastClipId);
    init.clipType = parameter.clipType;
    const KQE_RESULT result = m_writerComponent->initialize(init);
    if (result != 0)
        return result;
    USBManager::USBParam usbParam;
    USBManager::getDefaultParam(usbParam, USBManager::MODE_COMPONENT, parameter.clipType, false);
    m_allocationUnit = usbParam.maxAnnulusSize * kComponentBlockBytes;
    return 0;
}

std::shared_ptr<ComponentFileWriter> ComponentWriteManager::createComponentFileWriter()
{
    m_fileWriter = std::make_shared<ComponentFileWriter>(m_allocationUnit);
    m_fileWriter->setWriteManager(this);
    m_fileWriter->resetAnnulusCount();
    m_bodyWritten = 0;
    return m_fileWriter;
}

KQE_RESULT ComponentWriteManager::notifyHeaderComplete(const std::uint8_t* data, std::size_t size)
{
    if (m_lastError == 0 && m_fileWriter) {
        const KQE_RESULT result = m_writerComponent->write(m_fileWriter->file(), 0, data, size);
        if (result != 0)
            setLastError(result, __FILE__, __LINE__);
    }
    return m_lastError;
}

KQE_RESULT ComponentWriteManager::notifyAnnulusComplete(const std::uint8_t* data, std::size_t size)
{
    if (m_lastError == 0 && m_fileWriter) {
        const KQE_RESULT result =
            m_writerComponent->write(m_fileWriter->file(), m_headerSize + m_bodyWritten, data, size);
        if (result != 0) {
            setLastError(result, __FILE__, __LINE__);
        } else {
            m_bodyWritten += static_cast<long long>(size);
            m_fileWriter->processAnnulusComplete();
            m_annulusCounter = (m_annulusCounter + 1) % 3;
        }
    }
    return m_lastError;
}

KQE_RESULT ComponentWriteManager::notifyFooterComplete(const std::uint8_t* data, std::size_t size)
{
    if (m_lastError == 0 && m_fileWriter) {
        const KQE_RESULT result =
            m_writerComponent->write(m_fileWriter->file(), m_headerSize + m_bodyWritten, data, size);
        if (result != 0)
            setLastError(result, __FILE__, __LINE__);
    }
    return m_lastError;
}

void ComponentWriteManager::setLastError(std::uint32_t code, const char*, int)
{
    m_lastError = code;
}

long long ComponentWriteManager::getRemainingSize()
{
    const std::shared_ptr<USBManager>& usb = m_writerComponent->getUsbManager();
    return usb ? usb->getRemainingSize() : 0;
}

} // namespace AnnulusFileIO
