#include <charconv>
#include <string>

#include "dsp/enclosure.h"

namespace dsp {
namespace {

// Shortest round-trip digits; a whole number keeps ".0" so that it reads as a float.
std::string bound_text(double x) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  std::string text(buffer, result.ptr);
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string debug_text(const Enclosure& e) {
  return "Enclosure { lower: " + bound_text(e.lower) + ", upper: " + bound_text(e.upper) + " }";
}

std::ostream& operator<<(std::ostream& os, const Enclosure& e) {
  return os << debug_text(e);
}

}  // namespace dsp
