/*
 * Feeds hand-built SDL events to the input translator and checks the toolkit events it appends,
 * then checks the cursor shape chosen for each icon. The small builders fill in just the fields a
 * test needs, and the tests pass their events to translate together with a RawInput that collects
 * the results. Events pile up in call order, so the indexes in the expectations depend on the
 * order of the calls. The translator also remembers things between calls, such as an open
 * composition and the fingers that are down, so one sequence must go through one translator.
 */
#include "sdl_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdl_cursors.h"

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
  // The copy stops one byte short of the array, and the zeroed event supplies the terminator even
  // when the text is cut off.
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
                        {SDLK_BACKQUOTE, Key::backtick},
                        {SDLK_APPLICATION, Key::context_menu},
                        {SDLK_MENU, Key::context_menu}};
  for (const Case& c : cases) EXPECT_EQ(translate_key(c.sdl), c.key) << c.sdl;
  // A key without a toolkit counterpart gives an empty optional, not some default key.
  EXPECT_FALSE(translate_key(SDLK_CAPSLOCK).has_value());
  const Modifiers m = translate_modifiers(KMOD_LCTRL | KMOD_RSHIFT);
  // Control sets both ctrl and command, and the left or right variant of a modifier makes no
  // difference.
  EXPECT_TRUE(m.ctrl && m.command && m.shift && !m.alt);
}

TEST(SdlInput, ClipboardShortcutsBecomeClipboardEvents) {
  // The callback stands in for the system clipboard, so the pasted text is known without touching
  // a real one.
  SdlInputTranslator t([] { return std::string("pasted"); });
  RawInput in;
  t.translate(key_event(SDLK_c, true, KMOD_LCTRL), in);
  t.translate(key_event(SDLK_x, true, KMOD_LCTRL), in);
  t.translate(key_event(SDLK_v, true, KMOD_LCTRL), in);
  std::vector<EventKind> kinds;
  for (const Event& e : in.events) kinds.push_back(e.kind);
  // A shortcut yields its clipboard event first and then the plain key event, so three presses
  // make six events; the paste is at index 4 and its key at 5.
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
  // The first text gives one event, "n" gives two (enabled, preedit), "ni" one, the commit two
  // (commit, disabled) and the empty edit none: 1 + 2 + 1 + 2 = 6.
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
  // The horizontal sign is turned round while the vertical one is kept: (1, 2.5) arrives as (-1,
  // 2.5). A flipped wheel negates both, giving (1, -2.5).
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
  // Quit is reported through the return value, false, and not through an event the caller would
  // have to look for.
  EXPECT_FALSE(t.translate(quit, in));
}

// SDL gives touch positions as fractions of the window, 0 to 1, not as pixels. The touch id is the
// same one that gesture() uses, so both describe the same device.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event gesture(float d_dist, float x, float y) {
  SDL_Event e{};
  e.type = SDL_MULTIGESTURE;
  e.mgesture.touchId = 1;
  e.mgesture.dDist = d_dist;
  e.mgesture.x = x;
  e.mgesture.y = y;
  e.mgesture.numFingers = 2;
  return e;
}

TEST(SdlInput, PinchBecomesAZoomByTheFingersSpread) {
  SdlInputTranslator t;
  // Needed to turn the fractions of touch events into points: 0.55 of 200 is 110 and 0.5 of 100 is
  // 50.
  t.set_window_size({200, 100});
  RawInput in;
  t.translate(finger(SDL_FINGERDOWN, 1, 0.4f, 0.5f), in);
  t.translate(finger(SDL_FINGERDOWN, 2, 0.6f, 0.5f), in);
  // The second finger moves out: from 0.1 to 0.15 from the centre, a factor of 1.5.
  t.translate(finger(SDL_FINGERMOTION, 2, 0.7f, 0.5f), in);
  // dDist is the change in spread, so the earlier spread is the present one less dDist: 0.15 /
  // (0.15 - 0.05) = 1.5. The motion must come first, as the present spread is taken from the
  // tracked fingers.
  t.translate(gesture(0.05f, 0.55f, 0.5f), in);
  // The three finger events add nothing by themselves; the gesture makes the single event.
  ASSERT_EQ(in.events.size(), 1u);
  EXPECT_EQ(in.events[0].kind, EventKind::zoom);
  EXPECT_NEAR(in.events[0].zoom, 1.5f, 1e-4f);
  EXPECT_NEAR(in.events[0].pos.x, 110.0f, 1e-3f);
  EXPECT_NEAR(in.events[0].pos.y, 50.0f, 1e-3f);
  // A gesture that is no distance, or with one finger left, zooms nothing.
  t.translate(gesture(std::nanf(""), 0.5f, 0.5f), in);
  // The earlier spread would be 0.15 - 0.2, below zero, which gives no usable factor.
  t.translate(gesture(0.2f, 0.5f, 0.5f), in);  // more than the fingers' spread
  t.translate(finger(SDL_FINGERUP, 1, 0.4f, 0.5f), in);
  t.translate(gesture(0.01f, 0.5f, 0.5f), in);
  EXPECT_EQ(in.events.size(), 1u);
}

