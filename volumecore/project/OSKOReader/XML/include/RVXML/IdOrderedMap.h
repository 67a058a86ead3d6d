// IdOrderedMap<T>: child elements stored by id and kept in insertion order, the order in which a
// table writes them; adding, finding and erasing an id cost a map look-up.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace OSKOCORE {
namespace RVXML {

template <typename T>
class IdOrderedMap {
public:
    std::size_t size() const { return m_entries.size(); }
    bool contains(const std::wstring& id) const { return m_entries.count(id) != 0; }

    std::shared_ptr<T> get(const std::wstring& id) const
    {
        auto it = m_entries.find(id);
        return it == m_entries.end() ? nullptr : it->second.value;
    }

    // Replaces an entry with the same id; the id goes last.
    void push_back(const std::wstring& id, std::shared_ptr<T> value)
    {
        erase(id);
        m_order.push_back(id);
        m_entries.emplace(id, Entry{std::move(value), std::prev(m_order.end())});
        m_idsStale = true;
    }

    void erase(const std::wstring& id)
    {
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        m_order.erase(it->second.position);
        m_entries.erase(it);
        m_idsStale = true;
    }

    void clear()
    {
        m_entries.clear();
        m_order.clear();
        m_idsStale = true;
    }

    // The ids in insertion order; valid until the next change.
    const std::vector<std::wstring>& ids() const
    {
        if (m_idsStale) {
            m_ids.assign(m_order.begin(), m_order.end());
            m_idsStale = false;
        }
        return m_ids;
    }

    // Every stored entry, ordered by id.
    template <typename F>
    bool allOf(F&& f) const
    {
        for (const auto& entry : m_entries)
            if (!f(entry.second.value))
                return false;
        return true;
    }

    // The entries in insertion order.
    template <typename F>
    void forEachInOrder(F&& f) const
    {
        for (const std::wstring& id : m_order)
            f(m_entries.at(id).value);
    }

private:
    struct Entry {
        std::shared_ptr<T> value;
        typename std::list<std::wstring>::iterator position;
    };

    std::map<std::wstring, Entry> m_entries;
    std::list<std::wstring> m_order;
    mutable std::vector<std::wstring> m_ids;
    mutable bool m_idsStale = false;
};

} // namespace RVXML
} // namespace OSKOCORE
