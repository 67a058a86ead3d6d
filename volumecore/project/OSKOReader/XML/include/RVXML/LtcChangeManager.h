// LtcChangeManager: the timecode of any frame governed by one entry of the LTC change table. The
// entry's timecode becomes a frame counter of a timecode calculator for the table's rate; the
// counter is held ("still") or advanced ("increment") and turned back into a timecode.
#pragma once

#include <cstdint>
#include <memory>

#include <nalo/TimecodeCalculator.h>
#include <OSKOCOREAPI/OSKOTimecode.h>
#include <RVXML/ChangeTableElements.h>

namespace OSKOCORE {
namespace RVXML {
namespace NS_NRTMETA {

// Every failure is an SDKException, OSKO_ERROR_INTERNAL unless it came as an SDKException.
class LtcChangeManager {
public:
    LtcChangeManager(unsigned int frameCount, const NS_TIMECODE::SMPTE331MTimecode& timecode,
                     NS_LTCCHANGE::LtcChangeStatusTypeValue status, bool fieldInSeconds, unsigned int counter,
                     std::unique_ptr<TimecodeCalculator> calculator);
    LtcChangeManager(const LtcChangeManager&) = delete;
    LtcChangeManager& operator=(const LtcChangeManager&) = delete;
    virtual ~LtcChangeManager();

    // A manager for the entry at tcFps 24, 25, 30, 50 or 60; empty for 25 and 50 with the drop-frame
    // flag. Other rates fail "unknown tcFps value: <n>"; no calculator "unable to create
    // TimecodeCalculator".
    static std::shared_ptr<LtcChangeManager> create(std::shared_ptr<LtcChangeElement> change, unsigned int tcFps,
                                                    bool halfStep);

    // The calculator's counter at the frame: the entry's own at its frame and while "still", advanced
    // by the frames since the entry while "increment"; otherwise "unable to calculate timecode for
    // frame #<n>".
    std::uint32_t calcTimecode(std::uint32_t frame) const;
    // The same as a timecode: the entry's bytes with the digits, field flag and drop-frame flag of
    // the frame; every other flag bit as in the entry.
    void calcTimecode(NS_TIMECODE::SMPTE331MTimecode& timecode, std::uint32_t frame) const;
    bool testTimecode(std::uint32_t frame) const noexcept;
    bool isDropFrame() const noexcept;

private:
    unsigned int m_frameCount;
    NS_TIMECODE::SMPTE331MTimecode m_timecode;
    NS_LTCCHANGE::LtcChangeStatusTypeValue m_status;
    bool m_fieldInSeconds;
    std::unique_ptr<TimecodeCalculator> m_calculator;
    unsigned int m_counter;
};

} // namespace NS_NRTMETA
} // namespace RVXML
} // namespace OSKOCORE
