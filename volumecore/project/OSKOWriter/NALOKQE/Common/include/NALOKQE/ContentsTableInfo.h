// The content table of one kind of item (clips or components) over the volume index.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "NALOKQE/TableInfoBase.h"

// T is the index entry type, A the alias entry type of the kind.
template <typename T, typename A>
class ContentsTableInfo : public TableInfoBase {
public:
    explicit ContentsTableInfo(const wchar_t* kestoPath) : TableInfoBase(kestoPath) {}
    ~ContentsTableInfo() override = default;

    // The index's entries of the kind, and an entry's id.
    virtual std::vector<T>& index(Index::IndexData* data) = 0;
    virtual const wchar_t* indexId(const T& entry) = 0;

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

    // The folder of the kind under the KESTO folder.
    static const wchar_t* const m_baseDir;
};
