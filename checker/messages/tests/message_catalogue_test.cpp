// Message catalogue, language selection and summary messages.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <util/assertion.h>

#include "messages/MessageCatalogue.h"
#include "messages/SummaryMessages.h"
#include "test_support.h"

using namespace tamo::vantrel;
using testing_support::LanguageGuard;

namespace {

// The Boost.Format placeholders of a text: "%1%", "%2%" ...
std::multiset<std::string> placeholders(const std::string& text)
{
    // A multiset keeps repeats but no order, so a translation may swap %1% and %2% yet may not
    // drop or double one.
    std::multiset<std::string> found;
    for (std::size_t start = text.find('%'); start != std::string::npos; start = text.find('%', start + 1)) {
        const std::size_t end = text.find_first_not_of("0123456789", start + 1);
        // At least one digit and a closing percent sign are required. In "100% of %1%" the first
        // sign is followed by a blank, so it is passed over, and only "%1%" is collected.
        if (end != std::string::npos && end > start + 1 && text[end] == '%') {
            found.insert(text.substr(start, end - start + 1));
            // Continues behind the closing sign; otherwise "%1%2%" would also yield "%2%", with
            // the end of one placeholder taken as the start of the next.
            start = end;
        }
    }
    return found;
}

} // namespace

TEST(MessageCatalogueTest, JapaneseUntilTheLanguageIsSet)
{
    // Every test that changes the language restores it, so this holds whatever ran before.
    EXPECT_EQ(messageLanguage, 1);
    EXPECT_EQ(translateMessage("VantrelAPI", "Unknown System"), "フレーム周波数が不正です");
}

TEST(MessageCatalogueTest, LanguageFromLocale)
{
    // A name that begins with "en" in small letters is English, whatever follows. C counts only
    // when it stands alone or is followed by a dot or an at sign, so "C.utf8" gives 0 but "Cy"
    // gives 1. Everything else here, "EN_us" and the too short "e" included, gives Japanese.
    const struct {
        const char* locale;
        int language;
    } rows[] = {
        {"en", 0}, {"en_US", 0}, {"en_GB", 0}, {"enx", 0}, {"en_US.UTF-8", 0},
        {"ja_JP", 1}, {"ja_JP.UTF-8", 1}, {"fr_FR", 1}, {"EN_us", 1}, {"e", 1},
        // The C and POSIX locales name no language: English, as the program's interface there.
        {"C", 0}, {"POSIX", 0}, {"C.UTF-8", 0}, {"C.utf8", 0}, {"C@euro", 0}, {"", 0},
        // Names that only begin like them name a language.
        {"ca_ES", 1}, {"Cy", 1}, {"c", 1}, {"POSIXLY", 1}, {"CA.UTF-8", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        EXPECT_EQ(languageFromLocale(row.locale), row.language);
    }
}

TEST(MessageCatalogueTest, LanguageCode)
{
    EXPECT_EQ(languageCode(0), "en");
    EXPECT_EQ(languageCode(1), "ja");
    try {
        // A value without a language code is a programming error and ends in an exception, not in
        // a default language. FAIL returns from the test if none is thrown.
        languageCode(2);
        FAIL() << "no assertion failure";
    } catch (const util::assertion_failure& e) {
        EXPECT_STREQ(e.what(), "assertion failure: unsupported language");
    }
}

TEST(MessageCatalogueTest, JapaneseRowsAreCompleteAndKeepTheirPlaceholders)
{
    const MessageCatalogue& japanese = messageCatalogue(Language::Japanese);
    // The sizes are exact, so adding or removing a row means changing the number here.
    ASSERT_EQ(japanese.size(), 3u);
    EXPECT_EQ(japanese.at("VantrelAPI").size(), 2u);
    EXPECT_EQ(japanese.at("VantrelAPIDetailedMsg").size(), 13u);
    EXPECT_EQ(japanese.at("VantrelAPISummaryMsg").size(), 47u);
    // The category has 47 rows for 44 headline ids, so its size alone does not prove that each
    // headline has a translation.
    for (const char* english : SUMMARY_MESSAGES)
        EXPECT_EQ(japanese.at("VantrelAPISummaryMsg").count(english), 1u) << english;

    for (const auto& [category, rows] : japanese) {
        for (const auto& [english, display] : rows) {
            SCOPED_TRACE(category + ": " + english);
            EXPECT_FALSE(display.empty());
            // A text equal to its key would look the same as a missing row, since a failed lookup
            // returns the key.
            EXPECT_NE(display, english);
            // Boost.Format by default throws when the number of arguments does not fit the
            // placeholders, so a translation that loses one would fail only when the message is
            // built.
            EXPECT_EQ(placeholders(display), placeholders(english));
        }
    }

    // English has the categories but no rows: the key is itself the English text, and the lookup
    // falls back to it.
    const MessageCatalogue& english = messageCatalogue(Language::English);
    ASSERT_EQ(english.size(), 3u);
    for (const auto& [category, rows] : english)
        EXPECT_TRUE(rows.empty()) << category;
}

TEST(MessageCatalogueTest, JapaneseLookups)
{
    LanguageGuard japanese(Language::Japanese);
    const struct {
        const char* category;
        const char* english;
        const char* expected;
    } rows[] = {
        {"VantrelAPI", "Unknown System", "フレーム周波数が不正です"},
        {"VantrelAPI", "Unknown Resolution", "画サイズが不正です"},
        {"VantrelAPIDetailedMsg", "File not specified frame rate - Actual: %1% Expected: %2%",
         "フレーム周波数が設定された %2% ではなく、%1% でした"},
        {"VantrelAPIDetailedMsg", "File not specified resolution - Actual: %1% Expected: %2%",
         "画サイズが設定された %2% ではなく、%1% でした"},
        {"VantrelAPIDetailedMsg", "Error reading file - %1%", "%1% のためファイルの読み込みに失敗しました"},
        {"VantrelAPIDetailedMsg", "Refused", "警告"},
        {"VantrelAPIDetailedMsg", "Warning", "注意"},
        {"VantrelAPISummaryMsg", "Check Cancelled", "評価を中止しました"},
        {"VantrelAPISummaryMsg", "Invalid User Options: No system or resolutions specified",
         "フォーマット選択が正しくありません"},
        {"VantrelAPISummaryMsg", "Not selected (%1%) video format", "選択された映像方式 (%1%) ではありません"},
        {"VantrelAPISummaryMsg", "You can playback and/or trascode-copy just from Vexa",
         "Vexa に限り、再生とトランスコード・コピーが可能です"},
        // Rows are per category.
        {"VantrelAPIDetailedMsg", "Unknown System", "Unknown System"},
        {"VantrelAPISummaryMsg", "Refused", "Refused"},
        {"NoSuchCategory", "Refused", "Refused"},
        // Keys match exactly.
        {"VantrelAPI", "unknown system", "unknown system"},
        {"VantrelAPI", "Unknown  System", "Unknown  System"},
        {"VantrelAPI", "Unknown System.", "Unknown System."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.category) + ": " + row.english);
        // The key is converted to a temporary string that lives until the end of this statement.
        // The result may refer to that very string, so it must not be kept in a reference beyond
        // it.
        EXPECT_EQ(translateMessage(row.category, row.english), row.expected);
    }
    // Without a category the search covers them all: "Warning" is a row of the detailed messages
    // and "Check Cancelled" one of the summary messages.
    EXPECT_EQ(translateMessageAnyCategory("Warning"), "注意");
    EXPECT_EQ(translateMessageAnyCategory("Check Cancelled"), "評価を中止しました");
    EXPECT_EQ(translateMessageAnyCategory("nothing like it"), "nothing like it");
}

