// FileStructureManager: one opened clip volume of the read-only view. It owns the cached management
// files, the XML models built from them, the generated MEDIAPRO.XML, SYSPRO.XML and ALIAS.XML texts,
// the virtual tree and the open readers and searches; its operations follow the Win32 file calls.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <OSKOCOREAPI/GenericReaderWriter.h>
#include <OSKOCOREAPI/OSKOFindData.h>
#include <OSKOCOREAPI/OSKONRTData.h>
#include <OSKOCOREAPI/OSKOTimeStamp.h>
#include <OSKOCOREAPI/object_map.h>
#include <RVXML/SystemProfParam.h>
#include <Volume/VolumeModes.h>

namespace OSKOCORE {

class VolumeManager;
class VolumeMetadataCache;
class NRTFileSerializeManager;

namespace FSM {
class NRTFileCache;
class Finder;
} // namespace FSM

namespace VFS {
class VFSNode;
} // namespace VFS

namespace RVXML {
class IndexFileManager;
class DiscMetaManager;
class MediaProfileManager;
class SystemProfileManager;
class AliasListManager;
} // namespace RVXML

class FileStructureManager : public object {
public:
    // Constructs the volume and runs the creation sequence; a failing step releases it and propagates.
    static std::shared_ptr<FileStructureManager> create(std::shared_ptr<VolumeManager> parent,
                                                        const std::wstring& rootPath,
                                                        const _SystemProf_Param* params);

    // Stores the parameters, among them the volume's compatibility mode, and makes the three
    // generated-file buffers empty; nothing is read from the volume.
    FileStructureManager(std::weak_ptr<VolumeManager> parent, const std::wstring& rootPath,
                         const _SystemProf_Param* params);
    ~FileStructureManager() override;

    // The volume's own lock, distinct from the object's.
    std::mutex& mutex() const override;
    virtual std::shared_ptr<VolumeManager> getParent() const;

    // Takes every open reader and search out of its set and closes it; both sets end empty.
    virtual void Close();
    // The user disc id of DISCMETA.XML; empty when there is none. Never fails.
    virtual void GetVolumeLabel(std::wstring& label) const;
    virtual void GetVolumeCapacity(unsigned long long& total, unsigned long long& free) const;
    // Throws VFS::VFSNotFound when nothing matches.
    virtual std::shared_ptr<FSM::Finder> FindFirstFile(const std::wstring& pattern, _OSKO_FIND_DATA* data);
    virtual std::shared_ptr<GenericReaderWriter> CreateFile(const std::wstring& path, std::uint32_t desiredAccess,
                                                            std::uint32_t shareMode, void* securityAttributes,
                                                            std::uint32_t creationDisposition, std::uint32_t flags,
                                                            void* templateFile);
    // Drops the reader from the open set; does not close it.
    virtual void CloseHandle(std::shared_ptr<GenericReaderWriter> reader);
    // Drops the search from the open set; re-entered without blocking from the searches closed by Close.
    virtual void FindClose(std::shared_ptr<FSM::Finder> finder);
    virtual void GetFileAttributes(const std::wstring& path, std::uint32_t* attributes);
    virtual void GetRLAPath(const std::wstring& virtualPath, std::wstring& realPath) const;

    // The write operations are refused: OSKO_ERROR_UNSUPPORTED_OPERATION naming the operation and path.
    virtual void CreateDirectory(const std::wstring& path, void* securityAttributes);
    virtual void RemoveDirectory(const std::wstring& path);
    virtual void DeleteFile(const std::wstring& path);
    virtual void MoveFile(const std::wstring& from, const std::wstring& to);
    virtual void ReplaceFile(const std::wstring& replaced, const std::wstring& replacement,
                             const std::wstring& backup, std::uint32_t flags, void* exclude, void* reserved);
    virtual void SetFileAttributes(const std::wstring& path, std::uint32_t attributes);

    // The non-real-time files as one stream: bytes delivered, and the number of files.
    virtual std::uint32_t GetNRTdata(const OSKO_REQ_GET_NRT_DATA_T& request, OSKO_ANS_GET_NRT_DATA_T& answer);
    virtual std::uint32_t GetNRTinfo(const OSKO_REQ_GET_NRT_INFO_T& request, OSKO_ANS_GET_NRT_INFO_T& answer);

