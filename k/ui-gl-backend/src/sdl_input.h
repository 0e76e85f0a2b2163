#pragma once
// SDL events to the toolkit's events. Separate from the window so that tests can feed
// it synthetic SDL events without a display.

#include <SDL.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "ui/input.h"

namespace ui::gl {

std::optional<Key> translate_key(SDL_Keycode key);
Modifiers translate_modifiers(Uint16 mod);
std::optional<PointerButton> translate_button(Uint8 button);

class SdlInputTranslator {
 public:
  // Reads the clipboard when Ctrl+V is pressed (SDL's clipboard in the window).
  explicit SdlInputTranslator(std::function<std::string()> clipboard = {})
      : clipboard_(std::move(clipboard)) {}

  // Appends what the event means to `input`; false when the event is not input (a
  // quit request, for one, is for the window).
  bool translate(const SDL_Event& e, RawInput& input);
  bool composing() const { return composing_; }
  // The window's size in points: touch positions arrive as fractions of it.
  void set_window_size(Vec2 size) { window_size_ = size; }

 private:
  void pinch(const SDL_MultiGestureEvent& g, RawInput& input);

  std::function<std::string()> clipboard_;
  bool composing_ = false;  // an input-method preedit is showing
  Vec2 window_size_{1.0f, 1.0f};
  // Fingers down, by (device, finger), at their latest fractions of the window.
  std::map<std::pair<SDL_TouchID, SDL_FingerID>, Vec2> fingers_;
};

// The zoom factor of a Ctrl+wheel step of `lines` (a trackpad's fine movement): one
// line zooms by 2^(1/5), about 1.149, as a Ctrl+wheel notch does in the editors.
float wheel_zoom_factor(float lines);

}  // namespace ui::gl
