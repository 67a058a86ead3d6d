// ChecksumValidator: 128-bit essence checksums compared with the checksum file beside the MXF file.
#include "essence/ChecksumValidator.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <endian.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFGCKeys.h>
#include <klvmxf/labels/TamoKeys.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/path.h>

namespace {

using Sum = ChecksumValidator::Sum;
using Digest = ChecksumValidator::Digest;

constexpr std::size_t WORD_SIZE = 16;
constexpr unsigned char GC_ITEM_KIND_MASK = 0xEF; // clears the generic-container bit of the item type

void add(Sum& sum, const Sum& value)
{
    sum.low += value.low;
    sum.high += value.high + (sum.low < value.low ? 1 : 0);
}

// One 16-byte word of the payload, its first byte the least significant.
Sum readWord(const unsigned char* bytes)
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::memcpy(&low, bytes, 8);
    std::memcpy(&high, bytes + 8, 8);
    return {le64toh(high), le64toh(low)};
}

// Rotation towards the most significant end by whole bytes (0 to 15).
Sum rotateLeftBytes(Sum value, unsigned bytes)
{
    unsigned bits = bytes * 8;
    if (bits >= 64) {
        std::swap(value.high, value.low);
        bits -= 64;
    }
    if (bits == 0)
        return value;
    return {(value.high << bits) | (value.low >> (64 - bits)), (value.low << bits) | (value.high >> (64 - bits))};
}

Digest toDigest(const Sum& sum)
{
    Digest digest{};
    for (std::size_t i = 0; i < 8; ++i) {
        digest[i] = static_cast<unsigned char>(sum.high >> (56 - 8 * i));
        digest[8 + i] = static_cast<unsigned char>(sum.low >> (56 - 8 * i));
    }
    return digest;
}

