#pragma once
// The error-value pattern used by every library: a plain `enum class` whose
// variant order is the documented order, a free `error_text(E)` giving the fixed
// display text, and `std::expected<T, E>` as the result type.

#include <concepts>
#include <expected>
#include <ostream>
#include <string_view>

namespace base {

template <class E>
concept DisplayableError = requires(E e) {
  { error_text(e) } -> std::convertible_to<std::string_view>;
};

// Writes the display text of any error that provides error_text (used by test printers).
template <DisplayableError E>
std::ostream& print_error(std::ostream& os, const E& e) {
  return os << error_text(e);
}

}  // namespace base
