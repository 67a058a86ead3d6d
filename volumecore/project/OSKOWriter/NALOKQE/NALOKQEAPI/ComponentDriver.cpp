// The component recording driver.
#include <NALOKQEAPI/ComponentDriver.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <AnnulusFileIO/ComponentWriteManager.h>
#include <AnnulusStreamIO/ComponentStreamWriter.h>
#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/ComponentInfoStreamWriter.h>
#include <NALOKQE/ComponentMasterMetadata.h>
#include <NALOKQE/FileNameDecorator.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/WriterUtil.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/Win32Shims.h>
#include <VolumeManager/CalcRecordableFrame.h>
#include <VolumeManager/VolumeManagerImpl.h>
#include <VolumeManager/VolumeManagerResult.h>

#include "CommonLog.h"

// The extra macro level lets __FILE__ expand before L is pasted onto it; pasting directly in
// CDRV_WIDEN would give L__FILE__, which is no string literal.
#define CDRV_WIDEN2(x) L##x
#define CDRV_WIDEN(x) CDRV_WIDEN2(x)
// As a macro this records the file, function and line of the failing check rather than those of
// componentDriverFail. In the steps run by guarded, the throw leads to the cleanup and repair
// there.
#define CDRV_FAIL(text, code) componentDriverFail((text), (code), CDRV_WIDEN(__FILE__), __FUNCTION__, __LINE__)

namespace {

// The metadata provider's write type of a component recording.
constexpr unsigned kComponentProviderWriteType = 14;

// Puts the code into the message in upper-case hex, so text "x" with code 0x8900000A becomes "x :
// result=0x8900000A". The repair status goes in as 0, because no repair has run yet; guarded
// replaces it once repairCheck has returned.
[[noreturn]] void componentDriverFail(const char* text, KQE_RESULT code, const wchar_t* file, const char* function,
                                      int line)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", code);
    KQE_LOG_INFO(L"%hs : result=0x%08X", text, code);
    throw ComponentDriverException(std::string(text) + " : result=0x" + hex, 0, code, file, function, line);
}

// Releases the thread's metadata provider when it leaves scope.
struct ComponentProviderGuard {
    ~ComponentProviderGuard() { destroyNRTMetaFileProvider(); }
};

// Whether channel ch of the header carries no audio: bit value 2 of its channel status byte 0
// (FixedChannelStatusData of the channel's sound descriptor, after the batch's 8-byte header); the
// import's audio type 1 (byte 0x87) when the header kept no status for it.
bool componentChannelNotAudio(const _MehfInfo& header, std::uint32_t ch)
{
    const MxfImpKept& kept = header.hdr_data.kept;
    if (header.hdr_data_valid != 0 && ch < static_cast<std::uint32_t>(std::max(kept.aes3_count, 0)) &&
        ch < MEHF_AUDIO_MAX) {
        const MxfImpItem& status = kept.aes3[ch][MXF_IMP_SD_FIXED_CHANNEL_STATUS_DATA];
        // Bytes 2 and 3 hold the length of the value, high byte first: 0x00 and 0x18 give 24. It
        // must exceed 8 before the byte behind the batch header, item[12], counts as present;
        // otherwise the decision falls back to audio_type.
        const std::size_t length = static_cast<std::size_t>(status.item[2]) << 8 | status.item[3];
        if (status.valid != 0 && length > 8)
            return (status.item[4 + 8] & 2) != 0;
    }
    return header.audio_type[ch] == 1;
}

// All slashes at the end go, so "a/b//" becomes "a/b" and a path made of slashes alone becomes
// empty. endImpl needs this form to rename the folder.
std::wstring withoutTrailingSlash(std::wstring path)
{
    while (!path.empty() && path.back() == L'/')
        path.pop_back();
    return path;
}

} // namespace

