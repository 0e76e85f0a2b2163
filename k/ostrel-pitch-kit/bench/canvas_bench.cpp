// One canvas frame with 2,000 visible notes (blob bodies, strands, connectors), the
// note hit test over 2,000 notes, the grid with a full spectral overlay, and one pitch
// curve of 100,000 frames seen through a 2 s window.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ostrel/pitch/canvas/canvas_grid.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/pitch_curves.h"
#include "ostrel/pitch/canvas/time_drag.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace {

using namespace ostrel::pitch;

// Times the canvas's painting and hit testing on synthetic notes, pitch frames and a spectrum.
// Input is built before the timed loop, so the measurements cover painting a harness frame or one
// hit test, not the setup. Layouts are 78 points wider than the note area they are meant to give,
// and 73 rows of 22 points high. Two of the benchmarks vary an argument, to show how time grows
// with the number of notes or depends on the window's position.
std::vector<CanvasNote> many_notes(std::size_t n, double total) {
  std::vector<CanvasNote> notes;
  const double step = total / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    CanvasNote c;
    c.id = i + 1;
    c.start = static_cast<double>(i) * step;
    // A tenth of each step stays empty, so neighbours never touch: at 0.1 s a step, a note lasts
    // 0.09 s.
    c.end = c.start + step * 0.9;
    c.target_pitch = 55.0f + static_cast<float>(i % 14);
    c.detected_pitch = c.target_pitch + 0.4f;
    c.level = 0.3f + 0.05f * static_cast<float>(i % 10);
    c.levels = {0.3f, 0.8f, 0.6f, 0.4f};
    notes.push_back(c);
  }
  return notes;
}

// One frame per 10 ms, so 200 s gives about 20,000 frames, swinging 3 either side of 60.
std::vector<PitchFrame> curve(double total) {
  std::vector<PitchFrame> frames;
  for (double t = 0.0; t < total; t += 0.01)
    frames.push_back({true, 60.0f + 3.0f * std::sin(static_cast<float>(t)), t});
  return frames;
}

