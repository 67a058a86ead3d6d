// Summary message lookup.
#include "messages/SummaryMessages.h"

#include "messages/MessageCatalogue.h"

namespace tamo {
namespace vantrel {

std::string summaryMessageText(int id)
{
    // Taken as unsigned, a negative id is out of range too.
    const unsigned index = static_cast<unsigned>(id) < SUMMARY_MESSAGES.size() ? static_cast<unsigned>(id)
                                                                                : SUMMARY_FALLBACK_ID;
    const std::string englishText = SUMMARY_MESSAGES[index];
    // translateMessage may return englishText itself: copy before it goes.
    std::string text = translateMessage(CATEGORY_SUMMARY_MSG, englishText);
    return text;
}

} // namespace vantrel
} // namespace tamo
