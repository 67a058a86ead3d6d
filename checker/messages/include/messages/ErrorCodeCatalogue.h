// Printable names of the checker's error codes.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include <util/uuid.h>

namespace tamo {
namespace vantrel {

// Code -> name, one entry for each of the 199 named codes; no category and no API or clip-writer
// code has an entry. Six names keep the trailing blank they have always been printed with.
// Complete before the first lookup, never changed.
const std::map<util::uuid, std::string>& errorCodeNames();

// The code's name; for a code without one, the translated "Unknown Error" when it is nil,
// otherwise its 36-character hexadecimal form.
std::string errorCodeText(const util::uuid& code);

// Writes code as 8-4-4-4-12 lower-case hexadecimal digits. Base, case and digit width are forced,
// so the stream's own formatting requests do not change the text; its fill and flags are
// restored afterwards.
std::ostream& writeUuidHex(std::ostream& out, const util::uuid& code);

} // namespace vantrel
} // namespace tamo