void BM_BlobPassTwoThousandNotes(benchmark::State& state) {
  const std::vector<CanvasNote> notes = many_notes(2000, 200.0);
  const std::vector<PitchFrame> frames = curve(200.0);
  // 2,000 notes of 10 points each across a 20,000-point wide area, all in view.
  const CanvasLayout layout =
      CanvasLayout::over({{0, -500}, {20078, -500 + 73 * 22}}, 0.0, 200.0, 22.0f);
  ui::Harness h({20100.0f, 1200.0f});
  // The pass takes pointers to the selection and the drag, so both must outlive the frame.
  const NoteSelection selection;
  const std::optional<DragPreview> drag;
  for (auto _ : state) {
    h.step([&](ui::Ui& ui) {
      BlobPassInput in;
      in.notes = notes;
      in.corrected_frames = frames;
      in.selection = &selection;
      in.drag = &drag;
      paint_note_blobs(ui.painter(), layout, true, in);
    });
    // Makes the compiler treat memory as read here, so the painting's writes are not optimised
    // away.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlobPassTwoThousandNotes)->Unit(benchmark::kMillisecond);

// The same pass while every one of 500 to 2,000 notes is dragged in pitch: each note is
// looked up in the drag, and the time grows with the notes, not with their square.
void BM_BlobPassPitchDragOfEveryNote(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::vector<CanvasNote> notes = many_notes(count, 0.1 * static_cast<double>(count));
  // Width and length both grow with the count, keeping 10 points and 0.1 s per note. The density
  // stays equal, so a change in time per note comes from the count.
  const CanvasLayout layout = CanvasLayout::over(
      {{0, -500}, {10.0f * static_cast<float>(count) + 78.0f, -500 + 73 * 22}}, 0.0,
      0.1 * static_cast<double>(count), 22.0f);
  ui::Harness h({10.0f * static_cast<float>(count) + 100.0f, 1200.0f});
  NoteSelection selection;
  DragPreview::Pitch p;
  // Each note goes into both the selection and the drag's start pitches, so the lookup is made
  // against a list as long as the notes themselves.
  for (const CanvasNote& n : notes) {
    selection.insert(n.id);
    p.start_pitches.push_back({n.id, n.target_pitch});
  }
  p.anchor = notes.front().id;
  p.delta = 1.4f;
  const std::optional<DragPreview> drag = DragPreview{std::move(p)};
  for (auto _ : state) {
    h.step([&](ui::Ui& ui) {
      BlobPassInput in;
      in.notes = notes;
      in.selection = &selection;
      in.drag = &drag;
      paint_note_blobs(ui.painter(), layout, true, in);
    });
    benchmark::ClobberMemory();
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(count));
}
// The fit to linear time uses the count set at the end of each run; a lookup that scanned the
// whole list would show up as a poor fit.
BENCHMARK(BM_BlobPassPitchDragOfEveryNote)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_NoteAtPointTwoThousandNotes(benchmark::State& state) {
  const std::vector<CanvasNote> notes = many_notes(2000, 200.0);
  const CanvasLayout layout =
      CanvasLayout::over({{0, -500}, {20078, -500 + 73 * 22}}, 0.0, 200.0, 22.0f);
  const NoteSelection selection = {5, 500, 1500};
  float x = 0.0f;
  for (auto _ : state) {
    // 37 shares no factor with the 10-point note spacing, so the sweep visits ten different
    // offsets within a note's slot, gaps included, before wrapping past 20,000.
    x = x > 20000.0f ? 0.0f : x + 37.0f;
    benchmark::DoNotOptimize(note_at_point(x, 300.0f, notes, layout, selection, std::nullopt,
                                           ScaleMask::chromatic()));
  }
}
BENCHMARK(BM_NoteAtPointTwoThousandNotes);

// 180 columns (a 1,080-point note area) of 256 bins, every value above the threshold.
void BM_GridWithSpectrum180x256(benchmark::State& state) {
  SpectrumGrid g;
  g.start = 0.0;
  g.end = 20.0;
  // 1800 frames over 180 columns leave ten frames to each column.
  g.frames = 1800;
  g.bins = 256;
  g.low_hz = 40.0f;
  g.high_hz = 2000.0f;
  // One factor is widened first, so the product of 460,800 is computed as a size.
  g.values.resize(static_cast<std::size_t>(g.frames) * g.bins);
  // Values run from 0.2 to 0.9 in a cycle of seven. As 256 is not a multiple of 7, the pattern
  // shifts from one frame to the next.
  for (std::size_t i = 0; i < g.values.size(); ++i)
    g.values[i] = 0.2f + 0.7f * static_cast<float>(i % 7) / 6.0f;
  const CanvasLayout layout =
      CanvasLayout::over({{0, -300}, {1158, -300 + 73 * 22}}, 0.0, 20.0, 22.0f);
  ui::Harness h({1200.0f, 900.0f});
  ostrel::Theme theme;
  theme.dark = true;
  for (auto _ : state) {
    h.step([&](ui::Ui& ui) {
      GridInput in;
      in.spectrum = &g;
      in.pointer_pitch = 60.0f;
      in.range = TimeRange{2.0, 6.0};
      // The rows reach from -300 to 1306, so the clip cuts off some at both ends, as a scrolled
      // view does.
      paint_canvas_grid(ui.painter().with_clip_rect({{0, 0}, {1200, 900}}), layout, theme, in);
    });
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GridWithSpectrum180x256)->Unit(benchmark::kMillisecond);

// 100,000 frames at 1 ms (100 s); the 2 s window starts at the argument's second.
void BM_PitchCurve100kFrames(benchmark::State& state) {
  std::vector<PitchFrame> frames;
  frames.reserve(100000);
  for (int k = 0; k < 100000; ++k) {
    // Computed from the index rather than summed, so rounding errors do not build up over 100,000
    // frames.
    const double t = k * 0.001;
    // The flag is false on one frame in 500, or each half second, so a 2 s window also meets such
    // frames.
    frames.push_back({k % 500 != 0, 60.0f + 2.0f * std::sin(static_cast<float>(t) * 9.0f), t});
  }
  const auto start = static_cast<double>(state.range(0));
  const CanvasLayout layout =
      CanvasLayout::over({{0, -600}, {1078, -600 + 73 * 22}}, start, 2.0, 22.0f);
  const CurveStyle style = corrected_curve_style(true);
  ui::Harness h({1100.0f, 900.0f});
  for (auto _ : state) {
    h.step([&](ui::Ui& ui) {
      paint_pitch_curve(ui.painter(), layout, frames, {}, std::nullopt, style);
    });
    benchmark::ClobberMemory();
  }
}
// The windows lie at the start, the middle and the very end, 98 to 100 s. Each spans about 2,000
// frames, so unequal times would mean that the frames before the window cost something.
BENCHMARK(BM_PitchCurve100kFrames)->Arg(0)->Arg(49)->Arg(98)->Unit(benchmark::kMicrosecond);

}  // namespace
