// The write target: what the writer knows of the item a file belongs to (volume, naming mode, new or
// existing item, file kind, id, alias name and folder), with the volume's disc control.
#pragma once

#include <cstdint>
#include <string>

#include <OSKOWriter/ClipParam.h>

#include "NALOKQE/KQEResult.h"
#include "NALOKQE/RvfsCtrlVolume.h"

class OBase {
public:
    // 0 creates a new item; any other value works on an existing one.
    typedef std::int32_t WriteMode;
    // 0 alias list, 1 disc meta, 2 clip, 3 clip metadata, 4 SMIL edit list, 5 edit-list metadata,
    // 6 user data file, 7 user metadata file, 8 component.
    typedef std::int32_t FILE_TYPE;
    typedef std::int32_t InstanceType;

    static constexpr KQE_RESULT KQE_OBASE_NAMING_MODE = 0x86000006;
    static constexpr KQE_RESULT KQE_OBASE_FS_TYPE_UNREADABLE = 0x8600000D;
    static constexpr KQE_RESULT KQE_OBASE_FS_OTHER = 0x8600000E;
    static constexpr KQE_RESULT KQE_OBASE_FREE_SPACE_UNKNOWN = 0x86000012;
    static constexpr KQE_RESULT KQE_OBASE_FREE_SPACE_SHORT = 0x86000013;
    static constexpr KQE_RESULT KQE_OBASE_RESERVE_REFUSED = 0x86000014;
    // One of the volume's folders is a link or no folder (the volume check's answer for it).
    static constexpr KQE_RESULT KQE_OBASE_FOLDERS_NOT_REAL = 0x87000006;

    // The status is 0 for naming modes 1 and 2 and 0x86000006 otherwise, 0x87000006 when the
    // volume's folders are not its own (Util::kestoFoldersAreReal); the name and instance type are
    // not kept. An empty volume path names no volume: every path stays empty.
    OBase(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE namingMode,
          WriteMode writeMode, FILE_TYPE fileType, InstanceType instanceType);
    OBase(const OBase&) = delete;
    OBase& operator=(const OBase&) = delete;

    // Files (low 32 bits) and folders (high 32 bits) to reserve; nothing here.
    virtual std::uint64_t getReserveFileCreationInfo() const;
    virtual ~OBase();
    virtual std::wstring getBasePath() const;
    virtual std::wstring getTargetId() const;
    // The base path, followed by the folder name and '/' when one is set.
    virtual std::wstring getTargetFolderPath() const;
    virtual void setTargetFolderName(const std::wstring& name);

    KQE_RESULT good() const { return m_status; }
    _OSKO_NAMING_MODE getNamingMode() const { return m_namingMode; }
    const std::wstring& getAliasName() const { return m_aliasName; }
    const std::wstring& getKestoPath() const { return m_kestoPath; }
    const std::wstring& getKestoRootPath() const { return m_kestoRootPath; }
    WriteMode getWriteMode() const { return m_writeMode; }
    FILE_TYPE getFileType() const { return m_fileType; }
    RvfsCtrlVolume* getRvfsCtrlVolume() { return &m_rvfsCtrlVolume; }

    // Bytes the volume must keep free, by write mode and medium.
    long long getMinimumFreeSpaceSize() const;

    // Disc control of the target's volume.
    bool openVolumeHandle();
    KQE_RESULT enterPrivilegedMode();
    void exitPrivilegedMode();
    void closeVolumeHandle();
    // False (the status set) when the volume's file system is another (0x8600000E) or its type
    // cannot be read (0x8600000D).
    bool fileSystemNameCheck();
    // 0, 0x86000012 when the free space cannot be read, 0x86000013 when it is short.
    KQE_RESULT checkFreeSpaceSize();
    // The files and folders the target needs; 0x86000014 when the volume refuses them.
    KQE_RESULT reserveFileCreation();
    KQE_RESULT checkRvfsFreeSpaceAndReserve();

protected:
    void setStatus(KQE_RESULT status) { m_status = status; }
    void setBasePath(const std::wstring& path) { m_basePath = path; }
    void setTargetId(const std::wstring& id) { m_targetId = id; }
    void setAliasName(const std::wstring& name) { m_aliasName = name; }

private:
    RvfsCtrlVolume m_rvfsCtrlVolume;
    KQE_RESULT m_status;
    _OSKO_NAMING_MODE m_namingMode;
    std::wstring m_targetId;
    std::wstring m_aliasName;
    std::wstring m_kestoRootPath;
    std::wstring m_kestoPath;
    std::wstring m_basePath;
    std::wstring m_targetFolderName;
    WriteMode m_writeMode;
    FILE_TYPE m_fileType;
};
