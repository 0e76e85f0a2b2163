// The section displays' per-frame work: the stereo map's hit test for one pointer
// position, and one Image and one Dynamics frame over a full history of 600 entries.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fx/mixbus/patch.h"
#include "ostrel/studio/analysis/band_field.h"
#include "ui/harness.h"
#include "views/fold/fold_view.h"
#include "views/plot/dynamics_view.h"

namespace {

namespace mb = fx::mixbus;
using namespace nattle::views;

// Deterministic input, so each run measures the same picture. Adding 1 to the sine and cosine
// keeps the first two values between 0 and 2e-3, and because the two are out of phase their ratio
// changes from band to band. Band 0 gets {1e-3, 2e-3, 5e-4}.
StereoBands varied_bands() {
  StereoBands bands;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    const float f = static_cast<float>(i);
    bands[i] = {1e-3f * (1.0f + std::sin(f)), 1e-3f * (1.0f + std::cos(f)), 5e-4f};
  }
  return bands;
}

// The peak repeats every 17 records and the reduction every 9, so a pair of them recurs only after
// 153. Record 20 has an input peak of -13 dB, an output peak of -16 dB and a reduction of 2 dB.
nattle::LevelQueue full_history() {
  nattle::LevelQueue q;
  for (int i = 0; i < 600; ++i) {
    nattle::LevelRecord r;
    r.input_peak_db = -10.0f - static_cast<float>(i % 17);
    r.output_peak_db = r.input_peak_db - 3.0f;
    r.dynamics_reduction_db = static_cast<float>(i % 9);
    r.output_left_peak = 0.3f;
    r.output_right_peak = 0.2f;
    r.output_mid_peak = 0.25f;
    q.push(r);
  }
  return q;
}

void BM_StereoMapHitTest(benchmark::State& state) {
  const StereoBands bands = varied_bands();
  const auto readings = stereo_band_readings(bands);
  // Readings and samples are prepared once, ahead of the loop, so the time measured is that of
  // pick alone.
  std::vector<ostrel::studio::BandSample> samples;
  for (const auto& r : readings) samples.push_back({r.balance, r.side, r.level_db, 0});
  const ostrel::studio::BandField field{{{400, 40}, {880, 330}}, {}, {}, {}, {}, {}};
  float x = 400.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(field.pick(x, 200.0f, samples));
    // Sweeps the pointer across the field's width so that no single position decides the result.
    // 129 steps reach 877.3 and the next gives 881, just past the right edge; that position is
    // tested too before x returns to 400.
    x = x >= 880.0f ? 400.0f : x + 3.7f;
  }
}
BENCHMARK(BM_StereoMapHitTest);

void BM_ImageFrame(benchmark::State& state) {
  ui::Harness harness({900, 360});
  const mb::Patch patch = mb::Patch::default_patch();
  const StereoBands bands = varied_bands();
  const nattle::LevelQueue history = full_history();
  std::array<nattle::TracePoint, nattle::kTracePoints> ring{};
  // Sine against a half-height cosine traces an ellipse, so successive points differ.
  for (std::size_t i = 0; i < ring.size(); ++i)
    ring[i] = {std::sin(0.1f * static_cast<float>(i)),
               0.5f * std::cos(0.1f * static_cast<float>(i))};
  std::vector<EditorAction> actions;
  for (auto _ : state)
    harness.step([&](ui::Ui& ui) {
      draw_fold_view(
          ui, {{0, 0}, {900, 360}},
          {.patch = patch, .output_bands = &bands, .history = &history, .scope_ring = ring},
          actions);
    });
}
BENCHMARK(BM_ImageFrame)->Unit(benchmark::kMicrosecond);

void BM_DynamicsFrame(benchmark::State& state) {
  ui::Harness harness({900, 360});
  const mb::Patch patch = mb::Patch::default_patch();
  const nattle::LevelQueue history = full_history();
  std::vector<EditorAction> actions;
  for (auto _ : state)
    harness.step([&](ui::Ui& ui) {
      dynamics_view(ui, {{0, 0}, {900, 360}},
                    {.patch = patch, .history = &history, .mode = DynamicsMode::Compressor},
                    actions);
    });
}
BENCHMARK(BM_DynamicsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
