// Not a test: runs the LTC and body-UMID change-table calculators, and the whole NRT validator on
// an MXF clip with per-frame LTC and UMIDs, over clips of 10^4 and 10^5 frames (an LTC change and a
// when change every 100 frames) and prints the time of each, best of three.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <clip/ClipStructure.h>
#include <discmeta/BodyUMIDChangeTableCalculator.h>
#include <discmeta/LTCChangeTableCalculator.h>
#include <discmeta/NonRealTimeMetaValidator.h>
#include <klvmxf/ErrorHandler.h>
#include <nalo/NALODefaultMetadata.h>

namespace {

using merid::NonRealTimeMeta;
using Bytes = NonRealTimeMeta::Bytes;

// Bytes run from frames to hours, each in BCD. An hour is 90000 frames at 25 fps, so count 0
// becomes 900000 and gives 00 00 00 10, and count 99999 gives 24 39 06 11, which is 11:06:39:24.
Bytes timecodeAt(std::uint32_t count)   // 25 fps, from 10:00:00:00
{
    count += 10 * 90000;
    const auto bcd = [](unsigned v) { return std::uint8_t((v / 10) << 4 | (v % 10)); };
    return {bcd(count % 25), bcd(count / 25 % 60), bcd(count / 1500 % 60), bcd(count / 90000)};
}

Bytes whenAt(std::uint32_t units)   // rate code 4 (25/1), MJD 060000
{
    // The unit count sits above the low six bits, which hold the rate code, and the word is stored
    // lowest byte first: 100 units give 6404, or 0x1904, stored as 04 19 00 00. Units must stay
    // below 2^26 or the shift loses their top bits.
    const std::uint32_t word = units << 6 | 4;
    return {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16), std::uint8_t(word >> 24),
            0x00, 0x00, 0x06, 0x80};
}

// Builds the tables before the clock starts, so only the calculators' setup and the walk over the
// frames are timed.
double seconds(std::uint32_t frames)
{
    NonRealTimeMeta::LtcChangeTable ltc;
    ltc.tcFps = 25;
    BodyUMIDChangeTableCalculator::Table basic, when;
    basic.push_back({{0, Bytes(32, 0x11), ChangeStatus::Start, boost::none}, {}});
    for (std::uint32_t f = 0; f < frames; f += 100) {
        const bool last = f + 100 >= frames;
        // The last entry is moved to the final frame: with 10000 frames, entries stand at 0, 100
        // and so on to 9800, then at 9999 rather than 9900.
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
    // The LTC calculator ends the loop, because nextFrame of the UMID calculator always returns
    // true. The UMID calculator starts at frame -1, so it must advance before currentUmid is
    // called.
    while (ltcCalculator.nextFrame()) {
        umidCalculator.nextFrame();
        found += ltcCalculator.currentTimecode() ? 1 : 0;
        found += umidCalculator.currentUmid() ? 1 : 0;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Each frame should yield one timecode and one UMID, so 10000 frames make 20000. A different
    // total is only printed; the time is still returned.
    if (found != 2 * frames)
        std::fprintf(stderr, "unexpected: %u values for %u frames\n", found, frames);
    return elapsed.count();
}

// Counts warnings, errors and fatal errors in one total and throws nothing, so the handler does
// not cut a validation short.
class CountingHandler : public ErrorHandler {
public:
    void setLocator(const Locator&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(const util::uuid&, const std::string&) override { ++count; }
    void error(const util::uuid&, const std::string&) override { ++count; }
    void fatalError(const util::uuid&, const std::string&) override { ++count; }
    unsigned count = 0;
};

// An MXF clip of the given frames whose document agrees with its LTC and body UMIDs.
merid::ClipStructure syntheticClip(std::uint32_t frames)
{
    const Bytes umid = [] {
        Bytes b(32, 0x11);
        b[0] = 0x06;
        b[1] = 0x0A;
        return b;
    }();
    merid::ClipStructure clip;
    clip.storageKind = ClipStorageKind::MxfFile;
    clip.essencePathGiven = true;
    clip.essence = std::make_shared<ClipEssenceData>();
    auto master = std::make_shared<NALODefaultMetadata>();
    master->setEditRate({25, 1});
    master->setDuration(frames);
    clip.essence->masterMetadata = master;
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The append comes first, as the two setters then fill the frame just added. The timecode
        // takes four of the eight bytes; the rest stay zero.
        clip.essence->frames.append();
        const Bytes value = timecodeAt(f);
        std::array<unsigned char, 8> timecode{};
        std::copy(value.begin(), value.end(), timecode.begin());
        clip.essence->frames.setLastTimecode(timecode);
        clip.essence->frames.setLastUmid(umid);
    }
    NonRealTimeMeta& meta = clip.nrtMeta;
    meta.duration.value = frames;
    meta.ltcChangeTable.value.tcFps = 25;
    meta.bodyUmidBasicChangeTable.push_back({{0, umid, ChangeStatus::Start, boost::none}, {}});
    for (std::uint32_t f = 0; f < frames; f += 100) {
        const bool last = f + 100 >= frames;
        const std::uint32_t at = last ? frames - 1 : f;
        meta.ltcChangeTable.value.entries.push_back(
            {{at, timecodeAt(at), last ? ChangeStatus::End : ChangeStatus::Increment, boost::none}, {}});
        if (last)
            break;
    }
    return clip;
}

double validateSeconds(const merid::ClipStructure& clip, unsigned* findings)
{
    // A new handler for each call starts its count at zero. Constructing the validator is inside
    // the timed span; building the clip is not.
    CountingHandler handler;
    const auto start = std::chrono::steady_clock::now();
    merid::NonRealTimeMetaValidator validator;
    validator.setErrorHandler(&handler);
    validator.validate(clip);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    *findings = handler.count;
    return elapsed.count();
}

template <typename Run>
void report(const char* name, Run run)
{
    // Zero marks that there is no earlier size to compare with. As the frame count grows tenfold,
    // a ratio near 10 means linear cost and one near 100 quadratic.
    double previous = 0;
    for (const std::uint32_t frames : {10000u, 100000u}) {
        double best = 1e30;
        for (int i = 0; i < 3; ++i) {
            const double s = run(frames);
            best = s < best ? s : best;
        }
        std::printf("%s, %u frames: %.4f s", name, frames, best);
        if (previous > 0)
            std::printf(" (%.1fx)", best / previous);
        std::printf("\n");
        previous = best;
    }
}

} // namespace

int main()
{
    report("change-table calculators", seconds);
    // The clip's own findings (record rules, UMID, date) are a handful, none per frame.
    report("validate", [](std::uint32_t frames) {
        const merid::ClipStructure clip = syntheticClip(frames);
        unsigned findings = 0;
        const double s = validateSeconds(clip, &findings);
        // Even one finding per LTC entry would make 100 at 10000 frames, well above this limit.
        if (findings > 10)
            std::fprintf(stderr, "unexpected: %u findings for %u frames\n", findings, frames);
        return s;
    });
    return 0;
}
