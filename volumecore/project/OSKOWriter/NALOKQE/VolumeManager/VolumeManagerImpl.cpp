/*
 * Edits the metadata files of a clip volume, checks and repairs the volume, and works out how much
 * can still be recorded on it. The rewrite methods pass their bytes to updateProcess, which loads
 * the index, parses the bytes into one writer, then stores, checks and flushes. finishRewrite
 * takes that result, repairs the volume if a repair was asked for, and may then update the disc
 * metadata version. A result of 0 means success throughout. m_repairOnFailure, m_repairStatus and
 * m_markDirtyPending carry state from one call to the next, so the order of calls matters.
 */
#include "VolumeManager/VolumeManagerImpl.h"

#include <algorithm>
#include <optional>

#include <AnnulusFileIO/RVFSVolume.h>
#include <NALOKQE/ConvertFunc.h>
#include <NALOKQE/IndexFile.h>
#include <NALOKQE/OEditList.h>
#include <NALOKQE/RefChecker.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeSettings.h>
#include <NALOKQE/WriterUtil.h>
#include <NALOKQEAPI/DataBuffer.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/EditlistNRTMetaStreamWriter.h>
#include <NRTFileIO/EnumText.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <OSKOCOREAPI/VolumeConfinement.h>
#include <OSKOCOREAPI/xstring.h>

#include "../Common/CommonLog.h"
#include "VolumeManager/CalcRecordableFrame.h"
#include "VolumeManager/NRTCreator.h"

namespace {

// Parses the edited bytes into the writer, when there are any.
template <typename Writer>
KQE_RESULT volumeManagerParseInto(Writer& writer, const NALOKQE::DataBuffer* buffer)
{
    // Without bytes the writer keeps what it already holds and the caller sees success, so
    // updateProcess still goes on to store, check and flush.
    if (buffer == nullptr || buffer->m_data == nullptr || buffer->m_length == 0)
        return 0;
    const unsigned long length = static_cast<unsigned long>(buffer->m_length);
    return writer.parse(buffer->m_data, length);
}

} // namespace

// The volume is the folder the path names, whatever path names it.
VolumeManagerImpl::VolumeManagerImpl(const std::wstring& volumePath)
    : m_volumePath(OSKOCORE::resolvedVolumeRoot(volumePath)), m_kestoPath(m_volumePath + L"/" + L"KESTO" + L"/"),
      m_clipPath(m_kestoPath + L"CLPR/"),
      m_editlistPath(m_kestoPath + L"EDTR/"), m_componentPath(m_kestoPath + L"CMPTR/")
{
    // Every operation reads the volume's metadata through the metadata libraries.
    Util::startMetaLibraries();
}

VolumeManagerImpl::~VolumeManagerImpl() { IndexFile::clear(); }

KQE_RESULT VolumeManagerImpl::updateDiscInfo(IndexStreamWriter* /*index*/, DiscInfoStreamWriter* /*discInfo*/,
                                             const std::wstring& /*oldName*/, const std::wstring& /*newName*/,
                                             ClipNRTMetaStreamWriter* /*nrtMeta*/)
{
    return 0;
}

KQE_RESULT VolumeManagerImpl::checkVolume()
{
    // Any checker code other than 0, 1 and 2 ends as CHECK_FAILED, so a code added to the checker
    // needs its own case here to be told apart.
    switch (VolumeChecker(m_volumePath).checkVolume()) {
    case 0:
        return 0;
    case 1:
        return VolumeManagerResult::INTERRUPTED;
    case 2:
        return VolumeManagerResult::INDEX_FOLDERS_DIFFER;
    default:
        return VolumeManagerResult::CHECK_FAILED;
    }
}

// Looser than checkVolume: only a pending or unreadable state gives an error, and every other
// answer lets the update go on. An empty path counts as settled.
KQE_RESULT VolumeManagerImpl::unsettledUpdate(const std::wstring& volumePath, bool aliasListReplaced)
{
    if (volumePath.empty())
        return 0;
    // What keeps an update off is pending or unreadable: the view's reading is not asked for.
    switch (VolumeChecker(volumePath).checkVolume(aliasListReplaced, false)) {
    case VolumeChecker::CHECK_PENDING:
        return VolumeManagerResult::INTERRUPTED;
    case VolumeChecker::CHECK_UNREADABLE:
        return VolumeManagerResult::CHECK_FAILED;
    default:
        return 0;
    }
}

