// ComponentDriver: records one component for the component writer: begin when the component's
// header has been parsed and its body length is known, put for every piece of the body, end when
// the footer has been checked. From the moment its temporary folder exists until end has
// succeeded the volume counts as needing repair; a failed or abandoned recording repairs it. On a
// volume with an interrupted update pending, begin refuses with 0x87000004 before anything changes.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <NALOKQE/ComponentTableInfo.h>
#include <NALOKQE/KQEResult.h>
#include <NALOKQE/VolumeChecker.h>

class ComponentMasterMetadata;
class ComponentMasterMetadataEx;
class ComponentStreamWriter;

namespace AnnulusFileIO {
class ComponentWriteManager;
}

constexpr KQE_RESULT KQE_CDRV_LAST_CLIP_ID = 0x8F000001;
constexpr KQE_RESULT KQE_CDRV_CREATE_FOLDER = 0x8F000002;
constexpr KQE_RESULT KQE_CDRV_FORMAT_CHECK = 0x8F000003;
constexpr KQE_RESULT KQE_CDRV_INTERMINGLE = 0x8F000004;
constexpr KQE_RESULT KQE_CDRV_MAX_RECORDABLE = 0x8F000005;
constexpr KQE_RESULT KQE_CDRV_DISC_FULL = 0x8F000006;
constexpr KQE_RESULT KQE_CDRV_UMID_EXISTS = 0x8F000007;
constexpr KQE_RESULT KQE_CDRV_PROVIDER = 0x8F000009;
constexpr KQE_RESULT KQE_CDRV_MOVE_FILE = 0x8F00000A;
constexpr KQE_RESULT KQE_CDRV_STD_EXCEPTION = 0x8F00000B;
constexpr KQE_RESULT KQE_CDRV_UNKNOWN_EXCEPTION = 0x8F00000C;
constexpr KQE_RESULT KQE_CDRV_TOO_SHORT = 0x8F00000D;
constexpr KQE_RESULT KQE_CDRV_UNKNOWN_FPS = 0x8F00000E;
constexpr KQE_RESULT KQE_CDRV_NON_AUDIO = 0x8F00000F;

class ComponentDriverException : public std::domain_error {
public:
    // file and function must be static texts.
    ComponentDriverException(const std::string& text, KQEREPAIR_STATUS repairStatus, KQE_RESULT code,
                             const wchar_t* file, const char* function, int line);

    KQEREPAIR_STATUS repairStatus() const { return m_repairStatus; }
    void setRepairStatus(KQEREPAIR_STATUS status) { m_repairStatus = status; }
    KQE_RESULT code() const { return m_code; }
    const wchar_t* sourceFile() const { return m_file; }
    const char* function() const { return m_function; }
    int line() const { return m_line; }

private:
    KQEREPAIR_STATUS m_repairStatus;
    KQE_RESULT m_code;
    const wchar_t* m_file;
    const char* m_function;
    int m_line;
};

class ComponentDriver {
public:
    static std::shared_ptr<ComponentDriver> createComponentDriver(std::shared_ptr<OComponent> component);
    // An unfinished recording is abandoned: its writers released and the volume repaired.
    virtual ~ComponentDriver();
    ComponentDriver(const ComponentDriver&) = delete;
    ComponentDriver& operator=(const ComponentDriver&) = delete;

    // Each throws ComponentDriverException carrying the repair status of the volume repair that
    // its failure ran.
    void begin(ComponentMasterMetadata& metadata);
    void put(const void* data, std::uint32_t size);
    void end();
    // Gives up an unfinished recording: its writers released and the volume repaired; the repair's
    // status (0 when nothing needed it).
    KQEREPAIR_STATUS abandon();
    KQE_RESULT createStreamWriter() { return 0; }

    const ComponentMasterMetadataEx& masterMetadata() const { return *m_metadata; }

private:
    explicit ComponentDriver(std::shared_ptr<OComponent> component);

    void beginImpl(ComponentMasterMetadata& metadata);
    void putImpl(const void* data, std::uint32_t size);
    void endImpl();
    void checkDuration(long long duration);
    void createComponentWriteManager();
    void writeNrtMetaFile();
    void deleteAnnulusWriter();
    KQEREPAIR_STATUS repairCheck();
    // Runs step, turning what it throws into a ComponentDriverException after the clean-up.
    template <class Step>
    void guarded(Step step);

    std::shared_ptr<OComponent> m_component;
    std::shared_ptr<AnnulusFileIO::ComponentWriteManager> m_writeManager;
    std::shared_ptr<ComponentStreamWriter> m_streamWriter;
    std::unique_ptr<ComponentMasterMetadataEx> m_metadata;
    bool m_repairNeeded = false;
};