TEST(MessageCatalogueTest, EnglishReturnsEveryArgument)
{
    // Guards are undone in reverse order: the later one in this test puts English back, then this
    // one restores the language from before the test.
    LanguageGuard english(Language::English);
    for (const auto& [category, rows] : messageCatalogue(Language::Japanese)) {
        for (const auto& row : rows) {
            const std::string& key = row.first;
            // Compares addresses, not texts: in English the lookup returns its own argument by
            // reference, without a copy, so the caller has to keep the key alive as long as the
            // result is used.
            EXPECT_EQ(&translateMessage(category, key), &key);
            EXPECT_EQ(&translateMessageAnyCategory(key), &key);
        }
    }
    // Any value other than 1 selects English.
    LanguageGuard other(static_cast<Language>(7));
    EXPECT_EQ(translateMessage("VantrelAPI", "Unknown System"), "Unknown System");
}

TEST(SummaryMessagesTest, IdsOutsideTheTableGiveProblemNotSpecified)
{
    for (Language language : {Language::English, Language::Japanese}) {
        LanguageGuard guard(language);
        // 44 is the first id behind the table. The last value is the smallest int, written as a
        // subtraction because 2147483648 does not fit an int.
        for (int id : {44, 100, -1, -2147483647 - 1}) {
            SCOPED_TRACE(id);
            // Id 7 is the fallback headline, so a bad id gives a usable text in either language
            // and no read outside the table.
            EXPECT_EQ(summaryMessageText(id), summaryMessageText(7));
        }
    }
    LanguageGuard english(Language::English);
    EXPECT_EQ(summaryMessageText(44), "Problem not specified");
}

TEST(SummaryMessagesTest, EnglishTexts)
{
    LanguageGuard english(Language::English);
    for (int id = 0; id < 44; ++id)
        EXPECT_EQ(summaryMessageText(id), SUMMARY_MESSAGES[id]) << id;
    // The catalogue keys, letter for letter.
    const struct {
        int id;
        const char* text;
    } rows[] = {
        {0, "Evaluation aborted due to an unexpected problem"},
        {19, "Illegal Video Data Stream"},
        {20, "Illegal Audio Data Stream"},
        {21, "Elementary Stream data size disparity"},
        {22, "Illegal Real-time Metadata track"},
        {31, "Not selected (%1%) video format"},
        {34, "Check Cancelled"},
        {39, "Devided because of duration limitation"},
        {42, "Timecode renumberd because of irregular counting"},
        {43, "You can playback and/or trascode-copy just from Vexa"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(summaryMessageText(row.id), row.text) << row.id;
}

TEST(SummaryMessagesTest, JapaneseTexts)
{
    LanguageGuard japanese(Language::Japanese);
    EXPECT_EQ(summaryMessageText(34), "評価を中止しました");
    // The placeholder comes back unfilled; summaryMessageText only selects and translates.
    EXPECT_EQ(summaryMessageText(31), "選択された映像方式 (%1%) ではありません");
    EXPECT_EQ(summaryMessageText(43), "Vexa に限り、再生とトランスコード・コピーが可能です");
    std::set<std::string> distinct;
    for (int id = 0; id < 44; ++id) {
        // Equality would mean that the lookup had fallen back to the English key.
        EXPECT_NE(summaryMessageText(id), SUMMARY_MESSAGES[id]) << id;
        distinct.insert(summaryMessageText(id));
    }
    // Distinct headlines stay distinct, or the wrapper would drop one as a repeat.
    EXPECT_EQ(distinct.size(), 44u);
}
