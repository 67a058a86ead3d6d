// The binding tree of ALIAS.XML.
#include "AliasBindings.h"

namespace {

using Alias::AliasData;

// One table: the element bound to its member of the list, and its "alias" entries with their id,
// umid and value attributes.
template <class Record, class Table, std::vector<Record> Table::*Entries, Table AliasData::*Member,
          wchar_t (Record::*Id)[6]>
struct AliasTableBinding {
    // The arrays and elements are given addresses of members of this same object, so an instance
    // has to stay where it was built: a copy would still point into the original.
    AliasTableBinding(const wchar_t* tableName, const wchar_t* idName)
        : id(idName),
          umid(L"umid"),
          value(L"value"),
          attributes{&id, &umid, &value},
          entry(L"alias", attributes, 3, nullptr, 0),
          children{&entry},
          table(tableName, nullptr, 0, children, 1)
    {
    }

    // Members are initialised in this order, not in that of the constructor's list. The attributes
    // come before the entry that uses them, and the entry before its table.
    AttributeString<Record, 6, Id> id;
    AttributeHex<Record, 22, &Record::umid> umid;
    AttributeString<Record, 64, &Record::value> value;
    Attribute<Record>* const attributes[3];
    ElementV<Record, Table, Entries> entry;
    ElementBase<Table>* const children[1];
    ElementS<Table, AliasData, Member> table;
};

AliasTableBinding<Alias::ClipAlias, Alias::ClipTable, &Alias::ClipTable::alias, &AliasData::clipTable,
                  &Alias::ClipAlias::clipId>
    aliasClipTable(L"clipTable", L"clipId");
// The strings are the names in the XML and the member pointers those in the record; here they
// differ in case, editlistId against EditlistId.
AliasTableBinding<Alias::EditlistAlias, Alias::EditlistTable, &Alias::EditlistTable::alias,
                  &AliasData::editlistTable, &Alias::EditlistAlias::EditlistId>
    aliasEditlistTable(L"editlistTable", L"editlistId");
AliasTableBinding<Alias::ComponentAlias, Alias::ComponentTable, &Alias::ComponentTable::alias,
                  &AliasData::componentTable, &Alias::ComponentAlias::ComponentId>
    aliasComponentTable(L"componentTable", L"componentId");

// aliasList
AttributeHex<AliasData, 16, &AliasData::kestoIdRef> aliasKestoIdRef(L"kestoIdRef");
Attribute<AliasData>* const aliasRootAttributes[] = {&aliasKestoIdRef};
// The counts given to aliasRoot below must match these arrays: one attribute and three children.
ElementBase<AliasData>* const aliasRootChildren[] = {&aliasClipTable.table, &aliasEditlistTable.table,
                                                     &aliasComponentTable.table};
RootElement<AliasData> aliasRoot(L"aliasList", aliasRootAttributes, 1, aliasRootChildren, 3);

} // namespace

namespace AliasBinding {

RootElement<Alias::AliasData>& root() { return aliasRoot; }
// This is the same entry object that hangs in the reading tree, so an attribute added to
// AliasTableBinding changes both reading and adding. It is built during static initialisation, so
// static initialisers of other files must not use it.
Element<Alias::ClipAlias, Alias::ClipTable>& clipEntry() { return aliasClipTable.entry; }
Element<Alias::EditlistAlias, Alias::EditlistTable>& editlistEntry() { return aliasEditlistTable.entry; }
Element<Alias::ComponentAlias, Alias::ComponentTable>& componentEntry() { return aliasComponentTable.entry; }

} // namespace AliasBinding
