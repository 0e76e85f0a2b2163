/*
 * Turns SDL events into the toolkit's events and appends them to a RawInput in the order they
 * arrive. SdlInputTranslator::translate picks a handler by event type, and the handlers use the
 * small translate functions for keys, modifiers and buttons. Two pieces of state last between
 * calls: whether an input method's composition is open, and where the fingers on each touch device
 * are. Finger events only update that second record, which a later gesture event reads to work out
 * a zoom factor.
 */
#include "sdl_input.h"

#include <cmath>

namespace ui::gl {

// The ranges are mapped by offset, so the enumerators of Key for letters, digits and function keys
// must be consecutive and in SDL's order: SDLK_c gives Key::a + 2.
std::optional<Key> translate_key(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::a) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9)
    return static_cast<Key>(static_cast<int>(Key::num0) + (k - SDLK_0));
  // SDL numbers the keypad from 1 to 9 with 0 after 9, so this range starts at num1 and SDLK_KP_0
  // has its own case below.
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
    return static_cast<Key>(static_cast<int>(Key::num1) + (k - SDLK_KP_1));
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return static_cast<Key>(static_cast<int>(Key::f1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_DOWN:
      return Key::arrow_down;
    case SDLK_LEFT:
      return Key::arrow_left;
    case SDLK_RIGHT:
      return Key::arrow_right;
    case SDLK_UP:
      return Key::arrow_up;
    case SDLK_ESCAPE:
      return Key::escape;
    case SDLK_TAB:
      return Key::tab;
    case SDLK_BACKSPACE:
      return Key::backspace;
    // Both Enter keys give the same Key, so code after this point cannot tell them apart.
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::enter;
    case SDLK_SPACE:
      return Key::space;
    case SDLK_INSERT:
      return Key::insert;
    case SDLK_DELETE:
      return Key::delete_;
    case SDLK_HOME:
      return Key::home;
    case SDLK_END:
      return Key::end;
    case SDLK_PAGEUP:
      return Key::page_up;
    case SDLK_PAGEDOWN:
      return Key::page_down;
    case SDLK_KP_0:
      return Key::num0;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return Key::minus;
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
      return Key::plus;
    case SDLK_EQUALS:
      return Key::equals;
    case SDLK_COMMA:
      return Key::comma;
    case SDLK_PERIOD:
      return Key::period;
    case SDLK_SLASH:
      return Key::slash;
    case SDLK_BACKSLASH:
      return Key::backslash;
    case SDLK_SEMICOLON:
      return Key::semicolon;
    case SDLK_QUOTE:
      return Key::quote;
    case SDLK_BACKQUOTE:
      return Key::backtick;
    case SDLK_LEFTBRACKET:
      return Key::open_bracket;
    case SDLK_RIGHTBRACKET:
      return Key::close_bracket;
    case SDLK_APPLICATION:
    case SDLK_MENU:
      return Key::context_menu;
    default:
      return std::nullopt;
  }
}

// Each KMOD mask covers the left and the right key, so either one sets the flag.
Modifiers translate_modifiers(Uint16 mod) {
  Modifiers m;
  m.alt = (mod & KMOD_ALT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.mac_cmd = false;
  // The command modifier is Ctrl here; the GUI key is not reported at all.
  m.command = m.ctrl;
  return m;
}

std::optional<PointerButton> translate_button(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return PointerButton::primary;
    case SDL_BUTTON_RIGHT:
      return PointerButton::secondary;
    case SDL_BUTTON_MIDDLE:
      return PointerButton::middle;
    case SDL_BUTTON_X1:
      return PointerButton::extra1;
    case SDL_BUTTON_X2:
      return PointerButton::extra2;
    default:
      return std::nullopt;
  }
}

// A trackpad pinch read as wheel lines doubles the zoom every this many lines.
constexpr float kWheelLinesPerDoubling = 5.0f;
// Fingers closer than this (pixels) to their centre before a move give no factor.
constexpr float kLeastPinchSpread = 1e-4f;

// The exponential makes steps combine by multiplication: 5 lines give 2, -5 give 0.5 and 0 gives
// 1, and two steps of 2.5 zoom as much as one of 5.
float wheel_zoom_factor(float lines) {
  return std::exp2(lines / kWheelLinesPerDoubling);
}

