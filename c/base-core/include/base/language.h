#pragma once
// Language: the ten user-interface languages. The value is stored in settings, in
// the user-interface context and in every text catalog, so the numbering is part of
// those formats. Every product and the kit use this one type.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace base {

class Language {
 public:
  enum Value : std::uint8_t {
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
  static constexpr std::size_t kCount = 10;
  // Where an optional language is kept in one byte, this byte means "none".
  static constexpr std::uint8_t kNoneByte = 10;

  constexpr Language() noexcept = default;
  constexpr Language(Value value) noexcept : value_(value) {}

  // The language of a stored byte 0..9; none for every other byte.
  static constexpr std::optional<Language> from_byte(std::uint8_t byte) noexcept {
    if (byte >= kCount) return std::nullopt;
    return Language(static_cast<Value>(byte));
  }
  // The language an operating-system locale name asks for ("de_DE.UTF-8@euro",
  // "zh-Hant-TW", "C"); none for anything not recognised, the caller picks the
  // fallback. Three-letter language codes are not recognised. [any thread]
  static std::optional<Language> from_locale(std::string_view text) noexcept;

  constexpr Value value() const noexcept { return value_; }
  constexpr std::size_t index() const noexcept { return value_; }
  constexpr std::uint8_t byte() const noexcept { return value_; }
  // "en", "zh-CN", "zh-Hant", "ja", "ko", "de", "fr", "es", "pt", "ru".
  std::string_view code() const noexcept;
  // The name shown in language lists, in the language itself ("Deutsch", "日本語").
  std::string_view name() const noexcept;

  constexpr bool operator==(const Language&) const = default;

 private:
  Value value_ = English;
};

// An optional language as its stored byte (none = Language::kNoneByte).
constexpr std::uint8_t language_byte(std::optional<Language> language) noexcept {
  return language ? language->byte() : Language::kNoneByte;
}

std::ostream& operator<<(std::ostream& os, Language language);

}  // namespace base
