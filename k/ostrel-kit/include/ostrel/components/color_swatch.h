#pragma once
// A round colour chip with a hairline rim, optionally clickable and selectable, with a
// ring for selection, keyboard focus and hover; a row of them picks the accent colour.
// Built anew every frame; keeps nothing between frames.
//
//   if (ColorSwatch(teal).label("Teal").interactive(true).selected(is_teal).show(ui).clicked())
//
// [ui thread]

#include <optional>
#include <string>

#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

class ColorSwatch {
 public:
  explicit ColorSwatch(ui::Color32 colour);

  // The accessible label and hover text (absent: "Color swatch", no hover text).
  ColorSwatch& label(std::string label);
  // Combined with the ui's id into the swatch id (absent: the ui's next automatic id).
  ColorSwatch& id_salt(std::string salt);
  // Diameter in points, clamped to 8..36; a value that is not finite is ignored.
  ColorSwatch& size(float points);
  ColorSwatch& selected(bool selected);
  // Takes clicks and keyboard focus, and is at least 22 points across.
  ColorSwatch& interactive(bool interactive);

  ui::Color32 colour() const { return colour_; }
  const std::optional<std::string>& label() const { return label_; }
  float size() const { return size_; }
  bool selected() const { return selected_; }
  bool interactive() const { return interactive_; }

  // Clicked (pointer or Space/Enter while focused) when chosen.
  ui::Response show(ui::Ui& ui) const;

 private:
  std::optional<std::string> label_;
  std::optional<std::string> id_salt_;
  ui::Color32 colour_;
  float size_ = 16.0f;
  bool selected_ = false;
  bool interactive_ = false;
};

}  // namespace ostrel