// Works in fractions of the window. Fingers at x = 0.4 and 0.6 on one height have their centre at
// 0.5 and a spread of 0.1; with dDist = 0.02 the spread before was 0.08 and the factor is 1.25.
// fingers_ must already hold the positions after the move, since dDist is subtracted from their
// spread.
void SdlInputTranslator::pinch(const SDL_MultiGestureEvent& g, RawInput& in) {
  // SDL gives the change of the fingers' mean distance from their centre; the factor is
  // the new distance over the old, with the distance taken from the fingers we track.
  Vec2 centre;
  int tracked = 0;
  // Only fingers of the gesture's own device count; those on another touch device would shift the
  // centre.
  for (const auto& [key, at] : fingers_)
    if (key.first == g.touchId) centre += at, ++tracked;
  // One finger has no spread, and with none the division below would be by zero.
  if (tracked < 2 || !std::isfinite(g.dDist)) return;
  centre = centre * (1.0f / static_cast<float>(tracked));
  float spread = 0.0f;
  for (const auto& [key, at] : fingers_)
    if (key.first == g.touchId) spread += (at - centre).length();
  spread /= static_cast<float>(tracked);
  const float before = spread - g.dDist;
  // Written as a negated comparison so that a NaN returns here too, as does a zero or negative
  // spread.
  if (!(before > kLeastPinchSpread)) return;
  // The gesture's centre is scaled from fractions to points, so set_window_size must have been
  // called for the position to be right.
  in.events.push_back(
      Event::zoom_event(spread / before, {g.x * window_size_.x, g.y * window_size_.y}));
}

