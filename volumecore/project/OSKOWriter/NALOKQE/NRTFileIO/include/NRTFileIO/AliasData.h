// Records of the alias list (ALIAS.XML) as the stream writers read and write them.
#pragma once

namespace Alias {

// One clip's alias: its id (C0001), its 22-byte short UMID and the alias text, both terminated.
struct ClipAlias {
    wchar_t clipId[6];
    unsigned char umid[22];
    wchar_t value[64];
};

} // namespace Alias