KQE_RESULT VolumeManagerImpl::updateRefusal(const std::wstring& volumePath, bool aliasListReplaced)
{
    // The order of these tests ranks the answers: an unreadable volume is reported first, then
    // missing mount information, and last a pending state, which is held in unsettled until the
    // mount has been queried.
    const KQE_RESULT unsettled = unsettledUpdate(volumePath, aliasListReplaced);
    if (unsettled == VolumeManagerResult::CHECK_FAILED)
        return unsettled;
    if (!volumePath.empty() && !RvfsCtrlVolume::mountInformationOf(volumePath))
        return RvfsCtrlVolume::kOpenFailed;
    return unsettled;
}

KQE_RESULT VolumeManagerImpl::writerRefusal(const std::wstring& volumePath, bool aliasListReplaced)
{
    return updateRefusal(volumePath, aliasListReplaced);
}

// Returns the text to write, or an empty string when nothing is to be written. The disc metadata
// must be pending or missing, and the medium must be known to take it.
std::string VolumeManagerImpl::discMetaToWrite(const std::wstring& volumePath)
{
    if (volumePath.empty())
        return std::string();
    const VolumeChecker checker(volumePath);
    if (checker.checkDiscMeta() != VolumeChecker::CHECK_PENDING && !checker.discMetaMissing())
        return std::string();
    // Missing mount information is treated like a medium that refuses the write, so the fresh text
    // is built only after a definite yes.
    if (!mediumTakesDiscMeta(volumePath).value_or(false))
        return std::string();
    return checker.freshDiscMeta();
}

// Keeps "cannot tell" (no value) apart from "no" (false), so each caller decides what an
// unreadable mount means to it.
std::optional<bool> VolumeManagerImpl::mediumTakesDiscMeta(const std::wstring& volumePath)
{
    const std::optional<RVFS_MOUNT_INFORMATION> mount = RvfsCtrlVolume::mountInformationOf(volumePath);
    if (!mount)
        return std::nullopt;
    // Setting bit 0x04 lets one comparison accept two medium types: 0x53 | 0x04 and 0x57 | 0x04
    // both give 0x57, while 0x52 gives 0x56 and is refused. Any write protect reason also refuses
    // the medium.
    return (mount->MediumType | 0x04) == 0x57 && mount->WriteProtectReasonFlags == 0;
}

KQE_RESULT VolumeManagerImpl::writeNewDiscMeta(const std::wstring& volumePath)
{
    if (discMetaToWrite(volumePath).empty())
        return 0;
    // Only REPAIR_FAILED becomes an error; the other outcomes of the mending count as success.
    return VolumeChecker(volumePath).mendDiscMeta(true) == VolumeChecker::REPAIR_FAILED ? VolumeManagerResult::FOLDER_STEP
                                                                                       : 0;
}

KQE_RESULT VolumeManagerImpl::repairVolume(bool alreadyPrivileged)
{
    RvfsCtrlVolume volume(m_volumePath);
    if (!volume.openVolumeHandle())
        return VolumeManagerResult::VOLUME_UNOPENED;
    // A caller whose volume has already entered privileged mode passes true and the step is left
    // out. Otherwise a failed entry ends the call before the repair starts, and m_repairStatus
    // keeps its earlier value.
    if (!alreadyPrivileged) {
        if (const KQE_RESULT result = volume.enterPrivilegedMode(true))
            return result;
    }
    // The raw status is kept besides the returned result, because updateDiscMetaVersionWithStatus
    // reads it later. Only status 3 is reported as a failure.
    m_repairStatus = VolumeChecker(m_volumePath).repairVolume(volume);
    return m_repairStatus == 3 ? VolumeManagerResult::REPAIR_FAILED : 0;
}

KQE_RESULT VolumeManagerImpl::markVolumeDirty(RvfsCtrlVolume* /*volume*/)
{
    if (!m_markDirtyPending || !RvfsCtrlVolume::isRMediaOf(m_volumePath))
        return 0;
    std::string path;
    // The volume is opened by a narrow path. A path that cannot be converted is returned as a
    // refusal, so no exception leaves this method.
    try {
        path = xercesc_x::w2c(m_volumePath.c_str());
    } catch (...) {
        return VolumeManagerResult::DIRTY_REFUSED;
    }
    AnnulusFileIO::RVFSVolume disc;
    if (!disc.openVolume(path.c_str()) || !disc.markVolumeDirty(m_fsFlushPolicy))
        return VolumeManagerResult::DIRTY_REFUSED;
    // Cleared only once the volume has been marked, so after a refusal the next call tries again,
    // and after a success later calls return 0 at once.
    m_markDirtyPending = false;
    return 0;
}

