// The writer's time snapshot, short-UMID helpers and version text.
#include "NALOKQE/WriterUtil.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <OSKOCOREAPI/Win32Shims.h>

#include "UtcTime.h"

namespace Util {

std::unique_ptr<MXFTimestamp> TimeNow::m_p;

namespace {

constexpr std::size_t kShortUmidOffset = 10;
constexpr std::size_t kShortUmidSize = 22;

} // namespace

MXFTimestamp TimeNow::get()
{
    if (!m_p)
        m_p = std::make_unique<MXFTimestamp>(NALOKQE::utcTimestampNow());
    return *m_p;
}

void TimeNow::reset()
{
    m_p = std::make_unique<MXFTimestamp>(NALOKQE::utcTimestampNow());
}

void TimeNow::clear()
{
    m_p.reset();
}

std::string getFileVersionString()
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize("AnnulusFileIO", &handle);
    if (size == 0)
        return std::string();
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfo(L"AnnulusFileIO", handle, size, block.data()))
        return std::string();
    void* value = nullptr;
    unsigned int length = 0;
    // The fixed file information: the four-part version in its words 2 and 3.
    constexpr unsigned int kFixedInfoSize = 52;
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || value == nullptr || length < kFixedInfoSize)
        return std::string();
    std::uint32_t words[4];
    std::memcpy(words, static_cast<const unsigned char*>(value) + 8, sizeof words);
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", words[0] >> 16, words[0] & 0xFFFFu, words[1] >> 16,
                  words[1] & 0xFFFFu);
    return text;
}

const unsigned char* getUmid22from32(const unsigned char (&umid)[32])
{
    return umid + kShortUmidOffset;
}

const unsigned char* getUmid22from32(const char (&umid)[32])
{
    return reinterpret_cast<const unsigned char*>(umid) + kShortUmidOffset;
}

const unsigned char* getUmid22from32p(const unsigned char* umid)
{
    return umid + kShortUmidOffset;
}

std::uint64_t reverseBytes64(std::uint64_t value)
{
    std::uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i)
        reversed |= ((value >> (8 * i)) & 0xFFu) << (8 * (7 - i));
    return reversed;
}

bool equalUmid22_32(const unsigned char (&umid22)[22], const unsigned char (&umid32)[32])
{
    return equalUmid22_32p(umid22, umid32);
}

bool equalUmid22_32(const unsigned char (&umid22)[22], const char (&umid32)[32])
{
    return equalUmid22_32p(umid22, reinterpret_cast<const unsigned char*>(umid32));
}

bool equalUmid22_32p(const unsigned char (&umid22)[22], const unsigned char* umid32)
{
    return std::memcmp(umid22, umid32 + kShortUmidOffset, kShortUmidSize) == 0;
}

void cpyUmid22_32(unsigned char (&out)[22], const unsigned char (&in)[32])
{
    cpyUmid22_32p(out, in);
}

void cpyUmid22_32p(unsigned char (&out)[22], const unsigned char* in)
{
    std::memcpy(out, in + kShortUmidOffset, kShortUmidSize);
}

void cpyUmid22_22(unsigned char (&out)[22], const unsigned char (&in)[22])
{
    std::memcpy(out, in, kShortUmidSize);
}

void cpyUmid22_22p(unsigned char (&out)[22], const unsigned char* in)
{
    std::memcpy(out, in, kShortUmidSize);
}

void cpyUmid32_32(unsigned char (&out)[32], const unsigned char (&in)[32])
{
    std::memcpy(out, in, 32);
}

void cpyUmid32_32p(unsigned char (&out)[32], const unsigned char* in)
{
    std::memcpy(out, in, 32);
}

void cpyUmid32p_32(unsigned char* out, const unsigned char (&in)[32])
{
    std::memcpy(out, in, 32);
}

} // namespace Util