void addPayload(Sum& sum, const unsigned char* data, unsigned long long length)
{
    if (length == 0)
        return;
    unsigned long long offset = 0;
    for (; length - offset >= WORD_SIZE; offset += WORD_SIZE)
        add(sum, readWord(data + offset));
    if (offset == length)
        return;
    unsigned char tail[WORD_SIZE] = {};
    std::memcpy(tail, data + offset, static_cast<std::size_t>(length - offset));
    add(sum, readWord(tail));
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The checksum file's lines, fed in pieces of any size. Only the first token and sixteen two-digit
// fields of a line matter, so the state is a few bytes whatever the lines' length.
class ChecksumFileParser {
public:
    explicit ChecksumFileParser(Digest (&digests)[3]) : digests_(digests) {}

    // False once a keyword line has failed; nothing more is read then.
    bool feed(const char* bytes, std::size_t size)
    {
        for (std::size_t i = 0; i < size && state_ != State::FAILED; ++i)
            step(bytes[i]);
        return state_ != State::FAILED;
    }

    // The end of the input ends the last line; false when the input had a parse error.
    bool finish()
    {
        if (state_ == State::TOKEN)
            endToken(true);
        else if (state_ == State::FIELD_GAP || state_ == State::FIELD_SECOND)
            state_ = State::FAILED;
        return state_ != State::FAILED;
    }

private:
    enum class State { LINE_START, TOKEN, FIELD_GAP, FIELD_SECOND, SKIP_LINE, FAILED };
    // Longer than any keyword: a token this long is none of them.
    static constexpr std::size_t TOKEN_LIMIT = 6;

    void step(char c)
    {
        switch (state_) {
        case State::LINE_START:
            if (!isWhiteSpace(c)) {
                tokenLength_ = 0;
                state_ = State::TOKEN;
                appendToken(c);
            }
            break;
        case State::TOKEN:
            if (isWhiteSpace(c))
                endToken(c == '\n');
            else
                appendToken(c);
            break;
        case State::FIELD_GAP:
            if (c == '\n' || (!isWhiteSpace(c) && hexValue(c) < 0))
                state_ = State::FAILED;
            else if (!isWhiteSpace(c)) {
                firstDigit_ = hexValue(c);
                state_ = State::FIELD_SECOND;
            }
            break;
        case State::FIELD_SECOND:
            if (hexValue(c) < 0) {
                state_ = State::FAILED;
                break;
            }
            digests_[kind_][field_] = static_cast<unsigned char>(firstDigit_ * 16 + hexValue(c));
            state_ = ++field_ == 16 ? State::SKIP_LINE : State::FIELD_GAP;
            break;
        case State::SKIP_LINE:
            if (c == '\n')
                state_ = State::LINE_START;
            break;
        case State::FAILED:
            break;
        }
    }

    void appendToken(char c)
    {
        if (tokenLength_ < TOKEN_LIMIT)
            token_[tokenLength_++] = c;
    }

    // The character that ended the token is consumed with it; lineEnded when it ended the line.
    void endToken(bool lineEnded)
    {
        static constexpr const char* KEYWORDS[] = {"video", "audio", "data"};
        kind_ = -1;
        for (int k = 0; k < 3; ++k)
            if (sameKeyword(KEYWORDS[k]))
                kind_ = k;
        if (kind_ < 0)
            state_ = lineEnded ? State::LINE_START : State::SKIP_LINE;
        else if (lineEnded)
            state_ = State::FAILED;
        else {
            field_ = 0;
            state_ = State::FIELD_GAP;
        }
    }

    bool sameKeyword(const char* keyword) const
    {
        const std::size_t length = std::strlen(keyword);
        if (tokenLength_ != length)
            return false;
        for (std::size_t i = 0; i < length; ++i) {
            char c = token_[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != keyword[i])
                return false;
        }
        return true;
    }

    Digest (&digests_)[3];
    State state_ = State::LINE_START;
    char token_[TOKEN_LIMIT] = {};
    std::size_t tokenLength_ = 0;
    int kind_ = 0;
    int field_ = 0;
    int firstDigit_ = 0;
};

// A checksum file is three short lines; one larger than this is no checksum file. The bound keeps
// a huge (or sparse) file beside the MXF from holding up the check.
constexpr std::size_t CHECKSUM_FILE_MAXIMUM = 4 << 20;

// Reads a regular file through the parser; one that cannot be opened gives no lines. Anything but a
// regular file (a folder, a FIFO that would wait for a writer, a device) is no checksum file: a parse
// error, like a file above the maximum or one that grows past it while it is read.
bool parseChecksumFile(const std::string& path, Digest (&digests)[3])
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat status {};
    ChecksumFileParser parser(digests);
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (ok) {
        std::array<char, 16384> buffer;
        std::size_t total = 0;
        ok = static_cast<unsigned long long>(status.st_size) <= CHECKSUM_FILE_MAXIMUM;
        while (ok) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            // A read error ends the file where it happened.
            if (got <= 0)
                break;
            total += static_cast<std::size_t>(got);
            ok = total <= CHECKSUM_FILE_MAXIMUM;
            if (ok && !parser.feed(buffer.data(), static_cast<std::size_t>(got)))
                break;
        }
        ok = ok && parser.finish();
    }
    ::close(fd);
    return ok;
}

} // namespace

ChecksumValidator::ChecksumValidator(std::string sumPath, MXFStructureHandler& nextStructure,
                                     MXFGCStructureHandler& nextGCStructure, MXFGCEssenceHandler& nextEssence)
    : ForwardingMXFStructureHandler(nextStructure),
      ForwardingMXFGCStructureHandler(nextGCStructure),
      ForwardingMXFGCEssenceHandler(nextEssence),
      sumPath_(std::move(sumPath))
{
}

void ChecksumValidator::setErrorHandler(ErrorHandler* handler) { errorHandler_ = handler; }

void ChecksumValidator::readChecksumFile()
{
    for (Digest& digest : expected_)
        digest.fill(0);
    enabled_ = false;
    if (sumPath_.empty() || !util::path::exists(sumPath_))
        return;
    if (!parseChecksumFile(sumPath_, expected_)) {
        if (errorHandler_ != nullptr)
            errorHandler_->error(E_MXFVALIDATOR_CHECKSUM_INVALID, "error parsing checksum file");
        return;
    }
    enabled_ = true;
}

void ChecksumValidator::startStream()
{
    ForwardingMXFStructureHandler::startStream();
    readChecksumFile();
    incomplete_ = false;
    for (Sum& sum : running_)
        sum = Sum{};
}