void VolumeManagerImpl::judgeRepairVolume(KQE_RESULT result, const RvfsCtrlVolume* volume)
{
    if (result == 0 || !m_repairOnFailure)
        return;
    // The repair's own result is dropped, and the flag is cleared whatever it was: one request
    // gives at most one repair. A null volume counts as not privileged.
    repairVolume(volume != nullptr && volume->isEnterPrivilegedMode());
    m_repairOnFailure = false;
}

// Does the same for callers without a volume at hand, and hands back the result it was given, so a
// repair that works does not hide the failure that led to it.
KQE_RESULT VolumeManagerImpl::repairOnFailure(KQE_RESULT result)
{
    if (result != 0 && m_repairOnFailure) {
        repairVolume(false);
        m_repairOnFailure = false;
    }
    return result;
}

void VolumeManagerImpl::updateDiscMetaVersionWithStatus(KQE_RESULT result, std::shared_ptr<OBase> object)
{
    // After a failed operation the version is still updated if m_repairStatus is 1, so the repair
    // has to run before this test.
    if (result == 0 || m_repairStatus == 1)
        updateDiscMetaVersion(std::move(object));
}

void VolumeManagerImpl::updateDiscMetaVersion(std::shared_ptr<OBase> object)
{
    // The operation before has completed and keeps its result; the volume stays as it is.
    if (const KQE_RESULT result = updateDiscMetaVersionImpl(std::move(object)))
        KQE_LOG_ERROR(L"updateDiscMetaVersion() error result=0x%08X", result);
}

KQE_RESULT VolumeManagerImpl::updateDiscMetaVersionImpl(std::shared_ptr<OBase> object)
{
    if (VolumeSettings::of(m_volumePath).osko23Mode) {
        KQE_LOG_DEBUG(L"running on OSKO2.3 mode, updateDiscMetaVersion() process is skipped.");
        return 0;
    }
    NRTCreator creator(*this);
    return creator.createStreamWriter(std::move(object), WRITE_TYPE_DISC_META, NRT_WRITER_DISC_META, L"");
}

KQE_RESULT VolumeManagerImpl::updateProcess(std::shared_ptr<OBase> object, int writeType, int flags,
                                            std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    // Must come first, since the target ID and folder below are read from the object.
    if (!object)
        return VolumeManagerResult::INVALID_NAME;
    const std::wstring targetId = object->getTargetId();
    // An item's file is replaced inside its folder: a folder in place of one of its files would
    // stop the update half way, so it is refused before anything changes.
    if ((writeType == WRITE_TYPE_CLIP_NRT_META || writeType == WRITE_TYPE_EDITLIST_NRT_META) &&
        itemFolderHoldsFolder(object->getTargetFolderPath()))
        return VolumeManagerResult::FOLDER_STEP;
    NRTCreator creator(*this);
    // The index writer is requested whatever the caller's flags are, because the index is loaded
    // next for every write type.
    KQE_RESULT result =
        creator.createStreamWriter(object, static_cast<WriteType>(writeType), flags | NRT_WRITER_INDEX, L"");
    if (result != 0)
        return result;
    if ((result = creator.m_index->load()) != 0)
        return result;
    // Belongs to the index writer, which the creator holds for the rest of the method. It may be
    // null, as the alias case below allows for.
    const Index::IndexData* index = creator.m_index->getIndexData();

    std::unique_ptr<RefCheckerBase> checker;
    // Points to the writer chosen in the switch without owning it, so that the steps after the
    // switch are shared by all write types.
    NRTMetaStreamWriter* edited = nullptr;
    switch (writeType) {
    case WRITE_TYPE_CLIP_NRT_META: {
        // When the creator made no such writer there is nothing to edit, and the update ends as a
        // success without a flush. The other cases follow the same rule.
        if (!creator.m_clipNrtMeta)
            return 0;
        auto clipChecker = std::make_unique<ClipNRTMetaRefChecker>(creator.m_index, index, creator.m_clipNrtMeta);
        clipChecker->setID(targetId);
        checker = std::move(clipChecker);
        edited = creator.m_clipNrtMeta.get();
        result = volumeManagerParseInto(*creator.m_clipNrtMeta, buffer.get());
        break;
    }
    case WRITE_TYPE_EDITLIST_NRT_META: {
        if (!creator.m_editlistNrtMeta)
            return 0;
        auto editlistChecker =
            std::make_unique<EditlistNRTMetaRefChecker>(creator.m_index, index, creator.m_editlistNrtMeta);
        editlistChecker->setID(targetId);
        checker = std::move(editlistChecker);
        edited = creator.m_editlistNrtMeta.get();
        result = volumeManagerParseInto(*creator.m_editlistNrtMeta, buffer.get());
        break;
    }
    case WRITE_TYPE_DISC_META:
        if (!creator.m_discMeta)
            return 0;
        checker = std::make_unique<DiscMetaRefChecker>(creator.m_index, index, creator.m_discMeta);
        edited = creator.m_discMeta.get();
        result = volumeManagerParseInto(*creator.m_discMeta, buffer.get());
        break;
    case WRITE_TYPE_ALIAS:
        if (!creator.m_alias)
            return 0;
        checker = std::make_unique<NullRefChecker>(creator.m_index, index);
        edited = creator.m_alias.get();
        // The alias list is loaded before the edit is parsed. If loading fails but listStands()
        // holds and the buffer has bytes, the list starts again from the index's kestoId; with an
        // empty buffer the loading error is returned.
        result = creator.m_alias->loadOrInit(index, VolumeManagerResult::NO_INDEX);
        // A list that loads from neither file gives way to an edited one only (its way out).
        if (result != 0 && index != nullptr && creator.m_alias->listStands() && buffer && buffer->m_data != nullptr &&
            buffer->m_length != 0)
            result = creator.m_alias->init(index->kestoId);
        // Leaves here because the parse below overwrites result, which would lose the loading
        // error.
        if (result != 0)
            return result;
        result = volumeManagerParseInto(*creator.m_alias, buffer.get());
        break;
    default:
        return 0;
    }
    // Each step runs only if the one before returned 0, so a parse, store or reference check that
    // fails keeps the flush from happening.
    if (result == 0)
        result = edited->store();
    if (result == 0)
        result = checker->doCheck();
    if (result == 0)
        result = creator.flush();
    return result;
}

