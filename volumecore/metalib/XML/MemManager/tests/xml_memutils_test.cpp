// Arena layout, best fit and merging, slabs, the work-buffer claim and recovery points.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "metalib/XMLMMObject.h"
#include "metalib/XMLRecoveryFrame.h"
#include "metalib/meta_platform.h"
#include "metalib/xml_memutils.h"
#include "metalib_testing/MetaTestEnvironment.h"
#include "platform_testing/child_process.h"

namespace {

// Exercises the pools through both the C functions and the managers, comparing exact block sizes,
// so the expected numbers depend on the header, overhead and reserved sizes of the allocator. The
// tests expect a freshly laid out arena and often read its state from the text of xmlDumpFree,
// collected by a monitor function in a static string. Later tests cover the claim of the work
// buffer across threads and a forked child, and recovery frames that are driven into exhaustion.
class XmlMemTest : public metalib_testing::MetaArenaTest {
 protected:
  XMLMemoryManager &work() { return XMLMMObject::XMLMemMgrWork[0]; }
  XMLMemoryManager &data() { return XMLMMObject::XMLMemMgrData; }

  // The free-block lines of xmlDumpFree, work pool first, then the data pool: reported to the
  // debug monitor, with nothing on standard output.
  static std::string dump() {
    // The string is static and would still hold the text of an earlier dump.
    monitored().clear();
    metacSetDbgMonWriteFunc(monitor);
    testing::internal::CaptureStdout();
    xmlDumpFree();
    // Flushed so that text still buffered would show up in the capture.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    metacSetDbgMonWriteFunc(nullptr);
    return monitored();
  }
  static std::string &monitored() {
    static std::string text;
    return text;
  }
  static int monitor(const char *format, va_list args) {
    char line[256];
    const int length = std::vsnprintf(line, sizeof line, format, args);
    monitored() += line;
    return length;
  }
  static std::string block(long size) {
    char line[64];
    std::snprintf(line, sizeof line, "Free block:       size %6ld bytes.\n", size);
    return line;
  }
};

TEST_F(XmlMemTest, InitialisedArenaHoldsOneFreeBlockPerPool) {
  // The work pool is 131072 - 176 - 32 = 130864 bytes; the data pool loses the same 208 bytes and
  // the 131072 in front of it, together 131280.
  EXPECT_EQ(dump(), "--- Work Area[0] ---\n" + block(130864) + "--- Internal Structre ---\n" +
                        block(static_cast<long>(kArenaSize) - 131280));
  EXPECT_EQ(DataMemBuf, metalib_testing::arena + 131072);
  EXPECT_EQ(xmlGetMemoryUsed(), 0);
}

TEST_F(XmlMemTest, BlockSizesFollowTheRoundedRequest) {
  struct Row {
    size_t request;
    int64_t used;
  };
  // Request plus 40 bytes of overhead, rounded up to 8.
  const Row rows[] = {{0, 48}, {1, 48}, {8, 48}, {9, 56}, {100, 144}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.request);
    void *a = xmlMemAlloc(row.request);
    void *b = xmlMemAlloc(row.request);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // Usage counts whole blocks: two requests of 100 bytes make 2 x 144 = 288. A request of 0 is
    // treated as 1, so 41 is rounded up to 48.
    EXPECT_EQ(xmlGetMemoryUsed(), 2 * row.used);
    xmlMemFree(a);
    xmlMemFree(b);
    EXPECT_EQ(xmlGetMemoryUsed(), 0);
  }
}

TEST_F(XmlMemTest, SmallRemainderGoesWithTheBlockExactFortyIsSplit) {
  // Two neighbours keep a 200-byte block apart from the rest once it is freed.
  void *low = work().CheckAssign(8);
  void *hole = work().CheckAssign(160);  // 200-byte block
  // Blocks are cut from the top of the free block, so this one lies lowest, between the hole and
  // the large free rest.
  void *high = work().CheckAssign(8);
  ASSERT_TRUE(low && hole && high);
  work().RecoverResource(hole);
  const int64_t before = work().GetMemoryUsed();
  // Best fit picks the hole over the much larger free rest.
  void *whole = work().CheckAssign(128);  // 168 wanted, remainder 32: the whole 200
  EXPECT_EQ(whole, hole);
  EXPECT_EQ(work().GetMemoryUsed() - before, 200);
  work().RecoverResource(whole);
  void *split = work().CheckAssign(120);  // 160 wanted, remainder 40: split from the top
  // The lower 40 bytes remain as a free block, so the new one starts that much higher.
  EXPECT_EQ(static_cast<char *>(split), static_cast<char *>(hole) + 40);
  EXPECT_EQ(work().GetMemoryUsed() - before, 160);
}

