// The write manager, disc writer and file writer of a component's audio file.
#include <AnnulusFileIO/ComponentWriteManager.h>

#include <OSKOCOREAPI/xstring.h>

#include "AnnulusFileIO/AnnulusResult.h"
#include "AnnulusFileIO/USBManager.h"
#include "CommonLog.h"

namespace AnnulusFileIO {

namespace {

// Writes the audio file of one component through a WriterComponent, without annulus records in
// between. create opens the volume and comes first; then reserveHeader holds the place of the
// header, each annulus and finally the footer are appended, and notifyHeaderComplete writes the
// header at offset 0. The write methods share m_lastError: once setLastError has stored a code,
// they return it and write nothing more.
constexpr long long kComponentBlockBytes = 2048;

} // namespace

// Opens the volume, creates the USB manager and lets it read the disc; init runs only when all of
// this has succeeded.
KQE_RESULT WriterComponent::initialize(const initializeParameter& parameter)
{
    USBManager::USBParam usbParam;
    USBManager::getDefaultParam(usbParam, USBManager::MODE_COMPONENT, parameter.clipType, false);
    KQE_RESULT result = openRecordingVolume(parameter.contentsFolderPath, parameter.contentsId,
                                            parameter.clipFolderPath, parameter.lastClipId, usbParam);
    // An open that yields no volume path counts as a drive that could not be opened. m_volume is
    // read only after a result of 0.
    if (result == 0 && m_volume->getVolumePath().empty())
        result = KQE_RESULT_ERROR_CMPT_DRIVEOPENERROR;
    if (result == KQE_RESULT_ERROR_CMPT_DRIVEOPENERROR) {
        KQE_LOG_INFO(L"## KQE_RESULT_ERROR_CMPT_DRIVEOPENERROR\n");
        return result;
    }
    if (result == 0) {
        // The free areas as a component takes them.
        createUsbManager(USBManager::MODE_COMPONENT);
        result = m_usbManager->readUSB(usbParam, parameter.clipFolderPath, parameter.lastClipId);
    }
    if (result != 0) {
        KQE_LOG_INFO(L"## readUSB() error = 0x%08X\n", result);
        return result;
    }
    init();
    return 0;
}

// Lets the base class reserve the blocks, then records them as the last component write area. On
// an error neither that area nor noWrite is changed here.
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
        m_usbManager->upadateLastUserDataComponentWriteArea(area);
    return 0;
}

WriterComponent::~WriterComponent()
{
    // Called here because overrides of this class are no longer reached once the base destructor
    // runs.
    beforeDataCheck();
}

ComponentFileWriter::ComponentFileWriter(long long allocationUnit)
    : m_allocationUnit(allocationUnit)
{
}

ComponentFileWriter::~ComponentFileWriter() = default;

// Only builds the path and opens nothing. The manager must be set first, and an exception while
// the names are converted becomes a parameter error.
KQE_RESULT ComponentFileWriter::createFile()
{
    if (!m_manager)
        return KQE_RESULT_ERROR_PARAMETER;
    try {
        m_path = xercesc_x::w2c((m_manager->getContentsFolderPath() + m_manager->getContentsID()).c_str()) +
                 getAdditionalFilename();
    } catch (...) {
        return KQE_RESULT_ERROR_PARAMETER;
    }
    return 0;
}

KQE_RESULT ComponentFileWriter::processAnnulusComplete()
{
    // Runs 0, 1, 2, 0, while m_annulusCount goes on counting.
    m_rotation = (m_rotation + 1) % 3;
    ++m_annulusCount;
    return 0;
}

ComponentWriteManager::ComponentWriteManager()
    : m_writerComponent(std::make_shared<WriterComponent>())
{
    m_writerComponent->setWriteManagerImpl(this);
}

