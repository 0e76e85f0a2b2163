#include "sdl_input.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ui::gl {
namespace {

SDL_Event key_event(SDL_Keycode k, bool down, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = k;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event text_editing(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
  return e;
}

SDL_Event text_input(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

TEST(SdlInput, KeysAndModifiersMapToToolkitKeys) {
  struct Case {
    SDL_Keycode sdl;
    Key key;
  };
  const Case cases[] = {{SDLK_a, Key::a},
                        {SDLK_z, Key::z},
                        {SDLK_0, Key::num0},
                        {SDLK_9, Key::num9},
                        {SDLK_F12, Key::f12},
                        {SDLK_LEFT, Key::arrow_left},
                        {SDLK_RETURN, Key::enter},
                        {SDLK_KP_ENTER, Key::enter},
                        {SDLK_DELETE, Key::delete_},
                        {SDLK_BACKQUOTE, Key::backtick}};
  for (const Case& c : cases) EXPECT_EQ(translate_key(c.sdl), c.key) << c.sdl;
  EXPECT_FALSE(translate_key(SDLK_CAPSLOCK).has_value());
  const Modifiers m = translate_modifiers(KMOD_LCTRL | KMOD_RSHIFT);
  EXPECT_TRUE(m.ctrl && m.command && m.shift && !m.alt);
}

TEST(SdlInput, ClipboardShortcutsBecomeClipboardEvents) {
  SdlInputTranslator t([] { return std::string("pasted"); });
  RawInput in;
  t.translate(key_event(SDLK_c, true, KMOD_LCTRL), in);
  t.translate(key_event(SDLK_x, true, KMOD_LCTRL), in);
  t.translate(key_event(SDLK_v, true, KMOD_LCTRL), in);
  std::vector<EventKind> kinds;
  for (const Event& e : in.events) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::copy, EventKind::key, EventKind::cut,
                                           EventKind::key, EventKind::paste, EventKind::key}));
  EXPECT_EQ(in.events[4].text, "pasted");
  EXPECT_TRUE(in.events[5].modifiers.command_held());
}

TEST(SdlInput, TextEditingIsPreeditAndTheFollowingTextItsCommit) {
  SdlInputTranslator t;
  RawInput in;
  t.translate(text_input("a"), in);
  t.translate(text_editing("n"), in);
  t.translate(text_editing("ni"), in);
  EXPECT_TRUE(t.composing());
  t.translate(text_input("你"), in);
  EXPECT_FALSE(t.composing());
  t.translate(text_editing(""), in);  // nothing composing: nothing to say
  ASSERT_EQ(in.events.size(), 6u);
  EXPECT_EQ(in.events[0].kind, EventKind::text);
  EXPECT_EQ(in.events[1].kind, EventKind::ime_enabled);
  EXPECT_EQ(in.events[2].kind, EventKind::ime_preedit);
  EXPECT_EQ(in.events[3].text, "ni");
  EXPECT_EQ(in.events[4].kind, EventKind::ime_commit);
  EXPECT_EQ(in.events[4].text, "你");
  EXPECT_EQ(in.events[5].kind, EventKind::ime_disabled);
}

TEST(SdlInput, WheelPointerAndWindowEvents) {
  SdlInputTranslator t;
  RawInput in;
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.preciseX = 1.0f;
  w.wheel.preciseY = 2.5f;
  w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  t.translate(w, in);
  w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  t.translate(w, in);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  b.button.x = 10;
  b.button.y = 20;
  t.translate(b, in);
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  t.translate(leave, in);
  ASSERT_EQ(in.events.size(), 4u);
  EXPECT_EQ(in.events[0].delta, (Vec2{-1.0f, 2.5f}));
  EXPECT_EQ(in.events[0].wheel_unit, WheelUnit::line);
  EXPECT_EQ(in.events[1].delta, (Vec2{1.0f, -2.5f}));
  EXPECT_EQ(in.events[2].button, PointerButton::secondary);
  EXPECT_TRUE(in.events[2].pressed);
  EXPECT_EQ(in.events[2].pos, (Vec2{10.0f, 20.0f}));
  EXPECT_EQ(in.events[3].kind, EventKind::window_focused);
  EXPECT_FALSE(in.focused);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(t.translate(quit, in));
}

}  // namespace
}  // namespace ui::gl
