// The edit-list table and the naming rules of an edit list's files.
#include "NALOKQE/EditListTableInfo.h"

#include <cwchar>
#include <set>

#include "NALOKQE/WriterUtil.h"

namespace {

// Answers from the volume's index and alias tables which edit lists exist, under which id or
// arbitrary name, and picks a free id for a new one. An id is E and four digits, and the numbers
// given out run from 1 to 99. The table methods fetch their data anew on each call and report its
// absence through their result. NameChecker does the text side, turning numbers into ids and back
// and judging file names, whose form depends on m_metadataFile.
constexpr int kFirstEditList = 1;
constexpr int kLastEditList = 99;

// Looks at the characters from up to but not including to, without a bounds check, so callers test
// the size first.
bool isDigits(const std::wstring& text, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    return true;
}

bool editListInRange(int number) { return number >= kFirstEditList && number <= kLastEditList; }

} // namespace

std::pair<bool, std::size_t> EditListTableInfo::getEditListNum()
{
    Index::IndexData* data = getIndexData();
    if (data == nullptr)
        return {false, 0};
    return {true, data->editlistTable.editlist.size()};
}

TableInfoBase::Result EditListTableInfo::isExistEditListID(const std::wstring& id)
{
    Index::IndexData* data = getIndexData();
    if (data == nullptr)
        return Result(false, false);
    for (const Index::Editlist& entry : data->editlistTable.editlist)
        if (id == entry.editlistId)
            return Result(true, true);
    return Result(true, false);
}

// On a hit *id gets the id of the first entry with that name; otherwise it is left as it was. A
// null id asks for the answer alone.
TableInfoBase::Result EditListTableInfo::isExistArbitraryName(const std::wstring& name, std::wstring* id)
{
    Alias::AliasData* data = getAliasData();
    if (data == nullptr)
        return Result(true, false);
    for (const Alias::EditlistAlias& entry : data->editlistTable.alias) {
        if (name != entry.value)
            continue;
        if (id != nullptr)
            *id = entry.EditlistId;
        return Result(true, true);
    }
    return Result(true, false);
}

TableInfoBase::Result EditListTableInfo::isExistArbitraryNameEditListID(const std::wstring& id, std::wstring* name)
{
    Alias::AliasData* data = getAliasData();
    if (data == nullptr)
        return Result(false, false);
    for (const Alias::EditlistAlias& entry : data->editlistTable.alias) {
        if (id != entry.EditlistId)
            continue;
        if (name != nullptr)
            *name = entry.value;
        return Result(true, true);
    }
    return Result(true, false);
}

EditListTableInfo::IdResult EditListTableInfo::getNewEditListIdCanonical(int exclude)
{
    return newEditListId(exclude, false);
}

EditListTableInfo::IdResult EditListTableInfo::getNewEditListIdArbitrary(int exclude)
{
    return newEditListId(exclude, true);
}

// The number exclude counts as free even where the index or the volume holds it. With E0001 and
// E0002 in the index, the upward search gives E0002 for exclude 2, and E0003 for exclude 0 if the
// volume has nothing under that id. When all 99 are taken the result is false with an empty id.
EditListTableInfo::IdResult EditListTableInfo::newEditListId(int exclude, bool highest)
{
    Index::IndexData* data = getIndexData();
    if (data == nullptr)
        return {false, std::wstring()};
    std::set<int> used;
    for (const Index::Editlist& entry : data->editlistTable.editlist) {
        const std::wstring id = entry.editlistId;
        // The first character is not looked at, so any entry of this shape reserves its number;
        // others cannot collide with an id made here.
        if (id.size() != 5 || !isDigits(id, 1, 5))
            continue;
        const int number = NameChecker::editListName2Number(id);
        if (number != exclude && editListInRange(number))
            used.insert(number);
    }
    // Nor is a number under whose id something stands on the volume (but the excluded one's own).
    for (int i = 0; i < kLastEditList; ++i) {
        // With i from 0 to 98 both directions cover the whole range: 99 down to 1, or 1 up to 99.
        const int number = highest ? kLastEditList - i : kFirstEditList + i;
        const std::wstring id = NameChecker::number2editListName(number);
        // The index is asked first, so the volume is looked at only for numbers the index leaves
        // free.
        if (used.count(number) == 0 && (number == exclude || !idTakenOnVolume(id)))
            return {true, id};
    }
    return {false, std::wstring()};
}

// Without a path the volume is not consulted and no id counts as taken. The path is joined as it
// is, so it must end with its separator.
bool EditListTableInfo::idTakenOnVolume(const std::wstring& id) const
{
    return !getPath().empty() && Util::itemIdTaken(getPath() + L"EDTR/", id);
}

