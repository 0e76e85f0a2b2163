// The child window's input rules that hold on every platform: the queue's bounds and
// releases, characters, and the clipboard text it accepts.

#include <gtest/gtest.h>

#include "hosting/child_input_queue.h"
#include "hosting/clipboard_text.h"

namespace ostrel {
namespace {

using Kind = ChildWindowError::Kind;

// Each code point goes into a fresh queue, so it yields one text event or none. The inputs sit on
// range edges: 0xD800 and 0xDFFF are the first and last surrogates, 0x110000 is one past the last
// Unicode code point, and 0x9F is the last control before 0xA0, which already counts as text.
TEST(ChildInputQueue, CharactersBecomeTextExceptControlsAndBadValuesBecomeReplacement) {
  struct Case {
    char32_t in;
    const char* text;  // nullptr: nothing queued
  };
  const Case cases[] = {
      {U'a', "a"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0x1F, nullptr},
      {0x7F, nullptr},
      {0x9F, nullptr},
      {0xA0, "\xC2\xA0"},
  };
  for (const Case& c : cases) {
    ChildInputQueue q;
    q.character(c.in);
    const auto events = q.take_events();
    if (!c.text) {
      EXPECT_TRUE(events.empty()) << std::hex << static_cast<std::uint32_t>(c.in);
      continue;
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ui::EventKind::text);
    EXPECT_EQ(events[0].text, c.text);
  }
}

// The primary button goes down at {3, 4} and the middle one at {5, 6}, yet both releases carry {5,
// 6}, the latest position the queue was given.
TEST(ChildInputQueue, LosingFocusReleasesHeldButtonsAndClearsModifiers) {
  ChildInputQueue q;
  q.focus(true);
  q.set_modifiers(ui::Modifiers::shift_only());
  q.button({3, 4}, ui::PointerButton::primary, true);
  q.button({5, 6}, ui::PointerButton::middle, true);
  (void)q.take_events();
  // The presses have been drained by now, so the four events come from the focus loss alone, and
  // their order matters: releases first, then pointer gone, then the focus change.
  q.focus(false);
  const auto events = q.take_events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].button, ui::PointerButton::primary);
  EXPECT_EQ(events[1].button, ui::PointerButton::middle);
  for (int i : {0, 1}) {
    EXPECT_FALSE(events[i].pressed);
    EXPECT_EQ(events[i].pos, (ui::Vec2{5, 6}));
  }
  EXPECT_EQ(events[2].kind, ui::EventKind::pointer_gone);
  EXPECT_EQ(events[3].kind, ui::EventKind::window_focused);
  EXPECT_FALSE(events[3].pressed);
  EXPECT_FALSE(q.any_button_held());
  EXPECT_TRUE(q.modifiers().is_none());
  // A key after the loss carries no modifier, and a repeat flag only on a press.
  q.key(ui::Key::a, false, true);
  EXPECT_FALSE(q.take_events()[0].repeat);
}

TEST(ChildInputQueue, NeverHoldsMoreThanItsLimit) {
  ChildInputQueue q;
  q.focus(true);
  // Nothing drains the queue during the loop, and the bound is checked after each call, so even a
  // brief overshoot fails.
  for (int i = 0; i < 5000; ++i) {
    q.wheel({1, 1}, {0, 1});
    ASSERT_LE(q.size(), kChildQueueLimit);
  }
}

// Two separate limits apply, 65,536 bytes and 32,768 UTF-16 units. The run of 32,769 letters is
// well within the bytes, so only the unit limit can reject it.
TEST(ClipboardText, AcceptsBoundedValidTextWithLineFeeds) {
  struct Case {
    std::string data;
    std::optional<std::string> text;
    Kind error = Kind::ClipboardUnavailable;
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  std::string max_units;
  // 16,384 emoji make 32,768 units and also 65,536 bytes, which meets both limits exactly.
  for (int i = 0; i < 16'384; ++i) max_units += emoji;
  std::string max_bytes;  // 65,536 bytes in 21,846 units
  // 21,845 x 3 bytes is 65,535, and the final letter fills the last byte. The units stay far below
  // their limit, so one more letter breaks the byte limit alone.
  for (int i = 0; i < 21'845; ++i) max_bytes += "\xE2\x82\xAC";
  max_bytes += "a";
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb\n\r", "a\rb\n\r"},            // only the pair becomes a line feed
      {std::string("ok\0\xFF", 4), "ok"},  // the text ends at a NUL
      {"x\xFFy", std::nullopt, Kind::ClipboardUnavailable},
      {max_bytes, max_bytes},
      {max_bytes + "a", std::nullopt, Kind::ClipboardTooLarge},
      {std::string(32'768, 'a'), std::string(32'768, 'a')},
      {std::string(32'769, 'a'), std::nullopt, Kind::ClipboardTooLarge},
      {max_units, max_units},
      {max_units + "a", std::nullopt, Kind::ClipboardTooLarge},
  };
  for (const Case& c : cases) {
    const auto got = clipboard_text_from_utf8(c.data);
    if (c.text) {
      // Failures print the size instead of the text, which can be 64 KB long.
      ASSERT_TRUE(got) << c.data.size();
      EXPECT_EQ(*got, *c.text);
    } else {
      ASSERT_FALSE(got) << c.data.size();
      EXPECT_EQ(got.error().kind, c.error) << c.data.size();
    }
  }
}

TEST(ChildWindowError, TextsNameTheCallAndTheCounts) {
  EXPECT_EQ(to_string(ChildWindowError::os_call("XResizeWindow", 3)), "XResizeWindow: 3");
  EXPECT_EQ(to_string(ChildWindowError::os_text(std::string(kInvalidTimerPeriod))),
            "Invalid child timer period");
  EXPECT_EQ(to_string(ChildWindowError::mismatch(100, 99)),
            "frame size mismatch: expected 100 pixels, got 99");
}

}  // namespace
}  // namespace ostrel