KQE_RESULT VolumeManagerImpl::rewriteClipNRTMetaFileImpl(std::shared_ptr<OClip> object,
                                                         std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    return updateProcess(std::move(object), WRITE_TYPE_CLIP_NRT_META, NRT_WRITER_CLIP_NRT_META | NRT_WRITER_DISC_INFO,
                         std::move(buffer));
}

KQE_RESULT VolumeManagerImpl::rewriteEdlNRTMetaFileImpl(std::shared_ptr<OEditList> object,
                                                        std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    return updateProcess(std::move(object), WRITE_TYPE_EDITLIST_NRT_META, NRT_WRITER_EDITLIST_NRT_META,
                         std::move(buffer));
}

KQE_RESULT VolumeManagerImpl::rewriteDiscMetaFileImpl(std::shared_ptr<OBase> object,
                                                      std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    return updateProcess(std::move(object), WRITE_TYPE_DISC_META, NRT_WRITER_DISC_META, std::move(buffer));
}

KQE_RESULT VolumeManagerImpl::rewriteAliasFileImpl(std::shared_ptr<OBase> object,
                                                   std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    return updateProcess(std::move(object), WRITE_TYPE_ALIAS, NRT_WRITER_ALIAS, std::move(buffer));
}

// Repair comes before the version update, which depends on the status the repair leaves. For
// example, a failed clip rewrite whose repair ends with status 1 still gets its version update,
// yet the caller receives the original error.
KQE_RESULT VolumeManagerImpl::finishRewrite(KQE_RESULT result, const std::shared_ptr<OBase>& object, bool updateVersion)
{
    // A null object gets this far, because updateProcess turns it into INVALID_NAME instead of
    // stopping the caller; the repair then enters privileged mode itself.
    judgeRepairVolume(result, object ? object->getRvfsCtrlVolume() : nullptr);
    if (updateVersion)
        updateDiscMetaVersionWithStatus(result, object);
    return result;
}

KQE_RESULT VolumeManagerImpl::rewriteClipNRTMetaFile(std::shared_ptr<OClip> object,
                                                     std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    // The object is copied into the first call, not moved, because finishRewrite needs it
    // afterwards.
    return finishRewrite(rewriteClipNRTMetaFileImpl(object, std::move(buffer)), object, true);
}

KQE_RESULT VolumeManagerImpl::rewriteEdlNRTMetaFile(std::shared_ptr<OEditList> object,
                                                    std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    return finishRewrite(rewriteEdlNRTMetaFileImpl(object, std::move(buffer)), object, true);
}

KQE_RESULT VolumeManagerImpl::rewriteDiscMetaFile(std::shared_ptr<OBase> object,
                                                  std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    return finishRewrite(rewriteDiscMetaFileImpl(object, std::move(buffer)), object, false);
}

