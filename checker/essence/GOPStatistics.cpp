// GOPStatistics: GOP structure of a bitstream against its descriptor; AVC Intra class bit rates.
#include "essence/GOPStatistics.h"

#include <algorithm>
#include <cstddef>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/labels/StandardEditRates.h>

namespace {

// Gathers the picture types of a bitstream GOP by GOP and compares the result with what a
// descriptor declares. addPicture() fills the current GOP and closes it when the next one starts,
// finish() measures the last one, and the check methods read the flags and maxima built up on the
// way. finish() has to come after the last picture and before the checks, or the last GOP is
// missing from the figures. A separate table gives the bit rate of an AVC Intra class.
constexpr std::uint8_t I_PICTURE = 1;
constexpr std::uint8_t B_PICTURE = 3;
// Keeps GOP and run lengths within 16 bits, so the casts in measureGOP() cannot cut them.
constexpr std::size_t MAX_GOP_LENGTH = 0xFFFF;

// The overloads take exactly the two types that report() is used with; a 16-bit argument would be
// ambiguous between them, so the limit checks widen to unsigned long first.
std::string text(bool value) { return value ? "true" : "false"; }
std::string text(unsigned long value) { return std::to_string(value); }

template <typename T>
void report(ErrorHandler* handler, bool isError, util::uuid const& code, std::string const& property, T declared,
            T observed)
{
    if (handler == nullptr)
        return;
    std::string const message =
        property + " (" + text(declared) + ") inconsistent with bitstream (" + text(observed) + ")";
    if (isError)
        handler->error(code, message);
    else
        handler->warning(code, message);
}

// Declared true but broken in the bitstream is an error; declared false but held is a warning.
void checkFlag(ErrorHandler* handler, bool declared, bool observed, util::uuid const& code,
               std::string const& property)
{
    if (declared != observed)
        report(handler, declared, code, property, declared, observed);
}

// More than declared is an error; fewer is a warning.
void checkLimit(ErrorHandler* handler, unsigned long declared, unsigned long observed, util::uuid const& code,
                std::string const& property)
{
    // Declared 2 and observed 3 is an error, declared 3 and observed 2 a warning.
    if (declared != observed)
        report(handler, observed > declared, code, property, declared, observed);
}

// A row matches by class, frame kind, size and one of up to three edit rates. Rows without
// fullFrame have a height of 540.
struct ClassBitsPerFrame {
    std::uint8_t avcIntraClass;
    bool fullFrame;
    std::uint32_t width;
    std::uint32_t height;
    MXFRational rates[3];
    std::uint32_t bitsPerFrame;
};

// Fills unused places in rates; the lookup recognises it by its zero denominator.
constexpr MXFRational NO_RATE{0, 0};

// Eight times the frame payload in bytes of each AVC Intra format.
constexpr ClassBitsPerFrame CLASS_BITS_PER_FRAME[] = {
    {50, false, 1440, 540, {EDIT_RATE_30000_1001, NO_RATE, NO_RATE}, 1785856},
    {50, false, 1440, 540, {EDIT_RATE_25_1, NO_RATE, NO_RATE}, 2170880},
    {50, true, 1440, 1080, {EDIT_RATE_30000_1001, EDIT_RATE_24000_1001, NO_RATE}, 1785856},
    {50, true, 1440, 1080, {EDIT_RATE_25_1, NO_RATE, NO_RATE}, 2170880},
    {50, true, 960, 720, {EDIT_RATE_60000_1001, NO_RATE, NO_RATE}, 888832},
    {50, true, 960, 720, {EDIT_RATE_50_1, NO_RATE, NO_RATE}, 1081344},
    {100, false, 1920, 540, {EDIT_RATE_30000_1001, NO_RATE, NO_RATE}, 3702784},
    {100, false, 1920, 540, {EDIT_RATE_25_1, NO_RATE, NO_RATE}, 4472832},
    {100, true, 1920, 1080, {EDIT_RATE_30000_1001, EDIT_RATE_24000_1001, EDIT_RATE_60000_1001}, 3702784},
    {100, true, 1920, 1080, {EDIT_RATE_25_1, EDIT_RATE_50_1, NO_RATE}, 4472832},
    {100, true, 1280, 720, {EDIT_RATE_60000_1001, NO_RATE, NO_RATE}, 1847296},
    {100, true, 1280, 720, {EDIT_RATE_50_1, NO_RATE, NO_RATE}, 2232320},
    {200, false, 1920, 540, {EDIT_RATE_30000_1001, NO_RATE, NO_RATE}, 7544832},
    {200, false, 1920, 540, {EDIT_RATE_25_1, NO_RATE, NO_RATE}, 9076736},
    {200, true, 1920, 1080, {EDIT_RATE_30000_1001, EDIT_RATE_24000_1001, EDIT_RATE_60000_1001}, 7544832},
    {200, true, 1920, 1080, {EDIT_RATE_25_1, EDIT_RATE_50_1, NO_RATE}, 9076736},
    {200, true, 1280, 720, {EDIT_RATE_60000_1001, NO_RATE, NO_RATE}, 3768320},
    {200, true, 1280, 720, {EDIT_RATE_50_1, NO_RATE, NO_RATE}, 4534272},
};

} // namespace

void GOPStatistics::addPicture(std::uint8_t pictureType, bool idr) { addPicture(pictureType, true, idr); }

