// A recording's own state, and the process's default for what nothing bound.
#include <NALOKQE/RecordingContext.h>

#include <HdrFtrMod/HdrFtrGlue.h>
#include <NALOKQE/PictureManager.h>

namespace {

std::atomic<std::int32_t> g_unboundTruncate{0};

} // namespace

RecordingContext::RecordingContext()
    : hdrFtr(std::make_unique<HdrFtrState>())
    , pictures(std::make_unique<PictureManager>())
{
}

RecordingContext::~RecordingContext() = default;

std::atomic<std::int32_t>& recordingTruncate()
{
    RecordingContext* const recording = Util::boundRecording();
    return recording ? recording->truncate : g_unboundTruncate;
}
