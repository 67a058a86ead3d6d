// The edit list's media objects as the non-real-time metadata check reads them; `build` lives with
// the clip gathering, which opens the objects' files.
#include <discmeta/EdlMediaObjectCalculator.h>

#include <algorithm>
#include <cstdio>

#include <nalo/TimecodeCalculator.h>
#include <util/assertion.h>

namespace merid {

EdlMediaObjectCalculator::EdlMediaObjectCalculator() = default;
EdlMediaObjectCalculator::EdlMediaObjectCalculator(EdlMediaObjectCalculator&&) noexcept = default;
EdlMediaObjectCalculator& EdlMediaObjectCalculator::operator=(EdlMediaObjectCalculator&&) noexcept = default;
EdlMediaObjectCalculator::~EdlMediaObjectCalculator() = default;

std::string EdlMediaObjectCalculator::timecodeText(std::uint32_t frames) const
{
    if (!timecodeCalculator)
        return {};
    const TimecodeFields f = timecodeCalculator->fields(frames);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", unsigned(f.hours), unsigned(f.minutes),
                  unsigned(f.seconds), unsigned(f.frames));
    return text;
}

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
    util::assertion_check(refObjects.size() >= 2, "enough media objects");
    const auto hasClipEnd = [](const MediaObject& o) { return o.prototype && o.prototype->clipEnd; };
    const MediaObject* taken = &refObjects.back();
    if (!(hasClipEnd(*taken) && taken->clipBegin == 0)) {
        taken = &refObjects[refObjects.size() - 2];
        if (!hasClipEnd(*taken))
            return 0;
    }
    return taken->clipBegin == 0 ? taken->begin + taken->clipEnd : 0;
}

} // namespace merid
