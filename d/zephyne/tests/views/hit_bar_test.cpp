// The hit bar's texts and rows, and the number field's value text and typed input.

#include "views/workspace/hit_bar.h"

#include <gtest/gtest.h>

#include <memory>

#include "ostrel/i18n/catalog.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/number_field.h"

namespace zephyne::workspace {
namespace {

using onset::DrumPiece;

// Ids follow the order of the arguments, not of time: h0 is the first value passed, wherever
// normalize() then places it in the score.
DrumSession session_of(std::vector<std::uint64_t> times) {
  DrumSession s;
  s.score.emplace();
  for (std::size_t i = 0; i < times.size(); ++i)
    s.score->events.push_back(
        {.id = "h" + std::to_string(i), .timestampMs = times[i], .piece = DrumPiece::snare});
  s.score->normalize();
  return s;
}

TEST(HitBar, SelectionTextNamesBarAndBeatOrTheCount) {
  const DrumSession s = session_of({4750, 0, 100, 200});  // 4750 ms: bar 3, beat 2.5
  const std::vector<std::string> one{"h0"}, four{"h0", "h1", "h2", "h3"};
  // With beats of 500 ms and bars of 2000 ms, bar 3 starts at 4000 ms. The remaining 750 ms are
  // 1.5 beats, which counted from 1 gives beat 2.5.
  EXPECT_EQ(selection_text(s, selected_hits(s, one)), "B3·2.5");
  EXPECT_EQ(selection_text(s, selected_hits(s, four)), "4×");
  // Selected ids come back in score order, unknown ids are skipped.
  const std::vector<std::string> mixed{"h0", "gone", "h1"};
  const auto hits = selected_hits(s, mixed);
  ASSERT_EQ(hits.size(), 2u);
  // h1 lies at 0 ms and h0 at 4750 ms, so h1 comes first although h0 was named first.
  EXPECT_EQ(hits[0]->id, "h1");
}

TEST(HitBar, DynamicMarks) {
  const struct {
    std::uint8_t velocity;
    std::string_view mark;
  } cases[] = {{1, "pp"},  {32, "pp"}, {33, "p"}, {54, "p"},  {55, "mp"},  {76, "mp"},
               {77, "mf"}, {96, "mf"}, {97, "f"}, {114, "f"}, {115, "ff"}, {127, "ff"}};
  // Both ends of each mark's range are checked, for example 33 and 54 for "p". The cast makes a
  // failure print the velocity as a number, not as a character.
  for (const auto& c : cases) EXPECT_EQ(dynamic_mark(c.velocity), c.mark) << int(c.velocity);
}

// The texts the hit bar lays out when drawn `width` points wide.
std::vector<std::string> drawn_texts(float width) {
  DrumSession s = session_of({500});
  std::vector<std::string> selection{"h0"};
  score::Pen pen;
  std::vector<editor::EditorCommand> commands;
  ui::ContextOptions options;
  // The shapes are kept because the texts are read back from last_shapes() after the step.
  options.keep_shapes = true;
  ui::Harness h({800, 100}, options);
  h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
  h.step([&](ui::Ui& ui) {
    // Only the child is narrowed while the window stays 800 points wide, so the bar has to go by
    // the space it is given.
    ui::Ui narrow = ui.child(ui::Rect{{0, 0}, {width, 100}}, ui::Layout::top_down());
    hit_bar(narrow, {&s, base::Language::English, &selection, &pen, 10, &commands});
  });
  std::vector<std::string> texts;
  for (const ui::ClippedShape& c : h.ctx().last_shapes())
    if (const auto* t = std::get_if<ui::TextShape>(&c.shape)) texts.push_back(t->galley->text);
  return texts;
}

TEST(HitBar, NudgeButtonsNeedMoreThan260Points) {
  for (float width : {260.0f, 261.0f}) {
    const auto texts = drawn_texts(width);
    // The limit is strict: at 260 points there is no nudge button, at 261 there is exactly one
    // "◀". The velocity text must appear once at either width.
    EXPECT_EQ(std::ranges::count(texts, "◀"), width > kNudgeMinWidth ? 1 : 0) << width;
    EXPECT_EQ(std::ranges::count(texts, "Velocity f"), 1) << width;
  }
}

TEST(NumberField, TextAndTypedValues) {
  EXPECT_EQ(number_field_text(base::Language::German, 120.5f), "120,5");
  EXPECT_EQ(number_field_text(base::Language::English, 120.5f), "120.5");
  EXPECT_EQ(number_field_text(base::Language::German, 0.1f), "0,1");  // the shortest form
  const struct {
    std::string_view typed;
    std::optional<float> value;
  } cases[] = {
      {" 118,5 ", 118.5f}, {"\u22124", -4.0f}, {"1e40", std::nullopt}, {"x", std::nullopt}};
  // The reader is given no language, yet it takes a decimal comma, surrounding spaces and the
  // Unicode minus sign. 1e40 is too large for a float and gives no value, just like text that
  // isn't a number.
  for (const auto& c : cases) EXPECT_EQ(read_number_field(c.typed), c.value) << c.typed;
}

TEST(NumberField, StepsStayInRange) {
  const struct {
    float value, lo, hi;
    double step;
    bool up;
    std::optional<float> want;
  } cases[] = {{120, 40, 260, 1, true, 121},          {259.5f, 40, 260, 1, true, 260},
               {260, 40, 260, 1, true, std::nullopt}, {40.5f, 40, 260, 1, false, 40},
               {40, 40, 260, 1, false, std::nullopt}, {300, 40, 260, 1, false, 260}};
  // The result is clamped after the step: 259.5 + 1 gives 260, and 300 - 1 also gives 260. No
  // value comes back when the step would change nothing, as at 260 going up.
  for (const auto& c : cases)
    EXPECT_EQ(step_number_field(c.value, c.lo, c.hi, c.step, c.up), c.want) << c.value;
}

}  // namespace
}  // namespace zephyne::workspace

