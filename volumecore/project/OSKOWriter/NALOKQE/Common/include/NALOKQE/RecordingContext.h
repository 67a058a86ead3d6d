// What one recording's steps share, whichever thread runs them: the header and footer library's
// record and UMID state, the picture bookkeeping, the truncation its close reports and its first
// error. Each clip or component writer holds one and binds it (Util::RecordingScope) for each of
// its calls, so recordings of several volumes at once in one program share none of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <NALOKQE/RecordingScope.h>
#include <OSKOWriter/VNTErrorCache.h>

struct HdrFtrState;
class PictureManager;

struct RecordingContext {
    RecordingContext();
    ~RecordingContext();
    RecordingContext(const RecordingContext&) = delete;
    RecordingContext& operator=(const RecordingContext&) = delete;

    std::unique_ptr<HdrFtrState> hdrFtr;
    std::unique_ptr<PictureManager> pictures;
    // The clip's truncation (OSKO_TRUNCATE_STATUS), set by the driver at its end.
    std::atomic<std::int32_t> truncate{0};
    tamo::vantrel::FirstErrorSlot firstError;
};

// The bound recording's truncation, else the process's default.
std::atomic<std::int32_t>& recordingTruncate();