TEST_F(XmlMemTest, ReleasesMergeInAnyOrderAndIgnoreStaleAddresses) {
  // All six orders of three blocks, so a release meets a free neighbour below, above, on both
  // sides or on neither.
  const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
  for (const auto &order : orders) {
    void *blocks[3];
    for (void *&block : blocks) block = xmlMemAlloc(64);
    for (int index : order) xmlMemFree(blocks[index]);
    xmlMemFree(blocks[order[0]]);  // twice
    // Eight bytes further on keeps the address aligned, so the alignment test alone does not
    // reject it.
    xmlMemFree(static_cast<char *>(blocks[1]) + 8);  // inside a free block
    EXPECT_EQ(dump(), "--- Work Area[0] ---\n" + block(130864) + "--- Internal Structre ---\n" +
                          block(static_cast<long>(kArenaSize) - 131280));
  }
}

TEST_F(XmlMemTest, FiftyFirstStringOpensASecondSlabAndFreeSlabsAreReclaimed) {
  std::vector<void *> strings;
  for (int i = 0; i < 50; ++i) strings.push_back(work().GetPooledXMLString(32, false));
  EXPECT_EQ(work().GetMemoryUsed(), 2864);  // 24 + 50 x (24 + 32) + 40
  strings.push_back(work().GetPooledXMLString(32, false));
  EXPECT_EQ(work().GetMemoryUsed(), 2 * 2864);
  // Returned strings only go back on the free list. The slabs remain blocks of the pool until an
  // allocation finds no room, cleans up and tries again.
  for (void *string : strings) work().RemovePooledXMLString(string, false);
  // Fits only once both slabs are back in the one free block.
  void *large = work().AssignResource(130864 - 40);
  EXPECT_NE(large, nullptr);
  // The request plus its overhead equals the whole pool, so this holds only if everything has
  // merged back into one block.
  EXPECT_EQ(work().GetMemoryUsed(), 130864);
}

TEST_F(XmlMemTest, BufferEntriesAreReusedAndADoubleReleaseIsIgnored) {
  void *buffer = work().GetPooledObject(128);
  work().RemovePooledObject(buffer, false);
  // Were this accepted, the entry would be listed twice and the next two requests would get the
  // same address.
  work().RemovePooledObject(buffer, false);
  void *again = work().GetPooledObject(128);
  void *next = work().GetPooledObject(128);
  EXPECT_EQ(again, buffer);
  EXPECT_NE(next, buffer);
}

TEST_F(XmlMemTest, CleanUpKeepsSecureBlocksAndResetEmptiesTheDataPool) {
  void *kept = xmlMemAllocWork(100);
  // From here on blocks and entries are reclaimable; the one above was taken with the flag set.
  work().ResetMemSecure();
  void *reclaimable = work().CheckAssign(100);
  void *entry = work().GetPooledXMLString(32, false);
  ASSERT_TRUE(kept && reclaimable && entry);
  work().MemCleanUp();
  // The only string entry was reclaimable, so its slab goes too. What remains is the kept block,
  // 100 + 40 rounded up to 144.
  EXPECT_EQ(work().GetMemoryUsed(), 144);
  xmlMemFreeWork(kept);
  EXPECT_EQ(work().GetMemoryUsed(), 0);

  ASSERT_NE(xmlMemAlloc(1000), nullptr);
  xmlMemCleanUp();
  EXPECT_EQ(xmlGetMemoryUsed(), 0);
}

