// Not a test: runs the LTC and body-UMID change-table calculators over clips of 10^4 and 10^5
// frames (an LTC change and a when change every 100 frames) and prints the time of each, best of
// three.
#include <chrono>
#include <cstdio>
#include <vector>

#include <discmeta/BodyUMIDChangeTableCalculator.h>
#include <discmeta/LTCChangeTableCalculator.h>

namespace {

using merid::NonRealTimeMeta;
using Bytes = NonRealTimeMeta::Bytes;

Bytes timecodeAt(std::uint32_t count)   // 25 fps, from 10:00:00:00
{
    count += 10 * 90000;
    const auto bcd = [](unsigned v) { return std::uint8_t((v / 10) << 4 | (v % 10)); };
    return {bcd(count % 25), bcd(count / 25 % 60), bcd(count / 1500 % 60), bcd(count / 90000)};
}

Bytes whenAt(std::uint32_t units)   // rate code 4 (25/1), MJD 060000
{
    const std::uint32_t word = units << 6 | 4;
    return {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16), std::uint8_t(word >> 24),
            0x00, 0x00, 0x06, 0x80};
}

double seconds(std::uint32_t frames)
{
    NonRealTimeMeta::LtcChangeTable ltc;
    ltc.tcFps = 25;
    BodyUMIDChangeTableCalculator::Table basic, when;
    basic.push_back({{0, Bytes(32, 0x11), ChangeStatus::Start, boost::none}, {}});
    for (std::uint32_t f = 0; f < frames; f += 100) {
        const bool last = f + 100 >= frames;
        const std::uint32_t at = last ? frames - 1 : f;
        ltc.entries.push_back({{at, timecodeAt(at), last ? ChangeStatus::End : ChangeStatus::Increment, boost::none}, {}});
        when.push_back({{at, whenAt(at), ChangeStatus::Increment, boost::none}, {}});
        if (last)
            break;
    }
    const auto start = std::chrono::steady_clock::now();
    LTCChangeTableCalculator ltcCalculator;
    ltcCalculator.init(ltc, {25, 1});
    BodyUMIDChangeTableCalculator umidCalculator({25, 1});
    umidCalculator.init(basic, when, {}, {});
    std::uint32_t found = 0;
    while (ltcCalculator.nextFrame()) {
        umidCalculator.nextFrame();
        found += ltcCalculator.currentTimecode() ? 1 : 0;
        found += umidCalculator.currentUmid() ? 1 : 0;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (found != 2 * frames)
        std::fprintf(stderr, "unexpected: %u values for %u frames\n", found, frames);
    return elapsed.count();
}

} // namespace

int main()
{
    double previous = 0;
    for (const std::uint32_t frames : {10000u, 100000u}) {
        double best = 1e30;
        for (int i = 0; i < 3; ++i) {
            const double s = seconds(frames);
            best = s < best ? s : best;
        }
        std::printf("%u frames: %.4f s", frames, best);
        if (previous > 0)
            std::printf(" (%.1fx)", best / previous);
        std::printf("\n");
        previous = best;
    }
    return 0;
}
