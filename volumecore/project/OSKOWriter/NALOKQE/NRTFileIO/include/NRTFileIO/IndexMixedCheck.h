// Forward iteration over the clip or component list of a plain-C index model, each node turned
// into what a mixed-recording check compares.
#pragma once

#include <idx/idx_model.h>

#include <NALOKQE/MixedCheck.h>

template <class Conv>
class IndexIterator {
public:
    explicit IndexIterator(_SmiEditItem* node = nullptr) : m_node(node) {}
    auto operator*() const { return Conv::convert(m_node); }
    IndexIterator& operator++()
    {
        m_node = m_node->next;
        return *this;
    }
    bool operator==(const IndexIterator& other) const { return m_node == other.m_node; }
    bool operator!=(const IndexIterator& other) const { return m_node != other.m_node; }

private:
    _SmiEditItem* m_node;
};

// The node's frame rate.
struct MixedCheck15Conv {
    static FpsType convert(_SmiEditItem* node);
};

// The node's frame rate, channel count, video codec and the codecs of its first eight audio
// materials.
struct MixedCheck12Conv {
    static MixedCheck::MixedCheckStruct12 convert(_SmiEditItem* node);
};
