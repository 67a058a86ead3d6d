// The SubStream element of the document against the master metadata of the clip's proxy.
#include <discmeta/NonRealTimeMetaValidator.h>

#include <cmath>
#include <exception>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

#include <discmeta/EssenceCrossCheckTexts.h>
#include <discmeta/NrtCodecTexts.h>
#include <discmeta/NrtEssenceChecks.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOMasterMetadata.h>
#include <util/assertion.h>

namespace merid {

// The kind takes part as well as the bytes, so a basic and an extended UMID never count as equal.
bool sameUmid(const UMID& a, const UMID& b) { return a.kind == b.kind && a.bytes == b.bytes; }

void compareUmids(const std::string& subject, const std::string& attribute, const std::string& source,
                  const UMID& nrtUmid, const UMID& sourceUmid, ErrorHandler* handler)
{
    if (!sameUmid(nrtUmid, sourceUmid))
        reportInconsistency(subject, attribute, source, umidHex(nrtUmid), umidHex(sourceUmid), handler,
                            E_XMLVALIDATOR_NRT_INCONSISTENT);
}

// Works out the pixel aspect ratio from the master's display size, scan type and the low 16 bits
// of its essence format. A zero denominator there gives none, which tells checkNrtSubStream to
// skip the comparison.
boost::optional<std::string> masterAspectRatioText(const NALOMasterMetadata& master)
{
    const PictureSize display = master.getDisplaySize();
    const MXFRational aspect = master.getAspectRatio();
    const MXFRational pixel = pixelAspectRatio(std::uint16_t(master.getEssenceFormat()), aspect, display.width,
                                               display.height, master.isProgressive());
    if (pixel.denominator == 0)
        return boost::none;
    return aspectRatioText(aspect, pixel);
}

// The texts must match character for character, case included: a document that says "59.940i" is
// reported against an expected "59.94i".
void compareSubStreamText(const std::string& subject, const std::string& label, const std::string& source,
                          const std::string& nrtText, const std::string& otherText, ErrorHandler* handler)
{
    if (nrtText != otherText)
        reportInconsistency(subject, label, source, nrtText, otherText, handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
}

namespace {

const char* const subStreamSource = "Sub Stream";

bool containsCbg(const std::string& codec) { return codec.find("CBG") != std::string::npos; }
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The expected name comes from the proxy, but the document's own codec text picks the variant
// flags handed to videoCodecText. For code 0x0203 the prefix "MPEG4Blem" sets cbg, for a low byte
// of 6 (0x0106, say) "CBG" anywhere in the text does, and for other codes cbg stays true.
std::string expectedCodec(const std::string& codec, const std::shared_ptr<NALOMasterMetadata>& proxy, bool mp4File)
{
    const std::uint16_t code = classifyVideoCodec(codec);
    bool cbg = true;
    if (code == 0x0203)
        cbg = startsWith(codec, "MPEG4Blem");
    else if ((code & 0xFF) == 6)
        cbg = containsCbg(codec);
    return videoCodecText(proxy, cbg, startsWith(codec, "AVC_Proxy"), mp4File);
}

// Warns when the proxy's rate r is off the document's by more than a hundredth of its unit; the
// proxy's rate is written in the largest of the given units it reaches.
void compareRate(double r, const AvgRate& rate, const std::string& nrtText, const std::uint32_t (&units)[3], int mode,
                 const std::string& subject, const std::string& source, ErrorHandler* handler)
{
    const float m = float(rate.multiplier);
    // With value 50 and multiplier 1000000 the limit is 10000: a proxy rate of 50010000 still
    // passes and 50020000 is reported. The negated test also returns without a finding when the
    // difference is NaN.
    if (!(std::fabs(float(r) - rate.value * m) > m / 100))
        return;
    // The first unit reached wins, so the units must be given in descending order: 25000000
    // against 1000000000, 1000000, 1000 is written as 25 of the second. A rate below them all
    // keeps the smallest unit and is written as a fraction of it.
    std::uint32_t unit = units[2];
    for (const std::uint32_t candidate : units) {
        if (r >= candidate) {
            unit = candidate;
            break;
        }
    }
    reportRateInconsistency(subject, "NRT", source, nrtText, formatAvgRate(float(r / unit), unit, {}, mode),
                            handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
}

} // namespace

void compareBitRate(std::string text, const NALOMasterMetadata& proxy, const std::string& subject,
                    const std::string& source, ErrorHandler* handler)
{
    // Copied ahead of the parse, so that the finding quotes the document's wording even if
    // parseAvgRate alters its argument.
    const std::string nrtText = text;
    const AvgRate rate = parseAvgRate(text, 0);
    static const std::uint32_t units[3] = {1000000000, 1000000, 1000};
    compareRate(proxy.getBitRate(), rate, nrtText, units, 0, subject, source, handler);
}

// Compares the document's rate with that of one uncompressed channel, since the channel count
// plays no part in the sum. Nothing is compared unless the second byte of the essence format is 1,
// 2 or 4, nor when the parsed suffix has channelsTimes10 equal to 10.
void compareAudioBitRate(std::string text, const NALOMasterMetadata& proxy, unsigned track,
                         const std::string& subject, const std::string& source, int mode, ErrorHandler* handler)
{
    const std::string nrtText = text;
    const AvgRate rate = parseAvgRate(text, mode);
    const unsigned sound = (proxy.getEssenceFormat() >> 8) & 0xFF;
    if ((sound != 1 && sound != 2 && sound != 4) || rate.suffix.channelsTimes10 == 10)
        return;
    const MXFRational sampling = proxy.getAudioSamplingRate(track);
    // Must stay ahead of the integer division below, which is undefined for a zero denominator.
    util::assertion_check(sampling.denominator != 0, "non-zero sampling rate denominator");
    // Sample sizes are rounded up to whole bytes: 16 bits take 2 bytes, 20 bits take 3.
    const std::int64_t bytesPerSample = std::uint16_t((proxy.getQuantizationBits() + 7) / 8);
    // Multiplying first keeps the precision of fractional rates. For 2 bytes at 48000/1 this gives
    // 768000; at 48000000/1001 the bytes per second are cut to 95904 before the factor 8, which
    // gives 767232.
    const std::int64_t r = bytesPerSample * sampling.numerator / sampling.denominator * 8;
    static const std::uint32_t units[3] = {1000000, 1000, 1};
    compareRate(double(r), rate, nrtText, units, 1, subject, source, handler);
}

// Writes the edit rate as a number with 'p' or 'i'. Interlaced material counts fields, so its rate
// is doubled: 30000/1001 becomes "59.94i", while progressive 24000/1001 becomes "23.98p" and 25/1
// becomes "25p".
std::string formatFpsText(const NALOMasterMetadata& proxy)
{
    const MXFRational rate = proxy.getEditRate();
    const bool progressive = proxy.isProgressive();
    const double fields = double(rate.numerator) * (progressive ? 1 : 2);
    double value = 0;
    // A zero denominator is legal input here and yields an infinity or NaN text instead of an
    // exception.
    if (rate.denominator != 0)
        value = fields / rate.denominator;
    else if (fields != 0)
        value = std::copysign(std::numeric_limits<double>::infinity(), fields);
    else // the x86-64 result of 0.0 / 0.0: a NaN with the sign bit set, written "-nan"
        value = -std::numeric_limits<double>::quiet_NaN();
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // Without a fixed format the precision counts significant digits, so the steps leave two
    // decimals from 1 up to 1000, and trailing zeros are dropped. The classic locale set above
    // keeps the decimal point a '.' whatever the global locale is.
    text << std::setprecision(value < 1 ? 2 : value < 10 ? 3 : value < 100 ? 4 : 5) << value << (progressive ? 'p' : 'i');
    return text.str();
}

namespace {

// Runs one attribute's comparison; a helper that cannot check it gives a finding, not the end.
template <typename Check>
void checkAttribute(const std::string& path, ErrorHandler* handler, Check check)
{
    try {
        check();
    } catch (const std::exception& failure) {
        reportNotChecked(path, failure, handler);
    }
}

} // namespace

void reportNotChecked(const std::string& path, const std::exception& failure, ErrorHandler* handler)
{
    // Without a handler the finding is dropped; nothing is thrown in its place.
    if (handler != nullptr)
        handler->warning(E_XMLVALIDATOR_UNSUPPORTED, path + " not checked - " + failure.what());
}

// Deals first with the cases where only one side, or neither, is present, then compares each
// attribute the document gives. Optional attributes that are absent are skipped, while the codec
// is compared each time.
void checkNrtSubStream(const NonRealTimeMeta& meta, const std::shared_ptr<NALOMasterMetadata>& proxy,
                       bool essencePathGiven, bool mp4File, InputLocator& locator, ErrorHandler* handler)
{
    if (proxy == nullptr) {
        if (meta.subStream && !essencePathGiven) {
            // The locator is moved before the handler is called, so that a handler reading it
            // during the call gets the position of this finding.
            locator = meta.subStream->position;
            if (handler != nullptr)
                handler->warning(E_XMLVALIDATOR_NRT_MISSING, "SubStream described but no substream metadata supplied");
        }
        return;
    }
    if (!meta.subStream) {
        // With no SubStream element there is no position to point at, so the finding refers to the
        // start of the document.
        locator = std::streampos(std::streamoff(0));
        if (handler != nullptr)
            handler->error(E_XMLVALIDATOR_NRT_MISSING, "SubStream missing when sub stream supplied");
        return;
    }
    locator = meta.subStream->position;
    const NonRealTimeMeta::SubStream& s = meta.subStream->value;
    const NALOMasterMetadata& p = *proxy;
    checkAttribute("SubStream codec", handler, [&] {
        compareSubStreamText("SubStream codec", "NRT", subStreamSource, s.codec, expectedCodec(s.codec, proxy, mp4File), handler);
    });
    if (s.avgRate)
        checkAttribute("SubStream avgRate", handler,
                       [&] { compareBitRate(*s.avgRate, p, "SubStream avgRate", subStreamSource, handler); });
    if (s.audioAvgRate)
        checkAttribute("SubStream audioAvgRate", handler,
                       [&] { compareAudioBitRate(*s.audioAvgRate, p, 0, "SubStream audioAvgRate", subStreamSource, 2, handler); });
    if (s.formatFps)
        checkAttribute("SubStream formatFps", handler, [&] {
            compareSubStreamText("SubStream formatFps", "NRT", subStreamSource, *s.formatFps, formatFpsText(p), handler);
        });
    if (s.aspectRatio)
        checkAttribute("SubStream aspectRatio", handler, [&] {
            if (const boost::optional<std::string> text = masterAspectRatioText(p))
                compareSubStreamText("SubStream aspectRatio", "NRT", subStreamSource, *s.aspectRatio, *text, handler);
        });
    if (s.audioCodec)
        checkAttribute("SubStream audioCodec", handler, [&] {
            // The audio name depends on three inputs: the low 16 bits of the essence format, the
            // quantization bits and the first byte of the channel status data at index 0.
            const std::string expected = audioCodecNameFromCode(std::uint16_t(p.getEssenceFormat()),
                                                                p.getQuantizationBits(),
                                                                p.getFixedChannelStatusData(0)[0]);
            compareSubStreamText("SubStream audioCodec", "NRT", subStreamSource, *s.audioCodec, expected, handler);
        });
    if (s.numOfAudioCh && *s.numOfAudioCh != p.getChannelCount())
        reportCountInconsistency("SubStream numOfAudioCh", "NRT", subStreamSource, *s.numOfAudioCh,
                                 p.getChannelCount(), handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
    // The expected count is the constant 1 and is not read from the proxy.
    if (s.numOfVideoCh && *s.numOfVideoCh != 1)
        reportCountInconsistency("SubStream numOfVideoCh", "NRT", subStreamSource, *s.numOfVideoCh, 1, handler,
                                 E_XMLVALIDATOR_NRT_INCONSISTENT);
    if (s.subStreamUmid)
        checkAttribute("SubStream subStreamUmid", handler, [&] {
            compareUmids("SubStream subStreamUmid", "NRT", subStreamSource, *s.subStreamUmid,
                         p.getMaterialPackageUID(), handler);
        });
    if (s.duration) {
        const std::int64_t duration = p.getDuration();
        // The sign is tested before the cast because -1 would turn into 18446744073709551615 and
        // could then equal the document's unsigned value. A negative duration is therefore
        // reported whatever the document says.
        if (duration < 0 || std::uint64_t(duration) != *s.duration)
            reportCountInconsistency("SubStream duration", "NRT", subStreamSource, *s.duration,
                                     std::uint64_t(duration), handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
    }
    // Zero is treated as not given, so only another value draws the deprecation warning.
    if (s.clipBegin != 0 && handler != nullptr)
        handler->warning(E_XMLVALIDATOR_NRT_DEPRECATED, "SubStream clipBegin is deprecated");
}

} // namespace merid
