// The volume manager's user metadata file, volume label, management-file check and the list of a
// volume's non-real-time files.
#include "VolumeManager/VolumeManagerImpl.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include <NALOKQE/ClipTableInfo.h>
#include <NALOKQE/EditListTableInfo.h>
#include <NALOKQE/OUserMeta.h>
#include <NALOKQE/RvfsCtrlVolume.h>
#include <NALOKQE/VolumeChecker.h>
#include <NALOKQE/VolumeWriterLock.h>
#include <NALOKQE/WriterUtil.h>
#include <NALOKQEAPI/DataBuffer.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/GeneralMetaStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/PATH.h>
#include <OSKOCOREAPI/xstring.h>
#include <idx/idx_parse.h>
#include <metaxml/meta_namespace.h>

#include "../Common/CommonLog.h"
#include "VolumeManager/FolderUtil.h"
#include "VolumeManager/NRTCreator.h"
#include "VolumeManager/VolumeManagerResult.h"

namespace {

// The alias check's answers that are no corruption: a list the writer cannot accept, and none or
// one that cannot be opened (what stands there is the volume check's).
constexpr KQE_RESULT kKestoAliasUnusable = 0x8400000f;
constexpr KQE_RESULT kKestoAliasNotOpened = 0x84000011;

// The kind of a user metadata file among a clip's metadata entries.
constexpr std::int32_t kUserMetaEntryKind = DravikMetadataType::KLV_META;

// An entry's file name, within its field.
std::wstring userMetaEntryFile(const Index::Meta& meta)
{
    constexpr std::size_t field = sizeof meta.file / sizeof meta.file[0];
    return std::wstring(meta.file, ::wcsnlen(meta.file, field));
}

// The clip's index entry as the index writer holds it: 0x87000008 without index data, 0x8700000a
// when the clip is not listed.
KQE_RESULT findUserMetaClip(IndexStreamWriter& index, const std::wstring& clipId, Index::Clip& clip)
{
    const Index::IndexData* data = index.getIndexData();
    if (data == nullptr)
        return VolumeManagerResult::NO_INDEX;
    for (const Index::Clip& entry : data->clipTable.clip) {
        if (clipId == entry.clipId) {
            clip = entry;
            return 0;
        }
    }
    return VolumeManagerResult::NOT_FOUND;
}

} // namespace

KQE_RESULT VolumeManagerImpl::rewriteUserMetaFile(const std::wstring& clipName, std::shared_ptr<OUserMeta> object,
                                                  std::shared_ptr<NALOKQE::DataBuffer> buffer,
                                                  _OSKO_NAMING_MODE /*namingMode*/)
{
    return finishRewrite(rewriteUserMetaFileImpl(clipName, object, std::move(buffer)), object, false);
}

KQE_RESULT VolumeManagerImpl::deleteUserMetaFile(const std::wstring& clipName, _OSKO_NAMING_MODE namingMode)
{
    return repairOnFailure(deleteUserMetaFileImpl(clipName, namingMode));
}

KQE_RESULT VolumeManagerImpl::setVolumeLabel(const std::wstring& label)
{
    return repairOnFailure(setVolumeLabelImpl(label));
}

KQE_RESULT VolumeManagerImpl::rewriteUserMetaFileImpl(const std::wstring& clipName, std::shared_ptr<OUserMeta> object,
                                                      std::shared_ptr<NALOKQE::DataBuffer> buffer)
{
    // A writer of another kind hands no target.
    if (!object)
        return VolumeManagerResult::NOT_FOUND;
    ClipTableInfo table(m_kestoPath.c_str());
    std::wstring clipId = clipName;
    if (object->getNamingMode() == 2 && !object->getAliasName().empty()
        && !table.isExistArbitraryName(clipName, &clipId).second)
        return VolumeManagerResult::NOT_FOUND;
    // The id names the clip's folder: nothing but a clip id may reach a path.
    if (!ClipTableInfo::checkContentsId(clipId))
        return VolumeManagerResult::INVALID_NAME;
    // A folder in place of one of the clip's files would stop the update half way.
    if (itemFolderHoldsFolder(m_clipPath + clipId))
        return VolumeManagerResult::FOLDER_STEP;

    const bool create = object->getWriteMode() == 0;
    NRTCreator creator(*this);
    KQE_RESULT result = create
        ? creator.createStreamWriter(object, WRITE_TYPE_NEW_USER_META, NRT_WRITER_GENERAL_META | NRT_WRITER_INDEX, L"")
        : creator.createStreamWriter(object, WRITE_TYPE_REPLACE_USER_META, NRT_WRITER_GENERAL_META, L"");
    if (result != 0)
        return result;
    if (create)
        m_fsFlushPolicy = 1;

    Index::Clip clip{};
    const TableInfoBase::Result found = table.isExistContentsID(clipId.c_str(), &clip);
    if (!found.first)
        return VolumeManagerResult::NO_INDEX;
    if (!found.second)
        return VolumeManagerResult::NOT_FOUND;

    GeneralMetaStreamWriter* general = creator.getGeneralMeta();
    const unsigned char* bytes = buffer ? buffer->m_data : nullptr;
    const unsigned long long size = buffer ? buffer->m_length : 0;
    if ((result = general->parse(bytes, size, clip)) != 0 || (result = general->store()) != 0)
        return result;

    FolderUtil folder(*this, object);
    if (create) {
        IndexStreamWriter* index = creator.getIndex();
        if ((result = index->load()) != 0)
            return result;
        Index::Meta entry{};
        std::swprintf(entry.file, sizeof entry.file / sizeof entry.file[0], L"%lsM02.KLV", clipId.c_str());
        entry.type.value = kUserMetaEntryKind;
        clip.meta.push_back(entry);
        if ((result = index->updateClip(clipId.c_str(), clip)) != 0 || (result = index->store()) != 0)
            return result;
        if ((result = folder.makeTempFolder(FolderUtil::MAKE_NEW_USER_META, clipId)) != 0)
            return result;
    }
    if ((result = creator.flush()) != 0)
        return result;
    if (create && !folder.renameToCompleteNameFolder())
        return VolumeManagerResult::FOLDER_STEP;
    return 0;
}

