// The hosted editor window against a fake editor surface: its placement and the
// editor's scale, the input the editor receives (focus, keys, capture, wheel,
// modifiers, leaving), the frame image and the settings sent once.

#include "ostrel/hosted/window.h"

#include <gtest/gtest.h>

#include "ostrel/i18n/window.h"
#include "support/kit_harness.h"
#include "ui/accessibility.h"
#include "ui/context.h"

namespace ostrel {
namespace {

using testing::KitHarness;
using ui::Vec2;

// Stands in for the editor on both sides: the test sets what the window will read from it, and
// each call the window makes is recorded in order for the test to check.
class FakeSurface : public HostedEditorSurface {
 public:
  bool visible() override { return shown; }
  Vec2 preferred_size() override { return preferred; }
  std::optional<HostedFrame> take_frame() override {
    // Moving out of an optional leaves it engaged, so the reset is what makes a frame come out
    // once; without it the next call would hand over a moved-from frame.
    auto f = std::move(next_frame);
    next_frame.reset();
    return f;
  }
  void resize(std::uint32_t w, std::uint32_t h, float s) override {
    resizes.push_back({w, h, s});
  }
  void post(const HostedEvent& e) override { events.push_back(e); }
  void set_focus(bool f) override { focus_calls.push_back(f); }
  std::uint32_t cursor_kind() override { return cursor; }

  // Picks the events of one kind in the order they arrived. The result is a copy and stays valid
  // when a test clears the recorded events.
  std::vector<HostedEvent> of(HostedEventKind kind) const {
    std::vector<HostedEvent> out;
    for (const auto& e : events)
      if (e.kind == kind) out.push_back(e);
    return out;
  }

