// One canvas frame with 2,000 visible notes (blob bodies, strands, connectors), and the
// note hit test over 2,000 notes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/time_drag.h"
#include "ui/harness.h"
#include "ui/ui.h"

namespace {

using namespace ostrel::pitch;

std::vector<CanvasNote> many_notes(std::size_t n, double total) {
  std::vector<CanvasNote> notes;
  const double step = total / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    CanvasNote c;
    c.id = i + 1;
    c.start = static_cast<double>(i) * step;
    c.end = c.start + step * 0.9;
    c.target_pitch = 55.0f + static_cast<float>(i % 14);
    c.detected_pitch = c.target_pitch + 0.4f;
    c.level = 0.3f + 0.05f * static_cast<float>(i % 10);
    c.levels = {0.3f, 0.8f, 0.6f, 0.4f};
    notes.push_back(c);
  }
  return notes;
}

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
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlobPassTwoThousandNotes)->Unit(benchmark::kMillisecond);

void BM_NoteAtPointTwoThousandNotes(benchmark::State& state) {
  const std::vector<CanvasNote> notes = many_notes(2000, 200.0);
  const CanvasLayout layout =
      CanvasLayout::over({{0, -500}, {20078, -500 + 73 * 22}}, 0.0, 200.0, 22.0f);
  const NoteSelection selection = {5, 500, 1500};
  float x = 0.0f;
  for (auto _ : state) {
    x = x > 20000.0f ? 0.0f : x + 37.0f;
    benchmark::DoNotOptimize(note_at_point(x, 300.0f, notes, layout, selection, std::nullopt,
                                           ScaleMask::chromatic()));
  }
}
BENCHMARK(BM_NoteAtPointTwoThousandNotes);

}  // namespace
