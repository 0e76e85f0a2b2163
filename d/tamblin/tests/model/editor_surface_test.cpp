// The hosted window's events as the frame-surface contract's input records.

#include "shell/hosted/editor_surface.h"

#include <gtest/gtest.h>

namespace tamblin::app {
namespace {

namespace input = vst3::abi::editor_input;
using ostrel::HostedEvent;
using ostrel::HostedEventKind;

// Sets each field of the record, so whatever a case leaves out is zero or false. For example,
// event(HostedEventKind::Key, true, 29) is a pressed key with value 29, no button, no modifiers
// and position 0, 0.
HostedEvent event(HostedEventKind kind, bool pressed = false, std::int32_t value = 0,
                  std::uint8_t button = 0, std::uint32_t mods = 0, float x = 0, float y = 0) {
  HostedEvent e;
  e.kind = kind;
  e.pressed = pressed;
  e.value = value;
  e.button = button;
  e.modifiers = mods;
  e.x = x;
  e.y = y;
  return e;
}

// Each row pairs an event with the whole record it must become, unused fields included, so a
// conversion that leaves stray data in one fails. Key codes go through a mapping: 29 is A and 30
// is C, so the codes do not run through the alphabet, and 0 is a real key, ArrowDown. A theme's
// pressed flag comes out twice, as detail 1 and x 1.0 for dark. The extra 0xF0 modifier bits must
// not show in the result.
TEST(EditorSurfaceEvents, EachWindowEventBecomesItsRecord) {
  struct Case {
    const char* what;
    HostedEvent in;
    vst3::abi::EditorInputEvent out;
  } cases[] = {
      {"move", event(HostedEventKind::PointerMove, false, 0, 0, ostrel::kHostedAlt, 10, 20),
       {input::kPointerMoved, 0, vst3::abi::kModifierAlt, 0, 10, 20}},
      {"shift press", event(HostedEventKind::PointerButton, true, 0, 1, ostrel::kHostedShift, 3, 4),
       {input::kPointerPressed, input::kButtonSecondary, vst3::abi::kModifierShift, 0, 3, 4}},
      {"release", event(HostedEventKind::PointerButton, false, 0, 2, 0, 5, 6),
       {input::kPointerReleased, input::kButtonMiddle, 0, 0, 5, 6}},
      {"left", event(HostedEventKind::PointerLeft), {input::kPointerGone, 0, 0, 0, 0, 0}},
      {"one wheel line", event(HostedEventKind::Wheel, false, 0, 0, 0, 0, 1.0f),
       {input::kWheel, 0, 0, 0, 0, 1.0f}},
      {"A down", event(HostedEventKind::Key, true, 29, 0, ostrel::kHostedCtrl),
       {input::kKeyPressed, 0, vst3::abi::kModifierCtrl,
        static_cast<std::int32_t>(vst3::abi::EditorKey::A), 0, 0}},
      {"arrow down up", event(HostedEventKind::Key, false, 0),
       {input::kKeyReleased, 0, 0, static_cast<std::int32_t>(vst3::abi::EditorKey::ArrowDown), 0,
        0}},
      {"digit 0", event(HostedEventKind::Key, true, 19),
       {input::kKeyPressed, 0, 0, static_cast<std::int32_t>(vst3::abi::EditorKey::Digit0), 0, 0}},
      {"Z", event(HostedEventKind::Key, true, 34),
       {input::kKeyPressed, 0, 0, static_cast<std::int32_t>(vst3::abi::EditorKey::Z), 0, 0}},
      {"character", event(HostedEventKind::Character, false, 0x20AC),
       {input::kCharacter, 0, 0, 0x20AC, 0, 0}},
      {"dark", event(HostedEventKind::Theme, true), {input::kDarkTheme, 1, 0, 0, 1.0f, 0}},
      {"light", event(HostedEventKind::Theme, false), {input::kDarkTheme, 0, 0, 0, 0.0f, 0}},
      {"German", event(HostedEventKind::Language, false, 5), {input::kLanguage, 5, 0, 5, 0, 0}},
      {"Command bit", event(HostedEventKind::Key, true, 30, 0, ostrel::kHostedCommand | 0xF0u),
       {input::kKeyPressed, 0, vst3::abi::kModifierCommand,
        static_cast<std::int32_t>(vst3::abi::EditorKey::C), 0, 0}},
  };
  for (const Case& c : cases) {
    // The fields are compared with EXPECT, so one wrong field hides neither the others nor the
    // later rows; the row's name tells which case failed.
    const vst3::abi::EditorInputEvent got = editor_input_event(c.in);
    EXPECT_EQ(got.kind, c.out.kind) << c.what;
    EXPECT_EQ(got.detail, c.out.detail) << c.what;
    EXPECT_EQ(got.modifiers, c.out.modifiers) << c.what;
    EXPECT_EQ(got.value, c.out.value) << c.what;
    EXPECT_FLOAT_EQ(got.x, c.out.x) << c.what;
    EXPECT_FLOAT_EQ(got.y, c.out.y) << c.what;
  }
}

// A surface may be built on a null editor, and its calls must then return without reaching for
// one.
TEST(EditorSurfaceEvents, ASurfaceWithoutEditorIsNotVisibleAndInert) {
  EmbeddedEditorSurface surface(nullptr);
  EXPECT_FALSE(surface.visible());
  EXPECT_FALSE(surface.take_frame());
  // These two calls give nothing back to check. The test is that they return at all, and that the
  // cursor below is still 0 afterwards.
  surface.post(event(HostedEventKind::Key, true, 29));
  surface.resize(10, 10, 1.0f);
  EXPECT_EQ(surface.cursor_kind(), 0u);
}

}  // namespace
}  // namespace tamblin::app
