// The virtual slots of the stream writer implementations: callers built against these classes
// reach parseImpl, store, destroy and the document hooks by their slot in the first table.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/ClipInfoStreamWriter.h>
#include <NRTFileIO/ClipNRTMetaStreamWriter.h>
#include <NRTFileIO/DiscInfoStreamWriter.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/EditlistNRTMetaStreamWriter.h>
#include <NRTFileIO/EditlistStreamWriter.h>
#include <NRTFileIO/IndexStreamWriter.h>
#include <NRTFileIO/NRTMetaImplBase.h>

namespace {

// The slot of a virtual member in the table it is reached through (a pointer to a virtual member
// holds its byte offset in that table plus one); the two destructors take slots 0 and 1.
template <class M>
long writerSlot(M member)
{
    static_assert(sizeof member == 2 * sizeof(std::uintptr_t), "a pointer to member is a pair of words");
    std::uintptr_t word = 0;
    std::memcpy(&word, &member, sizeof word);
    return static_cast<long>((word - 1) / sizeof(void*));
}

// The protected hooks of an implementation, made reachable for their member pointers.
template <class Impl>
struct SlotProbe : Impl {
    static long parseSlot() { return writerSlot(&SlotProbe::parseImpl); }
    static long beforeStoreSlot() { return writerSlot(&SlotProbe::beforeStore); }
    static long correctVersionSlot() { return writerSlot(&SlotProbe::correctVersion); }
};

} // namespace

TEST(WriterSlots, ImplementationsKeepTheirSlotOrder)
{
    EXPECT_EQ(writerSlot(&NRTMetaStreamWriterImpl::getFileBuffer), 2);
    EXPECT_EQ(writerSlot(&NRTMetaStreamWriterImpl::isStored), 3);

    // parseImpl precedes store and destroy where the implementation overrides it.
    EXPECT_EQ(SlotProbe<NRTMetaImplBase>::parseSlot(), 4);
    EXPECT_EQ(writerSlot(&NRTMetaImplBase::store), 5);
    EXPECT_EQ(writerSlot(&NRTMetaImplBase::destroy), 6);
    EXPECT_EQ(SlotProbe<NRTMetaImplBase>::beforeStoreSlot(), 7);
    EXPECT_EQ(SlotProbe<NRTMetaImplBase>::correctVersionSlot(), 8);
    EXPECT_EQ(SlotProbe<ClipNRTMetaStreamWriterImpl>::parseSlot(), 4);
    EXPECT_EQ(SlotProbe<EditlistNRTMetaStreamWriterImpl>::parseSlot(), 4);

    EXPECT_EQ(SlotProbe<EditlistStreamWriterImpl>::parseSlot(), 4);
    EXPECT_EQ(writerSlot(&EditlistStreamWriterImpl::store), 5);
    EXPECT_EQ(writerSlot(&EditlistStreamWriterImpl::destroy), 6);

    EXPECT_EQ(SlotProbe<AliasStreamWriterImpl>::parseSlot(), 4);
    EXPECT_EQ(writerSlot(&AliasStreamWriterImpl::store), 5);
    EXPECT_EQ(writerSlot(&AliasStreamWriterImpl::destroy), 6);

    EXPECT_EQ(SlotProbe<DiscMetaStreamWriterImpl>::correctVersionSlot(), 4);
    EXPECT_EQ(SlotProbe<DiscMetaStreamWriterImpl>::parseSlot(), 5);
    EXPECT_EQ(writerSlot(&DiscMetaStreamWriterImpl::store), 6);
    EXPECT_EQ(writerSlot(&DiscMetaStreamWriterImpl::destroy), 7);

    // Implementations without a parse of their own.
    EXPECT_EQ(writerSlot(&IndexStreamWriterImpl::store), 4);
    EXPECT_EQ(writerSlot(&IndexStreamWriterImpl::destroy), 5);
    EXPECT_EQ(writerSlot(&ClipInfoStreamWriterImpl::store), 4);
    EXPECT_EQ(writerSlot(&ClipInfoStreamWriterImpl::destroy), 5);
    EXPECT_EQ(writerSlot(&DiscInfoStreamWriterImpl::store), 4);
    EXPECT_EQ(writerSlot(&DiscInfoStreamWriterImpl::destroy), 5);
}