TEST_F(XmlMemTest, DataPoolExhaustionAnswersNull) {
  EXPECT_EQ(xmlMemAlloc(kArenaSize), nullptr);
  // Takes the data pool to the last byte, so even the smallest request fails afterwards.
  EXPECT_NE(xmlMemAlloc(kArenaSize - 131280 - 40), nullptr);
  EXPECT_EQ(xmlMemAlloc(0), nullptr);
}

TEST_F(XmlMemTest, ArenaWithoutRoomForPoolsRefusesEveryAllocation) {
  // The last two sizes have room for the work pool but not for a data pool, which needs at least
  // 256 bytes beyond the first 131072.
  for (size_t size : {size_t{0}, size_t{4096}, size_t{131072}, size_t{131072 + 100}}) {
    SCOPED_TRACE(size);
    xmlInitMp(metalib_testing::arena, size);
    EXPECT_EQ(xmlMemAlloc(1), nullptr);
    // From 131072 bytes on the work pool exists, so its refusal is checked only below that.
    if (size < 131072) {
      EXPECT_EQ(xmlMemAllocWork(1), nullptr);
    }
  }
}

TEST_F(XmlMemTest, WorkBufferIsClaimedOnceAndReleasedOnlyByItsOwner) {
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  // A second claim by the owner fails at once; waiting for itself would never end.
  EXPECT_EQ(xmlEntryWorkBuf(), -1);
  int32_t other = 0;
  std::thread([&] {
    other = xmlReleaseWorkBuf();
  }).join();
  EXPECT_EQ(other, -1);
  EXPECT_EQ(xmlEntryWorkBuf(), -1);  // the claim stayed
  EXPECT_EQ(xmlReleaseWorkBuf(), 0);
  EXPECT_EQ(xmlReleaseWorkBuf(), -1);
  std::thread([&] {
    other = xmlEntryWorkBuf();
    // The thread must release its own claim, since no other thread could do so after it ends.
    if (other == 0) other = xmlReleaseWorkBuf();
  }).join();
  EXPECT_EQ(other, 0);
}

// Atomic because the waiting thread sets it through the monitor while the test thread polls it.
std::atomic<bool> g_claimWaits{false};

int noteClaimWaits(const char *format, va_list) {
  // Tied to the wording of the message: if the text changes, the test no longer notices the wait.
  if (std::strstr(format, "waits for another thread's parse")) g_claimWaits = true;
  return 0;
}

// A claim of another thread waits for the parse that holds the buffer (as a parse of one volume
// beside one of another volume does) and then runs; a forked child's claim never waits for a
// parent's parse.
TEST_F(XmlMemTest, AClaimOfAnotherThreadWaitsForTheParseThatHoldsTheBuffer) {
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  g_claimWaits = false;
  metacSetDbgMonWriteFunc(noteClaimWaits);
  // Also ends the polling loop, so a claim that returns without waiting shows as a failed
  // expectation and not as a hang.
  std::atomic<bool> returned{false};
  int32_t claimed = 1;
  int32_t released = 1;
  std::thread other([&] {
    claimed = xmlEntryWorkBuf();
    returned = true;
    released = xmlReleaseWorkBuf();
  });
  while (!g_claimWaits && !returned) std::this_thread::yield();
  EXPECT_FALSE(returned) << "the claim did not wait";
  const pid_t child = platform_testing::forkWhileOthersSleep();
  // _exit keeps the child from running the parent's exit handlers and the rest of the tests; the
  // status is 0 only if both claim and release succeed.
  if (child == 0) _exit(xmlEntryWorkBuf() == 0 && xmlReleaseWorkBuf() == 0 ? 0 : 1);
  EXPECT_TRUE(platform_testing::exitedCleanWithin(child)) << "the child's claim did not go through";
  // Must come before the join, as the other thread cannot finish until the buffer is free.
  EXPECT_EQ(xmlReleaseWorkBuf(), 0);
  other.join();
  // Removed only after the join, when the other thread can no longer report through it. The join
  // also makes its plain integers readable here.
  metacSetDbgMonWriteFunc(nullptr);
  EXPECT_EQ(claimed, 0);
  EXPECT_EQ(released, 0);
}

