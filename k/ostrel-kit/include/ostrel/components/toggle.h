#pragma once
// The kit's on/off switch bound to a caller's bool, with an optional label to its
// right. A click (or Space or Enter while focused) flips the bool and marks the
// response changed. Built anew every frame; its memory is two transitions under its id
// ("checked" for the thumb, "hover" for the ring).
//
// [ui thread]

#include <cstdint>
#include <string>

#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

// Row height and label size, points. Any byte above Large reads as Standard.
enum class ToggleSize : std::uint8_t {
  Standard = 0,  // 24 and 12; 28 and 13 under a comfortable theme
  Small = 1,     // 24 and 12
  Medium = 2,    // 28 and 13
  Large = 3,     // 34 and 13.5
};

class Toggle {
 public:
  // The label is shown (unless switched off) and is the accessible name.
  Toggle(bool& value, std::string label);

  Toggle& size(ToggleSize size);
  // Off: no label drawn; the label becomes the tooltip instead.
  Toggle& show_label(bool show);

  const std::string& label() const { return label_; }
  ToggleSize size() const { return size_; }
  bool show_label() const { return show_label_; }

  // 38 points wide without a label, else the label's width + 49.
  ui::Response show(ui::Ui& ui) const;

 private:
  bool* value_;
  std::string label_;
  ToggleSize size_ = ToggleSize::Standard;
  bool show_label_ = true;
};

}  // namespace ostrel
