// The clip table and the clip format rule.
#include "NALOKQE/ClipTableInfo.h"

#include <OSKOWriter/OSKOErrorIds.h>
#include <OSKOWriter/VNTErrorCache.h>

#include "NALOKQE/MixedCheck.h"

// Gives the clip table its base directory and id letter, and accepts or refuses a clip's format by
// handing its fields to MixedCheck.
template <>
const wchar_t* const ContentsTableInfo<Index::Clip, Alias::ClipAlias>::m_baseDir = L"CLPR";
template <>
const wchar_t ContentsTableInfo<Index::Clip, Alias::ClipAlias>::m_idLetter = L'C';

TableInfoBase::Result ClipTableInfo::formatCheck(const FormatCheckArgument& argument, unsigned& channels)
{
    // The call requires these three outputs, but only its return value is used here.
    MixedCheck::MixedVideoGroup group;
    std::uint32_t expected = 0;
    bool flag = false;
    if (MixedCheck::formatCheck(argument.video, argument.audioBits, argument.channels, argument.fps, group, expected,
                                flag) == MixedCheck::CHECK_ILLEGAL) {
        // The result only says no; the reason travels through the last-error cache.
        tamo::vantrel::VNTErrorCache::setLastError(E_OSKO_CLIPTABLEINFO_FORMAT_NG);
        return Result(true, false);
    }
    // Written only on acceptance, so a refused clip leaves the caller's value untouched.
    channels = argument.channels;
    return Result(true, true);
}
