#pragma once
// The settings file's spellings of the interface language and the stem labels shown
// in each language. The file is written with `Language::code()`.

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/json.h"
#include "base/language.h"
#include "tamblin/stem_kind.h"

namespace tamblin {

// The one interface-language type of every product and the kit.
using base::Language;

// One of the 24 accepted spellings (case-sensitive), else "unknown variant `x`,
// expected one of `En`, `en`, …" naming the text and listing them all. [any thread]
std::expected<Language, base::json::JsonError> language_from_code(std::string_view text);

// The "locale" value: a spelling as a string, or {"<spelling>": null}. [any thread]
std::expected<Language, base::json::JsonError> language_from_json(const base::json::Value& value);

// The stem's label in the language; static text, no allocation. [any thread]
std::string_view stem_kind_localized_label(Language language, StemKind kind) noexcept;

}  // namespace tamblin
