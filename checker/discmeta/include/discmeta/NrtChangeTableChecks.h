// The NRT check's change-table steps: each frame's timecode and body UMID recomputed from the
// document's change tables and compared with what the essence carries.
#pragma once

#include <string>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/InputLocator.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/UMID.h>
#include <util/uuid.h>

#include <discmeta/NonRealTimeMeta.h>

struct EssenceFileMetadata;

namespace merid {

// The document's own rate: tcFps x subFrames (x 2 with halfStep), x 1000/1001 with drop frame
// (the first entry's flag), in 32-bit arithmetic. Throws util::assertion_failure "has ltcchanges"
// for an empty table.
MXFRational nrtLtcRate(const NonRealTimeMeta::LtcChangeTable& table);

// label names the essence in findings ("MXF", "MP4", "MOV"). Findings of a broken table end the
// step with "LtcChangeTable - invalid (...)" or "BodyUmidChangeTables - invalid (...)".
void checkLtcChangeTable(const NonRealTimeMeta& meta, const EssenceFileMetadata& essence, InputLocator& locator,
                         ErrorHandler* handler, const std::string& label);
void checkBodyUmidChangeTables(const NonRealTimeMeta& meta, const EssenceFileMetadata& essence,
                               InputLocator& locator, ErrorHandler* handler, const std::string& label);

// reportInconsistency with both UMIDs in their dotted hex text.
void reportUmidInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                             const UMID& nrtUmid, const UMID& sourceUmid, ErrorHandler* handler,
                             const util::uuid& code);

} // namespace merid
