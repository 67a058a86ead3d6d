// The write target of a clip's user metadata file (M02.KLV): the clip from a canonical id or an
// alias name, and whether the file may be created or replaced.
#pragma once

#include <string>

#include "NALOKQE/OBase.h"

class OUserMeta : public OBase {
public:
    static constexpr KQE_RESULT KQE_OUSERMETA_NAME = 0x86000003;
    static constexpr KQE_RESULT KQE_OUSERMETA_ALIAS_UNKNOWN = 0x86000010;
    static constexpr KQE_RESULT KQE_OUSERMETA_EXISTS = 0x86000015;
    static constexpr KQE_RESULT KQE_OUSERMETA_MISSING = 0x86000016;

    // Write mode 0 creates the file; any other value replaces the existing one.
    OUserMeta(const std::wstring& volumePath, const std::wstring& name, _OSKO_NAMING_MODE mode, int writeMode);

private:
    KQE_RESULT settle(const std::wstring& name, _OSKO_NAMING_MODE mode);
};
