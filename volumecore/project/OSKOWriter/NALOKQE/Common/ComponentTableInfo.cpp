// The component table and its frame-rate mixing rule.
#include "NALOKQE/ComponentTableInfo.h"

#include "CommonLog.h"
#include "NALOKQE/MixedCheck.h"

// Gives the component table its base directory and id letter, decides whether a frame rate may
// join those already on the volume, and reserves space for a new component. The rate check
// compares groups of rates, not the rates themselves, and the recording mode picks the grouping.
template <>
const wchar_t* const ContentsTableInfo<Index::Component, Alias::ComponentAlias>::m_baseDir = L"CMPTR";
template <>
const wchar_t ContentsTableInfo<Index::Component, Alias::ComponentAlias>::m_idLetter = L'P';

namespace {

// Whether every entry's rate is in `group` by the given grouping.
template <class Entry>
bool sameGroup(const std::vector<Entry>& entries, std::int32_t (*groupOf)(FpsType), std::int32_t group)
{
    // An empty list passes, so the first entry of a table is not held back.
    for (const Entry& entry : entries) {
        if (groupOf(entry.fps) != group)
            return false;
    }
    return true;
}

} // namespace

ComponentTableInfo::~ComponentTableInfo() = default;

// No value means the index data could not be had, which differs from false, a refused rate.
// Callers must test for the value before reading it.
std::optional<bool> ComponentTableInfo::formatCheck(const FpsType& fps, OSKO_MixedRecordingMode mode)
{
    Index::IndexData* data = getIndexData();
    if (data == nullptr)
        return std::nullopt;
    std::int32_t (*groupOf)(FpsType) =
        mode != 0 ? &MixedCheck::getFrequencyGroup : &MixedCheck::getSystemFrequencyGroup;
    const std::int32_t group = groupOf(fps);
    // Group 0 marks a rate without a group. It is refused first, or it would match entries that
    // have no group either.
    if (group == 0) {
        KQE_LOG_ERROR(L"Fps is illegal.");
        return false;
    }
    // Clips are consulted only while there are no components. With both tables empty, any rate
    // that has a group is accepted.
    const std::vector<Index::Component>& components = data->componentTable.component;
    const bool same = components.empty() ? sameGroup(data->clipTable.clip, groupOf, group)
                                         : sameGroup(components, groupOf, group);
    if (!same) {
        if (mode == 0)
            KQE_LOG_ERROR(L"Fps is illegal.");
        else
            KQE_LOG_ERROR(L"mixedCheck15Func failed.");
        return false;
    }
    return true;
}

OComponent::OComponent(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE namingMode,
                       WriteMode writeMode, FILE_TYPE fileType)
    : OContents(volumePath, name, namingMode, writeMode, fileType)
{
    // Reserves only if the base constructor succeeded, the write mode is 0 and there is a path;
    // otherwise the base's status stands.
    if (good() != 0 || writeMode != 0 || getKestoPath().empty())
        return;
    // The reservation goes to the volume through its handle, held while the target lives.
    setStatus(openVolumeHandle() ? checkRvfsFreeSpaceAndReserve() : KQE_OBASE_RESERVE_REFUSED);
}

OComponent::~OComponent() = default;
