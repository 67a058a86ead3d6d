// The bindings of ALIAS.XML: the whole list for reading and the entry of each table for adding.
#pragma once

#include <NRTFileIO/AliasData.h>
#include <NRTFileIO/ElementTemplate.h>

namespace AliasBinding {

RootElement<Alias::AliasData>& root();
Element<Alias::ClipAlias, Alias::ClipTable>& clipEntry();
Element<Alias::EditlistAlias, Alias::EditlistTable>& editlistEntry();
Element<Alias::ComponentAlias, Alias::ComponentTable>& componentEntry();

} // namespace AliasBinding