namespace {

void mouse_motion(const SDL_Event& e, RawInput& in) {
  in.events.push_back(
      Event::pointer_moved({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
  // A second event carries the relative movement, which SDL reports separately from the position.
  Event raw = Event::of(EventKind::mouse_moved);
  raw.delta = {static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)};
  in.events.push_back(std::move(raw));
}

void mouse_button(const SDL_Event& e, RawInput& in) {
  const auto pressed = translate_button(e.button.button);
  // A button without a counterpart is dropped on press and release alike, so no unmatched half
  // gets through.
  if (!pressed) return;
  // SDL's button event carries no modifiers, so they are read from the keyboard state at the time
  // of translation.
  Event button = Event::pointer_button(
      {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, *pressed,
      e.type == SDL_MOUSEBUTTONDOWN, translate_modifiers(static_cast<Uint16>(SDL_GetModState())));
  button.touch = e.button.which == SDL_TOUCH_MOUSEID;  // SDL's mouse events made from touches
  in.events.push_back(std::move(button));
}

void mouse_wheel(const SDL_Event& e, RawInput& in) {
  Event wheel = Event::of(EventKind::wheel);
  float x = e.wheel.preciseX, y = e.wheel.preciseY;
  // Undoes the flip that SDL reports, so that the signs mean the same under either scroll setting.
  if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) x = -x, y = -y;
  wheel.modifiers = translate_modifiers(static_cast<Uint16>(SDL_GetModState()));
  // Ctrl with a trackpad's fine movement is its pinch, as elsewhere on Linux; whole
  // notches of a wheel stay wheel steps (the views zoom by them themselves).
  if (wheel.modifiers.command_held() && x == 0.0f && std::isfinite(y) && y != std::round(y)) {
    // A movement of y = 0.25 gives 2^0.05, about 1.035, while y = 1 is a whole notch and goes on
    // as a wheel event.
    in.events.push_back(Event::zoom_event(
        wheel_zoom_factor(y),
        {static_cast<float>(e.wheel.mouseX), static_cast<float>(e.wheel.mouseY)}));
    // Without this return the same movement would be delivered as a scroll as well.
    return;
  }
  // SDL's x grows to the right; the toolkit's delta moves the content.
  wheel.delta = {-x, y};
  wheel.wheel_unit = WheelUnit::line;
  in.events.push_back(std::move(wheel));
}

// A key, preceded by copy, cut or paste (with the clipboard's text) for their
// shortcuts.
void key_event(const SDL_Event& e, RawInput& in, const std::function<std::string()>& clipboard) {
  const Modifiers mods = translate_modifiers(e.key.keysym.mod);
  // Set before the key is looked up, so that a key with no mapping, such as Shift itself, still
  // updates the modifiers.
  in.modifiers = mods;
  const auto key = translate_key(e.key.keysym.sym);
  if (!key) return;
  const bool down = e.type == SDL_KEYDOWN;
  // Shift or Alt rules the shortcuts out: Ctrl+Shift+C arrives as a key event only.
  if (down && mods.command_held() && !mods.alt && !mods.shift) {
    if (*key == Key::c) in.events.push_back(Event::of(EventKind::copy));
    if (*key == Key::x) in.events.push_back(Event::of(EventKind::cut));
    // The clipboard function may be empty, as it is by default, and calling it then would throw.
    if (*key == Key::v && clipboard) {
      Event paste = Event::of(EventKind::paste);
      paste.text = clipboard();
      if (!paste.text.empty()) in.events.push_back(std::move(paste));
    }
  }
  // The key event follows even when a copy, cut or paste was added, so a receiver that handles
  // both would act twice.
  in.events.push_back(Event::key_event(*key, down, mods, e.key.repeat != 0));
}

// An input method's preedit; the first one opens the composition.
void text_editing(const SDL_Event& e, RawInput& in, bool& composing) {
  const std::string text = e.edit.text;
  // An empty preedit with no composition open must not start one.
  if (!composing && text.empty()) return;
  if (!composing) {
    in.events.push_back(Event::of(EventKind::ime_enabled));
    composing = true;
  }
  // While a composition is open an empty text is passed on too, which lets the receiver clear what
  // it shows.
  Event preedit = Event::of(EventKind::ime_preedit);
  preedit.text = text;
  in.events.push_back(std::move(preedit));
}

// Text: the commit that closes a composition, else plain text.
void text_input(const SDL_Event& e, RawInput& in, bool& composing) {
  std::string text = e.text.text;
  // The commit has to come before ime_disabled, so that the text arrives while the composition is
  // still open. An empty commit closes it as well.
  if (composing) {
    Event commit = Event::of(EventKind::ime_commit);
    commit.text = std::move(text);
    in.events.push_back(std::move(commit));
    in.events.push_back(Event::of(EventKind::ime_disabled));
    composing = false;
  } else if (!text.empty()) {
    in.events.push_back(Event::text_event(std::move(text)));
  }
}

void window_event(const SDL_Event& e, RawInput& in) {
  switch (e.window.event) {
    case SDL_WINDOWEVENT_LEAVE:
      in.events.push_back(Event::of(EventKind::pointer_gone));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      Event focus = Event::of(EventKind::window_focused);
      focus.pressed = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      // The state is kept beside the event because take_input carries it over to the next
      // RawInput, where no new focus event may come.
      in.focused = focus.pressed;
      in.events.push_back(std::move(focus));
      break;
    }
    default:
      break;
  }
}

}  // namespace

// True means that the event's type is handled here, not that something was appended: finger events
// and unmapped keys add no event and still return true.
bool SdlInputTranslator::translate(const SDL_Event& e, RawInput& in) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      mouse_motion(e, in);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      mouse_button(e, in);
      return true;
    case SDL_MOUSEWHEEL:
      mouse_wheel(e, in);
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
      // Assignment by key inserts a new finger or overwrites its last position, so a finger is
      // never counted twice.
      fingers_[{e.tfinger.touchId, e.tfinger.fingerId}] = {e.tfinger.x, e.tfinger.y};
      return true;
    case SDL_FINGERUP:
      // A finger left in the map after lifting would go on counting in pinch's mean.
      fingers_.erase({e.tfinger.touchId, e.tfinger.fingerId});
      return true;
    case SDL_MULTIGESTURE:
      pinch(e.mgesture, in);
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key_event(e, in, clipboard_);
      return true;
    case SDL_TEXTEDITING:
      text_editing(e, in, composing_);
      return true;
    case SDL_TEXTINPUT:
      text_input(e, in, composing_);
      return true;
    case SDL_WINDOWEVENT:
      window_event(e, in);
      return true;
    case SDL_DROPFILE:
      if (e.drop.file) {
        in.dropped_files.emplace_back(e.drop.file);
        // SDL allocates the path and leaves it to the receiver to free. The string above is a
        // copy, so e.drop.file must not be read after this call, nor the same event translated
        // again.
        SDL_free(e.drop.file);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace ui::gl
