#pragma once
// The kit's single-line text input: a framed box with an optional leading icon, prefix
// and suffix texts, a hint while empty, a warning or error message under the box or a
// success mark inside it, and a secret mode in which the text is masked and an eye
// button reveals it. It edits the caller's string in place through the toolkit's
// single-line editor and never changes it otherwise.
//
// A masked secret never leaves the field: the editor shows one bullet per character,
// copy and cut do nothing, and the accessibility node carries no text value (label,
// hint and message stay).
//
// Built anew every frame. Memory: the reveal flag under the field id with
// "reveal-secret", the editor's state under the field id with "text", the focus
// transition under the field id with "focus".
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/accessibility/descriptions.h"
#include "ostrel/primitives/icon.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/text.h"

namespace ui {
class Ui;
class Context;
}  // namespace ui

namespace ostrel {

struct Theme;

// Height and text size, points. Any byte above Large reads as Default.
enum class TextFieldSize : std::uint8_t {
  Default = 0,  // 24 and 12; 28 and 13 under a comfortable theme
  Small = 1,    // 24 and 12
  Medium = 2,   // 28 and 13
  Large = 3,    // 34 and 13.5
};

struct TextFieldResponse {
  ui::Response response;       // the editor's (changed, focus, lost focus)
  bool enter_pressed = false;  // Enter was pressed while the editor had keyboard focus
  ui::Id id;                   // the field's id
};

class TextField {
 public:
  // The field id is the enclosing ui's id combined with `id_salt`.
  TextField(std::uint64_t id_salt, std::string& text);

  // Success draws a check mark in the box (no text row); Warning and Error draw the
  // text under the box (nothing when it is empty).
  TextField& message(FieldMessage state, std::string text = {});
  // A negative or non-finite width is ignored; otherwise at least 64 is stored.
  TextField& desired_width(float width);
  // Non-finite or non-positive values are ignored.
  TextField& height(float height);
  TextField& text_size(float size);
  // The text's inset from the left edge when there is no icon (default 10).
  TextField& left_inset(float inset);
  TextField& hint(std::string hint);
  // The eye button's accessible label and tooltip (defaults "Show secret", "Hide secret").
  TextField& show_label(std::string label);
  TextField& hide_label(std::string label);
  // The editor's accessible name; the hint serves when unset.
  TextField& label(std::string label);
  TextField& prefix(std::string prefix);
  TextField& suffix(std::string suffix);
  TextField& secret(bool secret);
  // The monospace family at the text size minus 0.5.
  TextField& monospace(bool monospace);
  TextField& size(TextFieldSize size);
  TextField& icon(Icon icon);

  std::optional<float> width() const { return width_; }

  TextFieldResponse show(ui::Ui& ui) const;

 private:
  FieldMessage message_ = FieldMessage::None;
  std::string message_text_;
  std::optional<float> width_;
  std::optional<float> height_;
  std::optional<float> text_size_;
  std::optional<float> left_inset_;
  std::uint64_t id_salt_;
  std::string* text_;
  std::string hint_;
  std::string show_label_ = "Show secret";
  std::string hide_label_ = "Hide secret";
  std::optional<std::string> label_;
  std::optional<std::string> prefix_;
  std::optional<std::string> suffix_;
  bool secret_ = false;
  bool monospace_ = false;
  TextFieldSize size_ = TextFieldSize::Default;
  Icon icon_ = Icon::None;
};

// What the input-frame painter draws around a text field's editor.
struct InputFrame {
  ui::Rect box;
  std::uint8_t radius = 4;
  FieldMessage state = FieldMessage::None;
  ui::Id field_id;  // its focus transition lies under this id with "focus"
  bool focused = false;
  bool enabled = true;
  Icon icon = Icon::None;
  ui::GalleyPtr prefix;  // laid out in white, painted in text_muted
  ui::GalleyPtr suffix;
  float left_inset = 10.0f;  // where the prefix starts
  float right_inset = 8.0f;  // suffix width + 8 + the eye and check rooms
  float text_end = 0.0f;     // x where the editable area ends
  float eye_room = 0.0f;     // 26 for a secret field
};

// Glow, fill and outline by focus and state, the dark appearance's bottom highlight,
// then the icon, prefix, suffix and success mark on top.
void paint_input_frame(const ui::Painter& painter, ui::Context& ctx, const Theme& theme,
                       const InputFrame& frame);

// The resting fill of a text input: `surface` when disabled, else the background mixed
// 34 % into surface (dark) or `raised` (light).
ui::Color32 input_fill(const Theme& theme, bool enabled);

}  // namespace ostrel