  struct Resize {
    std::uint32_t w, h;
    float scale;
  };
  bool shown = true;
  Vec2 preferred{600.0f, 400.0f};
  std::optional<HostedFrame> next_frame;
  std::vector<Resize> resizes;
  std::vector<HostedEvent> events;
  // One entry per call, not just the latest state, so a focus change told twice would show.
  std::vector<bool> focus_calls;
  std::uint32_t cursor = 0;
};

constexpr ui::Rect kContent{{0.0f, 0.0f}, {1200.0f, 800.0f}};

TEST(HostedWindowGeometry, FirstPlacementTable) {
  // The heights include the 34 point header: a 600 × 400 editor gives 600 × 434, centred at (1200
  // − 600) / 2 = 300 and (800 − 434) / 2 = 183. For the capped companion 0.78 × 1200 = 936 is cut
  // to 900 and 0.76 × 800 = 608 to 580. With the offset of (−1000, 1000) the window keeps its size
  // and stops at x = 16 and at a bottom edge of 800 − 20 = 780.
  struct Case {
    const char* what;
    ui::Rect content;
    Vec2 preferred, default_size, offset;
    ui::Rect expected;
  } cases[] = {
      // Master: 900 × 600 default, so at least 585 × 424 and at most W − 32 × H − 40.
      {"master small editor", kContent, {300, 200}, {900, 600}, {}, {{307.5f, 188}, {892.5f, 612}}},
      {"master follows editor", kContent, {700, 500}, {900, 600}, {}, {{250, 133}, {950, 667}}},
      {"master capped by content", kContent, {2000, 1500}, {900, 600}, {}, {{16, 20}, {1184, 780}}},
      {"master unknown size", kContent, {0, 0}, {900, 600}, {}, {{110, 73}, {1090, 727}}},
      // Companion: no default; first size up to clamp(0.78 W, 520, 900) × clamp(0.76 H, 380, 580).
      {"companion centred", kContent, {600, 400}, {}, {}, {{300, 183}, {900, 617}}},
      {"companion capped", kContent, {2000, 1500}, {}, {}, {{150, 110}, {1050, 690}}},
      {"companion least", kContent, {100, 100}, {}, {}, {{360, 240}, {840, 560}}},
      {"companion offset", kContent, {600, 400}, {}, {-48, -28}, {{252, 155}, {852, 589}}},
      {"offset kept 16/20 inside", kContent, {600, 400}, {}, {-1000, 1000},
       {{16, 346}, {616, 780}}},
      // A tiny content area: the least size is capped by the most, 400 × 300.
      {"tiny content", {{0, 0}, {300, 200}}, {600, 400}, {}, {}, {{16, 20}, {416, 320}}},
  };
  for (const Case& c : cases) {
    const HostedGeometry g = hosted_window_geometry(c.content, c.preferred, c.default_size, c.offset);
    EXPECT_NEAR(g.rect.min.x, c.expected.min.x, 0.01f) << c.what;
    EXPECT_NEAR(g.rect.min.y, c.expected.min.y, 0.01f) << c.what;
    EXPECT_NEAR(g.rect.max.x, c.expected.max.x, 0.01f) << c.what;
    EXPECT_NEAR(g.rect.max.y, c.expected.max.y, 0.01f) << c.what;
  }
  // The preferred size of 1 × 1 must not pull the limits down. The upper ones come from the
  // content area: 1200 − 32 = 1168 and 800 − 40 = 760.
  const HostedGeometry master = hosted_window_geometry(kContent, {1, 1}, {900, 600}, {});
  EXPECT_FLOAT_EQ(master.min_size.x, 585.0f);
  EXPECT_FLOAT_EQ(master.min_size.y, 424.0f);
  EXPECT_FLOAT_EQ(master.max_size.x, 1168.0f);
  EXPECT_FLOAT_EQ(master.max_size.y, 760.0f);
}

TEST(HostedWindowGeometry, EditorScaleAndSize) {
  // Without a native size the scale is the pixels per point held between 1 and 2, and the size is
  // the area itself. An editor too big for the area gets a larger size at a smaller scale: 600 ×
  // 800 in 600 × 400 is too tall by 2, so it is given 1200 × 800 and the scale drops from 2 to 1.
  // The scale stops at 0.5, as the 2400 wide case shows, where the size still grows by 4.
  struct Case {
    const char* what;
    Vec2 native, area;
    float ppp;
    float scale;
    std::uint32_t w, h;
  } cases[] = {
      {"no native size, ppp 1.5", {0, 0}, {600, 400}, 1.5f, 1.5f, 600, 400},
      {"no native size, ppp 3", {0, 0}, {600, 400}, 3.0f, 2.0f, 600, 400},
      {"no native size, ppp 0.75", {0, 0}, {600, 400}, 0.75f, 1.0f, 600, 400},
      {"fits", {500, 300}, {600, 400}, 2.0f, 2.0f, 600, 400},
      {"twice too wide", {1200, 400}, {600, 400}, 1.0f, 0.5f, 1200, 800},
      {"far too wide", {2400, 400}, {600, 400}, 1.0f, 0.5f, 2400, 1600},
      {"too tall at ppp 2", {600, 800}, {600, 400}, 2.0f, 1.0f, 1200, 800},
  };
  for (const Case& c : cases) {
    const HostedEditorSizing s = hosted_editor_sizing(c.native, c.area, c.ppp);
    EXPECT_FLOAT_EQ(s.scale, c.scale) << c.what;
    EXPECT_EQ(s.width, c.w) << c.what;
    EXPECT_EQ(s.height, c.h) << c.what;
  }
}

TEST(HostedWindowInput, KeyCodesAndCursors) {
  EXPECT_EQ(hosted_key_code(ui::Key::arrow_down), 0);
  EXPECT_EQ(hosted_key_code(ui::Key::page_down), 14);
  EXPECT_EQ(hosted_key_code(ui::Key::plus), 16);
  // Plus and equals share one code.
  EXPECT_EQ(hosted_key_code(ui::Key::equals), 16);
  EXPECT_EQ(hosted_key_code(ui::Key::comma), 18);
  // The digits take 19 to 28 without a gap, and the six letters that have codes follow from 29.
  EXPECT_EQ(hosted_key_code(ui::Key::num0), 19);
  EXPECT_EQ(hosted_key_code(ui::Key::num9), 28);
  const std::pair<ui::Key, int> letters[] = {{ui::Key::a, 29}, {ui::Key::c, 30}, {ui::Key::v, 31},
                                             {ui::Key::x, 32}, {ui::Key::y, 33}, {ui::Key::z, 34}};
  for (auto [key, code] : letters) EXPECT_EQ(hosted_key_code(key), code);
  for (auto key : {ui::Key::b, ui::Key::d, ui::Key::q, ui::Key::w, ui::Key::f1, ui::Key::slash})
    EXPECT_FALSE(hosted_key_code(key)) << int(key);
  const ui::CursorIcon cursors[] = {ui::CursorIcon::default_,      ui::CursorIcon::pointing_hand,
                                    ui::CursorIcon::text,          ui::CursorIcon::resize_vertical,
                                    ui::CursorIcon::resize_horizontal, ui::CursorIcon::grab,
                                    ui::CursorIcon::grabbing,      ui::CursorIcon::default_};
  // Kinds 0 and 7 both give the default cursor, and so does a number beyond the table, such as 99
  // below.
  for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(hosted_cursor_icon(k), cursors[k]) << k;
  EXPECT_EQ(hosted_cursor_icon(99), ui::CursorIcon::default_);
}

// A window of the fake surface in a 1200 × 800 screen: 600 × 400 editor, placed at
// (300, 183)–(900, 617); its editor area starts 34 below the top, at (300, 217).
struct Fixture {
  KitHarness k{{1200.0f, 800.0f}};
  FakeSurface surface;
  HostedWindowSlot slot;
  HostedWindowParams params;
  // What the window returned in the latest frame. The next frame overwrites it, so a test has to
  // check it before stepping again.
  std::uint32_t answer = 0;
  Fixture() {
    params.title = "Nattle";
    params.identity = "session-test";
    params.content = kContent;
  }
  void frame() {
    k.step([&](ui::Ui&) { answer = show_hosted_plugin_window(k.h.ctx(), slot, params, surface); });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Turns a point of the editor's area into a screen point, (50, 50) into (350, 267). The events
  // the surface records carry area coordinates, so the two differ by the area's origin.
  Vec2 area_point(float x, float y) const { return {300.0f + x, 217.0f + y}; }
};

TEST(HostedWindowInput, KeysOnlyWhileTheEditorHasTheFocus) {
  Fixture f;
  f.frames(3);
  f.k.h.key_press(ui::Key::a);
  f.frame();
  EXPECT_TRUE(f.surface.of(HostedEventKind::Key).empty()) << "no focus yet";

  EXPECT_FALSE(f.k.h.output().platform.ime_rect) << "no text input without the focus";

  f.k.h.click_at(f.area_point(50, 50));
  f.frame();
  // Two frames or more with the focus must still leave a single call: the editor is told of
  // changes, not of the state in each frame.
  ASSERT_EQ(f.surface.focus_calls, std::vector<bool>{true});
  // The window turns typed text on only while something asks for it.
  EXPECT_TRUE(f.k.h.output().platform.ime_rect) << "text input on while the editor has it";
  // Drops what the click produced, so the counts below cover the typing alone.
  f.surface.events.clear();
  // Letters other than A, C, V, X, Y, Z never travel; text goes one scalar at a time.
  f.k.h.key_press(ui::Key::a);
  f.k.h.key_press(ui::Key::q);
  // Pressed but not released, so it adds one event. With A down and A up that makes the three
  // expected below, and Q adds none.
  f.k.h.key_down(ui::Key::z, ui::Modifiers::command_only());
  f.k.h.type_text("é€");
  f.frame();
  const auto keys = f.surface.of(HostedEventKind::Key);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].value, 29);
  EXPECT_TRUE(keys[0].pressed);
  EXPECT_FALSE(keys[1].pressed);
  EXPECT_EQ(keys[2].value, 34);
  EXPECT_EQ(keys[2].modifiers, kHostedCtrl);
  // The keys it was given are the editor's alone; the others stay for the program.
  std::size_t left_q = 0, left_a = 0;
  // Looks at the input still left in the context after the window has run. Q's press and release
  // both remain, while A's were taken out.
  for (const auto& e : f.k.h.ctx().input().events) {
    left_q += e.kind == ui::EventKind::key && e.key == ui::Key::q;
    left_a += e.kind == ui::EventKind::key && e.key == ui::Key::a;
  }
  EXPECT_EQ(left_q, 2u);
  EXPECT_EQ(left_a, 0u);
  const auto chars = f.surface.of(HostedEventKind::Character);
  ASSERT_EQ(chars.size(), 2u);
  // The typed text is five bytes of UTF-8, two for é and three for €, and must arrive as two code
  // points and not as bytes.
  EXPECT_EQ(chars[0].value, 0xE9);
  EXPECT_EQ(chars[1].value, 0x20AC);