ComponentWriteManager::~ComponentWriteManager()
{
    // The file writer holds a pointer to this manager and goes first. A caller that still shares
    // it must not use it for writing afterwards.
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
    // Only the target folder gets a slash, so basePath must bring its own: "/a/" and "b" give
    // "/a/b/".
    m_contentsFolderPath = parameter.basePath + parameter.targetFolderName + L"/";
    m_contentsId = parameter.componentId;
    WriterComponent::initializeParameter init;
    try {
        init.contentsFolderPath = xercesc_x::w2c(m_contentsFolderPath.c_str());
        init.contentsId = xercesc_x::w2c(m_contentsId.c_str());
        init.clipFolderPath = xercesc_x::w2c(parameter.clipFolderPath.c_str());
        init.lastClipId = xercesc_x::w2c(parameter.lastClipId.c_str());
    } catch (...) {
        return KQE_RESULT_ERROR_PARAMETER;
    }
    init.clipType = parameter.clipType;
    const KQE_RESULT result = m_writerComponent->initialize(init);
    if (result != 0)
        return result;
    // The same defaults that initialize uses give the allocation unit in bytes: a maximum annulus
    // of 256 blocks would make 256 * 2048 = 524288.
    USBManager::USBParam usbParam;
    USBManager::getDefaultParam(usbParam, USBManager::MODE_COMPONENT, parameter.clipType, false);
    m_allocationUnit = usbParam.maxAnnulusSize * kComponentBlockBytes;
    return 0;
}

// Call it after create, which works out the allocation unit. A further call replaces the writer
// held here, and only the new one is then advanced by notifyAnnulusComplete.
std::shared_ptr<ComponentFileWriter> ComponentWriteManager::createComponentFileWriter()
{
    m_fileWriter = std::make_shared<ComponentFileWriter>(m_allocationUnit);
    m_fileWriter->setWriteManager(this);
    m_fileWriter->resetAnnulusCount();
    return m_fileWriter;
}

KQE_RESULT ComponentWriteManager::reserveHeader(long long size)
{
    // Null data with a length: the header's content is not known yet, but the body must land
    // behind it.
    if (m_lastError == 0)
        m_writerComponent->append(nullptr, size);
    // The result of append is not looked at; a failure shows here only through a code stored by
    // setLastError.
    return m_lastError;
}

KQE_RESULT ComponentWriteManager::notifyHeaderComplete(const HeaderData& header, std::size_t)
{
    m_header.address = header.address;
    m_header.size = header.size;
    if (m_lastError == 0)
        m_writerComponent->writeAt(0, m_header.address, m_header.size);
    return m_lastError;
}

// Nothing is collected from the writer here; the overload with data and size does the writing.
KQE_RESULT ComponentWriteManager::notifyAnnulusComplete(AnnulusFileWriterImpl*)
{
    return m_lastError;
}

KQE_RESULT ComponentWriteManager::notifyAnnulusComplete(const std::uint8_t* data, std::size_t size)
{
    // The counters move only when append reports success, so the writer's rotation and
    // m_annulusCounter advance together.
    if (m_lastError == 0 && m_writerComponent->append(data, static_cast<long long>(size))) {
        if (m_fileWriter)
            m_fileWriter->processAnnulusComplete();
        m_annulusCounter = (m_annulusCounter + 1) % 3;
    }
    return m_lastError;
}

// The footer is appended at the current end, so it must come after the last annulus.
KQE_RESULT ComponentWriteManager::notifyFooterComplete(const FooterData& footer, std::size_t)
{
    m_footer.address = footer.address;
    m_footer.size = footer.size;
    if (m_lastError == 0)
        m_writerComponent->append(m_footer.address, m_footer.size);
    return m_lastError;
}

// The latest code replaces an earlier one. create does not clear it, so a stored error also stops
// the writes that follow a new create.
void ComponentWriteManager::setLastError(unsigned code, const char*, int)
{
    m_lastError = code;
}

long long ComponentWriteManager::getRemainingSize()
{
    const std::shared_ptr<USBManager>& usb = m_writerComponent->getUsbManager();
    // There is no USB manager until the component has been initialized, and the size is then 0.
    return usb ? usb->getRemainingSize() : 0;
}

} // namespace AnnulusFileIO
