// The write target of a clip's user metadata file.
#include "NALOKQE/OUserMeta.h"

#include "NALOKQE/ClipTableInfo.h"

namespace {

// The kind of a user metadata file among a clip's metadata entries.
constexpr std::int32_t kUserMetaKind = DravikMetadataType::KLV_META;

} // namespace

OUserMeta::OUserMeta(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode,
                     int writeMode)
    : OBase(volumePath, name, mode, writeMode, 7, 1)
{
    if (good() != 0)
        return;
    const KQE_RESULT status = settle(name, mode);
    setStatus(status);
    // Without a volume no folder is named, so that no path relative to the working directory forms.
    if (status == 0 && !getBasePath().empty())
        setTargetFolderName(getTargetId());
}

KQE_RESULT OUserMeta::settle(const std::wstring& name, _OSKO_NAMING_MODE mode)
{
    if (name.empty())
        return KQE_OUSERMETA_NAME;
    if (!getKestoPath().empty())
        setBasePath(getKestoPath() + ClipTableInfo::m_baseDir + L"/");
    if (mode == 2 && ClipTableInfo::checkStandardFormContentsName(name))
        mode = 1;
    if (!ClipTableInfo::checkContentsName(name, mode))
        return KQE_OUSERMETA_NAME;
    setTargetId(name);
    ClipTableInfo table(getKestoPath().c_str());
    if (mode == 2) {
        std::wstring id;
        if (!table.isExistArbitraryName(name, &id).second)
            return KQE_OUSERMETA_ALIAS_UNKNOWN;
        setTargetId(id);
        setAliasName(name);
    }
    const bool exists = table.isExistUserMeta(getTargetId(), kUserMetaKind).second;
    if (exists && getWriteMode() == 0)
        return KQE_OUSERMETA_EXISTS;
    if (!exists && getWriteMode() != 0)
        return KQE_OUSERMETA_MISSING;
    return 0;
}
