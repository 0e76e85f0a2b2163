#pragma once
// Language: the interface languages, their codes in the settings file and the stem
// labels shown in each.

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/json.h"
#include "tamblin/stem_kind.h"

namespace tamblin {

enum class Language : std::uint8_t {
  English = 0,
  ChineseSimplified = 1,
  ChineseTraditional = 2,
  Japanese = 3,
  Korean = 4,
  German = 5,
  French = 6,
  Spanish = 7,
  Portuguese = 8,
  Russian = 9,
};

// "en", "zh-CN", "zh-Hant", "ja", … as written to the file. [any thread]
std::string_view language_code(Language language) noexcept;

// One of the 24 accepted spellings (case-sensitive), else "unknown variant `x`,
// expected one of `En`, `en`, …" naming the text and listing them all. [any thread]
std::expected<Language, base::json::JsonError> language_from_code(std::string_view text);

// The "locale" value: a spelling as a string, or {"<spelling>": null}. [any thread]
std::expected<Language, base::json::JsonError> language_from_json(const base::json::Value& value);

// The stem's label in the language; static text, no allocation. [any thread]
std::string_view stem_kind_localized_label(Language language, StemKind kind) noexcept;

}  // namespace tamblin