ComponentDriverException::ComponentDriverException(const std::string& text, KQEREPAIR_STATUS repairStatus,
                                                   KQE_RESULT code, const wchar_t* file, const char* function,
                                                   int line)
    : std::domain_error(text)
    , m_repairStatus(repairStatus)
    , m_code(code)
    , m_file(file)
    , m_function(function)
    , m_line(line)
{
}

std::shared_ptr<ComponentDriver> ComponentDriver::createComponentDriver(std::shared_ptr<OComponent> component)
{
    return std::shared_ptr<ComponentDriver>(new ComponentDriver(std::move(component)));
}

ComponentDriver::ComponentDriver(std::shared_ptr<OComponent> component)
    : m_component(std::move(component))
    , m_metadata(new ComponentMasterMetadataEx)
{
}

// A driver dropped between begin and a successful end releases its writers here and runs the
// repair. After a successful end m_repairNeeded is false and no repair follows.
ComponentDriver::~ComponentDriver()
{
    abandon();
}

KQEREPAIR_STATUS ComponentDriver::abandon()
{
    deleteAnnulusWriter();
    return repairCheck();
}

// Runs one step with a common way out. The inner try turns foreign exceptions into
// ComponentDriverException; the outer one catches by reference, so the status set on e travels
// with the rethrow. The writers are released before the repair, so this recording holds no stream
// while the checker works on the volume. After a failure m_streamWriter is null, which makes later
// put and end calls fail too.
template <class Step>
void ComponentDriver::guarded(Step step)
{
    try {
        try {
            step();
        } catch (const ComponentDriverException&) {
            throw;
        } catch (const std::exception& e) {
            throw ComponentDriverException(std::string("ComponentDriver caught exception:") + e.what(), 0,
                                           KQE_CDRV_STD_EXCEPTION, CDRV_WIDEN(__FILE__), __FUNCTION__, __LINE__);
        } catch (...) {
            throw ComponentDriverException("unknown exception", 0, KQE_CDRV_UNKNOWN_EXCEPTION, CDRV_WIDEN(__FILE__),
                                           __FUNCTION__, __LINE__);
        }
    } catch (ComponentDriverException& e) {
        deleteAnnulusWriter();
        e.setRepairStatus(repairCheck());
        throw;
    }
}

void ComponentDriver::begin(ComponentMasterMetadata& metadata)
{
    guarded([&] { beginImpl(metadata); });
}

void ComponentDriver::put(const void* data, std::uint32_t size)
{
    guarded([&] { putImpl(data, size); });
}

void ComponentDriver::end()
{
    guarded([&] { endImpl(); });
}

