// The edit-list table of a volume over the index and the alias list, and the naming rules of an
// edit list's files.
#pragma once

#include <string>
#include <vector>

#include <OSKOWriter/ClipParam.h>

#include "NALOKQE/TableInfoBase.h"

class EditListTableInfo : public TableInfoBase {
public:
    // (present, id) of a new edit list.
    typedef std::pair<bool, std::wstring> IdResult;

    explicit EditListTableInfo(const wchar_t* kestoPath) : TableInfoBase(kestoPath) {}

    // (false, 0) without an index, else (true, number of edit lists).
    std::pair<bool, std::size_t> getEditListNum();
    // (false, -) without an index; else whether an edit list has exactly this id.
    Result isExistEditListID(const std::wstring& id);
    // A missing alias list is an empty one; a match writes the alias entry's id.
    Result isExistArbitraryName(const std::wstring& name, std::wstring* id);
    // (false, -) without an alias list; a match writes the alias name.
    Result isExistArbitraryNameEditListID(const std::wstring& id, std::wstring* name);
    // A free id among E0001 to E0099, the number exclude counting as free: the canonical form takes
    // the lowest, the arbitrary form the highest. An id under which something stands in EDTR (or its
    // "~" or "$" name) is not free. (false, -) without an index or when all are taken.
    IdResult getNewEditListIdCanonical(int exclude);
    IdResult getNewEditListIdArbitrary(int exclude);
    // Whether something stands in EDTR under the id or its "~" or "$" name.
    bool idTakenOnVolume(const std::wstring& id) const;
    // Appends every edit list's id; false without an index.
    bool getEditListIdList(std::vector<std::wstring>& ids);

    // The name rules of the SMIL edit list (suffix "E01") or of its metadata file ("M01"); names
    // are without extension.
    class NameChecker {
    public:
        explicit NameChecker(bool metadataFile) : m_metadataFile(metadataFile) {}

        // Five characters: 'E' and four digits not all '0' (with checkRange a number of 1 to 99).
        static bool checkEditListId(const std::wstring& id, bool checkRange);
        // Five characters: 'E' or 'e' and four digits (with checkRange a number of 1 to 99).
        static bool checkSubStandardFormEditlistId(const std::wstring& id, bool checkRange);
        // Eight characters: 'E', four digits and the suffix.
        bool checkStandardFormEditlistName(const std::wstring& name) const;
        // A valid id followed by the suffix; the id is written when asked.
        bool checkStandardEditListName(const std::wstring& name, std::wstring* id, bool checkRange) const;
        bool checkSubStandardFormEditlistName(const std::wstring& name) const;
        // Mode 1: the standard name only. Other modes also take E or e ids of 1 to 99 for the SMIL
        // edit list and alias names of at most 56 bytes (without the suffix for the metadata file).
        bool checkEditListName(const std::wstring& name, _OSKO_NAMING_MODE mode) const;
        // The four digits of a name of five or more characters; -1 otherwise.
        static int editListName2Number(const std::wstring& name);
        static std::wstring number2editListName(int number);
        std::wstring getEditlistIDfromStandardEditListName(const std::wstring& name) const;
        std::wstring getStandardEditListNamefromEditlistID(const std::wstring& id) const;
        std::wstring getEditlistIDfromSubStandardEditListName(const std::wstring& name) const;
        std::wstring getdArbitraryName(const std::wstring& name) const;
        bool getEditListNameType(const std::wstring& name) const;

    private:
        const wchar_t* suffix() const { return m_metadataFile ? L"M01" : L"E01"; }

        bool m_metadataFile;
    };

private:
    IdResult newEditListId(int exclude, bool highest);
};