TEST_F(XmlMemTest, ClaimReclaimsWhatAnAbortedParseLeft) {
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  // Makes the block reclaimable; releasing the buffer without freeing it then stands for a parse
  // that broke off.
  work().ResetMemSecure();
  ASSERT_NE(work().AssignResource(1000), nullptr);
  ASSERT_EQ(xmlReleaseWorkBuf(), 0);
  ASSERT_EQ(xmlEntryWorkBuf(), 0);
  EXPECT_EQ(work().GetMemoryUsed(), 0);
  EXPECT_EQ(xmlReleaseWorkBuf(), 0);
}

// Counts live instances in the caller's integer. An object takes 1016 bytes, a block of 1056, so
// at most 123 fit into the work pool and 200 exhaust it.
struct Counted : XMLMMObject {
  explicit Counted(int &live) : live_(live) { ++live_; }
  ~Counted() override { --live_; }
  int &live_;
  char payload[1000] = {};
};

TEST_F(XmlMemTest, ExhaustionResumesTheInnermostPointWithMinusOneAndPopsExactlyIt) {
  int live = 0;
  int innerValue = 0;
  int outerValue = 0;
  const int result = xmlRecoveryFrame(
      work(),
      [&] {
        const int inner = xmlRecoveryFrame(
            work(),
            [&] {
              work().ResetMemSecure();
              std::vector<std::unique_ptr<Counted>> objects;
              // Ends only when new resumes the recovery point; the return below is not reached but
              // gives the lambda its int result.
              for (;;) objects.emplace_back(new Counted(live));
              return 0;
            },
            [&](int value) {
              innerValue = value;
              return 1;
            });
        EXPECT_EQ(inner, 1);
        EXPECT_EQ(live, 0);  // unwound, destructors ran
        XMLRecoveryContext top;
        EXPECT_TRUE(work().PeekCheckPoint(top));  // the outer point is still registered
        // The outer point catches the next exhaustion.
        std::unique_ptr<Counted> objects[200];
        // The objects of the inner frame are gone, so the pool fills up anew, and with the inner
        // point popped the outer one is resumed.
        for (auto &object : objects) object.reset(new Counted(live));
        return 0;
      },
      [&](int value) {
        outerValue = value;
        return 2;
      });
  EXPECT_EQ(innerValue, -1);
  EXPECT_EQ(outerValue, -1);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(live, 0);
  // Both points were popped by the allocator; the registrations compare ids and so leave the stack
  // alone on unwinding.
  EXPECT_FALSE(work().HasCheckPoint());
}

TEST_F(XmlMemTest, NormalCompletionAndPassingOutwardsKeepTheStackBalanced) {
  const int result = xmlRecoveryFrame(
      work(),
      [&] {
        return xmlRecoveryFrame(
            work(), [] { return 7; }, [](int) { return -7; });
      },
      [](int) { return -1; });
  EXPECT_EQ(result, 7);
  EXPECT_FALSE(work().HasCheckPoint());

  int live = 0;
  const int passed = xmlRecoveryFrame(
      work(),
      [&] {
        return xmlRecoveryFrame(
            work(),
            [&] {
              std::unique_ptr<Counted> objects[200];
              for (auto &object : objects) object.reset(new Counted(live));
              return 0;
            },
            [&](int) {
              // Throws out of the recover step to the outer frame, so the 3 is never returned and
              // the result is 10 x -1 = -10.
              xmlResumeOuterCheckPoint(work());
              return 3;
            });
      },
      [](int value) { return 10 * value; });
  EXPECT_EQ(passed, -10);
  EXPECT_FALSE(work().HasCheckPoint());
}

TEST_F(XmlMemTest, ExhaustionWithoutAPointReleasesReclaimableBlocks) {
  work().ResetMemSecure();
  ASSERT_NE(work().AssignResource(60000), nullptr);
  // 60000 bytes take 60040 and leave 70824, too little. The clean-up frees the first block, yet
  // the request is not tried again and stays null.
  EXPECT_EQ(work().AssignResource(100000), nullptr);
  EXPECT_EQ(work().GetMemoryUsed(), 0);
  // Larger than the whole pool; with no point registered, the null from the manager becomes
  // std::bad_alloc.
  EXPECT_THROW(XMLMMObject::operator new(200000), std::bad_alloc);
}

}  // namespace