  // A click elsewhere gives the focus up once; keys stop reaching the editor.
  f.k.h.click_at({20.0f, 20.0f});
  f.frame();
  EXPECT_EQ(f.surface.focus_calls, (std::vector<bool>{true, false}));
  f.surface.events.clear();
  // C is a letter that does have a key code, so its absence from the events can only come from the
  // lost focus.
  f.k.h.key_press(ui::Key::c);
  f.frames(2);
  EXPECT_TRUE(f.surface.of(HostedEventKind::Key).empty());
  EXPECT_FALSE(f.k.h.output().platform.ime_rect);
  // Two more frames without the focus must not repeat the call that took it away.
  EXPECT_EQ(f.surface.focus_calls.size(), 2u);
}

TEST(HostedWindowInput, DragBegunInsideDeliversTheReleaseOutside) {
  Fixture f;
  f.frames(3);
  f.k.h.move_to(f.area_point(100, 100));
  f.k.h.press();
  f.frame();
  // 850 points right of the area's left edge, while the area is only 600 wide.
  f.k.h.move_to({1150.0f, 780.0f});  // outside the window
  f.frame();
  f.k.h.release();
  f.frame();
  const auto buttons = f.surface.of(HostedEventKind::PointerButton);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(buttons[0].pressed);
  EXPECT_FLOAT_EQ(buttons[0].x, 100.0f);
  EXPECT_FLOAT_EQ(buttons[0].y, 100.0f);
  EXPECT_FALSE(buttons[1].pressed);
  // 1150 − 300 = 850: positions outside the area are passed on as they are and not clamped to its
  // edge.
  EXPECT_FLOAT_EQ(buttons[1].x, 850.0f);
  EXPECT_FALSE(f.slot.pointer_capture);
  // The move outside travelled while captured; the pointer leaving was told once.
  bool moved_outside = false;
  // The area ends at x = 600, so a greater value can only come from the move made outside the
  // window.
  for (const auto& e : f.surface.of(HostedEventKind::PointerMove)) moved_outside |= e.x > 600.0f;
  EXPECT_TRUE(moved_outside);
  EXPECT_EQ(f.surface.of(HostedEventKind::PointerLeft).size(), 1u);

  // Without a capture a press outside and moves outside reach nothing.
  f.surface.events.clear();
  // This press begins outside, so it starts no capture, and the moves after it have nothing to
  // carry them to the editor.
  f.k.h.click_at({1150.0f, 700.0f});
  f.k.h.move_to({1100.0f, 700.0f});
  f.frames(2);
  EXPECT_TRUE(f.surface.of(HostedEventKind::PointerButton).empty());
  EXPECT_TRUE(f.surface.of(HostedEventKind::PointerMove).empty());
}

TEST(HostedWindowInput, WheelLinesAndShiftClick) {
  struct Case {
    Vec2 delta;
    ui::WheelUnit unit;
    float lines;
  } cases[] = {{{0, 1}, ui::WheelUnit::line, 1.0f},
               {{0, 48}, ui::WheelUnit::point, 1.0f},
               {{0, -1}, ui::WheelUnit::page, -5.0f}};
  // Every unit is turned into lines: 48 points make one line and a page makes five, with the sign
  // kept. Each case has its own fixture, so exactly one wheel event is expected.
  for (const Case& c : cases) {
    Fixture f;
    // The pointer is over the editor before the wheel turns, because the wheel goes to what lies
    // under it.
    f.k.h.move_to(f.area_point(10, 10));
    f.frames(3);
    f.k.h.wheel(c.delta, c.unit);
    f.frame();
    const auto wheels = f.surface.of(HostedEventKind::Wheel);
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_FLOAT_EQ(wheels[0].y, c.lines);
  }
  Fixture f;
  f.frames(3);
  f.k.h.set_modifiers(ui::Modifiers::shift_only());
  f.k.h.click_at(f.area_point(5, 5));
  f.frame();
  const auto buttons = f.surface.of(HostedEventKind::PointerButton);
  ASSERT_FALSE(buttons.empty());
  EXPECT_EQ(buttons[0].modifiers, kHostedShift);
  // A wheel over the rest of the screen reaches nothing.
  f.surface.events.clear();
  f.k.h.move_to({20.0f, 20.0f});
  // A frame passes between the move and the wheel, so that the window has already seen the pointer
  // outside when the wheel arrives.
  f.frame();
  f.k.h.wheel({0, 1});
  f.frame();
  EXPECT_TRUE(f.surface.of(HostedEventKind::Wheel).empty());
}

TEST(HostedWindow, FramesResizesSettingsAndAnswers) {
  Fixture f;
  // While the surface is not visible the window must neither send events nor resize it, and it
  // answers 0.
  f.surface.shown = false;
  f.frame();
  EXPECT_EQ(f.answer, 0u);
  EXPECT_TRUE(f.surface.events.empty());
  EXPECT_TRUE(f.surface.resizes.empty());

  f.surface.shown = true;
  f.frames(3);
  // Theme and language go once; the size once, for the 600 × 400 area below the header.
  EXPECT_EQ(f.surface.of(HostedEventKind::Theme).size(), 1u);
  ASSERT_EQ(f.surface.of(HostedEventKind::Language).size(), 1u);
  EXPECT_EQ(f.surface.of(HostedEventKind::Language)[0].value, 0);
  ASSERT_EQ(f.surface.resizes.size(), 1u);
  // The window is 434 high; less the 34 point header this leaves 400 for the editor.
  EXPECT_EQ(f.surface.resizes[0].w, 600u);
  EXPECT_EQ(f.surface.resizes[0].h, 400u);
  EXPECT_EQ(f.k.texts_shown("Connecting module…"), 1u);

  // A changed language is sent again, as code 5 after the first code 0, and the waiting text
  // changes with it.
  store_language(f.k.h.ctx(), Language::German);
  f.frames(2);
  ASSERT_EQ(f.surface.of(HostedEventKind::Language).size(), 2u);
  EXPECT_EQ(f.surface.of(HostedEventKind::Language)[1].value, 5);
  EXPECT_EQ(f.k.texts_shown("Modul wird verbunden…"), 1u);

  // Short and empty frames are ignored; a whole one becomes the image, later ones patch it.
  f.surface.next_frame = HostedFrame{4, 4, std::vector<std::uint8_t>(4 * 4 * 4 - 1, 255)};
  // A 4 × 4 frame needs 64 bytes and this one has 63.
  f.frame();
  EXPECT_FALSE(f.slot.texture);
  // Zero width needs zero bytes, so this frame's length is right and a check of the length alone
  // would let it through.
  f.surface.next_frame = HostedFrame{0, 4, {}};
  f.frame();
  EXPECT_FALSE(f.slot.texture);
  f.surface.next_frame = HostedFrame{4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255)};
  f.frame();
  ASSERT_TRUE(f.slot.texture);
  // Kept to show that a later frame updates the same texture and does not allocate another.
  const ui::TextureId first = *f.slot.texture;
  EXPECT_EQ(f.k.texts_shown("Modul wird verbunden…"), 0u);
  // 8 × 2 takes 64 bytes, as many as 4 × 4 did, so a change of shape cannot be told from the byte
  // count.
  f.surface.next_frame = HostedFrame{8, 2, std::vector<std::uint8_t>(8 * 2 * 4, 128)};
  f.frame();
  EXPECT_EQ(*f.slot.texture, first);
  EXPECT_EQ(f.slot.texture_width, 8u);
  f.surface.next_frame = HostedFrame{8, 2, {1, 2, 3}};
  f.frame();
  EXPECT_EQ(f.slot.texture_width, 8u) << "a short frame leaves the image";

