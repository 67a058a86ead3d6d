// The annulus file machinery of a component's single audio file (<id>A01.MXF in the component's
// folder): the write manager, which owns the disc writer and the file writer and hands the file
// its header, its body annuli and its footer; the disc writer over the free-space manager in
// component mode; and the file writer, which names and holds the file. Writes are synchronous on
// the recording's thread: an annulus is handed over only once the previous one is on the disc, so
// a body buffer is always free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/KQEResult.h>

#include "AnnulusFileIO/RVFSFile.h"
#include "AnnulusFileIO/RVFSVolume.h"
#include "AnnulusFileIO/WriterThread.h"

namespace AnnulusFileIO {

constexpr KQE_RESULT KQE_RESULT_ERROR_CMPT_DRIVEOPENERROR = 0x8C000002;
// The component file cannot be created, written or closed.
constexpr KQE_RESULT KQE_RESULT_ERROR_CMPT_FILE = 0x8C000003;

struct ComponentWriteParameter {
    std::wstring volumeRoot;
    std::wstring clipFolderPath;     // the KESTO folder's CLPR folder, with a trailing '/'
    std::wstring basePath;           // the component folder CMPTR, with a trailing '/'
    std::wstring targetFolderName;   // the component's (temporary) folder name
    std::wstring componentId;
    std::wstring lastClipId;
    ClipTableInfo::CLIP_TYPE clipType = 0;
};

class ComponentWriteManager;

// The disc writer of a component: blocks from the free-space manager in component mode.
class WriterComponent : public WriterBase {
public:
    struct initializeParameter {
        std::string volumeRoot;
        std::string clipFolderPath;
        std::string lastClipId;
        ClipTableInfo::CLIP_TYPE clipType = 0;
    };

    // 0x8C000002 when the volume cannot be opened; the free-space read's failure as it is.
    KQE_RESULT initialize(const initializeParameter& parameter);
    // The base's reservation; the area becomes the last user-data or component write area.
    KQE_RESULT getBlockFromBytes(std::uint64_t bytes, UsbBlockArea& area, bool& noWrite, bool reportError) override;
    ~WriterComponent() override;

    // size bytes at offset of the open file, in blocks reserved for them.
    KQE_RESULT write(RVFSFile& file, long long offset, const std::uint8_t* data, std::size_t size);
};

// The component's audio file.
class ComponentFileWriter {
public:
    explicit ComponentFileWriter(long long allocationUnit);
    ~ComponentFileWriter();

    void setWriteManager(ComponentWriteManager* manager) { m_manager = manager; }
    // Contents folder path, contents id and "A01.MXF"; the file is created empty.
    KQE_RESULT createFile();
    KQE_RESULT closeFile();
    // Counts a completed annulus: the rotating index 0, 1, 2, 0 ... and the number done.
    KQE_RESULT processAnnulusComplete();
    void resetAnnulusCount() { m_annulusCount = 0; }

    std::string getAdditionalFilename() const { return "A01.MXF"; }
    std::uint32_t getEssenceNumber() const { return 0; }
    std::uint32_t getFileType() const { return 4; }
    const std::string& getPath() const { return m_path; }
    long long getAllocationUnit() const { return m_allocationUnit; }
    std::uint32_t getAnnulusCount() const { return m_annulusCount; }
    RVFSFile& file() { return m_file; }

private:
    ComponentWriteManager* m_manager = nullptr;
    long long m_allocationUnit;
    std::string m_path;
    RVFSFile m_file;
    std::uint32_t m_rotation = 0;
    std::uint32_t m_annulusCount = 0;
};

class ComponentWriteManager {
public:
    ComponentWriteManager();
    virtual ~ComponentWriteManager();
    ComponentWriteManager(const ComponentWriteManager&) = delete;
    ComponentWriteManager& operator=(const ComponentWriteManager&) = delete;

    virtual std::wstring getContentsFolderPath() const;
    virtual std::wstring getContentsID() const;
    // The header at offset 0, an annulus of the body behind the header and the bytes before it,
    // the footer behind the body; each returns the last error.
    virtual KQE_RESULT notifyHeaderComplete(const std::uint8_t* data, std::size_t size);
    virtual KQE_RESULT notifyAnnulusComplete(const std::uint8_t* data, std::size_t size);
    virtual KQE_RESULT notifyFooterComplete(const std::uint8_t* data, std::size_t size);
    virtual void setLastError(std::uint32_t code, const char* file, int line);

    KQE_RESULT create(const ComponentWriteParameter& parameter);
    std::shared_ptr<ComponentFileWriter> createComponentFileWriter();
    KQE_RESULT getLastError() const { return m_lastError; }
    // Bytes that may still be written.
    long long getRemainingSize();
    // The disc side keeps no dirty mark for components: 0.
    KQE_RESULT markVolumeDirty() { return 0; }
    long long getAllocationUnit() const { return m_allocationUnit; }
    void setHeaderSize(long long size) { m_headerSize = size; }

private:
    int m_annulusCounter = 0;
    std::shared_ptr<WriterComponent> m_writerComponent;
    std::shared_ptr<ComponentFileWriter> m_fileWriter;
    KQE_RESULT m_lastError = 0;
    std::wstring m_contentsFolderPath;
    std::wstring m_contentsId;
    long long m_allocationUnit = 0;
    long long m_headerSize = 0;
    long long m_bodyWritten = 0;
};

} // namespace AnnulusFileIO
