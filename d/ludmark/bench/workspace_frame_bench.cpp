// One whole workspace frame at 920 x 520 points, scale 1 and 2, with a 2,000-note take
// in view: the toolkit frame (layout and tessellation) and rasterizing, idle and while
// a pitch drag of all 2,000 selected notes follows the pointer.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "views/workspace/page.h"

namespace {

using namespace ludmark::editor;

// Times whole frames by feeding a made-up take through a Frame, which holds the context, canvas
// and editor state from one draw to the next. Each draw passes its events to the workspace page,
// rasterizes the result and keeps the commands that page returned. The dragging benchmark first
// draws, then finds a note in the pixels, presses on it and moves the pointer in the timed loop.
constexpr float kWidth = 920.0f;
constexpr float kHeight = 520.0f;

// 2,000 notes of 0.28 s every 0.3 s around middle C, with a voiced contour.
EditorSnapshot take() {
  EditorSnapshot s;
  s.title = "Lead Vocal";
  s.analysis_present = true;
  s.analysis.duration = 600.0;
  s.analysis.sample_rate = 48000;
  for (std::size_t i = 0; i < 2000; ++i) {
    NoteDisplay n;
    n.id = i + 1;
    n.start = 0.3 * static_cast<double>(i);
    // Leaves 0.02 s between notes; the last one ends at 599.98 s, just inside the 600 s duration.
    n.end = n.start + 0.28;
    n.start_frame = static_cast<std::uint64_t>(n.start * 48000.0);
    n.end_frame = static_cast<std::uint64_t>(n.end * 48000.0);
    n.pitch = 60.0f + 0.4f * std::sin(0.7f * static_cast<float>(i));
    n.measured = n.pitch + 0.2f;
    n.level = 0.6f;
    n.curve.assign(24, 0.6f);
    s.analysis.notes.push_back(n);
  }
  for (std::size_t k = 0; k < 1400; ++k)
    s.analysis.original.push_back({1, 60.2f, 600.0 * static_cast<double>(k) / 1400.0, 1.0f});
  s.analysis.corrected = s.analysis.original;
  s.analysis.note_count = 2000;
  return s;
}

struct Frame {
  explicit Frame(float scale)
      : scale(scale),
        width(static_cast<std::uint32_t>(kWidth * scale)),
        height(static_cast<std::uint32_t>(kHeight * scale)) {
    ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(ctx);
    state.view.start_screen = false;
  }
  void draw(std::vector<ui::Event> events = {}) {
    ostrel::Theme::from_settings(ctx,
                                 {false, false, ostrel::ThemeMode::Dark, ostrel::Accent::Amber})
        .install(ctx, false);
    ui::RawInput raw;
    // Time advances by a fixed sixtieth of a second per draw, however long the draw really takes.
    raw.time = time += 1.0 / 60.0;
    raw.pixels_per_point = scale;
    // In points, unlike the canvas size: at scale 2 the same 920 x 520 rectangle fills 1840 x 1040
    // pixels.
    raw.screen_rect = ui::Rect::from_min_size({0, 0}, {kWidth, kHeight});
    raw.events = std::move(events);
    // Replaces the commands of the frame before, so a caller that wants a total must add them up
    // after each draw.
    canvas.draw(ctx, std::move(raw), width, height,
                [&](ui::Ui& ui) { commands = workspace_frame(ui, snapshot, state, inputs); });
  }
  // The middle of the first run of warm pixels (a note's blob) down the column at x
  // (blue in the lowest byte).
  std::optional<float> note_y(float x) const {
    // Reads the last drawn frame, so at least one draw has to come first.
    const auto px = canvas.pixels();
    const auto column = static_cast<std::uint32_t>(x * scale);
    std::optional<std::uint32_t> first;
    for (std::uint32_t y = height / 4; y < height * 3 / 4; ++y) {
      const std::uint32_t p = px[std::size_t{y} * width + column];
      const bool warm = ((p >> 16) & 0xff) > 180 && (p & 0xff) < 140;
      if (warm && !first) first = y;
      // A run counts only once it has ended and is more than 3 points tall; shorter ones are
      // dropped below. At scale 2, rows 500 to 519 give (500 + 520) * 0.5 / 2 = 255 points.
      if (!warm && first && y - *first > 3 * scale)
        return static_cast<float>(*first + y) * 0.5f / scale;
      if (!warm) first.reset();
    }
    return std::nullopt;
  }

  float scale;
  std::uint32_t width, height;
  double time = 0.0;
  ui::Context ctx;
  ostrel::EditorCanvas canvas;
  EditorSnapshot snapshot = take();
  EditorState state = EditorState::initial(base::Language::English);
  WorkspaceFrameInputs inputs;
  PendingCommands commands;
};

void BM_WorkspaceFrameIdle(benchmark::State& st) {
  Frame f(static_cast<float>(st.range(0)));
  for (int i = 0; i < 3; ++i) f.draw();
  for (auto _ : st) {
    f.draw();
    benchmark::DoNotOptimize(f.canvas.pixels().data());
  }
}
BENCHMARK(BM_WorkspaceFrameIdle)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WorkspaceFrameDragging(benchmark::State& st) {
  Frame f(static_cast<float>(st.range(0)));
  // Every note selected, the view zoomed so that the notes are a few points wide.
  for (const NoteDisplay& n : f.snapshot.analysis.notes) f.state.view.selection.push_back(n.id);
  f.state.view.time_view = {24.0, 0.0};
  for (int i = 0; i < 3; ++i) f.draw();
  const float x = 200.0f;
  const std::optional<float> y = f.note_y(x);
  if (!y) {
    st.SkipWithError("no note under the pointer");
    return;
  }
  f.draw({ui::Event::pointer_moved({x, *y})});
  // The button is never released, so the drag stays open through the timed loop.
  f.draw({ui::Event::pointer_button({x, *y}, ui::PointerButton::primary, true)});
  bool up = true;
  std::size_t edits = 0;
  for (auto _ : st) {
    // Switches between 60 and 30 points above the press, starting with 60, so the pointer really
    // moves in every timed frame.
    up = !up;
    f.draw({ui::Event::pointer_moved({x, *y + (up ? -30.0f : -60.0f)})});
    edits += f.commands.size();
    benchmark::DoNotOptimize(f.canvas.pixels().data());
  }
  st.counters["commands"] =
      benchmark::Counter(static_cast<double>(edits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorkspaceFrameDragging)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