// The refusals for an unsettled update or a refused volume come before any change. On media that
// is not write-once the temporary folder is made next, so a later refusal has to be undone by the
// repair. On write-once media the folder waits until the checks have passed and the volume is
// marked dirty.
void ComponentDriver::beginImpl(ComponentMasterMetadata& metadata)
{
    m_metadata->setComponentMasterMetadata(metadata);
    const ComponentMasterMetadata& cmm = m_metadata->getComponentMasterMetadata();
    // No recording starts over an unsettled update (its leftovers would be taken for this one's), nor
    // on a volume the check refuses.
    if (const KQE_RESULT unsettled = VolumeManagerImpl::writerRefusal(m_component->getKestoRootPath()))
        CDRV_FAIL(unsettled == VolumeManagerResult::INTERRUPTED ? "an interrupted update is pending on the volume"
                  : unsettled == RvfsCtrlVolume::kOpenFailed    ? "the disc driver does not answer for the volume"
                                                                : "the volume check refuses the volume",
                  unsettled);
    // The first change: a DISCMETA.XML that does not load (or none) is written new before it.
    if (const KQE_RESULT written = VolumeManagerImpl::writeNewDiscMeta(m_component->getKestoRootPath()))
        CDRV_FAIL("DISCMETA.XML could not be written new", written);
    // The recording is built under a temporary folder name. createComponentWriteManager derives
    // the same name again, and endImpl replaces it once everything is stored.
    const std::wstring tempName = FileNameDecorator::toNewTempName(m_component->getTargetId(), L"");
    const bool rMedia = m_component->getRvfsCtrlVolume()->isRMedia();
    if (!rMedia) {
        m_component->setTargetFolderName(tempName);
        if (!Util::createFolder(m_component->getBasePath()) ||
            !Util::createFolder(m_component->getTargetFolderPath()))
            CDRV_FAIL("createFolder error", KQE_CDRV_CREATE_FOLDER);
        // Set only when both folders exist: from here on a failure leaves something on the volume
        // that repairCheck has to deal with.
        m_repairNeeded = true;
    }
    m_component->setTargetFolderName(tempName);

    ComponentTableInfo table(m_component->getKestoPath().c_str());
    // Two outcomes are told apart: an empty optional means that the check itself failed, a false
    // value that the format may not be mixed with what the volume holds.
    const std::optional<bool> format = table.formatCheck(cmm.getFps(), cmm.getComponentParam().mixedRecMode);
    if (!format)
        CDRV_FAIL("ComponentTableInfo::formatCheck error", KQE_CDRV_FORMAT_CHECK);
    if (!*format)
        CDRV_FAIL("format can not intermingle", KQE_CDRV_INTERMINGLE);

    const _MehfInfo& header = cmm.getHeaderMehfInfo();
    for (std::uint32_t ch = 0; ch < cmm.getChNum() && ch < MEHF_AUDIO_MAX; ++ch) {
        if (componentChannelNotAudio(header, ch))
            CDRV_FAIL("NonAudio can not write", KQE_CDRV_NON_AUDIO);
    }
    if (cmm.getComponentParam().umidMode == 2 && table.checkUmid(cmm.getComponentUID(), std::wstring()))
        CDRV_FAIL("UMID is already exist.", KQE_CDRV_UMID_EXISTS);

    // This also stores the upper limit in m_metadata, which ComponentStreamWriter::create receives
    // below, so it has to run before the stream writer is created.
    checkDuration(cmm.getDuration());
    createComponentWriteManager();
    if (m_writeManager->getRemainingSize() < 1)
        CDRV_FAIL("Disc Full(remaining size is less than disc margin)", KQE_CDRV_DISC_FULL);
    const KQE_RESULT dirty = m_writeManager->markVolumeDirty();
    if (dirty != 0)
        CDRV_FAIL("RVFSCTL_MARK_VOLUME_DIRTY error", dirty);
    if (rMedia) {
        if (!Util::createFolder(m_component->getBasePath()) ||
            !Util::createFolder(m_component->getTargetFolderPath()))
            CDRV_FAIL("createFolder error", KQE_CDRV_CREATE_FOLDER);
        m_repairNeeded = true;
    }

    m_streamWriter = std::make_shared<ComponentStreamWriter>(*m_writeManager);
    m_metadata->setComponentId(m_component->getTargetId());
    // A body whose corrected duration falls outside the limits is refused here rather than left
    // to a later put or end.
    const KQE_RESULT created = m_streamWriter->create(*m_metadata);
    if (created != 0)
        CDRV_FAIL("ComponentStreamWriter::create error", created);
}

// Accepts durations from one annulus up to the smaller of the volume and clip limits, both ends
// included. With limits of 9000 and 7200 frames max is 7200: a duration of 7200 passes and 7201 is
// refused as a full disc.
void ComponentDriver::checkDuration(long long duration)
{
    const FpsType fps = m_metadata->getComponentMasterMetadata().getFps();
    const std::optional<long long> perAnnulus = CalcRecordableFrame::getFpaFromFps(fps);
    if (!perAnnulus)
        CDRV_FAIL("unknown MasterMetadata::video.fps", KQE_CDRV_UNKNOWN_FPS);
    if (duration < *perAnnulus)
        CDRV_FAIL("Duration too short", KQE_CDRV_TOO_SHORT);
    const std::optional<CalcRecordableFrame::MaxDur> limits =
        CalcRecordableFrame::getMaxRecordableFrame(m_component->getKestoPath(), fps);
    if (!limits)
        CDRV_FAIL("CalcRecordableFrame::getMaxRecordableFrame error", KQE_CDRV_MAX_RECORDABLE);
    const long long max = std::min(limits->volume, limits->clip);
    if (duration > max)
        CDRV_FAIL("Disc Full(Over max recordable frame)", KQE_CDRV_DISC_FULL);
    m_metadata->setMaxDuration(max);
}