KQE_RESULT VolumeManagerImpl::rewriteAliasFile(std::shared_ptr<OBase> object,
                                               std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    return finishRewrite(rewriteAliasFileImpl(object, std::move(buffer)), object, false);
}

KQE_RESULT VolumeManagerImpl::getRecordableFrame(int* frames)
{
    if (frames == nullptr)
        return KQE_CRF_PARAM_ERROR;
    int seconds = 0;
    return getRecordableFrame(*frames, seconds);
}

KQE_RESULT VolumeManagerImpl::getRecordableFrame(int& frames, int& seconds)
{
    // Asked without a format, the calculator answers nothing: the frames and seconds are counted
    // in one fixed format, so that a recording never raises them.
    CalcRecordableFrame calculator(m_kestoPath);
    const ClipTableInfo table(m_kestoPath.c_str());
    long long count = 0;
    const KQE_RESULT result = calculator.getRecordableFrameCount(
        count, seconds, table.checkClipType(), CalcRecordableFrame::CodecSpecificInfo::recordingFormat());
    // On failure frames is left untouched. A count above 2147483647 is cut to that value, since a
    // plain cast to int could turn it negative.
    if (result == 0)
        frames = static_cast<int>(std::min<long long>(count, 0x7FFFFFFF));
    return result;
}

KQE_RESULT VolumeManagerImpl::getRecordableTime(const std::vector<K1UTILITY::UtilityTimeCalculateInfo>& infos,
                                                K1UTILITY::CalcBaseVideoFormat format, long long wroteFrames,
                                                int& seconds, long long& remainingBytes)
{
    // The operating point picks the codec the space is counted in, while infos only supplies the
    // rate of the duration limit and the clip type. The frames already written come from the
    // caller.
    CalcRecordableFrameNoIndex calculator(m_kestoPath, wroteFrames);
    const std::optional<CalcRecordableFrame::CodecSpecificInfo> info =
        CalcRecordableFrame::CodecSpecificInfo::fromOperatingPointType(format);
    if (!info)
        return KQE_CRF_PARAM_ERROR;
    const bool zorv = RvfsCtrlVolume::readZorvMode();
    // The mode just read is stored in the volume's settings even if the calculation below fails.
    VolumeSettings::update(m_volumePath, [zorv](VolumeSettings& settings) { settings.zorvMode = zorv; });

    FpsType fps = FpsType::FPS_25P;
    ClipTableInfo::CLIP_TYPE clipType = 0;
    if (infos.empty()) {
        KQE_LOG_INFO(L"fpsFroMaxRecordable is default(P25:%d)", static_cast<int>(fps));
    } else {
        try {
            // Only the first entry counts. An unknown frame rate falls back to 25P with clip type
            // 0, whereas an unknown codec keeps the rate that was read and gives clip type 2,
            // since videoType stays VIDEOTYPE_NONE.
            fps = FpsFromXML(infos.front().frameRate.c_str());
            KQE_LOG_INFO(L"fpsFroMaxRecordable is %d", static_cast<int>(fps));
            VideoType videoType = VIDEOTYPE_NONE;
            try {
                videoType = ConvertFunc::Cnv_VideoCodecType_VideoType(VideoCodecFromXML(infos.front().videoCodec.c_str()));
            } catch (...) {
                // An unknown codec text is not the Zorv codec.
            }
            clipType = videoType == VIDEOTYPE_AVC ? 1 : 2;
        } catch (...) {
            KQE_LOG_INFO(L"exception occured from FpsFromXML().");
            fps = FpsType::FPS_25P;
            clipType = 0;
        }
    }
    // Has to be set before the calculation, which uses this rate for the volume's duration limit.
    calculator.setFpsForMaxRecordable(fps);

    int status = 0;
    const KQE_RESULT result = calculator.getRecordableFrame(status, seconds, clipType, &*info);
    if (result != 0)
        return result;
    // Has a value only after the calculation has read the volume, so it is asked for last.
    const std::optional<long long> sectors = calculator.getRemainingSizeSector();
    if (!sectors) {
        KQE_LOG_INFO(L"calcRecordableFrame.m_remainingSizeSector is NULL !!");
        return KQE_CRF_PARAM_ERROR;
    }
    // Sectors are 2048 bytes, so 1000 free sectors give 2048000. This is set only on full success,
    // while seconds may already have been written when an error is returned.
    remainingBytes = *sectors * 2048;
    return 0;
}
