// Records of the alias list (ALIAS.XML) as the stream writers read and write them.
#pragma once

#include <vector>

namespace Alias {

// One clip's alias: its id (C0001), its 22-byte short UMID and the alias text, both terminated.
struct ClipAlias {
    wchar_t clipId[6];
    unsigned char umid[22];
    wchar_t value[64];
};

struct EditlistAlias {
    wchar_t EditlistId[6];
    unsigned char umid[22];
    wchar_t value[64];
};

struct ComponentAlias {
    wchar_t ComponentId[6];
    unsigned char umid[22];
    wchar_t value[64];
};

// The alias list of a volume: its 16-byte kesto id reference and the aliases of each kind.
struct AliasData {
    unsigned char kestoIdRef[16];
    std::vector<ClipAlias> clipTable;
    std::vector<EditlistAlias> editlistTable;
    std::vector<ComponentAlias> componentTable;
};

} // namespace Alias
