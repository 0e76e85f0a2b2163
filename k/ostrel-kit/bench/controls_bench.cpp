// A toolbar-heavy frame: 200 text buttons (every variant and size, icons, dots and
// hints) and 100 icon buttons (plain, tinted caps, dots), laid out, painted and
// tessellated with the kit's fonts; time per pass and the frame's vertex count.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "ui/ui.h"

namespace {

using namespace ostrel;

constexpr int kButtons = 200;
constexpr int kIconButtons = 100;

// The strings are built on the first call and kept, so formatting 200 labels happens in the
// warm-up frame and not in the timed ones.
const std::vector<std::string>& labels() {
  static const std::vector<std::string> l = [] {
    std::vector<std::string> out;
    for (int i = 0; i < kButtons; ++i) out.push_back("Track " + std::to_string(i));
    return out;
  }();
  return l;
}

void toolbar_frame(ui::Ui& ui) {
  constexpr ControlVariant kVariants[] = {ControlVariant::Primary, ControlVariant::Secondary,
                                          ControlVariant::Ghost, ControlVariant::DangerSubtle,
                                          ControlVariant::Danger};
  // Wrapping breaks the controls into rows within the available width instead of one endless line.
  ui::Ui grid =
      ui.child(ui.max_rect(), ui::Layout::left_to_right(ui::Align::min).with_main_wrap(true));
  for (int i = 0; i < kButtons; ++i) {
    // Variants cycle by 5 and sizes by 4. The two share no factor, so every 20 buttons cover all
    // 20 pairs, ten times over 200 buttons.
    Button b = Button::ghost(labels()[i]).variant(kVariants[i % 5]);
    b.size(static_cast<ButtonSize>(i % 4));
    if (i % 3 == 0) b.leading_icon(Icon::Play);
    if (i % 7 == 0) b.trailing_icon(Icon::ChevronDown);
    // The variant also follows i % 5, so these dots fall on Secondary buttons only (i = 1, 6, 11).
    if (i % 5 == 1) b.dot(DotTone::Success);
    if (i % 11 == 0) b.shortcut({ui::Modifiers::command_only(), ui::Key::s});
    b.show(grid);
  }
  for (int i = 0; i < kIconButtons; ++i) {
    // Takes the icons numbered 100 to 129 by value, so reordering the enum changes what is drawn.
    IconButton b(static_cast<Icon>(100 + i % 30), "Tool");
    b.size(static_cast<IconButtonSize>(i % 5));
    // Every second tinted button is selected: 0 and 8 are, 4 and 12 are not.
    if (i % 4 == 0) b.tint(ui::Color32::from_rgb(245, 178, 66)).selected(i % 8 == 0);
    if (i % 6 == 0) b.dot(DotTone::Danger);
    b.show(grid);
  }
}

void BM_Frame200ButtonsAnd100IconButtons(benchmark::State& state) {
  ui::Context ctx;
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  register_fonts(ctx);
  ui::RawInput input;
  input.screen_rect = ui::Rect{{0, 0}, {1920, 1080}};
  Theme::from_settings(ctx, {}).install(ctx, false);
  ui::FrameOutput out = ctx.run(input, toolbar_frame);  // glyphs rasterised once
  // Counted from the warm-up frame, outside the timed loop. Primitives that are not meshes add
  // nothing.
  std::size_t vertices = 0;
  for (const auto& p : out.primitives)
    if (const auto* mesh = std::get_if<ui::Mesh>(&p.primitive)) vertices += mesh->vertices.size();
  for (auto _ : state) benchmark::DoNotOptimize(ctx.run(input, toolbar_frame));
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_Frame200ButtonsAnd100IconButtons)->Unit(benchmark::kMicrosecond);

}  // namespace
