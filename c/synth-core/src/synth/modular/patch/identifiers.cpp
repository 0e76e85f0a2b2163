/*
 * Turns ids, parameter values and numeric modes into readable text. The id overloads share one
 * helper that wraps the number in a type name, while parameter values go through a formatter that
 * works in their own floating-point type.
 */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <variant>

#include "synth/modular_ids.h"

namespace synth {
namespace {

std::string tuple(const char* name, std::uint32_t value, bool hexadecimal) {
  char digits[16];
  std::snprintf(digits, sizeof digits, hexadecimal ? "%x" : "%u", value);
  return std::string(name) + "(" + digits + ")";
}

// The shortest round-trip text, with ".0" on whole numbers and a bare exponent
// ("1e20", "1e-7").
template <typename T>
std::string shortest(T v) {
  // Non-finite values leave early because their text has no point or exponent and would otherwise
  // gain ".0".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buffer[64];
  // to_chars picks the shorter of fixed and scientific form, so 1000 ends as "1000.0" but 100000
  // as "1e5".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, end);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) {
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  // Strips leading zeros, "07" to "7"; the size bound keeps one digit if all are zeros.
  exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

}  // namespace

std::string to_string(NodeId id, bool hexadecimal) {
  return tuple("NodeId", id.value, hexadecimal);
}
std::string to_string(SampleId id, bool hexadecimal) {
  return tuple("SampleId", id.value, hexadecimal);
}
std::string to_string(SpectrumId id, bool hexadecimal) {
  return tuple("SpectrumId", id.value, hexadecimal);
}
std::string to_string(WavetableId id, bool hexadecimal) {
  return tuple("WavetableId", id.value, hexadecimal);
}

std::string to_string(const ParameterValue& value) {
  // Formatting as float matters: 0.1f prints as 0.1, but widened to double it would print
  // 0.10000000149011612.
  if (const float* f = std::get_if<float>(&value.value)) return "Binary32(" + shortest(*f) + ")";
  return "Binary64(" + shortest(std::get<double>(value.value)) + ")";
}

std::string to_string(NumericSemantics semantics) {
  switch (semantics) {
    case NumericSemantics::LegacyF32:
      return "LegacyF32";
    case NumericSemantics::Binary64:
      return "Binary64";
  }
  return "Invalid(" + std::to_string(static_cast<unsigned>(semantics)) + ")";
}

}  // namespace synth