// Tells the write manager where to write and which clip is the last one. targetFolderName must
// match the name set in beginImpl, or the manager would be given a folder other than the one
// created. A failed lookup of the last clip stops the recording before create is called.
void ComponentDriver::createComponentWriteManager()
{
    m_writeManager = std::make_shared<AnnulusFileIO::ComponentWriteManager>();
    AnnulusFileIO::ComponentWriteParameter parameter;
    parameter.clipFolderPath = m_component->getKestoPath() + L"CLPR/";
    parameter.basePath = m_component->getBasePath();
    parameter.targetFolderName = FileNameDecorator::toNewTempName(m_component->getTargetId(), L"");
    parameter.componentId = m_component->getTargetId();
    ClipTableInfo clips(m_component->getKestoPath().c_str());
    const std::pair<bool, std::wstring> lastClip = clips.getLastClipId();
    if (!lastClip.first)
        CDRV_FAIL("ClipTableInfo::getLastClipId error", KQE_CDRV_LAST_CLIP_ID);
    parameter.lastClipId = lastClip.second;
    parameter.clipType = clips.checkClipType();
    const KQE_RESULT result = m_writeManager->create(parameter);
    if (result != 0)
        CDRV_FAIL("ComponentWriteManager::create error", result);
}

// Works only between a successful begin and end; without a stream writer the call fails with
// KQE_ASW_PARAM. The remaining size is read afresh for each block, and a failure ends the whole
// recording through guarded.
void ComponentDriver::putImpl(const void* data, std::uint32_t size)
{
    if (!m_streamWriter)
        CDRV_FAIL("ComponentStreamWriter::putBodyData() error", KQE_ASW_PARAM);
    if (m_writeManager->getRemainingSize() < 1)
        CDRV_FAIL("Disc Full(remaining size is less than disc margin)", KQE_CDRV_DISC_FULL);
    const KQE_RESULT result = m_streamWriter->putBodyData(static_cast<const std::uint8_t*>(data), size);
    if (result != 0)
        CDRV_FAIL("ComponentStreamWriter::putBodyData() error", result);
}

// The stream is closed and the writers are released before the metadata is written, and the folder
// gets its final name last. m_repairNeeded stays true until the rename has succeeded, so a failure
// in any earlier step still leads to a repair. A second end fails at the null stream writer.
void ComponentDriver::endImpl()
{
    if (!m_streamWriter)
        CDRV_FAIL("ComponentStreamWriter::close() error", KQE_ASW_PARAM);
    const KQE_RESULT result = m_streamWriter->close();
    if (result != 0)
        CDRV_FAIL("ComponentStreamWriter::close() error", result);
    deleteAnnulusWriter();
    writeNrtMetaFile();
    const std::wstring finalFolder = m_component->getBasePath() + m_component->getTargetId();
    if (!MoveFileW(withoutTrailingSlash(m_component->getTargetFolderPath()).c_str(), finalFolder.c_str()))
        CDRV_FAIL("::MoveFile error", KQE_CDRV_MOVE_FILE);
    m_component->setTargetFolderName(m_component->getTargetId());
    m_repairNeeded = false;
}

