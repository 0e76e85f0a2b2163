// One whole frame of the drum editor at 1400 x 900 points with a 4,000-hit score and
// the score over the Groove Grid in the split: the editor's update (top row, toolbar,
// score, grid), the toolkit's tessellation and the software rasterizer together.

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/editor_canvas.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor/editor_state.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "views/shell/editor_root.h"

namespace {

using namespace zephyne;

constexpr std::uint32_t kWidth = 1400, kHeight = 900;
constexpr std::size_t kHits = 4000;

onset::DrumScore busy_score() {
  onset::DrumScore score = onset::DrumScore::blank("Bench Groove", 120.0f, 8);
  for (std::size_t i = 0; i < kHits; ++i) {
    onset::DrumScoreEvent e;
    e.id = "h" + std::to_string(i);
    e.timestampMs = i * 125;  // sixteenths at 120 BPM: 250 bars
    e.piece = onset::kStaffOrder[i % onset::kDrumPieceCount];
    e.velocity = static_cast<std::uint8_t>(40 + i % 80);
    score.events.push_back(std::move(e));
  }
  score.normalize();
  return score;
}

void BM_EditorFrameWithScoreAndGrid(benchmark::State& st) {
  auto processor = std::make_shared<plugin::LockedProcessor>(JobRunner{});
  plugin::EditorBridge bridge(processor, std::make_shared<vst3::abi::ComponentHandlerSlot>());
  bridge.send(command::ReplaceScore{busy_score()});
  editor::EditorState state(bridge, editor::EditorSettings{}, {});
  std::vector<editor::EditorCommand> toggle{editor::cmd::ToggleGrid{}};
  state.take_snapshot();
  state.handle(toggle);
  ui::Context ctx;
  ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
  ostrel::register_fonts(ctx);
  ostrel::EditorCanvas canvas;
  std::vector<editor::EditorCommand> commands;
  double time = 0;
  auto frame = [&] {
    ui::RawInput raw;
    raw.time = time += 1.0 / 60.0;
    raw.screen_rect = ui::Rect{{0, 0}, {float{kWidth}, float{kHeight}}};
    state.take_snapshot();
    commands.clear();
    (void)canvas.draw(ctx, std::move(raw), kWidth, kHeight,
                      [&](ui::Ui& ui) { editor::show_editor_root(ui, state, "VST3", commands); });
  };
  for (int i = 0; i < 3; ++i) frame();  // fonts, the layout and the atlas once
  for (auto _ : st) {
    frame();
    benchmark::DoNotOptimize(canvas.pixels().data());
  }
  const auto pixels = canvas.pixels();
  std::set<std::uint32_t> colours(pixels.begin(), pixels.end());
  st.counters["colours"] = static_cast<double>(colours.size());
}
BENCHMARK(BM_EditorFrameWithScoreAndGrid)->Unit(benchmark::kMillisecond);

}  // namespace
