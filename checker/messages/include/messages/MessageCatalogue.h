// English/Japanese catalogue of the checker's texts and the process-wide message language.
#pragma once

#include <map>
#include <string>

namespace tamo {
namespace vantrel {

enum class Language : int {
    English = 0,
    Japanese = 1,
};

// Categories of the catalogue.
inline constexpr char CATEGORY_API[] = "VantrelAPI";                       // the user's check options
inline constexpr char CATEGORY_DETAILED_MSG[] = "VantrelAPIDetailedMsg";   // detailed-log lines, status words
inline constexpr char CATEGORY_SUMMARY_MSG[] = "VantrelAPISummaryMsg";     // summary messages

// Category name -> English text -> display text; keys compare as byte strings.
using MessageCatalogue = std::map<std::string, std::map<std::string, std::string>>;

// The catalogue of a language, complete before the first lookup and never changed. The English
// one holds the three categories and no rows.
const MessageCatalogue& messageCatalogue(Language language);

// The language of every lookup, for the whole process: 1 (Japanese) until setLanguage stores
// another value. Plain integer: it is set and read on the one thread that runs the checks.
extern int messageLanguage;

// The display text of englishText in category, in the language of messageLanguage (1 selects
// Japanese, any other value English). When the catalogue has no such row the result is
// englishText itself, so copy the result before the argument goes away. Keys and texts keep
// their Boost.Format placeholders; fill them after translating, by placeholder number.
const std::string& translateMessage(const std::string& category, const std::string& englishText);

// The same lookup in every category, in ascending order of the category names; the first row
// found wins.
const std::string& translateMessageAnyCategory(const std::string& englishText);

// 0 (English) when the locale name begins with exactly "en" or names no language (the C and POSIX
// locales with or without a codeset or modifier, such as "C.UTF-8", and the empty name), 1 (Japanese)
// for every other name.
int languageFromLocale(const std::string& localeName);

// "en" for 0, "ja" for 1; any other value throws util::assertion_failure ("unsupported language").
std::string languageCode(int language);

} // namespace vantrel
} // namespace tamo