// All writers are created and the index is loaded before the first store call, so a failure up to
// there has stored none of the files. Component info, index and alias list then follow in that
// order, with the flush last.
void ComponentDriver::writeNrtMetaFile()
{
    NRTMetaFileProviderParameter parameter;
    parameter.base = m_component.get();
    parameter.writeType = kComponentProviderWriteType;
    std::wcsncpy(parameter.targetId, m_component->getTargetId().c_str(), 5);
    NRTMetaFileProvider* provider = createNRTMetaFileProvider(parameter);
    if (provider == nullptr)
        CDRV_FAIL("createNRTMetaFileProvider() error", KQE_CDRV_PROVIDER);
    // Declared ahead of the writers, so at scope exit they are destroyed first and the provider
    // they were created with outlives them, also when CDRV_FAIL throws.
    ComponentProviderGuard release;

    ComponentInfoStreamWriter info;
    IndexStreamWriter index;
    std::unique_ptr<AliasStreamWriter> alias;
    if (m_component->getNamingMode() == 2 && !m_component->getAliasName().empty())
        alias = std::make_unique<AliasStreamWriter>();

    KQE_RESULT result = 0;
    if ((result = info.create(*provider)) != 0)
        CDRV_FAIL("ComponentInfoStreamWriter::create error", result);
    if ((result = index.create(*provider)) != 0)
        CDRV_FAIL("IndexStreamWriter::create error", result);
    if ((result = index.load()) != 0)
        CDRV_FAIL("IndexStreamWriter::load erro", result);
    if (alias) {
        if ((result = alias->create(*provider)) != 0)
            CDRV_FAIL("AliasStreamWriter::create error", result);
        // Without index data a new list cannot be made: the provider's last error says why.
        const Index::IndexData* data = index.getIndexData();
        IOErrorInfo last;
        if (data == nullptr)
            provider->getLastError(last);
        const KQE_RESULT noIndex =
            last.errorCode != 0 ? static_cast<KQE_RESULT>(last.errorCode) : NRTFileIOResult::kIndexMissing;
        if ((result = alias->loadOrInit(data, noIndex)) != 0)
            CDRV_FAIL(data == nullptr ? "IndexStreamWriter::getIndexData error" : "AliasStreamWriter::init error",
                      result);
    }
    if ((result = info.init(*m_metadata)) != 0)
        CDRV_FAIL("ComponentInfoStreamWriter::init error", result);
    if ((result = info.store()) != 0)
        CDRV_FAIL("ComponentInfoStreamWriter::store error", result);
    if ((result = index.addComponent(*m_metadata)) != 0)
        CDRV_FAIL("IndexStreamWriter::addComponent error", result);
    if ((result = index.store()) != 0)
        CDRV_FAIL("IndexStreamWriter::store error", result);
    if (alias) {
        // Value-initialised, so whatever the bounded copies leave unwritten stays zero.
        Alias::ComponentAlias entry{};
        std::wcsncpy(entry.ComponentId, m_component->getTargetId().c_str(), 5);
        Util::cpyUmid22_32p(entry.umid, m_metadata->getComponentMasterMetadata().getComponentUID());
        std::wcsncpy(entry.value, m_component->getAliasName().c_str(), 63);
        if ((result = alias->addComponentAliasName(entry)) != 0)
            CDRV_FAIL("AliasStreamWriter::addComponentAliasName error", result);
        if ((result = alias->store()) != 0)
            CDRV_FAIL("AliasStreamWriter::store error", result);
    }
    if ((result = provider->flush()) != 0)
        CDRV_FAIL("NRTMetaFileProvider::flush error", result);
}

// The stream writer was built on a reference to the write manager, so it goes first. Both resets
// do nothing on empty pointers, which allows repeated calls.
void ComponentDriver::deleteAnnulusWriter()
{
    m_streamWriter.reset();
    m_writeManager.reset();
}

// The flag is cleared before the repair starts, so a later abandon or the destructor does not
// repair the same recording again; such a call returns 0.
KQEREPAIR_STATUS ComponentDriver::repairCheck()
{
    if (!m_repairNeeded)
        return 0;
    m_repairNeeded = false;
    VolumeChecker checker(m_component->getKestoRootPath());
    return checker.repairVolume(*m_component->getRvfsCtrlVolume());
}
