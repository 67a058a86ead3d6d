// Which validator findings earn a summary message, by error code, for each kind of file.
#pragma once

#include <map>

#include <util/uuid.h>

namespace tamo {
namespace vantrel {

struct SummaryRule {
    bool alwaysSummarise; // also for warnings; otherwise only errors and fatal errors
    int summaryId;
};

using SummaryRules = std::map<util::uuid, SummaryRule>;

// Files whose picture is not 4K, or whose resolution class is not known yet.
const SummaryRules& summaryRulesDefault();
// 4K files.
const SummaryRules& summaryRules4K();
// 4K files of the deck family: consulted before summaryRules4K.
const SummaryRules& summaryRules4KDeck();

} // namespace vantrel
} // namespace tamo