KQE_RESULT VolumeManagerImpl::deleteUserMetaFileImpl(const std::wstring& clipName, _OSKO_NAMING_MODE namingMode)
{
    if (namingMode == 1 && ClipTableInfo::getContentsIdType(clipName) == 2)
        return VolumeManagerResult::NAMING_MODE;
    if (!ClipTableInfo::checkContentsName(clipName, namingMode))
        return VolumeManagerResult::INVALID_NAME;
    std::wstring clipId = clipName;
    if (namingMode == 2 && !ClipTableInfo::checkStandardFormContentsName(clipName)) {
        ClipTableInfo table(m_kestoPath.c_str());
        if (!table.isExistArbitraryName(clipName, &clipId).second)
            return VolumeManagerResult::NOT_FOUND;
        if (!ClipTableInfo::checkContentsId(clipId))
            return VolumeManagerResult::INVALID_NAME;
    }

    auto object = std::make_shared<OUserMeta>(m_volumePath, clipId, 1, 2);
    if (object->good() != 0)
        return object->good();
    NRTCreator creator(*this);
    KQE_RESULT result = creator.createStreamWriter(object, WRITE_TYPE_DELETE_USER_META, NRT_WRITER_INDEX, L"");
    if (result != 0)
        return result;

    IndexStreamWriter* index = creator.getIndex();
    if ((result = index->load()) != 0)
        return result;
    Index::Clip clip{};
    if ((result = findUserMetaClip(*index, clipId, clip)) != 0)
        return result;
    std::wstring removed;
    for (auto it = clip.meta.begin(); it != clip.meta.end(); ++it) {
        if (static_cast<std::int32_t>(it->type.value) == kUserMetaEntryKind) {
            removed = userMetaEntryFile(*it);
            clip.meta.erase(it);
            break;
        }
    }
    if ((result = index->updateClip(clipId.c_str(), clip)) != 0 || (result = index->store()) != 0)
        return result;
    // The file goes with its entry, unless another entry still names it; only a name of the
    // clip's own user metadata file is taken.
    const std::wstring fileName = clipId + L"M02.KLV";
    const bool stillListed = std::any_of(clip.meta.begin(), clip.meta.end(),
                                         [&fileName](const Index::Meta& meta) { return userMetaEntryFile(meta) == fileName; });
    if (removed == fileName && !stillListed)
        creator.getProvider()->getImpl()->removeAtCommit(fileName);

    FolderUtil folder(*this, object);
    if ((result = folder.makeTempFolder(FolderUtil::MAKE_DELETE_USER_META, clipId)) != 0
        || (result = creator.flush()) != 0)
        return result;
    return folder.renameToCompleteNameFolder() ? 0 : VolumeManagerResult::FOLDER_STEP;
}

KQE_RESULT VolumeManagerImpl::setVolumeLabelImpl(const std::wstring& label)
{
    auto object = std::make_shared<OBase>(m_volumePath, L"", 1, 3, 1, 1);
    if (object->good() != 0)
        return object->good();
    NRTCreator creator(*this);
    KQE_RESULT result = creator.createStreamWriter(object, WRITE_TYPE_DISC_META, NRT_WRITER_DISC_META, L"");
    if (result != 0)
        return result;
    DiscMetaStreamWriter* discMeta = creator.getDiscMeta();
    if ((result = creator.loadDiscMeta()) != 0)
        return result;
    result = label.empty() ? discMeta->deleteUserDiscId() : discMeta->setUserDiscId(label);
    if (result != 0 || (result = discMeta->store()) != 0)
        return result;
    return creator.flush();
}

