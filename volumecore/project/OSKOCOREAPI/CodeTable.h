// The lookup map of a constant table of (code, text) rows.
#pragma once

#include <cstddef>
#include <map>

// The rows' codes are distinct; a repeated code would keep its first text.
template <typename Row, std::size_t N>
std::map<long, const wchar_t*> makeCodeTable(const Row (&rows)[N], const wchar_t* const Row::*text)
{
    std::map<long, const wchar_t*> table;
    for (const Row& row : rows)
        table.emplace(row.code, row.*text);
    return table;
}
