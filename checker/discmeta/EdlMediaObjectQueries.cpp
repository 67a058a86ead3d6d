// The edit list's media objects as the non-real-time metadata check reads them, and their reports;
// `build` lives with the clip gathering, which opens the objects' files.
#include <discmeta/EdlMediaObjectCalculator.h>

#include <algorithm>
#include <utility>
#include <cstdio>

#include <discmeta/UmidText.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOMasterMetadata.h>
#include <nalo/TimecodeCalculator.h>
#include <util/assertion.h>

namespace merid {

namespace {

// The clip-range reports of one object; false when there was one.
bool reportClipRange(const EdlMediaObjectCalculator::MediaObject& object, const std::string& prefix,
                     InputLocator& locator, ErrorHandler* handler)
{
    // Without metadata, or with a duration of 0, there is nothing to hold the range against, and
    // the object passes.
    if (!object.masterMetadata)
        return true;
    // Unsigned: an unknown duration (all ones) holds every range.
    const auto duration = static_cast<std::uint64_t>(object.masterMetadata->getDuration());
    if (duration == 0)
        return true;
    const boost::optional<smptetimecode> none;
    const std::string beginText =
        formatNamedSmpteTimecode("clipBegin", object.prototype ? object.prototype->clipBegin : none);
    const std::string endText = formatNamedSmpteTimecode("clipEnd", object.prototype ? object.prototype->clipEnd : none);
    bool consistent = true;
    // The locator is moved before the handler is called, so that a handler reading it finds the
    // object's position. It moves without a handler too.
    const auto report = [&](const std::string& text) {
        consistent = false;
        locator = object.position;
        if (handler)
            handler->error(E_XMLVALIDATOR_EDL_INCONSISTENT, prefix + " " + text);
    };
    // The tests are independent, so one object can give several reports. A position equal to the
    // duration is still inside: with a duration of 100, begin and end both at 100 pass the first
    // two tests and are reported as an empty clip.
    if (duration < object.clipBegin)
        report("clipBegin not in Media Object. " + beginText);
    if (duration < object.clipEnd)
        report("clipEnd not in Media Object. " + endText);
    if (object.clipEnd < object.clipBegin)
        report("clip duration negative. " + beginText + " " + endText);
    else if (object.clipEnd == object.clipBegin)
        report("clip duration = 0. " + beginText + " " + endText);
    return consistent;
}

} // namespace

EdlMediaObjectCalculator::EdlMediaObjectCalculator() = default;
EdlMediaObjectCalculator::EdlMediaObjectCalculator(EdlMediaObjectCalculator&&) noexcept = default;
EdlMediaObjectCalculator& EdlMediaObjectCalculator::operator=(EdlMediaObjectCalculator&&) noexcept = default;
EdlMediaObjectCalculator::~EdlMediaObjectCalculator() = default;

// Gives an empty text when there is no calculator to turn the frame count into fields.
std::string EdlMediaObjectCalculator::timecodeText(std::uint32_t frames) const
{
    if (!timecodeCalculator)
        return {};
    const TimecodeFields f = timecodeCalculator->fields(frames);
    // Four fields of two digits with colons take 11 characters and the terminator; snprintf cuts
    // off anything beyond the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", unsigned(f.hours), unsigned(f.minutes),
                  unsigned(f.seconds), unsigned(f.frames));
    return text;
}

// For an edit list this is the latest end among the objects of the four lists, or 0 when they are
// empty. For a take info it comes from one of the last two refs, and other kinds give 0.
std::uint32_t EdlMediaObjectCalculator::outputDuration() const
{
    if (editListKind == int(XmlFileKind::EditList)) {
        std::uint32_t end = 0;
        for (const auto* list : {&videoObjects, &audioObjects, &metastreamObjects, &refObjects})
            for (const MediaObject& object : *list)
                end = std::max(end, object.end);
        return end;
    }
    if (editListKind != int(XmlFileKind::TakeInfo))
        return 0;
    // The code below reads the last ref and the one before it.
    util::assertion_check(refObjects.size() >= 2, "enough media objects");
    const auto hasClipEnd = [](const MediaObject& o) { return o.prototype && o.prototype->clipEnd; };
    const MediaObject* taken = &refObjects.back();
    // The last ref is used if it states a clipEnd and starts at clip position 0; otherwise the one
    // before it has to serve.
    if (!(hasClipEnd(*taken) && taken->clipBegin == 0)) {
        taken = &refObjects[refObjects.size() - 2];
        if (!hasClipEnd(*taken))
            return 0;
    }
    // An object that begins at 100 with a clipEnd of 250 ends at 350. The sum holds only for a
    // clip read from position 0, and the fallback ref has not been tested for that yet.
    return taken->clipBegin == 0 ? taken->begin + taken->clipEnd : 0;
}

// Both flags start as true and are cleared by a single failing object. The loop goes on after a
// failure, so the remaining objects are still reported.
void EdlMediaObjectCalculator::reportEditListMediaObjects(bool& allConsistent, bool& allFound, InputLocator& locator,
                                                          ErrorHandler* handler)
{
    allConsistent = true;
    allFound = true;
    const std::pair<std::vector<MediaObject>*, const char*> lists[] = {
        {&videoObjects, "video"}, {&audioObjects, "audio"}, {&metastreamObjects, "metastream"}, {&refObjects, "ref"}};
    for (const auto& [objects, element] : lists) {
        const std::string prefix = std::string("editList ") + element;
        for (MediaObject& object : *objects) {
            if (!object.fileFound) {
                locator = object.position;
                if (handler)
                    handler->error(E_XMLVALIDATOR_EDL_MISSING, prefix + " src " + object.message);
            }
            // The mark is only ever cleared here, so an object that was already inconsistent on
            // entry stays so and counts against allConsistent even when its range is fine.
            if (!reportClipRange(object, prefix, locator, handler))
                object.consistent = false;
            if (!object.consistent)
                allConsistent = false;
            if (!object.fileFound)
                allFound = false;
        }
    }
}

// Reports the ranges and nothing else: the result is dropped, and the objects are not marked as
// they are for an edit list.
void EdlMediaObjectCalculator::reportTakeInfoRefObjects(InputLocator& locator, ErrorHandler* handler) const
{
    for (const MediaObject& object : refObjects)
        (void)reportClipRange(object, "takeInfo ref", locator, handler);
}

} // namespace merid
