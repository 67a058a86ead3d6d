// The content table of one kind of item (clips or components) over the volume index.
#pragma once

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <OSKOWriter/ClipParam.h>

#include "NALOKQE/TableInfoBase.h"
#include "NALOKQE/WriterUtil.h"

// T is the index entry type, A the alias entry type of the kind.
template <typename T, typename A>
class ContentsTableInfo : public TableInfoBase {
public:
    explicit ContentsTableInfo(const wchar_t* kestoPath) : TableInfoBase(kestoPath) {}
    ~ContentsTableInfo() override = default;

    // The index's entries of the kind, and an entry's id.
    virtual std::vector<T>& index(Index::IndexData* data) = 0;
    virtual const wchar_t* indexId(const T& entry) = 0;
    // The alias list's entries of the kind, and an alias entry's id.
    virtual std::vector<A>& alias(Alias::AliasData* data) = 0;
    virtual const wchar_t* aliasId(const A& entry) = 0;

    // The id letter followed by exactly four digits, not all '0'.
    static bool checkContentsId(const std::wstring& id)
    {
        return checkStandardFormContentsName(id) && contentsName2Number(id) != 0;
    }
    // Exactly five characters: the id letter and four digits.
    static bool checkStandardFormContentsName(const std::wstring& name)
    {
        if (name.size() != 5 || name[0] != m_idLetter)
            return false;
        for (std::size_t i = 1; i < 5; ++i)
            if (name[i] < L'0' || name[i] > L'9')
                return false;
        return true;
    }
    // The number of the last four characters of a five-character name; -1 for another length.
    // Four characters that are not a decimal number throw std::invalid_argument, the number
    // parser's conversion error.
    static int contentsName2Number(const std::wstring& name)
    {
        if (name.size() != 5)
            return -1;
        int number = 0;
        for (std::size_t i = 1; i < 5; ++i) {
            if (name[i] < L'0' || name[i] > L'9')
                throw std::invalid_argument("contentsName2Number: not a decimal number");
            number = number * 10 + (name[i] - L'0');
        }
        return number;
    }
    // contentsName2Number of a text.
    static int getContentsIdNumber(const wchar_t* id) { return contentsName2Number(id ? id : L""); }
    static std::wstring number2contentsName(int number)
    {
        wchar_t text[16];
        std::swprintf(text, sizeof text / sizeof text[0], L"%lc%04d", static_cast<wint_t>(m_idLetter), number);
        return text;
    }
    // 1 for a valid id numbered 1 to 4999, 0 for one of 5000 to 9999 (items that carry an alias
    // name), 2 for anything else (an alias name).
    static int getContentsIdType(const std::wstring& id)
    {
        if (!checkContentsId(id))
            return 2;
        return contentsName2Number(id) < 5000 ? 1 : 0;
    }
    // Naming mode 1: a valid id only. Otherwise a standard-form name must be a valid id and any
    // other name must be a valid alias name of at most 56 bytes.
    static bool checkContentsName(const std::wstring& name, _OSKO_NAMING_MODE mode)
    {
        if (mode == 1 || checkStandardFormContentsName(name))
            return checkContentsId(name);
        return myAlstCheckAliasName(name, 56);
    }