namespace zephyne::workspace {
namespace {

// Keeps the value and the harness across frames, while the NumberField itself is built anew in
// each. The value starts half a step below the maximum, so one step up has to be clamped.
struct Field {
  ui::Harness h{{400, 100}};
  float value = 259.5f;
  ui::Response response;
  Field() {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
    h.ctx().enable_accessibility(true);
  }
  void frame() {
    h.step([&](ui::Ui& ui) {
      response = NumberField{.id = "bpm",
                             .value = &value,
                             .minimum = 40.0f,
                             .maximum = 260.0f,
                             .language = base::Language::German}
                     .show(ui);
    });
  }
  // Reads the nodes of the last step, so frame() must have run first. A missing label throws,
  // which fails the test without dereferencing null.
  const ui::AccessNode& node(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    if (n == nullptr) throw std::out_of_range(std::string(label));
    return *n;
  }
};

TEST(NumberField, ButtonsStepWithinTheRangeAndTypingReadsLocalText) {
  Field f;
  f.frame();
  const std::string up(ostrel::kit_text(base::Language::German, "value.increase"));
  const std::string down(ostrel::kit_text(base::Language::German, "value.decrease"));
  f.h.click_at(f.node(up).bounds.center());
  f.frame();
  EXPECT_FLOAT_EQ(f.value, 260.0f);
  EXPECT_TRUE(f.response.changed);
  // The change is reported for one frame only. This second frame also draws the buttons with the
  // new value, and at 260 the increase button is disabled.
  f.frame();
  EXPECT_FALSE(f.response.changed);
  EXPECT_FALSE(f.node(up).enabled);
  EXPECT_TRUE(f.node(down).enabled);
  // The value between the buttons opens for typing on a click.
  const ui::Vec2 centre = (f.node(up).bounds.center() + f.node(down).bounds.center()) * 0.5f;
  f.h.click_at(centre);
  f.frame();
  f.frame();
  // Selecting everything first makes the typed text replace the old value instead of being added
  // to it. Enter then commits it.
  f.h.key_press(ui::Key::a, ui::Modifiers::command_only());
  f.h.type_text(" 118,5 ");
  f.h.key_press(ui::Key::enter);
  f.frame();
  f.frame();
  EXPECT_FLOAT_EQ(f.value, 118.5f);
}

}  // namespace
}  // namespace zephyne::workspace
