// The deck family's rule that 4K index table segments start at whole multiples of a fixed length.
#pragma once

#include <vector>

#include <klvmxf/MXFIndexTableSegment.h>

namespace tamo {
namespace vantrel {

class MXFStatistics;
class VantrelCallBack;
struct UserOptionCheck;

// For a 4K file checked for the deck family (KTB) with a variable-size index, sorts segments
// (by BodySID, IndexStartPosition, IndexDuration) and reports the first one that does not start
// within the tolerance at or before the next expected position: the finding (level 1, summary 25)
// and its detail line, throwing forms. Sends nothing otherwise.
void checkIndexStartPositions(VantrelCallBack& callback, const MXFStatistics& statistics,
                              const UserOptionCheck& optionCheck, bool constantByteCountIndex,
                              std::vector<MXFIndexTableSegment>& segments);

} // namespace vantrel
} // namespace tamo
