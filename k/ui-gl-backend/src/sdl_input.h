#pragma once
// SDL events to the toolkit's events. Separate from the window so that tests can feed
// it synthetic SDL events without a display.

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>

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

 private:
  std::function<std::string()> clipboard_;
  bool composing_ = false;  // an input-method preedit is showing
};

}  // namespace ui::gl
