// The component table of a volume (the components of the index, the folder CMPTR and the frame-rate
// mixing rule of a new component) and the write target of a component.
#pragma once

#include <optional>
#include <vector>

#include <OSKOWriter/ClipParam.h>

#include "NALOKQE/ContentsTableInfo.h"
#include "NALOKQE/EnumTypes.h"
#include "NALOKQE/OContents.h"

template <>
const wchar_t ContentsTableInfo<Index::Component, Alias::ComponentAlias>::m_idLetter;

class ComponentTableInfo : public ContentsTableInfo<Index::Component, Alias::ComponentAlias> {
public:
    explicit ComponentTableInfo(const wchar_t* kestoPath) : ContentsTableInfo(kestoPath) {}
    ~ComponentTableInfo() override;

    std::vector<Index::Component>& index(Index::IndexData* data) override { return data->componentTable.component; }
    const wchar_t* indexId(const Index::Component& entry) override { return entry.componentId; }
    std::vector<Alias::ComponentAlias>& alias(Alias::AliasData* data) override { return data->componentTable.alias; }
    const wchar_t* aliasId(const Alias::ComponentAlias& entry) override { return entry.ComponentId; }

    // No value without index data; otherwise whether a component of this rate may join the volume:
    // its frequency group (the system group in mode 0) must be known and be that of every
    // component, or of every clip when the volume holds no component.
    std::optional<bool> formatCheck(const FpsType& fps, OSKO_MixedRecordingMode mode);
};

// The component being written: its folder is CMPTR/ under the KESTO folder. A new component on a
// volume reserves its files and folder and needs the free space of a new item.
class OComponent : public OContents<ComponentTableInfo, 99, 99, 2, 1> {
public:
    OComponent(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE namingMode,
               WriteMode writeMode, FILE_TYPE fileType);
    ~OComponent() override;
};
