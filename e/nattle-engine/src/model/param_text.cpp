/*
 * Converts parameter values to display text and typed text back to values, both guided by the unit
 * that param_info gives for the id. Parsing first rewrites the input into plain lower-case form,
 * then removes the unit and reads a strict decimal number. Both directions pass the value through
 * the parameter's sanitize.
 */
#include "nattle/model/param_text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace nattle {

namespace {

using fx::mixbus::param_info;
using fx::mixbus::ParamUnit;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the caller's characters, so the text behind it must stay alive.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Shortens the view only on a match. An empty suffix counts as no match.
bool strip_suffix(std::string_view& s, std::string_view suffix) {
  if (suffix.empty() || !s.ends_with(suffix)) return false;
  s.remove_suffix(suffix.size());
  return true;
}

// A plain decimal number: optional sign, digits with an optional fraction (at
// least one digit), optional exponent. No "inf", "nan" or hexadecimal forms.
std::optional<double> decimal_number(std::string_view s) {
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t body = i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the point count, so ".5" passes while "." and "-" do not.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && s[i] == 'e') {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  // Anything left over refuses the whole text, such as the second point in "1.234.5".
  if (i != s.size()) return std::nullopt;
  // from_chars takes no "+" and no leading "." on some libraries: hand it the
  // body with a zero in front.
  std::string text = "0";
  text.append(s.substr(body));
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number beyond the range of double, such as 1e999, sets an error code and is refused here.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

// parse_value_text strips the lower-case form of this same text, so a change here also changes
// what may be typed.
std::string_view unit_text(unsigned id) noexcept {
  switch (param_info(id).unit) {
    case ParamUnit::Db:
      return "dB";
    case ParamUnit::Percent:
      return "%";
    case ParamUnit::Hz:
      return "Hz";
    case ParamUnit::Ms:
      return "ms";
    case ParamUnit::Ratio:
      return ":1";
    case ParamUnit::Switch:
      return "";
  }
  return "";
}

std::string format_value_text(unsigned id, float plain) {
  const fx::mixbus::ParamInfo info = param_info(id);
  // Adding zero turns a -0 into 0, so that no "-0.00" is shown.
  const double v = double(info.sanitize(plain)) + 0.0;
  switch (info.unit) {
    case ParamUnit::Percent:
      return fmt::format("{:.1f}%", v);
    case ParamUnit::Ratio:
      return fmt::format("{:.2f}:1", v);
    case ParamUnit::Switch:
      return v > 0.0 ? "On" : "Off";
    case ParamUnit::Hz:
      // The kHz test is made on the value itself: 999.999 Hz stays in Hz.
      if (v >= 1000.0) return fmt::format("{:.3f} kHz", v / 1000.0);
      // Rounding happens only in the output, so 999.999 is shown as "1000.00 Hz".
      return fmt::format("{:.2f} Hz", v);
    case ParamUnit::Db:
    case ParamUnit::Ms:
      return fmt::format("{:.2f} {}", v, unit_text(id));
  }
  return {};
}

std::optional<float> parse_value_text(unsigned id, std::string_view typed) {
  const fx::mixbus::ParamInfo info = param_info(id);
  std::string text;
  text.reserve(typed.size());
  // Near the end substr gives fewer than three characters, which cannot match the minus sign. A
  // comma always becomes a decimal point: "1,5" is 1.5, and "1,234.5" is refused for its two
  // points.
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (typed.substr(i, 3) == "\xE2\x88\x92") {  // U+2212 MINUS SIGN
      text.push_back('-');
      i += 2;
    } else if (c == ',') {
      text.push_back('.');
    } else if (c >= 'A' && c <= 'Z') {
      text.push_back(char(c - 'A' + 'a'));
    } else {
      text.push_back(c);
    }
  }
  std::string_view s = trimmed(text);
  double factor = 1.0;
  // This has to be tried before the plain unit, because "khz" also ends in "hz" and would leave a
  // stray "k". "2.5 kHz" becomes 2.5 times 1000, so 2500.
  if (info.unit == ParamUnit::Hz && strip_suffix(s, "khz")) {
    factor = 1000.0;
  } else if (info.is_switch()) {
    // A switch takes these four words and nothing else; "1.0" is refused.
    if (s == "0" || s == "off") return 0.0f;
    if (s == "1" || s == "on") return 1.0f;
    return std::nullopt;
  } else {
    std::string unit(unit_text(id));
    for (char& c : unit) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    // The result is ignored because the unit is optional: "3" and "3 dB" mean the same for a dB
    // parameter.
    strip_suffix(s, unit);
  }
  // The second trim removes the blank between number and unit.
  const std::optional<double> number = decimal_number(trimmed(s));
  if (!number) return std::nullopt;
  const double value = *number * factor;
  // Tested before the cast, since converting a double outside the range of float is undefined.
  if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
    return std::nullopt;
  return info.sanitize(static_cast<float>(value));
}

}  // namespace nattle