TEST(SdlInput, FineCtrlScrollIsAZoomAndWheelNotchesStayWheelSteps) {
  SdlInputTranslator t;
  auto wheel = [](float y) {
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.preciseY = y;
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    w.wheel.mouseX = 30;
    w.wheel.mouseY = 40;
    return w;
  };
  struct Case {
    Uint16 mods;
    float lines;
    EventKind kind;
  };
  // With Ctrl held, a fraction of a line counts as fine scrolling and zooms, while a whole line
  // stays a wheel step. Without Ctrl even a fraction stays a wheel event.
  const Case cases[] = {{KMOD_LCTRL, 0.5f, EventKind::zoom},
                        {KMOD_LCTRL, -0.25f, EventKind::zoom},
                        {KMOD_LCTRL, 1.0f, EventKind::wheel},
                        {KMOD_NONE, 0.5f, EventKind::wheel}};
  for (const Case& c : cases) {
    // A wheel event carries no modifiers, so Ctrl has to be set in SDL's own keyboard state before
    // translating.
    SDL_SetModState(static_cast<SDL_Keymod>(c.mods));
    RawInput in;
    t.translate(wheel(c.lines), in);
    ASSERT_EQ(in.events.size(), 1u);
    EXPECT_EQ(in.events[0].kind, c.kind) << c.lines;
    if (c.kind == EventKind::zoom) {
      // Five lines double the scale: 0.5 lines give 2^0.1, about 1.072, and -0.25 lines give
      // 2^-0.05, about 0.966.
      EXPECT_NEAR(in.events[0].zoom, std::exp2(c.lines / 5.0f), 1e-6f);
      EXPECT_EQ(in.events[0].pos, (Vec2{30, 40}));
    }
  }
  // The modifier state is global to SDL and would otherwise carry over into later tests.
  SDL_SetModState(KMOD_NONE);
  // One line of Ctrl scrolling zooms as much as a Ctrl+wheel notch does in the views.
  EXPECT_NEAR(wheel_zoom_factor(1.0f), 1.1487f, 1e-4f);
}

TEST(SdlCursors, EveryIconHasItsOwnShape) {
  std::vector<SdlCursorShape> seen;
  int bitmaps = 0;
  for (int i = 0; i < kCursorIconCount; ++i) {
    const auto icon = static_cast<CursorIcon>(i);
    const SdlCursorShape shape = sdl_cursor_shape(icon);
    if (icon == CursorIcon::none) {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(shape));
      continue;
    }
    EXPECT_FALSE(std::holds_alternative<std::monostate>(shape)) << i;
    // Bitmap shapes are held as pointers, so two of them are equal when they point to the same
    // bitmap.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), shape), 0) << "icon " << i << " shares a shape";
    seen.push_back(shape);
    if (const auto* b = std::get_if<const CursorBitmap*>(&shape)) {
      ++bitmaps;
      // 16 x 16 of black, white and clear, the hot spot on a drawn pixel.
      for (const char* row : (*b)->rows) {
        // Asserted rather than expected, because the hot spot check below indexes into these rows.
        ASSERT_EQ(std::strlen(row), 16u);
        // strspn counts the leading characters that belong to the set, so 16 means the whole row
        // does.
        EXPECT_EQ(std::strspn(row, "X. |"), 16u);
      }
      EXPECT_NE((*b)->rows[static_cast<std::size_t>((*b)->hot_y)][(*b)->hot_x], ' ') << i;
    }
  }
  // std::get throws if the shape is a bitmap, so these lines also check that the icon uses a
  // system cursor.
  EXPECT_EQ(std::get<SDL_SystemCursor>(sdl_cursor_shape(CursorIcon::text)),
            SDL_SYSTEM_CURSOR_IBEAM);
  EXPECT_EQ(std::get<SDL_SystemCursor>(sdl_cursor_shape(CursorIcon::resize_vertical)),
            SDL_SYSTEM_CURSOR_SIZENS);
  EXPECT_EQ(bitmaps, 4);  // the hands and the magnifiers, which SDL has not
}

}  // namespace
}  // namespace ui::gl
