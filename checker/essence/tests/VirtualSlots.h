// The slot of a virtual operation in its class's primary table, for tests of the order in which
// a class lists its operations (Itanium C++ ABI, x86-64: a pointer to a virtual member function
// holds 1 + the operation's byte offset in the table).
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

template <typename Member>
std::ptrdiff_t virtualSlotOf(Member member)
{
    static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] - 1) / std::ptrdiff_t(sizeof(void*));
}

// The operations fill the slots from `first` on, one after the other.
inline void expectSlotsFrom(std::ptrdiff_t first, std::vector<std::ptrdiff_t> const& slots)
{
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], first + std::ptrdiff_t(i)) << "operation " << i;
}
