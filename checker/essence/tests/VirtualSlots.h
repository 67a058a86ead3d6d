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

using SlotList = std::vector<std::ptrdiff_t>;

// The lists one after the other.
template <typename... Lists>
SlotList joinSlots(Lists const&... lists)
{
    SlotList all;
    (all.insert(all.end(), lists.begin(), lists.end()), ...);
    return all;
}

// The slots of the operations of one handler interface, in the interface's order, as class C lists them.
template <typename C>
SlotList metadataHandlerSlots()
{
    return {virtualSlotOf(&C::startMetadata), virtualSlotOf(&C::endMetadata), virtualSlotOf(&C::model),
            virtualSlotOf(&C::xmlMetadata)};
}

template <typename C>
SlotList gcEssenceHandlerSlots()
{
    return {virtualSlotOf(&C::wantsEssence), virtualSlotOf(&C::pictureElement), virtualSlotOf(&C::soundElement),
            virtualSlotOf(&C::dataElement), virtualSlotOf(&C::compoundElement),
            virtualSlotOf(&C::changeBERLengthForm)};
}

template <typename C>
SlotList gcStructureHandlerSlots()
{
    return {virtualSlotOf(&C::startEssence), virtualSlotOf(&C::endEssence), virtualSlotOf(&C::startEditUnit),
            virtualSlotOf(&C::endEditUnit), virtualSlotOf(&C::startSlice), virtualSlotOf(&C::endSlice),
            virtualSlotOf(&C::startCBEDelta), virtualSlotOf(&C::endCBEDelta), virtualSlotOf(&C::startVBEDelta),
            virtualSlotOf(&C::endVBEDelta)};
}

template <typename C>
SlotList structureHandlerSlots()
{
    return {virtualSlotOf(&C::runIn), virtualSlotOf(&C::startStream), virtualSlotOf(&C::endStream),
            virtualSlotOf(&C::startPartition), virtualSlotOf(&C::endPartition), virtualSlotOf(&C::randomIndex)};
}

template <typename C>
SlotList systemItemHandlerSlots()
{
    return {virtualSlotOf(&C::systemMetadata), virtualSlotOf(&C::packageMetadata),
            virtualSlotOf(&C::pictureMetadata), virtualSlotOf(&C::soundMetadata), virtualSlotOf(&C::dataMetadata),
            virtualSlotOf(&C::controlElement)};
}

// A class and its operations from slot 2 on, after the two destructors.
struct SlotCase {
    char const* name;
    SlotList slots;
};

inline void expectSlotCases(std::vector<SlotCase> const& cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        expectSlotsFrom(2, c.slots);
    }
}
