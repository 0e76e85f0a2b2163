#pragma once
// SeparatorStem: the label a separation backend gives a produced stem.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "demix/stem_kind.h"

namespace demix {

struct SeparatorStem {
  enum class Label : std::uint8_t { Vocals, Accompaniment, Drums, Bass, Other, Guitar, Piano, Custom };
  Label label = Label::Custom;
  std::string custom;  // Custom only: the name exactly as given

  // Label from a model output name (ASCII case-insensitive; unknown names are Custom).
  static SeparatorStem parse(std::string_view name);
  // The session's stem for this label; Custom has none.
  std::optional<StemKind> stem_kind() const noexcept;
  // "Vocals", or for Custom: Custom("name") with quotes and backslashes escaped.
  std::string debug_name() const;

  friend bool operator==(const SeparatorStem&, const SeparatorStem&) = default;
};

}  // namespace demix