// Appends to ids without clearing it; on false ids is unchanged.
bool EditListTableInfo::getEditListIdList(std::vector<std::wstring>& ids)
{
    Index::IndexData* data = getIndexData();
    if (data == nullptr)
        return false;
    for (const Index::Editlist& entry : data->editlistTable.editlist)
        ids.push_back(entry.editlistId);
    return true;
}

// Takes a capital E only. Without checkRange just E0000 is refused, so E0100 passes; with it E0100
// fails too.
bool EditListTableInfo::NameChecker::checkEditListId(const std::wstring& id, bool checkRange)
{
    if (id.size() != 5 || id[0] != L'E' || !isDigits(id, 1, 5))
        return false;
    const int number = editListName2Number(id);
    return checkRange ? editListInRange(number) : number != 0;
}

// Also takes a small e and, unlike checkEditListId, lets E0000 pass when checkRange is false.
bool EditListTableInfo::NameChecker::checkSubStandardFormEditlistId(const std::wstring& id, bool checkRange)
{
    if (id.size() != 5 || (id[0] != L'E' && id[0] != L'e') || !isDigits(id, 1, 5))
        return false;
    return !checkRange || editListInRange(editListName2Number(id));
}

bool EditListTableInfo::NameChecker::checkStandardFormEditlistName(const std::wstring& name) const
{
    return name.size() == 8 && name[0] == L'E' && isDigits(name, 1, 5) && name.compare(5, 3, suffix()) == 0;
}

bool EditListTableInfo::NameChecker::checkStandardEditListName(const std::wstring& name, std::wstring* id,
                                                               bool checkRange) const
{
    if (name.size() != 8 || !checkEditListId(name.substr(0, 5), checkRange) || name.compare(5, 3, suffix()) != 0)
        return false;
    if (id != nullptr)
        *id = name.substr(0, 5);
    return true;
}

bool EditListTableInfo::NameChecker::checkSubStandardFormEditlistName(const std::wstring& name) const
{
    return m_metadataFile ? checkStandardFormEditlistName(name) : checkSubStandardFormEditlistId(name, false);
}

bool EditListTableInfo::NameChecker::checkEditListName(const std::wstring& name, _OSKO_NAMING_MODE mode) const
{
    if (mode == 1)
        return checkStandardEditListName(name, nullptr, true);
    // Something must stand before M01. The size test comes first because size() - 3 would wrap
    // around for a shorter name.
    if (m_metadataFile && (name.size() < 4 || name.compare(name.size() - 3, 3, L"M01") != 0))
        return false;
    if (checkSubStandardFormEditlistName(name))
        return checkSubStandardFormEditlistId(name, true);
    return myAlstCheckAliasName(getdArbitraryName(name), 56);
}

// Reads characters 1 to 4 alone, so E0012M01 gives 12; -1 means that no four digits stand there.
// The digit test keeps std::stoi from throwing.
int EditListTableInfo::NameChecker::editListName2Number(const std::wstring& name)
{
    if (name.size() < 5 || !isDigits(name, 1, 5))
        return -1;
    return std::stoi(name.substr(1, 4));
}

// Pads to four digits, 7 giving E0007; a number above 9999 makes a longer text that the id checks
// refuse.
std::wstring EditListTableInfo::NameChecker::number2editListName(int number)
{
    wchar_t text[16];
    std::swprintf(text, sizeof text / sizeof text[0], L"E%04d", number);
    return text;
}

std::wstring EditListTableInfo::NameChecker::getEditlistIDfromStandardEditListName(const std::wstring& name) const
{
    return name.substr(0, 5);
}

std::wstring EditListTableInfo::NameChecker::getStandardEditListNamefromEditlistID(const std::wstring& id) const
{
    return id + suffix();
}

std::wstring EditListTableInfo::NameChecker::getEditlistIDfromSubStandardEditListName(const std::wstring& name) const
{
    std::wstring id = m_metadataFile ? name.substr(0, 5) : name;
    if (!id.empty() && id[0] == L'e')
        id[0] = L'E';
    return id;
}

// Cuts the last three characters whatever they are; checking the suffix is left to the caller.
std::wstring EditListTableInfo::NameChecker::getdArbitraryName(const std::wstring& name) const
{
    if (m_metadataFile && name.size() >= 3)
        return name.substr(0, name.size() - 3);
    return name;
}

bool EditListTableInfo::NameChecker::getEditListNameType(const std::wstring& name) const
{
    return checkStandardFormEditlistName(name);
}
