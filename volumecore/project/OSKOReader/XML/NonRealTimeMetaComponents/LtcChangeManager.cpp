// The timecode of the frames governed by one LTC change entry.
#include <RVXML/LtcChangeManager.h>

#include <string>

#include <OSKOCOREAPI/OSKOError.h>
#include <OSKOCOREAPI/SDKException.h>
#include <RVXML/GenericXMLManager.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

namespace {

// Runs f; whatever escapes leaves as an SDKException, OSKO_ERROR_INTERNAL unless it was one.
template <typename F>
auto asSdkFailure(F&& f) -> decltype(f())
{
    try {
        // Returning the call directly also works for a callable without a result, which the
        // calcTimecode overload with an output parameter relies on.
        return f();
    } catch (const SDKException&) {
        // Must come before the std::exception handler, so that an SDKException keeps its own error
        // code instead of being turned into an internal error.
        throw;
    } catch (const XMLException& e) {
        throwAsInternal(e);
    } catch (const std::exception& e) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string(e.what()));
    } catch (...) {
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("unexpected"));
    }
}

} // namespace

// Expects parts that belong together, as create prepares them: the counter has to come from this
// calculator, and the calculator must not be null, because calcTimecode uses it unchecked. The
// manager becomes its sole owner.
LtcChangeManager::LtcChangeManager(unsigned int frameCount, const NS_TIMECODE::SMPTE331MTimecode& timecode,
                                   NS_LTCCHANGE::LtcChangeStatusTypeValue status, bool fieldInSeconds,
                                   unsigned int counter, std::unique_ptr<TimecodeCalculator> calculator)
    : m_frameCount(frameCount)
    , m_timecode(timecode)
    , m_status(status)
    , m_fieldInSeconds(fieldInSeconds)
    , m_calculator(std::move(calculator))
    , m_counter(counter)
{
}

LtcChangeManager::~LtcChangeManager() = default;

// Has two ways to decline. A drop-frame timecode at 25 or 50 returns null, so callers must test
// the result; a missing element, an unknown rate or any other failure throws an SDKException.
std::shared_ptr<LtcChangeManager> LtcChangeManager::create(std::shared_ptr<LtcChangeElement> change,
                                                           unsigned int tcFps, bool halfStep)
{
    return asSdkFailure([&]() -> std::shared_ptr<LtcChangeManager> {
        if (!change)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, std::string("no LtcChange element"));
        const unsigned int frameCount = change->getFrameCountAsInteger();
        const NS_LTCCHANGE::LtcChangeStatusTypeValue status = change->getStatusValue();
        const NS_TIMECODE::SMPTE331MTimecode timecode(change->getValueAsVector());
        bool fieldInSeconds = true;
        // Settles which rates are accepted and where the field flag sits in the timecode:
        // fieldInSeconds stays true for 24, 30 and 60 and turns false for 25 and 50. Since nothing
        // above 60 gets through, the later cast to unsigned char loses nothing.
        switch (tcFps) {
        case 24:
        case 30:
        case 60:
            break;
        case 25:
        case 50:
            if (timecode.isDropFrame())
                return nullptr;
            fieldInSeconds = false;
            break;
        default:
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL, "unknown tcFps value: " + std::to_string(tcFps));
        }
        std::unique_ptr<TimecodeCalculator> calculator =
            createTimecodeCalculator(static_cast<unsigned char>(tcFps), timecode.isDropFrame(), halfStep);
        if (!calculator)
            throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                               std::string("unable to create TimecodeCalculator"));
        // Turns the entry's timecode into a plain counter once, so that later frames need only
        // integer arithmetic. The field flag becomes the sub-frame, 0 or 1.
        NS_TIMECODE::SDKTimecode fields;
        NS_TIMECODE::SDKTimecodeFromSMPTE331MTimecode(fields, timecode, fieldInSeconds);
        TimecodeFields counted;
        counted.hours = fields.hours;
        counted.minutes = fields.minutes;
        counted.seconds = fields.seconds;
        counted.frames = fields.frames;
        counted.subFrame = fields.field ? 1 : 0;
        const std::uint32_t counter = calculator->count(counted);
        return std::make_shared<LtcChangeManager>(frameCount, timecode, status, fieldInSeconds, counter,
                                                  std::move(calculator));
    });
}

// A still entry gives its own counter for every frame. An incrementing entry adds the distance and
// lets the calculator normalize the sum: with frame count 100 and counter 500, frame 130 gives
// normalize(530). The arithmetic is unsigned, so frame 90 wraps in the difference and back in the
// sum, giving normalize(490).
std::uint32_t LtcChangeManager::calcTimecode(std::uint32_t frame) const
{
    return asSdkFailure([&]() -> std::uint32_t {
        if (frame == m_frameCount || m_status == NS_LTCCHANGE::LTCCHANGE_STILL)
            return m_counter;
        if (m_status == NS_LTCCHANGE::LTCCHANGE_INCREMENT)
            return m_calculator->normalize(m_counter + (frame - m_frameCount));
        // With any other status the entry fixes the timecode of its own frame alone. testTimecode
        // tells beforehand whether this point would be reached.
        throw SDKException(__FILE__, __LINE__, OSKO_ERROR_INTERNAL,
                           "unable to calculate timecode for frame #" + std::to_string(frame));
    });
}

// The output is assigned last, so a failure in the calculation or the conversion leaves the
// caller's timecode as it was.
void LtcChangeManager::calcTimecode(NS_TIMECODE::SMPTE331MTimecode& timecode, std::uint32_t frame) const
{
    // Stays outside the wrapper because the other overload already converts its failures.
    const std::uint32_t counter = calcTimecode(frame);
    asSdkFailure([&] {
        const TimecodeFields counted = m_calculator->fields(counter);
        NS_TIMECODE::SDKTimecode fields;
        fields.hours = counted.hours;
        fields.minutes = counted.minutes;
        fields.seconds = counted.seconds;
        fields.frames = counted.frames;
        fields.field = counted.subFrame != 0;
        // Starts from the entry's timecode, so whatever the conversion does not set keeps the
        // entry's content. The conversion gets the same m_fieldInSeconds that create used for
        // reading, which puts the field flag back where it came from.
        NS_TIMECODE::SMPTE331MTimecode result = m_timecode;
        NS_TIMECODE::SMPTE331MTimecodeFromSDKTimecode(result, fields, m_fieldInSeconds, m_timecode.isDropFrame());
        timecode = result;
    });
}

// Uses the same conditions as calcTimecode and must change together with it; otherwise callers
// would be promised a timecode that then throws.
bool LtcChangeManager::testTimecode(std::uint32_t frame) const noexcept
{
    return frame == m_frameCount || m_status == NS_LTCCHANGE::LTCCHANGE_INCREMENT ||
           m_status == NS_LTCCHANGE::LTCCHANGE_STILL;
}

// Comes from the entry's own timecode. For a manager made by create at 25 or 50 it is false, as
// drop-frame entries are declined there.
bool LtcChangeManager::isDropFrame() const noexcept
{
    return m_timecode.isDropFrame();
}

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
