// Small shared services of the writer: the process-wide time snapshot of a recording, the short
// UMID of index and alias entries, and the library's version text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <klvmxf/MXFTimestamp.h>

namespace Util {

// One UTC time (quarter-milliseconds 0) that every file of one recording carries. Process-wide;
// set from one thread at a time.
class TimeNow {
public:
    // The snapshot, taken first when there is none.
    static MXFTimestamp get();
    // Takes a new snapshot in place of the old one.
    static void reset();
    // Drops the snapshot (the state at load), for tests.
    static void clear();

private:
    static std::unique_ptr<MXFTimestamp> m_p;
};

// The value with its eight bytes in reverse order.
std::uint64_t reverseBytes64(std::uint64_t value);

// The four-part file version "%u.%u.%u.%u" of the library; empty where the platform gives none.
std::string getFileVersionString();

// The short UMID is bytes 10 to 31 of a 32-byte UMID.
const unsigned char* getUmid22from32(const unsigned char (&umid)[32]);
const unsigned char* getUmid22from32(const char (&umid)[32]);
const unsigned char* getUmid22from32p(const unsigned char* umid);
bool equalUmid22_32(const unsigned char (&umid22)[22], const unsigned char (&umid32)[32]);
bool equalUmid22_32(const unsigned char (&umid22)[22], const char (&umid32)[32]);
bool equalUmid22_32p(const unsigned char (&umid22)[22], const unsigned char* umid32);
void cpyUmid22_32(unsigned char (&out)[22], const unsigned char (&in)[32]);
void cpyUmid22_32p(unsigned char (&out)[22], const unsigned char* in);
void cpyUmid22_22(unsigned char (&out)[22], const unsigned char (&in)[22]);
void cpyUmid22_22p(unsigned char (&out)[22], const unsigned char* in);
void cpyUmid32_32(unsigned char (&out)[32], const unsigned char (&in)[32]);
void cpyUmid32_32p(unsigned char (&out)[32], const unsigned char* in);
void cpyUmid32p_32(unsigned char* out, const unsigned char (&in)[32]);

} // namespace Util
