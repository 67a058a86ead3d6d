// The write target of a clip or component: OBase with the table's base folder. It checks no name and
// sets no id.
#pragma once

#include <cstdint>
#include <string>

#include "NALOKQE/ClipTableInfo.h"
#include "NALOKQE/OBase.h"

// Table is the kind's content table; a new item reserves Files files and Folders folders. The two
// first arguments are carried by the type only.
template <typename Table, int MaxItems, int MaxItemsOnce, int Files, int Folders>
class OContents : public OBase {
public:
    OContents(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE namingMode,
              WriteMode writeMode, FILE_TYPE fileType)
        : OBase(volumePath, name, namingMode, writeMode, fileType, 1)
    {
        if (good() == 0 && !getKestoPath().empty())
            setBasePath(getKestoPath() + Table::m_baseDir + L"/");
    }

    std::uint64_t getReserveFileCreationInfo() const override
    {
        if (getWriteMode() != 0)
            return 0;
        return (static_cast<std::uint64_t>(Folders) << 32) | static_cast<std::uint32_t>(Files);
    }
};

// The clip being written ("OClip" in the log texts).
typedef OContents<ClipTableInfo, 300, 1200, 15, 1> OClip;