void GOPStatistics::addPicture(std::uint8_t pictureType, bool gopHeader, bool closed)
{
    if (gopHeader && pictureType == I_PICTURE) {
        allGOPsClosed = allGOPsClosed && closed;
        if (!currentGOP.empty())
            closeGOP();
    }
    // Lengths are 16-bit: the pictures of a GOP beyond the largest length are not kept.
    if (currentGOP.size() < MAX_GOP_LENGTH)
        currentGOP.push_back(pictureType);
}

// Measures the GOP still open at the end of the stream. It is not compared with the reference GOP,
// since the stream may stop in the middle of it. A second call finds an empty GOP and does
// nothing.
void GOPStatistics::finish()
{
    if (currentGOP.empty())
        return;
    if (referenceGOP.empty())
        referenceGOP = currentGOP;
    measureGOP(true);
    currentGOP.clear();
}

void GOPStatistics::closeGOP()
{
    // The first completed GOP is the pattern for all later ones, and so is identical to itself in
    // the next statement.
    if (referenceGOP.empty())
        referenceGOP = currentGOP;
    allGOPsIdentical = allGOPsIdentical && currentGOP == referenceGOP;
    measureGOP(false);
    currentGOP.clear();
}

// Updates the longest GOP and the runs of B pictures. In I B B P B B P the last B is at index 5,
// so runsEnd is 6 and two runs of length 2 are found. atEnd marks the GOP that finish() measures.
void GOPStatistics::measureGOP(bool atEnd)
{
    longestGOP = std::max(longestGOP, static_cast<std::uint16_t>(currentGOP.size()));

    // Without a B picture the search ends at rend(), runsEnd becomes 0 and the loop does not
    // start.
    auto const lastB = std::find(currentGOP.rbegin(), currentGOP.rend(), B_PICTURE);
    std::size_t const runsEnd = currentGOP.rend() - lastB; // one past the last B picture
    std::size_t i = 0;
    while (i < runsEnd) {
        if (currentGOP[i] != B_PICTURE) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < currentGOP.size() && currentGOP[i] == B_PICTURE)
            ++i;
        auto const length = static_cast<std::uint16_t>(i - start);
        // The last run of a GOP cut short by the end of the stream may itself be cut short: it counts
        // against the others only when it is not shorter than the longest run.
        bool const mayBeCut = atEnd && i == runsEnd;
        // The first run of the stream has nothing to be compared with. After runs of 2, a final
        // run of 1 is ignored at the end of the stream, while a final run of 3 still breaks
        // constancy.
        bool const compared = longestBRun != 0 && (!mayBeCut || length >= longestBRun);
        if (compared)
            constantBRuns = constantBRuns && length == longestBRun;
        // Must follow the comparison, otherwise a longer run would be compared with itself.
        longestBRun = std::max(longestBRun, length);
    }
}

void GOPStatistics::checkConstantBFrames(bool declared, util::uuid const& code, std::string const& property) const
{
    checkFlag(errorHandler, declared, constantBRuns, code, property);
}

void GOPStatistics::checkClosedGOP(bool declared, util::uuid const& code, std::string const& property) const
{
    checkFlag(errorHandler, declared, allGOPsClosed, code, property);
}

void GOPStatistics::checkIdenticalGOP(bool declared, util::uuid const& code, std::string const& property) const
{
    checkFlag(errorHandler, declared, allGOPsIdentical, code, property);
}

void GOPStatistics::checkMaxGOP(std::uint16_t declared, util::uuid const& code, std::string const& property) const
{
    // Interlaced material counts double, so 12 pictures become 24; a longest GOP of 1 stays 1.
    unsigned long const observed = interlaced && longestGOP != 1 ? 2UL * longestGOP : longestGOP;
    if (declared != 0)
        checkLimit(errorHandler, declared, observed, code, property);
    else if (observed == 1)
        report(errorHandler, false, code, property, 0UL, observed);
}

void GOPStatistics::checkMaxBPictures(std::uint16_t declared, util::uuid const& code,
                                      std::string const& property) const
{
    // Doubled as in checkMaxGOP(), but without an exception for 1: a single B picture counts as 2.
    unsigned long const observed = interlaced ? 2UL * longestBRun : longestBRun;
    checkLimit(errorHandler, declared, observed, code, property);
}

void GOPStatistics::checkMaxRefFrames(std::uint16_t declared, util::uuid const& code,
                                      std::string const& property) const
{
    checkLimit(errorHandler, declared, largestRefFrames, code, property);
}

// Looks up the frame size in bits and multiplies it by the rounded-up frame rate. Class 100, full
// frame, 1280 x 720 at 50/1 gives 50 * 2232320 = 111616000. The result is 0 for a zero denominator
// or a format that is not in the table.
std::uint32_t avcIntraClassBitRate(std::uint8_t avcIntraClass, bool fullFrame, std::uint32_t displayWidth,
                                   std::uint32_t displayHeight, MXFRational const& editRate)
{
    if (editRate.denominator == 0)
        return 0;
    for (ClassBitsPerFrame const& row : CLASS_BITS_PER_FRAME) {
        if (row.avcIntraClass != avcIntraClass || row.fullFrame != fullFrame || row.width != displayWidth ||
            row.height != displayHeight)
            continue;
        for (MXFRational const& rate : row.rates) {
            if (rate.denominator != 0 && rate == editRate) {
                // The rounded-up frame rate of a listed rate is positive.
                auto const rounded = static_cast<std::uint32_t>(
                    (std::int64_t(editRate.numerator) + editRate.denominator - 1) / editRate.denominator);
                // 30000/1001 becomes (30000 + 1000) / 1001 = 30. The largest product of the table,
                // 50 * 9076736 = 453836800, fits into 32 bits.
                return rounded * row.bitsPerFrame;
            }
        }
    }
    return 0;
}