    // A missing alias list is an empty one: (true, false). A match writes the alias entry's id.
    Result isExistArbitraryName(const std::wstring& name, std::wstring* id)
    {
        Alias::AliasData* data = getAliasData();
        if (data == nullptr)
            return Result(true, false);
        for (const A& entry : alias(data)) {
            if (name != entry.value)
                continue;
            if (id != nullptr)
                *id = aliasId(entry);
            return Result(true, true);
        }
        return Result(true, false);
    }
    // (false, -) without an alias list; a match writes the alias name.
    Result isExistArbitraryNameContentsID(const std::wstring& id, std::wstring* name)
    {
        Alias::AliasData* data = getAliasData();
        if (data == nullptr)
            return Result(false, false);
        for (const A& entry : alias(data)) {
            if (id != aliasId(entry))
                continue;
            if (name != nullptr)
                *name = entry.value;
            return Result(true, true);
        }
        return Result(true, false);
    }
    // Appends the ids of the index's entries in index order; false without an index.
    bool getContentsIdList(std::vector<std::wstring>& ids)
    {
        Index::IndexData* data = getIndexData();
        if (data == nullptr)
            return false;
        for (const T& entry : index(data))
            ids.push_back(indexId(entry));
        return true;
    }
    // The next free number after the highest in use within [low, high], wrapping once to low and
    // then filling gaps upwards; empty when every number is taken. With taken, an id it names
    // (something stands on the volume under it) is not free either.
    std::wstring findNewContentsId(const std::vector<T>* entries, int low, int high,
                                   const std::function<bool(const std::wstring&)>& taken = nullptr)
    {
        std::set<int> used;
        if (entries != nullptr) {
            for (const T& entry : *entries) {
                // An entry whose id has not the id form (a damaged index) holds no number.
                if (!checkStandardFormContentsName(indexId(entry)))
                    continue;
                const int number = contentsName2Number(indexId(entry));
                if (number >= low && number <= high)
                    used.insert(number);
            }
        }
        int n = used.empty() ? low - 1 : *used.rbegin();
        for (int tried = low; tried <= high; ++tried) {
            n = n < high ? n + 1 : low;
            if (used.count(n) == 0 && !(taken && taken(number2contentsName(n))))
                return number2contentsName(n);
        }
        return std::wstring();
    }
    // Whether something stands in the kind's folder under the id or its temporary names.
    bool idTakenOnVolume(const std::wstring& id) const
    {
        return !getPath().empty() && Util::itemIdTaken(getPath() + m_baseDir + L"/", id);
    }
    // A free id of 5000 to 9999 under which nothing stands on the volume; none without an index or
    // when every one is taken.
    std::optional<std::wstring> getNewContentsIdArbitrary()
    {
        Index::IndexData* data = getIndexData();
        if (data == nullptr)
            return std::nullopt;
        std::wstring id = findNewContentsId(&index(data), 5000, 9999,
                                            [this](const std::wstring& name) { return idTakenOnVolume(name); });
        if (id.empty())
            return std::nullopt;
        return id;
    }
    // 1 without an index, 2 when the id is not in it, else 0 with the ids of the edit lists that
    // refer to the item appended in order.
    int getEditlistIdRefContents(const std::wstring& id, std::vector<std::wstring>& editlistIds)
    {
        Index::IndexData* data = getIndexData();
        if (data == nullptr)
            return 1;
        for (const T& entry : index(data)) {
            if (id != indexId(entry))
                continue;
            for (const Index::Referer& referer : entry.referer)
                editlistIds.push_back(referer.id);
            return 0;
        }
        return 2;
    }

    // (false, -) without an index; otherwise whether an entry has exactly this id (copied to out
    // when given).
    Result isExistContentsID(const wchar_t* id, T* out)
    {
        Index::IndexData* data = getIndexData();
        if (data == nullptr)
            return Result(false, false);
        for (const T& entry : index(data)) {
            if (std::wcscmp(indexId(entry), id) != 0)
                continue;
            if (out != nullptr)
                *out = entry;
            return Result(true, true);
        }
        return Result(true, false);
    }

    // (false, 0) without an index, else (true, number of entries).
    std::pair<bool, std::size_t> getContentsNum()
    {
        Index::IndexData* data = getIndexData();
        if (data == nullptr)
            return std::pair<bool, std::size_t>(false, 0);
        return std::pair<bool, std::size_t>(true, index(data).size());
    }

    // The folder of the kind under the KESTO folder, and the kind's id letter.
    static const wchar_t* const m_baseDir;
    static const wchar_t m_idLetter;
};
