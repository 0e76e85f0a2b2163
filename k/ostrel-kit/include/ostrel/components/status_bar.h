#pragma once
// The one-line bar at the bottom of an editor window: on the left a status message,
// optionally with a tone shown as a tinted pill with an icon (a plain dot without one);
// on the right a secondary text of technical figures, made of short pieces joined with
// " · ". A cut message, or a detail, shows as the bar's tooltip. Built and shown in the
// same pass; nothing is kept between frames.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

// Any byte above Error reads as None.
enum class StatusTone : std::uint8_t { None = 0, Info = 1, Success = 2, Warning = 3, Error = 4 };

class StatusBar {
 public:
  // The right-hand area's ui id is made from `id_salt` and "performance".
  StatusBar(std::uint64_t id_salt, std::string message);

  // The tooltip's second line.
  StatusBar& detail(std::string detail);
  // A ready-made right-hand text; `right_parts` are used only without one.
  StatusBar& right_text(std::string text);
  StatusBar& right_parts(std::vector<std::string> parts);
  StatusBar& tone(StatusTone tone);

  // A bottom panel of the context, 29 points high, filled with `surface` with a 1-point
  // `border` line along its top; returns the panel's response.
  ui::Response show(ui::Ui& ui) const;

 private:
  std::optional<std::string> detail_;
  std::optional<std::string> right_text_;
  std::string message_;
  std::vector<std::string> right_parts_;
  std::uint64_t id_salt_;
  StatusTone tone_ = StatusTone::None;
};

}  // namespace ostrel
