// The settings spellings of the interface language and localised stem labels.

#include "tamblin/language.h"

#include <array>

namespace tamblin {
namespace json = base::json;
namespace {

// In the order an error lists them.
constexpr std::string_view kSpellings[] = {
    "En", "en", "Zh", "ZhHans", "zh", "zh-CN", "zh-Hans", "ZhHant", "zh-Hant", "zh-TW", "Ja", "ja",
    "Ko", "ko", "De", "de",     "Fr", "fr",    "Es",      "es",     "Pt",      "pt",    "Ru", "ru"};
// Runs parallel to kSpellings: entry i is the language of spelling i, so a spelling added, removed
// or moved there needs the same edit at the same position here. "ZhHant" is at index 7, and index
// 7 here is the first of the three ChineseTraditional entries.
constexpr Language kSpellingLanguage[] = {Language::English,
                                          Language::English,
                                          Language::ChineseSimplified,
                                          Language::ChineseSimplified,
                                          Language::ChineseSimplified,
                                          Language::ChineseSimplified,
                                          Language::ChineseSimplified,
                                          Language::ChineseTraditional,
                                          Language::ChineseTraditional,
                                          Language::ChineseTraditional,
                                          Language::Japanese,
                                          Language::Japanese,
                                          Language::Korean,
                                          Language::Korean,
                                          Language::German,
                                          Language::German,
                                          Language::French,
                                          Language::French,
                                          Language::Spanish,
                                          Language::Spanish,
                                          Language::Portuguese,
                                          Language::Portuguese,
                                          Language::Russian,
                                          Language::Russian};
// Catches only tables of different length. Two entries swapped in one of them would still compile
// and give a spelling the wrong language.
static_assert(std::size(kSpellings) == std::size(kSpellingLanguage));

// Rows by Language, columns by StemKind.
constexpr std::string_view kStemLabels[10][6] = {
    {"Vocals", "Drums", "Bass", "Guitar", "Keyboard", "Other"},
    {"人声", "鼓组", "贝斯", "吉他", "键盘", "其他"},
    {"人聲", "鼓組", "貝斯", "吉他", "鍵盤", "其他"},
    {"ボーカル", "ドラム", "ベース", "ギター", "キーボード", "その他"},
    {"보컬", "드럼", "베이스", "기타", "건반", "기타 악기"},
    {"Gesang", "Schlagzeug", "Bass", "Gitarre", "Keyboard", "Sonstige"},
    {"Voix", "Batterie", "Basse", "Guitare", "Clavier", "Autres"},
    {"Voz", "Batería", "Bajo", "Guitarra", "Teclado", "Otros"},
    {"Voz", "Bateria", "Baixo", "Guitarra", "Teclado", "Outros"},
    {"Вокал", "Ударные", "Бас", "Гитара", "Клавиши", "Прочее"},
};

}  // namespace

// Wraps the text in a JSON value, so that plain codes and settings files go through the same table
// and fail with the same kind of error.
std::expected<Language, json::JsonError> language_from_code(std::string_view text) {
  return language_from_json(json::Value(text));
}

// The reader returns the position of the matching spelling in kSpellings, not a language, and the
// second table turns it into one: "zh-TW" is at position 9, which holds ChineseTraditional. A
// value that cannot be read passes the reader's error on unchanged.
std::expected<Language, json::JsonError> language_from_json(const json::Value& value) {
  auto index = json::read_unit_variant(value, kSpellings);
  if (!index) return std::unexpected(std::move(index.error()));
  return kSpellingLanguage[*index];
}

// The returned view points at a string literal, so it stays valid for the whole run and callers
// need not copy it.
std::string_view stem_kind_localized_label(Language language, StemKind kind) noexcept {
  const std::size_t row = language.index();
  const auto column = stem_index(kind);
  // Only the column is checked, and a kind past the sixth column gives an empty view. The row
  // relies on language.index() being below 10 and on the rows keeping that order; row 5, column 1
  // is "Schlagzeug".
  return column < 6 ? kStemLabels[row][column] : std::string_view{};
}

}  // namespace tamblin
