// The ISO media reader's callbacks over a std::istream and the owners of its handles.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <streambuf>
#include <vector>

#include <util/assertion.h>

#include "QB4Access.h"

using namespace movapi;

namespace {

// Fails every read without reaching the end.
class BrokenBuffer : public std::streambuf {
protected:
    // The istream catches this exception and sets badbit without eofbit, which is how a device
    // failure differs from a short read at the end.
    int_type underflow() override { throw std::runtime_error("device error"); }
};

} // namespace

// One stream of ten bytes serves the whole test, so each step starts from the position the step
// before left.
TEST(StreamCallbacks, ReadSeekTellSize)
{
    std::istringstream in("0123456789");
    char buffer[16] = {};
    std::uint64_t got = 0;

    // An error state left from earlier use is cleared first.
    in.setstate(std::ios_base::failbit);
    EXPECT_EQ(streamReadCallback(&in, buffer, 4, &got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    // Past the end: success with the short count.
    EXPECT_EQ(streamSeekCallback(&in, 8, 0), 0);
    // Two of the ten bytes remain after position 8. The istream itself sets eofbit and failbit on
    // such a read, yet the callback returns 0, and the seeks that follow must still work.
    EXPECT_EQ(streamReadCallback(&in, buffer, 8, &got), 0);
    EXPECT_EQ(got, 2u);

    std::uint64_t position = 0;
    EXPECT_EQ(streamSeekCallback(&in, 3, 0), 0);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end, so 3 and
    // then 2 more give 5.
    EXPECT_EQ(streamSeekCallback(&in, 2, 1), 0);
    EXPECT_EQ(streamTellCallback(&in, &position), 0);
    EXPECT_EQ(position, 5u);
    // An unknown origin leaves the position.
    EXPECT_EQ(streamSeekCallback(&in, 1, 7), 0);
    std::uint64_t size = 0;
    EXPECT_EQ(streamSizeCallback(&in, &size), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(streamTellCallback(&in, &position), 0);
    // Asking for the size must put the position back where it was: still 5, not 10.
    EXPECT_EQ(position, 5u);
    // The offset travels as an unsigned number but has to act as a signed one: -2 from the end of
    // ten bytes is 8.
    EXPECT_EQ(streamSeekCallback(&in, std::uint64_t(-2), 2), 0);
    EXPECT_EQ(streamTellCallback(&in, &position), 0);
    EXPECT_EQ(position, 8u);

    // Null arguments are refused without effect.
    EXPECT_EQ(streamReadCallback(nullptr, buffer, 1, &got), 1);
    EXPECT_EQ(streamReadCallback(&in, nullptr, 1, &got), 1);
    EXPECT_EQ(streamReadCallback(&in, buffer, 1, nullptr), 1);
    EXPECT_EQ(streamTellCallback(&in, nullptr), 1);
    EXPECT_EQ(streamSizeCallback(nullptr, &size), 1);
    EXPECT_EQ(streamSeekCallback(nullptr, 0, 0), 1);
    // A count the stream cannot take is refused rather than thrown through the reader.
    EXPECT_EQ(streamReadCallback(&in, buffer, std::uint64_t(-1), &got), 1);

    BrokenBuffer broken;
    std::istream failing(&broken);
    // A broken stream gives 257, apart from the 1 of refused arguments and the 0 of a short read
    // at the end. The count is written as 0 even so.
    EXPECT_EQ(streamReadCallback(&failing, buffer, 4, &got), 257);
    EXPECT_EQ(got, 0u);
}

// The copy callbacks take the room at the destination before the source and its count. Four bytes
// into room for three must return null and leave the destination as it was, with no partial copy.
TEST(MemoryCallbacks, CopiesRefuseSmallDestinations)
{
    char destination[4] = {'w', 'x', 'y', 'z'};
    EXPECT_EQ(memcpyCallback(nullptr, destination, 3, "abcd", 4), nullptr);
    EXPECT_EQ(memmoveCallback(nullptr, destination, 3, "abcd", 4), nullptr);
    EXPECT_EQ(strncpyCallback(nullptr, destination, 3, "abcd", 4), nullptr);
    EXPECT_EQ(std::string(destination, 4), "wxyz");

    EXPECT_EQ(memcpyCallback(nullptr, destination, 4, "abcd", 4), destination);
    EXPECT_EQ(std::string(destination, 4), "abcd");
    // The areas overlap: "abc" moves up by one inside "abcd" and gives "aabc". The room passed is
    // 3, as one byte of the four lies before the target.
    EXPECT_EQ(memmoveCallback(nullptr, destination + 1, 3, destination, 3), destination + 1);
    EXPECT_EQ(std::string(destination, 4), "aabc");
    EXPECT_EQ(strncpyCallback(nullptr, destination, 4, "xy", 4), destination);
    // The source is shorter than the count, so the rest is filled with zero bytes. Comparing four
    // bytes checks that filling, where a string comparison would stop at the first zero.
    EXPECT_EQ(std::memcmp(destination, "xy\0\0", 4), 0);
    EXPECT_EQ(memsetCallback(nullptr, destination, 'q', 2), destination);
    EXPECT_EQ(destination[1], 'q');
    EXPECT_EQ(memcmpCallback(nullptr, "ab", "ac", 2) < 0, true);
    EXPECT_EQ(strncmpCallback(nullptr, "ab", "ab", 2), 0);
    void* block = heapAllocCallback(nullptr, 16);
    ASSERT_NE(block, nullptr);
    heapFreeCallback(nullptr, block);

    // The table has no writer and no user data. The stream is instead handed over when a reader is
    // made, and reaches the callbacks as their first argument.
    const qb4_init table = streamCallbackTable();
    EXPECT_EQ(table.user_data, nullptr);
    EXPECT_EQ(table.write, nullptr);
    EXPECT_EQ(table.read, &streamReadCallback);
    EXPECT_EQ(table.memset, &memsetCallback);
}

TEST(QBHandles, ReleaseOnceAndOnlyWhatWasMade)
{
    std::vector<void*> released;
    int token = 0;
    // Stands in for the library's release call: it notes the pointer and reports success. The
    // vector is declared outside the scope of the handles because it is filled while they are
    // destroyed.
    auto release = [&](void* raw) {
        released.push_back(raw);
        return qb4_retcode(0);
    };
    {
        QBHandle handle(release);
        // Absent: accepted, nothing owned, nothing released.
        EXPECT_EQ(handle.initialise([](void**) { return QB4_ERR_ABSENT; }, {QB4_OK, QB4_ERR_ABSENT}), QB4_ERR_ABSENT);
        EXPECT_EQ(handle.get(), nullptr);
        handle.initialise(
            [&](void** out) {
                *out = &token;
                return QB4_OK;
            },
            {QB4_OK});
        // Copies share what they own, so the release waits for the last of them.
        const QBHandle copy = handle;
        EXPECT_EQ(copy.get(), &token);
        // A rejected code fails, and the handle made anyway is still owned and released.
        EXPECT_THROW(
            {
                try {
                    // Initialising again gives up this handle's share of the first pointer. The
                    // new one is taken over before the code is judged, so a call that fails after
                    // making something does not leak it. The address &token + 1 is just a second
                    // distinct value and is never dereferenced.
                    handle.initialise(
                        [&](void** out) {
                            *out = &token + 1;
                            return QB4_ERR_MALFORMED;
                        },
                        {QB4_OK});
                } catch (const util::assertion_failure& e) {
                    EXPECT_STREQ(e.what(), "assertion failure: initialise succeeded");
                    // Thrown on so that EXPECT_THROW still sees the exception after its text was
                    // compared.
                    throw;
                }
            },
            util::assertion_failure);
        EXPECT_TRUE(released.empty()); // the copy still holds the first
    }
    // The copy was declared last and is destroyed first, so &token is released before the second
    // pointer.
    EXPECT_EQ(released, (std::vector<void*>{&token, &token + 1}));
}

TEST(QBHandles, ReaderOverStreamAndChildKeepsReaderAlive)
{
    // A single ftyp box: size 0x10 = 16, type, brand "qt  " and a zero version. The literal is
    // split because 'f' is a hex digit and would otherwise join the escape \x10. The length is
    // given since the zero bytes would end a plain C string.
    std::istringstream in(std::string("\0\0\0\x10" "ftypqt  \0\0\0\0", 16));
    QBHandle_qb4_com_t common;
    qb4_init table = streamCallbackTable();
    common.initialise([&](void** out) { return qb4_com_init(&table, out); }, {QB4_OK});
    // Held by pointer so that the test can destroy this handle early, while the meta handle lives
    // on.
    auto play = std::make_unique<QBHandle_qb4_play_t>();
    std::uint32_t status = 0;
    qb4_play_init_opt options{};
    play->initialise([&](void** out) { return qb4_play_init(common.get(), &in, &options, out, &status); }, {QB4_OK});
    EXPECT_EQ(status & QB4_STATUS_FTYP, QB4_STATUS_FTYP);

    QBHandle_qb4_meta_t meta(*play);
    const qb4_retcode code = meta.initialise(
        [&](void** out) {
            // The call writes a typed pointer while the handle offers a void**, so a local carries
            // it over. It starts as null, which leaves the handle empty if nothing is made.
            qb4_meta_hndl* raw = nullptr;
            const qb4_retcode rc = qb4_play_init_meta(play->get(), QB4_CONTAINER_FILE, &raw);
            *out = raw;
            return rc;
        },
        {QB4_OK, QB4_ERR_ABSENT});
    EXPECT_EQ(code, QB4_ERR_ABSENT);
    // The meta handle's copy keeps the reader; dropping ours releases nothing yet (checked by the
    // sanitizer build: the reader is used below).
    void* const raw = play->get();
    play.reset();
    EXPECT_EQ(meta.parent().get(), raw);
    qb4_play_ftyp_info ftyp{};
    EXPECT_EQ(qb4_play_get_ftyp_info(meta.parent().get(), &ftyp), QB4_OK);
    // The brand read as a big-endian number: 'q' 0x71, 't' 0x74 and two spaces 0x20.
    EXPECT_EQ(ftyp.major_brand, 0x71742020u);

    // No common handle is passed to the reader here, which gives a code outside the accepted list
    // and so an exception.
    QBHandle_qb4_play_t refused;
    std::istringstream empty;
    EXPECT_THROW(refused.initialise([&](void** out) { return qb4_play_init(nullptr, &empty, &options, out, &status); },
                                    {QB4_OK}),
                 util::assertion_failure);
}
