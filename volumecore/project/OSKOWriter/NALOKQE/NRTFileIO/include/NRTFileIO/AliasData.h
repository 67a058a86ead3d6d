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

// One edit list's alias (E0001).
struct EditlistAlias {
    wchar_t EditlistId[6];
    unsigned char umid[22];
    wchar_t value[64];
};

// One component's alias (P0001).
struct ComponentAlias {
    wchar_t ComponentId[6];
    unsigned char umid[22];
    wchar_t value[64];
};

// The entries of a table in document order.
struct ClipTable {
    std::vector<ClipAlias> alias;
};

struct EditlistTable {
    std::vector<EditlistAlias> alias;
};

struct ComponentTable {
    std::vector<ComponentAlias> alias;
};

// The whole list: the volume's kesto id and the three tables.
struct AliasData {
    unsigned char kestoIdRef[16];
    ClipTable clipTable;
    EditlistTable editlistTable;
    ComponentTable componentTable;
};

} // namespace Alias
