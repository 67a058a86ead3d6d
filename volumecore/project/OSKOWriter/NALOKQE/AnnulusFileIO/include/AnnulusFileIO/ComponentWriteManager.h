// The annulus file machinery of a component's single audio file (<id>A01.MXF in the component's
// folder): the write manager, which owns the disc writer and the file writer and hands the file
// its header, its body annuli and its footer; the disc writer over the free-space manager in
// component mode, which writes the file with the recording writers' file steps (the header's room
// at 0, the body behind it, the footer last); and the file writer, which names the file. Writes
// are synchronous on the recording's thread: an annulus is handed over only once the previous one
// is on the disc, so a body buffer is always free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/KQEResult.h>

#include "AnnulusFileIO/WriteManagerBase.h"
#include "AnnulusFileIO/WriterThread.h"

namespace AnnulusFileIO {

// The volume cannot be opened for the component's disc writer.
constexpr KQE_RESULT KQE_RESULT_ERROR_CMPT_DRIVEOPENERROR = 0x8C000002;

struct ComponentWriteParameter {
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
    // The file's index among a recording's files: the first audio file, named A01.MXF.
    static constexpr int kFileIndex = kFileIndexFirstAudio;

    struct initializeParameter {
        std::string contentsFolderPath;  // ends with '/'
        std::string contentsId;
        std::string clipFolderPath;
        std::string lastClipId;
        ClipTableInfo::CLIP_TYPE clipType = 0;
    };

    // 0x8C000002 when the volume cannot be opened; the free-space read's failure as it is.
    KQE_RESULT initialize(const initializeParameter& parameter);
    // The base's reservation; the area becomes the last user-data or component write area.
    KQE_RESULT getBlockFromBytes(std::uint64_t bytes, UsbBlockArea& area, bool& noWrite, bool reportError) override;
    ~WriterComponent() override;

    // The file's next bytes (null data: room only), or bytes written into its room; false on
    // failure, whose code the write manager has then.
    bool append(const std::uint8_t* data, long long size) { return appendToFile(kFileIndex, data, size); }
    bool writeAt(long long offset, const std::uint8_t* data, long long size)
    {
        return writeIntoFile(kFileIndex, offset, data, size);
    }
};

// The component's audio file.
class ComponentFileWriter {
public:
    explicit ComponentFileWriter(long long allocationUnit);
    ~ComponentFileWriter();

    void setWriteManager(ComponentWriteManager* manager) { m_manager = manager; }
    // Composes the path: contents folder path, contents id and "A01.MXF". The disc writer creates
    // the file with its first bytes.
    KQE_RESULT createFile();
    // Counts a completed annulus: the rotating index 0, 1, 2, 0 ... and the number done.
    KQE_RESULT processAnnulusComplete();
    void resetAnnulusCount() { m_annulusCount = 0; }

    std::string getAdditionalFilename() const { return "A01.MXF"; }
    std::uint32_t getEssenceNumber() const { return 0; }
    std::uint32_t getFileType() const { return 4; }
    const std::string& getPath() const { return m_path; }
    long long getAllocationUnit() const { return m_allocationUnit; }
    std::uint32_t getAnnulusCount() const { return m_annulusCount; }

private:
    ComponentWriteManager* m_manager = nullptr;
    long long m_allocationUnit;
    std::string m_path;
    std::uint32_t m_rotation = 0;
    std::uint32_t m_annulusCount = 0;
};

class ComponentWriteManager : public WriteManagerBase {
public:
    ComponentWriteManager();
    ~ComponentWriteManager() override;
    ComponentWriteManager(const ComponentWriteManager&) = delete;
    ComponentWriteManager& operator=(const ComponentWriteManager&) = delete;

    std::wstring getContentsFolderPath() const override;
    std::wstring getContentsID() const override;
    // The file's annulus writers of a clip do not serve a component: the last error.
    KQE_RESULT notifyAnnulusComplete(AnnulusFileWriterImpl* writer) override;
    // The header into the room at 0, the footer behind the body; each returns the last error.
    KQE_RESULT notifyHeaderComplete(const HeaderData& header, std::size_t fileIndex) override;
    KQE_RESULT notifyFooterComplete(const FooterData& footer, std::size_t fileIndex) override;
    void setLastError(unsigned code, const char* file, int line) override;

    // The next annulus of the body; the last error.
    KQE_RESULT notifyAnnulusComplete(const std::uint8_t* data, std::size_t size);
    KQE_RESULT create(const ComponentWriteParameter& parameter);
    std::shared_ptr<ComponentFileWriter> createComponentFileWriter();
    KQE_RESULT getLastError() const { return m_lastError; }
    // Bytes that may still be written.
    long long getRemainingSize();
    // The disc side keeps no dirty mark for components: 0.
    KQE_RESULT markVolumeDirty() { return 0; }
    long long getAllocationUnit() const { return m_allocationUnit; }
    // Keeps the header's room at the file's start; the last error.
    KQE_RESULT reserveHeader(long long size);

private:
    int m_annulusCounter = 0;
    std::shared_ptr<WriterComponent> m_writerComponent;
    std::shared_ptr<ComponentFileWriter> m_fileWriter;
    KQE_RESULT m_lastError = 0;
    std::wstring m_contentsFolderPath;
    std::wstring m_contentsId;
    HeaderData m_header;
    FooterData m_footer;
    long long m_allocationUnit = 0;
};

} // namespace AnnulusFileIO
