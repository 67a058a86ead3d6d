// The message catalogues, built from literal rows, and the language lookups.
#include "messages/MessageCatalogue.h"

#include <array>

#include <util/assertion.h>

#include "messages/SummaryMessages.h"

namespace tamo {
namespace vantrel {

// Holds a Language value as a plain int. The lookups read it on each call, so a change takes
// effect with the next text; a value other than Japanese selects English.
int messageLanguage = static_cast<int>(Language::Japanese);

namespace {

struct CatalogueRow {
    const char* category;
    // The lookup key. It has to match the text the program passes character for character,
    // placeholders included, or the message silently stays in English.
    const char* englishText;
    // May use the numbered placeholders in another order than the English text, as the frame rate
    // row does with %2% before %1%.
    const char* displayText;
};

// Japanese texts of the summary messages, by summary id.
constexpr std::array<const char*, SUMMARY_MESSAGES.size()> JAPANESE_SUMMARY_MESSAGES = {
    "予期しない問題のため評価を中断しました",                               // 0
    "ファイル名が不正です",                                                 // 1
    "MXF の構文エラーです",                                                 // 2
    "MXF ファイルヘッダーの構文エラーです",                                 // 3
    "MXF ファイルボディの構文エラーです",                                   // 4
    "MXF ファイルフッターの構文エラーです",                                 // 5
    "MXF ファイルの構造が適切ではありません",                               // 6
    "特定できない問題があります",                                           // 7
    "対応していない映像・音声フォーマット、またはその組み合わせです",       // 8
    "MXF ファイルヘッダーに問題があります",                                 // 9
    "MXF ヘッダーメタデータの項目の値が不正です",                           // 10
    "MXF ファイルボディに問題があります",                                   // 11
    "MXF ファイルフッターに問題があります",                                 // 12
    "対応していない映像フォーマットです",                                   // 13
    "対応していない映像コーデックです",                                     // 14
    "対応していない音声フォーマットです",                                   // 15
    "MXF ヘッダーメタデータと映像データストリームが一致しません",           // 16
    "MXF ヘッダーメタデータと音声データストリームが一致しません",           // 17
    "対応していない新しいフォーマットです",                                 // 18
    "映像データストリームが不正です",                                       // 19
    "音声データストリームが不正です",                                       // 20
    "エレメンタリーストリームのデータサイズが一致しません",                 // 21
    "リアルタイムメタデータトラックが不正です",                             // 22
    "音声チャンネル数が不正です",                                           // 23
    "デュレーションが不正です",                                             // 24
    "インデックステーブルが不正です",                                       // 25
    "埋め込み XML メタデータが不正です",                                    // 26
    "埋め込み XML メタデータ (フッター) が不正です",                        // 27
    "タイムコードが不正です",                                               // 28
    "リアルタイムメタデータトラックにエラーがあります",                     // 29
    "選択された映像方式ではありません",                                     // 30
    "選択された映像方式 (%1%) ではありません",                              // 31
    "選択されたフレーム周波数ではありません",                               // 32
    "音声チャンネル数が奇数のクリップは記録メディア上で無視されます",       // 33
    "評価を中止しました",                                                   // 34
    "取り込み時にリアルタイムメタデータトラックの一部が削除されます",       // 35
    "取り込み時に音声チャンネルが削除されます",                             // 36
    "取り込み時に無信号の音声チャンネルが追加されます",                     // 37
    "デュレーションが不正なため変更しました",                               // 38
    "デュレーションの制限により分割しました",                               // 39
    "対応していない新しいフォーマットは保持されません",                     // 40
    "構文エラーのため埋め込み XML メタデータを破棄しました",                // 41
    "カウントが不規則なためタイムコードを振り直しました",                   // 42
    "Vexa に限り、再生とトランスコード・コピーが可能です",                  // 43
};

// Japanese rows other than the summary messages.
constexpr CatalogueRow JAPANESE_ROWS[] = {
    {CATEGORY_API, "Unknown System", "フレーム周波数が不正です"},
    {CATEGORY_API, "Unknown Resolution", "画サイズが不正です"},
    {CATEGORY_DETAILED_MSG, "File not specified frame rate - Actual: %1% Expected: %2%",
     "フレーム周波数が設定された %2% ではなく、%1% でした"},
    {CATEGORY_DETAILED_MSG, "File not specified resolution - Actual: %1% Expected: %2%",
     "画サイズが設定された %2% ではなく、%1% でした"},
    {CATEGORY_DETAILED_MSG, "Unknown Error", "不明なエラー"},
    {CATEGORY_DETAILED_MSG, "unknown status", "不明な状態"},
    {CATEGORY_DETAILED_MSG, "Opening %1%", "%1% を開いています"},
    {CATEGORY_DETAILED_MSG, "cannot open MXF file for reading: %1%", "MXF ファイルを読み込み用に開けません: %1%"},
    {CATEGORY_DETAILED_MSG, "Failed to determine file format - %1%", "ファイルフォーマットを判別できませんでした - %1%"},
    {CATEGORY_DETAILED_MSG, "Audio channels changed from %1% to %2%. Channel(s) will be added",
     "音声チャンネル数が %1% から %2% に変わります。チャンネルが追加されます"},
    {CATEGORY_DETAILED_MSG, "Audio channels changed from %1% to %2%. Channel(s) will be removed",
     "音声チャンネル数が %1% から %2% に変わります。チャンネルが削除されます"},
    {CATEGORY_DETAILED_MSG, "Error reading file - %1%", "%1% のためファイルの読み込みに失敗しました"},
    {CATEGORY_DETAILED_MSG, "Error reading file - Unknown Reason", "不明な理由によりファイルの読み込みに失敗しました"},
    {CATEGORY_DETAILED_MSG, "Refused", "警告"},
    {CATEGORY_DETAILED_MSG, "Warning", "注意"},
    {CATEGORY_SUMMARY_MSG, "Invalid User Options: No system or resolutions specified", "フォーマット選択が正しくありません"},
    {CATEGORY_SUMMARY_MSG, "Invalid User Options: No system specified", "フレーム周波数が選択されていません"},
    {CATEGORY_SUMMARY_MSG, "Invalid User Options: No resolutions specified", "画サイズが選択されていません"},
};

MessageCatalogue emptyCatalogue()
{
    MessageCatalogue catalogue;
    // Indexing is done for its side effect: it creates an empty table, so each of the three
    // categories exists even when no row belongs to it.
    for (const char* category : {CATEGORY_API, CATEGORY_DETAILED_MSG, CATEGORY_SUMMARY_MSG})
        catalogue[category];
    return catalogue;
}

// Needs no rows: a text that is not found is returned as it is, and the keys are already the
// English texts.
MessageCatalogue buildEnglishCatalogue()
{
    return emptyCatalogue();
}

MessageCatalogue buildJapaneseCatalogue()
{
    MessageCatalogue catalogue = emptyCatalogue();
    // The two arrays are paired by position, so a summary message added or moved in one needs the
    // same change in the other. A surplus Japanese text does not compile, but a missing one leaves
    // a null pointer in the last slot, from which no string can be built.
    for (std::size_t id = 0; id < SUMMARY_MESSAGES.size(); ++id)
        catalogue[CATEGORY_SUMMARY_MSG].emplace(SUMMARY_MESSAGES[id], JAPANESE_SUMMARY_MESSAGES[id]);
    // emplace keeps an existing entry, so for a text listed twice in one category the first row
    // wins, and a summary message wins over a row here.
    for (const CatalogueRow& row : JAPANESE_ROWS)
        catalogue[row.category].emplace(row.englishText, row.displayText);
    return catalogue;
}

const std::array<MessageCatalogue, 2>& messageCatalogues()
{
    // Built once, on the first call, and kept until the program ends, which lets the lookups
    // return references into it. The order is fixed: English at 0 and Japanese at 1, as
    // messageCatalogue() indexes it.
    static const std::array<MessageCatalogue, 2> catalogues = {buildEnglishCatalogue(), buildJapaneseCatalogue()};
    return catalogues;
}

// Built while the library loads, before any check can look a text up.
[[maybe_unused]] const bool cataloguesBuilt = !messageCatalogues().empty();

const MessageCatalogue& currentCatalogue()
{
    return messageCatalogue(messageLanguage == static_cast<int>(Language::Japanese) ? Language::Japanese
                                                                                    : Language::English);
}

} // namespace

const MessageCatalogue& messageCatalogue(Language language)
{
    return messageCatalogues()[language == Language::Japanese ? 1 : 0];
}

// Looks in one category only: "Refused" is translated under CATEGORY_DETAILED_MSG but comes back
// unchanged under CATEGORY_API. The result refers either to the catalogue or to the argument
// itself, so a caller that passes a temporary must copy the result within the same expression.
const std::string& translateMessage(const std::string& category, const std::string& englishText)
{
    const MessageCatalogue& catalogue = currentCatalogue();
    const auto rows = catalogue.find(category);
    if (rows == catalogue.end())
        return englishText;
    const auto row = rows->second.find(englishText);
    // Both branches are const strings, so the conditional yields a reference to one of them. With
    // differing types it would make a temporary, and the returned reference would dangle.
    return row == rows->second.end() ? englishText : row->second;
}

// For callers that don't know the category. The first category that holds the text decides, in the
// order the catalogue is iterated, so a text with different translations in two categories needs
// translateMessage(). The result may again be the argument itself.
const std::string& translateMessageAnyCategory(const std::string& englishText)
{
    for (const auto& [category, rows] : currentCatalogue()) {
        const auto row = rows.find(englishText);
        if (row != rows.end())
            return row->second;
    }
    return englishText;
}

int languageFromLocale(const std::string& localeName)
{
    // No language is named by the C and POSIX locales, with or without a codeset or modifier
    // ("C.UTF-8"), nor by the empty name: the texts stay in English, as the program's interface does.
    // A deliberate rule beside the "en" one, not a fallback: such a name never selects Japanese.
    const std::string base = localeName.substr(0, localeName.find_first_of(".@"));
    // Has to come before the "en" test, which would send these names to Japanese. A name such as
    // ".UTF-8" has an empty base and is caught here too.
    if (base.empty() || base == "C" || base == "POSIX")
        return static_cast<int>(Language::English);
    // Compares the first two characters, in lower case: "en_GB.UTF-8" gives English, while
    // "ja_JP.UTF-8" and also "de_DE.UTF-8" give Japanese. A name shorter than two characters
    // simply doesn't match.
    return localeName.compare(0, 2, "en") == 0 ? static_cast<int>(Language::English)
                                                : static_cast<int>(Language::Japanese);
}

std::string languageCode(int language)
{
    if (language == static_cast<int>(Language::English))
        return "en";
    // Stricter than the lookups, which treat an unknown value as English: here it fails the check
    // instead of getting a code.
    util::assertion_check(language == static_cast<int>(Language::Japanese), "unsupported language");
    return "ja";
}

} // namespace vantrel
} // namespace tamo