  reset_hosted_window_slot(f.k.h.ctx(), f.slot);
  EXPECT_FALSE(f.slot.texture);
  EXPECT_FALSE(f.slot.sent_dark);
}


TEST(HostedWindow, HeaderMovesResetsAndAnswers) {
  Fixture f;
  f.params.playing = false;
  // Has to be on before the frames run, since the controls are looked up later in the
  // accessibility nodes those frames produce.
  f.k.h.ctx().enable_accessibility(true);
  f.frames(3);
  // A copy, because the slot's rectangle changes as the window is dragged.
  const ui::Rect placed = *f.slot.rect;
  // Dragging the header's free space moves the window.
  f.k.h.move_to({400.0f, 200.0f});
  f.k.h.press();
  f.frame();
  // Five moves of 10 points each, with a frame after each one, add up to the 50 checked below. The
  // drag starts at y = 200, which is 17 below the window's top and inside the 34 point header.
  for (int i = 1; i <= 5; ++i) {
    f.k.h.move_to({400.0f + 10.0f * i, 200.0f + 10.0f * i});
    f.frame();
  }
  f.k.h.release();
  f.frame();
  EXPECT_NEAR(f.slot.rect->min.x, placed.min.x + 50.0f, 0.01f);
  EXPECT_NEAR(f.slot.rect->min.y, placed.min.y + 50.0f, 0.01f);

  // The header's controls, found by their accessible names.
  auto centre_of = [&](std::string_view label) {
    const ui::AccessNode* node = f.k.h.access_node_by_label(label);
    // EXPECT and not ASSERT, as a fatal assertion cannot be used in a function that returns a
    // value. A missing control therefore yields (0, 0) and the test goes on.
    EXPECT_NE(node, nullptr) << label;
    return node ? node->bounds.center() : Vec2{};
  };
  f.k.h.click_at(centre_of("Reset to default size"));
  f.frame();
  // The reset is handled by the window itself and is not reported to the caller.
  EXPECT_EQ(f.answer, 0u);
  f.frame();
  EXPECT_EQ(*f.slot.rect, placed) << "reset to the first placement";
  const std::pair<const char*, std::uint32_t> controls[] = {
      {"Play", kHostedAnswerPlayPause}, {"ACTIVE", kHostedAnswerBypass}, {"Close", kHostedAnswerClose}};
  for (auto [label, bit] : controls) {
    f.k.h.click_at(centre_of(label));
    f.frame();
    // The whole answer is compared, so no other bit may be set along with the control's own. The
    // test does not act on the answers: the parameters stay as they are, and the labels with them.
    EXPECT_EQ(f.answer, bit) << label;
    f.frame();
  }
}

}  // namespace
}  // namespace ostrel