KQE_RESULT VolumeManagerImpl::checkKestoFile(const Volume_Param& param, std::string& message)
{
    const XercesInitializer xerces;
    if (!xerces.good())
        return VolumeManagerResult::XML_INIT;

    RvfsCtrlVolume volume(m_volumePath);
    if (!volume.openVolumeHandle())
        return VolumeManagerResult::KESTO_CHECK_UNOPENED;
    // This volume's limit, for this check alone: the process's stays as it is for every other.
    const std::int32_t clipLimit =
        volume.isRMedia() || volume.isTL_RE() ? Util::kMostClipsOfAVolume : 300;

    bool hasComponents = false;
    IndexStreamWriter index;
    KQE_RESULT result = index.loadAndCheck(m_kestoPath.c_str(), param, hasComponents, message, clipLimit);
    if (result != 0)
        return result;
    if (!hasComponents) {
        std::vector<std::wstring> folders;
        Util::FolderList(m_componentPath).getSubFolderList(folders, L"*.*");
        if (!folders.empty()) {
            KQE_LOG_DEBUG(L"Componet exist but Index has not component");
            return VolumeManagerResult::COMPONENTS_NOT_INDEXED;
        }
    }

    AliasStreamWriter alias;
    result = alias.loadAndCheck(m_kestoPath.c_str());
    if (result == 0 || result == kKestoAliasUnusable)
        return result;
    if (result == kKestoAliasNotOpened)
        return 0;
    // A list the alias library refuses is taken again from a sound backup, so no alias is lost.
    // Without one, a list of the volume's own is never deleted, whatever refuses it: the check
    // names it with its way out (a list given again whole keeps the sound entries). Only another
    // volume's list (its kestoIdRef not the index's) goes, with its backup.
    AliasStreamWriter backup;
    const bool backupSound = backup.loadAndCheck(m_kestoPath.c_str(), "ALIAS.BUP") == 0;
    const std::string kesto = xercesc_x::w2c(m_kestoPath.c_str());
    const bool foreign = !message.empty() && AliasStreamWriterImpl::ofOtherVolume(kesto + "ALIAS.XML", message) &&
                         AliasStreamWriterImpl::ofOtherVolume(kesto + "ALIAS.BUP", message);
    if (!backupSound && !foreign) {
        KQE_LOG_DEBUG(L"ALIAS.XML is refused, and so is ALIAS.BUP: left for the check\n");
        return 0;
    }
    KQE_LOG_DEBUG(backupSound ? L"ALIAS.XML is corrupt. ALIAS.BUP copied over it ...\n"
                              : L"ALIAS.XML is another volume's. ALIAS.XML delete ...\n");
    // The mend is a write: it waits for the writer lock (a writer never leaves ALIAS.XML half made).
    const VolumeWriterLock writer(m_volumePath);
    if (writer.result() != 0)
        return writer.result();
    result = volume.enterPrivilegedMode(true);
    if (result == RvfsCtrlVolume::kWriteProtected)
        return 0;
    if (result != 0)
        return result;
    if (backupSound) {
        // Killed half-way, the list is corrupt again and its backup still sound: the next check
        // restores it the same way.
        return VolumeChecker(m_volumePath).restoreAliasList() ? 0 : VolumeManagerResult::ALIAS_NOT_DELETED;
    }
    for (const wchar_t* name : {L"ALIAS.XML", L"ALIAS.BUP"}) {
        const std::wstring path = m_kestoPath + name;
        if (Util::isFileExist(path) && !Util::deleteFile(path))
            return VolumeManagerResult::ALIAS_NOT_DELETED;
    }
    return 0;
}

KQE_RESULT VolumeManagerImpl::getNrtFilePaths(std::vector<std::wstring>& paths)
{
    using namespace OSKOCORE::PATH;
    paths.clear();
    const std::wstring& root = m_volumePath;
    paths.push_back(RLADiscMetaPath(root));
    if (Util::isFileExist(RLADiscinfoPath(root)))
        paths.push_back(RLADiscinfoPath(root));
    paths.push_back(RLAIndexPath(root));
    if (Util::isFileExist(RLAAliasListPath(root)))
        paths.push_back(RLAAliasListPath(root));

    ClipTableInfo clips(m_kestoPath.c_str());
    std::vector<std::wstring> ids;
    if (!clips.getContentsIdList(ids))
        return VolumeManagerResult::NO_INDEX;
    for (const std::wstring& id : ids) {
        paths.push_back(RLANRTMetaPath(root, id));
        if (clips.isExistUserMeta(id, DravikMetadataType::PICTURE_POINTER).second)
            paths.push_back(RLAPictPtrPath(root, id));
    }
    EditListTableInfo editlists(m_kestoPath.c_str());
    ids.clear();
    if (!editlists.getEditListIdList(ids))
        return VolumeManagerResult::NO_INDEX;
    for (const std::wstring& id : ids) {
        paths.push_back(RLANRTMetaPath(root, id));
        paths.push_back(RLAEditlistPath(root, id));
    }
    return 0;
}
