// The status bar: where the message and the right-hand figures go, the tone pill, and
// when the bar has a tooltip. Widths are exact with the fixed-advance test font (11.5
// points: 5.75 per character; 11 points: 5.5).

#include "ostrel/components/status_bar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/kit_harness.h"

namespace ostrel {
namespace {

using testing::KitHarness;

// The bar spans the 400-point screen; its content runs from 14 to 388.
constexpr float kX0 = 14.0f, kX1 = 388.0f;

std::optional<ui::TextShape> text_starting(KitHarness& k, std::string_view start) {
  for (const ui::TextShape& t : k.shapes_of<ui::TextShape>())
    if (t.galley->text.starts_with(start)) return t;
  return std::nullopt;
}

TEST(StatusBar, MessageAndRightTextShareTheWidth) {
  const std::string fits(62, 'm');  // 356.5 of the 360 the message has alone
  struct Case {
    const char* what;
    std::string message;
    std::vector<std::string> parts;
    StatusTone tone;
    float message_x;
    bool message_cut;
    std::optional<float> right_x;
  } cases[] = {
      {"no right text: the whole width", fits, {}, StatusTone::None, kX0 + 14, false, {}},
      {"short figures", fits, {"48 kHz", "64"}, StatusTone::None, kX0 + 14, true, kX1 - 11 * 5.5f},
      {"figures wider than half are cut at half",
       "Ready",
       {std::string(100, 'f')},
       StatusTone::None,
       kX0 + 14,
       false,
       kX1 - 187},
      {"a tone moves the message to x0 + 26",
       "Saved",
       {},
       StatusTone::Success,
       kX0 + 26,
       false,
       {}},
  };
  for (const Case& c : cases) {
    KitHarness k;
    k.step([&](ui::Ui& ui) { StatusBar(1, c.message).right_parts(c.parts).tone(c.tone).show(ui); });
    const auto message = text_starting(k, c.message.substr(0, 3));
    ASSERT_TRUE(message) << c.what;
    EXPECT_FLOAT_EQ(message->pos.x, c.message_x) << c.what;
    EXPECT_EQ(message->galley->text != c.message, c.message_cut) << c.what;
    if (c.right_x) {
      const auto right = text_starting(k, c.parts.front().substr(0, 2));
      ASSERT_TRUE(right) << c.what;
      EXPECT_FLOAT_EQ(right->pos.x, *c.right_x) << c.what;
      EXPECT_LE(right->galley->size.x, (kX1 - kX0) / 2 + 0.5f) << c.what;
    }
  }
}

// The pill is drawn only when it would be wider than 20 points.
TEST(StatusBar, TonePillNeedsMoreThanTwentyPoints) {
  for (float screen : {400.0f, 40.0f}) {
    KitHarness k({screen, 300.0f});
    k.step([&](ui::Ui& ui) { StatusBar(1, "Exported").tone(StatusTone::Info).show(ui); });
    bool pill = false;
    for (const ui::RectShape& r : k.shapes_of<ui::RectShape>()) pill |= r.rect.height() == 21.0f;
    EXPECT_EQ(pill, screen > 100.0f) << screen;
  }
}

TEST(StatusBar, TooltipOnlyForADetailOrACutMessage) {
  struct Case {
    const char* what;
    std::string message;
    std::optional<std::string> detail;
    std::optional<std::string> tooltip;
  } cases[] = {
      {"fits", "Ready", std::nullopt, std::nullopt},
      {"detail", "Failed", "disk full", "Failed\ndisk full"},
      {"cut", std::string(80, 'c'), std::nullopt, std::string(80, 'c')},
  };
  for (const Case& c : cases) {
    KitHarness k;
    auto frame = [&] {
      k.step([&](ui::Ui& ui) {
        StatusBar bar(1, c.message);
        if (c.detail) bar.detail(*c.detail);
        bar.show(ui);
      });
    };
    frame();
    k.h.move_to({200.0f, 290.0f});
    frame();
    k.h.advance(2.0);
    frame();
    frame();
    // The bar paints the message (cut or whole) once; a tooltip adds its own text.
    auto count = [&](const std::string& text) {
      int n = 0;
      for (const ui::TextShape& t : k.shapes_of<ui::TextShape>()) n += t.galley->text == text;
      return n;
    };
    if (c.tooltip) {
      EXPECT_EQ(count(*c.tooltip), 1) << c.what;
    } else {
      EXPECT_EQ(count(c.message), 1) << c.what;
    }
  }
}

}  // namespace
}  // namespace ostrel
