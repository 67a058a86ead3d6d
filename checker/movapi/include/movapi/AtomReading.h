// Checked big-endian reads of atom payloads from a std::istream, shared by every atom factory.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace movapi {

// Reads `byteCount` (1 to 8) bytes with get(), most significant first, then asserts
// "successful get()" (the stream is good).
std::uint64_t readBigEndian(std::istream& in, int byteCount);

inline std::uint8_t readUInt8(std::istream& in) { return static_cast<std::uint8_t>(readBigEndian(in, 1)); }
inline std::uint16_t readUInt16(std::istream& in) { return static_cast<std::uint16_t>(readBigEndian(in, 2)); }
inline std::uint32_t readUInt32(std::istream& in) { return static_cast<std::uint32_t>(readBigEndian(in, 4)); }
inline std::uint64_t readUInt64(std::istream& in) { return readBigEndian(in, 8); }

// Reads up to `count` bytes with read(); the buffer grows as bytes arrive (never sized from the
// count first), so a count beyond the stream costs no more than the bytes the stream holds.
// Leaves the stream failed when fewer bytes were there; the caller decides whether that is tested.
std::vector<std::uint8_t> readBlock(std::istream& in, std::uint64_t count);
std::string readText(std::istream& in, std::uint64_t count);

// Bytes from the stream's position to its end (0 for a failed stream); the position is kept.
std::uint64_t bytesLeftInStream(std::istream& in);

// Fails "successful get()" unless the stream still holds `bytes` bytes: reading them would stop
// at the first missing byte with that text, so a count the file cannot hold fails before anything
// is set aside for it.
void requireStreamBytes(std::istream& in, std::uint64_t bytes);

// Moves forward to `target`; the last byte before it must exist ("valid seek offset"). A target
// behind the current position also fails "valid seek offset": a wrapped size never moves back.
void seekGuarded(std::istream& in, std::uint64_t target);
// seekGuarded to the current position plus `count` (overflow fails "valid seek offset").
void skipGuarded(std::istream& in, std::uint64_t count);

// The four characters of a FourCC in file order.
std::string fourCCText(std::uint32_t type);

// What one top-level atom tree may keep in memory: atoms, table entries and value bytes are charged
// before they are stored. 256 MiB holds the tables of a day of 60 Hz video many times over
// (5,184,000 samples of 4 to 12 bytes per table), and keeps a hostile file's tree below the
// check's memory limit whatever its size.
constexpr std::uint64_t kMaxKeptBytesPerTree = std::uint64_t(256) << 20;
// The charge of one atom object: the object, its control block and the pointer that holds it.
constexpr std::uint64_t kKeptBytesPerAtom = 128;

// Charges `bytes` to the tree being read; fails "bounded atom tree size" beyond the limit. Outside
// a read (no KeptBytesScope alive on this thread) nothing is charged.
void chargeKeptBytes(std::uint64_t bytes);

// Opened by the outermost readAtom: the charges of everything read inside it add up; a nested
// scope joins the open one.
class KeptBytesScope {
public:
    KeptBytesScope();
    ~KeptBytesScope();
    KeptBytesScope(const KeptBytesScope&) = delete;
    KeptBytesScope& operator=(const KeptBytesScope&) = delete;

private:
    bool owner;
};

} // namespace movapi