    // The writer's change notifications: result is its status (0 success).
    virtual void NotifyCreateFile(long result, const std::wstring& path);
    virtual void NotifyDeleteFile(long result, const std::wstring& path);
    virtual void NotifyMoveFile(long result, const std::wstring& from, const std::wstring& to);
    virtual void NotifySetFileAttribute(long result, const std::wstring& path);
    virtual void NotifySetVolumeLabel(long result, const std::wstring& label);
    virtual void NotifyCreateDirectory(long result, const std::wstring& path);

    // Accessors; no volume lock.
    virtual std::shared_ptr<VolumeMetadataCache> getVMC() const;
    virtual std::shared_ptr<RVXML::IndexFileManager> getIndex() const;
    virtual std::uint64_t getMediaProfileSize() const;
    virtual std::uint64_t getSystemProfileSize() const;
    virtual std::uint64_t getVirtualAliasListSize() const;
    virtual bool isRealAlias() const;
    virtual _OSKO_DATA_ITEM_MODE getDataItemMode() const;
    virtual _OSKO_TIMESTAMP getMediaProfileCreation() const;
    virtual _OSKO_TIMESTAMP getSystemProfileCreation() const;
    virtual bool testNRTMetadata(const std::wstring& id) const;
    virtual bool testKlvMetadata(const std::wstring& id) const;
    virtual std::uint32_t getClipCh(const std::wstring& clipId) const;

    // Whether the clips' non-real-time metadata versions passed this volume's compatibility check
    // (true outside the compatibility mode).
    bool getOsko23modeCheckOK() const;
    // The volume's compatibility mode, fixed when it was opened: what its profile and clips are made in.
    bool isOsko23ModeTarget() const;

    // The tree builder (run by create under the volume's lock).
    void createVFS(std::shared_ptr<VolumeMetadataCache> cache, bool hasComponents);
    void prefetchNRTFiles();
    void registerClipsToVFS();
    void registerEditlistsToVFS();
    void registerComponentToVFS();

private:
    std::wstring m_softwareVersion;
    std::wstring m_modelName;
    std::weak_ptr<VolumeManager> m_parent;
    std::wstring m_rootPath;
    _OSKO_NAMING_MODE m_namingMode;
    _OSKO_DATA_ITEM_MODE m_dataItemMode;
    _OSKO_TIMESTAMP m_creationTime;
    bool m_generalFolderFlag;
    std::uint32_t m_driveType;
    std::uint32_t m_fwVersion;
    bool m_osko23Mode;

    std::shared_ptr<VolumeMetadataCache> m_vmc;
    std::shared_ptr<RVXML::IndexFileManager> m_index;
    std::shared_ptr<RVXML::DiscMetaManager> m_discMeta;
    std::shared_ptr<RVXML::MediaProfileManager> m_mediaProfile;
    std::shared_ptr<RVXML::SystemProfileManager> m_systemProfile;
    std::shared_ptr<RVXML::AliasListManager> m_aliasList;
    std::shared_ptr<NRTFileSerializeManager> m_nrtSerializer;

    // Set by the tree builder; every lookup starts at m_root.
    std::shared_ptr<VFS::VFSNode> m_root;
    std::shared_ptr<VFS::VFSNode> m_clipDir;
    std::shared_ptr<VFS::VFSNode> m_editDir;
    std::shared_ptr<VFS::VFSNode> m_componentDir; // empty without a component folder
    std::shared_ptr<VFS::VFSNode> m_subDir;
    std::shared_ptr<VFS::VFSNode> m_kestoDir;
    std::shared_ptr<VFS::VFSNode> m_clprDir;
    std::shared_ptr<VFS::VFSNode> m_edtrDir;

    std::set<std::shared_ptr<GenericReaderWriter>> m_openReaders;
    std::set<std::shared_ptr<FSM::Finder>> m_openFinders;

    std::shared_ptr<FSM::NRTFileCache> m_mediaProfileBuffer;
    std::shared_ptr<FSM::NRTFileCache> m_systemProfileBuffer;
    std::shared_ptr<FSM::NRTFileCache> m_aliasListBuffer;

    mutable std::mutex m_lock;
};

} // namespace OSKOCORE
