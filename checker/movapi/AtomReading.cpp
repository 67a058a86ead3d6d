// Checked big-endian reads of atom payloads.
#include <movapi/AtomReading.h>

#include <algorithm>
#include <limits>

#include <util/assertion.h>

namespace movapi {

// The stream is checked once, after the loop, because a failed get() leaves its error state set.
// The bytes 00 00 01 02 give 258. More than 8 bytes would push the first ones out of the value.
std::uint64_t readBigEndian(std::istream& in, int byteCount)
{
    std::uint64_t value = 0;
    for (int i = 0; i < byteCount; ++i)
        value = value << 8 | static_cast<std::uint8_t>(in.get());
    util::assertion_check(in.good(), "successful get()");
    return value;
}

// A short stream is no error here: the result is then shorter than `count`, and a caller that
// needs all the bytes must compare sizes.
std::vector<std::uint8_t> readBlock(std::istream& in, std::uint64_t count)
{
    // Grows by chunks, so a claimed count costs at most the bytes the stream really holds.
    constexpr std::uint64_t chunk = 64 * 1024;
    std::vector<std::uint8_t> bytes;
    while (count > 0 && in.good()) {
        const std::size_t step = static_cast<std::size_t>(std::min(count, chunk));
        const std::size_t before = bytes.size();
        bytes.resize(before + step);
        in.read(reinterpret_cast<char*>(bytes.data() + before), static_cast<std::streamsize>(step));
        bytes.resize(before + static_cast<std::size_t>(in.gcount()));
        count -= step;
    }
    return bytes;
}

std::string readText(std::istream& in, std::uint64_t count)
{
    const std::vector<std::uint8_t> bytes = readBlock(in, count);
    return std::string(bytes.begin(), bytes.end());
}

// Measures by seeking to the end and back, so the read position is kept. A failed stream or one
// that cannot seek counts as having 0 bytes.
std::uint64_t bytesLeftInStream(std::istream& in)
{
    if (!in.good())
        return 0;
    const std::streampos here = in.tellg();
    if (here < 0)
        return 0;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(here);
    if (end < here)
        return 0;
    return static_cast<std::uint64_t>(end - here);
}

void requireStreamBytes(std::istream& in, std::uint64_t bytes)
{
    util::assertion_check(bytes <= bytesLeftInStream(in), "successful get()");
}

void seekGuarded(std::istream& in, std::uint64_t target)
{
    if (target == 0) {
        in.seekg(0);
        return;
    }
    const std::streamoff here = in.tellg();
    const bool forward = here >= 0 && target >= static_cast<std::uint64_t>(here) &&
                         target <= static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max());
    util::assertion_check(forward, "valid seek offset");
    // Seeking past the end can succeed, so the byte before the target is read instead. In a
    // 100-byte stream target 100 passes and 101 fails.
    in.seekg(static_cast<std::streamoff>(target - 1));
    char last = 0;
    in.read(&last, 1);
    util::assertion_check(in.good(), "valid seek offset");
}

void skipGuarded(std::istream& in, std::uint64_t count)
{
    const std::streamoff here = in.tellg();
    const bool fits = here >= 0 &&
                      count <= static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max() - here);
    util::assertion_check(fits, "valid seek offset");
    seekGuarded(in, static_cast<std::uint64_t>(here) + count);
}

// For example, 0x6D6F6F76 gives "moov".
std::string fourCCText(std::uint32_t type)
{
    return {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

namespace {

struct KeptBytes {
    bool active = false;
    std::uint64_t used = 0;
};

thread_local KeptBytes keptBytes;

} // namespace

void chargeKeptBytes(std::uint64_t bytes)
{
    if (!keptBytes.active)
        return;
    // Subtracting cannot wrap, since `used` never exceeds the limit, whereas adding a huge `bytes`
    // could.
    const bool fits = bytes <= kMaxKeptBytesPerTree - keptBytes.used;
    util::assertion_check(fits, "bounded atom tree size");
    keptBytes.used += bytes;
}

// Only the outermost scope on a thread resets the count. A nested one adds to the same total and
// leaves it alone when it ends.
KeptBytesScope::KeptBytesScope() : owner(!keptBytes.active)
{
    if (owner)
        keptBytes = KeptBytes{true, 0};
}

KeptBytesScope::~KeptBytesScope()
{
    if (owner)
        keptBytes = KeptBytes{};
}

} // namespace movapi