void ChecksumValidator::endStream(bool stopped)
{
    ForwardingMXFStructureHandler::endStream(stopped);
    if (!enabled_ || errorHandler_ == nullptr)
        return;
    // Said where "Checksum OK" would be, so that a check that could not run is not taken for no check.
    if (incomplete_) {
        errorHandler_->info("Checksum not compared: an essence element arrived without its data");
        return;
    }
    static constexpr const char* INCORRECT[KIND_COUNT] = {"video checksum is incorrect", "audio checksum is incorrect",
                                                          "data checksum is incorrect"};
    bool allMatch = true;
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        if (toDigest(running_[kind]) == expected_[kind])
            continue;
        allMatch = false;
        errorHandler_->error(E_MXFVALIDATOR_CHECKSUM_INCORRECT, INCORRECT[kind]);
    }
    if (allMatch)
        errorHandler_->info("Checksum OK");
}

void ChecksumValidator::startEditUnit()
{
    ForwardingMXFGCStructureHandler::startEditUnit();
    ++editUnitCount_;
    for (Sum& sum : editUnit_)
        sum = Sum{};
}

void ChecksumValidator::endEditUnit()
{
    ForwardingMXFGCStructureHandler::endEditUnit();
    const unsigned rotation = (editUnitCount_ - 1) & 15;
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        add(running_[kind], rotateLeftBytes(editUnit_[kind], rotation));
}

bool ChecksumValidator::sums(KLVKey const& key) const
{
    if (!enabled_)
        return false;
    if (key == TAMO_RAW_PICTURE_ELEMENT || key == TAMO_VORN_PICTURE_ELEMENT)
        return true;
    if (!(GC_ESSENCE_MASK == key))
        return false;
    const unsigned char itemKind = key[GC_ITEM_TYPE_OCTET] & GC_ITEM_KIND_MASK;
    return itemKind == GC_CP_PICTURE_ITEM || itemKind == GC_CP_SOUND_ITEM || itemKind == GC_CP_DATA_ITEM;
}

bool ChecksumValidator::wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer)
{
    if (ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer))
        return true;
    return sums(key);
}

ChecksumValidator::Want ChecksumValidator::wantsEssencePieces(KLVKey const& key, unsigned long long length,
                                                              unsigned char*& buffer)
{
    const Want next = askForPieces(*ForwardingMXFGCEssenceHandler::next_, key, length, buffer);
    if (next == Want::NONE && sums(key))
        return Want::PIECES;
    return next;
}

void ChecksumValidator::essencePiece(NALOEssencePieceHandler::Kind kind, KLVKey const& key, unsigned long long offset,
                                     unsigned char const* data, unsigned long long size)
{
    passPiece(*ForwardingMXFGCEssenceHandler::next_, kind, key, offset, data, size);
    if (offset == 0) {
        piecedLength_ = 0;
        carryLength_ = 0;
    }
    static constexpr int SUMMED[] = {VIDEO, AUDIO, DATA, KIND_COUNT};
    const int summed = SUMMED[static_cast<int>(kind)];
    if (summed == KIND_COUNT || offset != piecedLength_)
        return;
    piecedLength_ += size;
    Sum& sum = editUnit_[summed];
    // The words run on from the piece before: complete its partial word first.
    if (carryLength_ != 0) {
        const unsigned long long taken = std::min<unsigned long long>(size, WORD_SIZE - carryLength_);
        std::memcpy(carry_ + carryLength_, data, static_cast<std::size_t>(taken));
        carryLength_ += static_cast<unsigned>(taken);
        data += taken;
        size -= taken;
        if (carryLength_ < WORD_SIZE)
            return;
        add(sum, readWord(carry_));
        carryLength_ = 0;
    }
    const unsigned long long whole = size - size % WORD_SIZE;
    addPayload(sum, data, whole);
    carryLength_ = static_cast<unsigned>(size - whole);
    std::memcpy(carry_, data + whole, carryLength_);
}

void ChecksumValidator::element(Kind kind, unsigned char const* data, unsigned long long length)
{
    // Without a checksum file the elements pass through unsummed.
    if (!enabled_)
        return;
    if (data != nullptr || length == 0) {
        addPayload(editUnit_[kind], data, length);
        return;
    }
    // An element without its data: summed already when all its pieces came, else not summable.
    if (piecedLength_ == length)
        addPayload(editUnit_[kind], carry_, carryLength_);
    else
        incomplete_ = true;
    piecedLength_ = 0;
    carryLength_ = 0;
}

void ChecksumValidator::pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::pictureElement(key, data, length);
    element(VIDEO, data, length);
}

void ChecksumValidator::soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::soundElement(key, data, length);
    element(AUDIO, data, length);
}

void ChecksumValidator::dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length)
{
    ForwardingMXFGCEssenceHandler::dataElement(key, data, length);
    element(DATA, data, length);
}
