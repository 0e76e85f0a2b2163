#pragma once
// Whether a variant holds one of several alternatives, for rules that sort a variant's
// kinds into groups:
//   base::holds_one_of<command::Play, command::Stop>(command)
// Each named type must be an alternative of the variant (a misspelt one does not
// compile).

#include <variant>

namespace base {

template <class... Of, class... Alternatives>
constexpr bool holds_one_of(const std::variant<Alternatives...>& value) noexcept {
  return (std::holds_alternative<Of>(value) || ...);
}

}  // namespace base
