// The clip table of a volume and the clip format rule of the recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <NRTFileIO/AliasData.h>

#include "NALOKQE/ContentsTableInfo.h"
#include "NALOKQE/EnumTypes.h"

template <>
const wchar_t ContentsTableInfo<Index::Clip, Alias::ClipAlias>::m_idLetter;

class ClipTableInfo : public ContentsTableInfo<Index::Clip, Alias::ClipAlias> {
public:
    // The volume's clip type, which selects the sizing of annuli (0 to 2).
    typedef std::int32_t CLIP_TYPE;

    struct FormatCheckArgument {
        VideoCodecType video;
        std::uint32_t audioBits;
        std::uint32_t channels;
        FpsType fps;
    };

    explicit ClipTableInfo(const wchar_t* kestoPath) : ContentsTableInfo(kestoPath) {}

    std::vector<Index::Clip>& index(Index::IndexData* data) override { return data->clipTable.clip; }
    const wchar_t* indexId(const Index::Clip& entry) override { return entry.clipId; }
    std::vector<Alias::ClipAlias>& alias(Alias::AliasData* data) override { return data->clipTable; }
    const wchar_t* aliasId(const Alias::ClipAlias& entry) override { return entry.clipId; }

    // Always (true, empty id) in this system.
    std::pair<bool, std::wstring> getLastClipId() const { return {true, std::wstring()}; }
    // Always 0 in this system.
    CLIP_TYPE checkClipType() const { return 0; }
    // The volume mixing rules: a refused combination records E_OSKO_CLIPTABLEINFO_FORMAT_NG and
    // gives (true, false); otherwise channels is the argument's count and the result (true, true).
    static Result formatCheck(const FormatCheckArgument& argument, unsigned& channels);
};
