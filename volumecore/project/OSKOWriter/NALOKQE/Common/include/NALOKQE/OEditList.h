// The write target of an edit list: its id from the name (canonical or alias) or a free number,
// under EDTR/ of the KESTO folder.
#pragma once

#include <cstdint>
#include <string>

#include "NALOKQE/OBase.h"

class OEditList : public OBase {
public:
    static constexpr KQE_RESULT KQE_OEDITLIST_NAME = 0x86000003;
    static constexpr KQE_RESULT KQE_OEDITLIST_INDEX = 0x86000004;
    static constexpr KQE_RESULT KQE_OEDITLIST_FULL = 0x86000005;
    static constexpr KQE_RESULT KQE_OEDITLIST_ALIAS_USED = 0x86000008;
    static constexpr KQE_RESULT KQE_OEDITLIST_NO_ALIAS_ID = 0x86000009;
    static constexpr KQE_RESULT KQE_OEDITLIST_INDEX_LOOKUP = 0x8600000A;
    static constexpr KQE_RESULT KQE_OEDITLIST_ID_EXISTS = 0x8600000B;
    static constexpr KQE_RESULT KQE_OEDITLIST_NO_ID = 0x8600000C;
    static constexpr KQE_RESULT KQE_OEDITLIST_ALIAS_UNKNOWN = 0x86000010;
    static constexpr KQE_RESULT KQE_OEDITLIST_ID_UNKNOWN = 0x86000011;

    // File type 5 selects the names of the edit list's metadata file, any other those of the SMIL
    // edit list. The status tells whether the target is usable.
    OEditList(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode, WriteMode writeMode,
              FILE_TYPE fileType);

    // Two files and one folder for a new edit list.
    std::uint64_t getReserveFileCreationInfo() const override;

private:
    KQE_RESULT settle(const std::wstring& name, _OSKO_NAMING_MODE mode);
};
