// Body buffers: reservations, withdrawal, annulus bookkeeping and the carry-over to the next
// buffer; annulus records, the growable buffers and the pool of large blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <numeric>
#include <vector>

#include <AnnulusFileIO/BlockPool.h>
#include <AnnulusFileIO/Buffers.h>
#include <AnnulusFileIO/FileBufferBase.h>

namespace {

using AnnulusFileIO::Buffer;

// A reservation opens room behind the completed bytes and is then either completed or withdrawn.
// Capacity is counted from completed bytes, so a withdrawn reservation takes none.
TEST(AnnulusBuffer, ReservationsFitTheCapacityAndAWithdrawalRestoresThePrevious)
{
    Buffer buffer;
    buffer.setSize(100);
    EXPECT_TRUE(buffer.isCleanBuffer());
    Buffer::Area area{};

    ASSERT_TRUE(buffer.setWriteSize(30));
    ASSERT_TRUE(buffer.cancelWriteSize());
    EXPECT_TRUE(buffer.isCleanBuffer()) << "a withdrawn first reservation";

    ASSERT_TRUE(buffer.setWriteSize(30));
    buffer.getCurrentWriteArea(area);
    std::memset(area.address, 0xAB, 30);
    ASSERT_TRUE(buffer.completeWriteSize());
    EXPECT_TRUE(buffer.isUsed());
    EXPECT_FALSE(buffer.isCleanBuffer());

    ASSERT_TRUE(buffer.setWriteSize(20));
    buffer.getCurrentWriteArea(area);
    // The start of the free room, 30 bytes in. After the withdrawal the address stays here and
    // only the length goes back to that of the earlier reservation.
    std::uint8_t* const second = area.address;
    ASSERT_TRUE(buffer.cancelWriteSize());
    buffer.getCurrentWriteArea(area);
    EXPECT_EQ(second, area.address);
    EXPECT_EQ(30, area.length) << "the previous reservation's size";

    // 30 completed bytes and 71 more make 101, over the capacity of 100; 70 more fill it exactly.
    EXPECT_FALSE(buffer.setWriteSize(71)) << "one byte past the capacity";
    buffer.getCurrentWriteArea(area);
    EXPECT_EQ(30, area.length) << "unchanged by a refused reservation";
    EXPECT_TRUE(buffer.setWriteSize(70)) << "exactly the free capacity";
    // Called with the reservation of 70 still open: reset drops that as well as the completed
    // bytes.
    buffer.reset();
    EXPECT_TRUE(buffer.isCleanBuffer());
}

// The end of the annulus may be set before its bytes arrive. It counts as complete once the
// completed bytes reach it, and what lies beyond becomes the start of the next buffer.
TEST(AnnulusBuffer, BytesPastTheAnnulusMoveToTheNextBuffer)
{
    Buffer first, next;
    first.setSize(64);
    next.setSize(64);
    // The end may not lie past the capacity of 64.
    EXPECT_FALSE(first.setAnnulusPointer(65));
    ASSERT_TRUE(first.setAnnulusPointer(40));
    EXPECT_FALSE(first.isAnnulusComplete());

    std::vector<std::uint8_t> bytes(50);
    // Each byte holds its own index, so the first byte carried over must read 40.
    std::iota(bytes.begin(), bytes.end(), 0);
    Buffer::Area area{};
    ASSERT_TRUE(first.setWriteSize(50));
    first.getCurrentWriteArea(area);
    std::memcpy(area.address, bytes.data(), bytes.size());
    first.completeWriteSize();
    EXPECT_TRUE(first.isAnnulusComplete());
    EXPECT_TRUE(first.isExistAfterAnnulusArea());

    first.getAnnulusArea(area);
    EXPECT_EQ(40, area.length);
    first.getAfterAnnulusArea(area);
    ASSERT_EQ(10, area.length);
    ASSERT_TRUE(next.setFirstAnnulusArea(area));
    // The 50 - 40 = 10 carried bytes count as already completed in the next buffer, so later
    // reservations follow them.
    EXPECT_EQ(10, next.totalCompleteWriteSize());
    next.getAnnulusArea(area);
    EXPECT_EQ(40, area.address[0]);
}

TEST(AnnulusRecords, FourRecordsThenNone)
{
    AnnulusFileIO::ThreadData data;
    std::vector<AnnulusFileIO::AnnulusData*> taken;
    for (int i = 0; i < AnnulusFileIO::kAnnulusDataCount; ++i) {
        AnnulusFileIO::AnnulusData* record = data.getUnusedAnnulusData();
        ASSERT_NE(nullptr, record);
        // getUnusedAnnulusData() only finds a free record; without this mark the loop would get
        // the same one four times.
        record->setUsed();
        taken.push_back(record);
    }
    EXPECT_EQ(nullptr, data.getUnusedAnnulusData());
    // A reference into the record, still valid after the release because the record stays in place
    // and is merely cleared.
    auto& slot = taken[2]->slot(10);
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    slot.copy(bytes, sizeof bytes);
    slot.setAvailableData(true);
    EXPECT_EQ(4, slot.dataSize);
    taken[2]->resetUsed();
    // The released record is the one free again, with its slot emptied, so data of an earlier
    // annulus cannot be taken for new data.
    EXPECT_EQ(taken[2], data.getUnusedAnnulusData());
    EXPECT_EQ(0, slot.dataSize);
    EXPECT_FALSE(slot.isAvailableData());
    EXPECT_EQ(0, data.header(3).kind);
    EXPECT_EQ(1, data.footer(3).kind);
}

TEST(AnnulusRecords, AReferencingSlotPointsAtTheSource)
{
    // A referencing record copies nothing: the slot holds the caller's pointer, so the source has
    // to live as long as the slot is read.
    AnnulusFileIO::AnnulusData record(AnnulusFileIO::BinaryBuffer::Referencing);
    std::uint8_t bytes[8] = {};
    record.slot(1).copy(bytes, sizeof bytes);
    EXPECT_EQ(bytes, record.slot(1).buffer.begin());
}

// An owning slot takes a body buffer's annulus by exchanging memory with a buffer of its size;
// another size is refused and left as it was.
TEST(AnnulusRecords, AnOwningSlotTakesTheMemoryOfABufferOfItsSize)
{
    using AnnulusFileIO::AnnulusData;
    using AnnulusFileIO::BinaryBuffer;
    AnnulusData record(BinaryBuffer::Owning);
    AnnulusData::WriteData& slot = record.slot(2);
    BinaryBuffer body(AnnulusData::slotCapacity(2), BinaryBuffer::Owning);
    std::memset(body.begin(), 0x5A, 100);
    std::uint8_t* const annulus = body.begin();
    std::uint8_t* const before = slot.buffer.begin();
    // The two buffers swap memory, so the bytes change owner without being copied and `body` is
    // left with a block of full size to fill next.
    ASSERT_TRUE(slot.take(body, 100));
    EXPECT_EQ(slot.buffer.begin(), annulus);
    EXPECT_EQ(slot.dataSize, 100);
    EXPECT_EQ(slot.buffer.begin()[99], 0x5A);
    EXPECT_EQ(body.begin(), before);
    EXPECT_EQ(body.size(), AnnulusData::slotCapacity(2));

    BinaryBuffer other(AnnulusData::slotCapacity(2) + 1, BinaryBuffer::Owning);
    std::uint8_t* const kept = other.begin();
    EXPECT_FALSE(slot.take(other, 10));
    // The buffer fits, but the length is one byte more than the slot can hold. Both refusals leave
    // the pointers and the data size untouched.
    EXPECT_FALSE(slot.take(body, AnnulusData::slotCapacity(2) + 1));
    EXPECT_EQ(other.begin(), kept);
    EXPECT_EQ(slot.buffer.begin(), annulus);
    EXPECT_EQ(slot.dataSize, 100);
}

TEST(GrowableBuffers, GrowOnlyAndKeepOnRequest)
{
    AnnulusFileIO::AdjestBinaryBuffer adjust;
    adjust.setSize(100);
    std::uint8_t* const large = adjust.begin();
    // A smaller size changes nothing: the block and the reported size of 100 remain, so size() is
    // the capacity and not the last size asked for.
    adjust.setSize(10);
    EXPECT_EQ(large, adjust.begin());
    EXPECT_EQ(100, adjust.size());

    // Derives from the base to reach its protected buffer and file size.
    struct Held : FileBufferBase {
        Held() : FileBufferBase(4) {}
        void fill(std::uint64_t n)
        {
            std::memset(m_buffer, 0x5A, static_cast<std::size_t>(n));
            m_fileSize = n;
        }
    } held;
    held.fill(4);
    held.allocate(2, true);
    EXPECT_EQ(4u, held.getCapacity());
    held.allocate(16, true);
    EXPECT_EQ(16u, held.getCapacity());
    // Index 3 is the last of the four bytes filled before the growth.
    EXPECT_EQ(0x5A, held.getBuffer()[3]) << "kept";
}

// A large buffer released goes to the next buffer of its size: an annulus record of the next
// recording gets the blocks of the last one; other sizes and small buffers are never shared.
TEST(BlockPool, ALargeBlockGivenBackServesTheNextRequestOfItsSize)
{
    namespace Pool = AnnulusFileIO::BlockPool;
    const std::size_t size = Pool::kMinPooled + 4096;
    // Outlives the buffer it points into, so it is compared as an address and never read through.
    std::uint8_t* first = nullptr;
    {
        AnnulusFileIO::BinaryBuffer buffer(static_cast<long long>(size), AnnulusFileIO::BinaryBuffer::Owning);
        first = buffer.begin();
        ASSERT_NE(first, nullptr);
    }
    const std::size_t kept = Pool::kept();
    // At least `size`, not exactly, since blocks released by earlier tests may be in the pool too.
    EXPECT_GE(kept, size);
    // One byte more is another size, so the waiting block must not be handed out for it.
    std::uint8_t* other = Pool::take(size + 1);
    EXPECT_NE(other, first);
    AnnulusFileIO::BinaryBuffer again(static_cast<long long>(size), AnnulusFileIO::BinaryBuffer::Owning);
    EXPECT_EQ(again.begin(), first);
    EXPECT_EQ(Pool::kept(), kept - size);
    Pool::give(other, size + 1);

    std::uint8_t* small = Pool::take(64);
    Pool::give(small, 64);
    // `again` still holds its block. The other large block added size + 1 when given back and the
    // small one added nothing, so the total is kept + 1.
    EXPECT_EQ(Pool::kept(), kept - size + size + 1);
}

// A large block is out of bounds past its end (and before its start where its size is a whole number
// of pages), and whole while it waits in the pool; it is aligned as a heap block is.
TEST(BlockPoolDeathTest, ALargeBlockFaultsPastItsEndsAndWhileInThePool)
{
    namespace Pool = AnnulusFileIO::BlockPool;
    // 112 is 7 times 16, so a block whose end lies against the inaccessible memory still starts on
    // a 16-byte boundary.
    for (const std::size_t size : {Pool::kMinPooled, Pool::kMinPooled + 112}) {
        SCOPED_TRACE(size);
        std::uint8_t* block = Pool::take(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
        block[0] = 1;
        block[size - 1] = 2;
        // Volatile, so that the compiler keeps a write whose result is not used.
        volatile std::uint8_t* const after = block + size;
        volatile std::uint8_t* const before = block - 1;
        // EXPECT_DEATH runs the write in a child process, so the block is still intact here for
        // the checks that follow.
        EXPECT_DEATH(*after = 3, "");
        // With another size there is slack before the block: with 4096-byte pages, a size 112
        // bytes over whole pages leaves 3984 bytes in front that do not fault.
        if (size % static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) == 0) {
            EXPECT_DEATH(*before = 3, "");
        }
        Pool::give(block, size);
        // The middle of the block, which was writable until it was given back, so the fault comes
        // from its waiting in the pool.
        volatile std::uint8_t* const inside = block + size / 2;
        EXPECT_DEATH(*inside = 2, "");
    }
}

} // namespace
