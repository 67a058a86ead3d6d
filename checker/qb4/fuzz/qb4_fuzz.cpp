// libFuzzer harness of the ISO media reader: any bytes, as a file, go through opening, the header
// queries, the sample descriptions, a walk of every track's samples and, by media time, of its movie
// fragments; each ends with a code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../tests/qb4_fragment_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qb4_retcode rc = qb4_testing::exerciseFragments(qb4_testing::Bytes(reinterpret_cast<const char*>(data), size));
    if (rc > QB4_ERR_INTERNAL || qb4_testing::allocations().live != 0)
        std::abort();
    return 0;
}
