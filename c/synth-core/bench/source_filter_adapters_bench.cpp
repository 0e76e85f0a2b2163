/*
 * Times the adapters that run partial sources, a filter bank and a unison oscillator from flat
 * arrays of floats. Each helper lays out a control vector by position, and the timed loops then
 * pass it unchanged next to a small array of per-frame inputs. One iteration is one frame, so the
 * reported time is the cost per frame.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "synth/filter_node_adapters.h"
#include "synth/partial_source_adapters.h"

namespace {

using namespace synth;

// 64 partials of the harmonic series, half-level envelopes, controls changing every
// 64th frame so the contour refresh (and its cache) is part of the cost.
std::vector<float> partial_controls(bool spectral) {
  // The layout is positional: 7 shared values, 4 more for the spectral form, then 14 for each of
  // 64 partials. That gives 903 floats, or 907 when spectral, and a value added or dropped shifts
  // all that follow it.
  std::vector<float> c = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
  if (spectral) c.insert(c.end(), {0.3f, 1.0f, 0.0f, 1.0f});
  for (int i = 0; i < 64; ++i) {
    // The additive form takes the harmonic number from here; the spectral form puts 1 because its
    // bank frames carry the ratios.
    c.insert(c.end(), {spectral ? 1.0f : static_cast<float>(i + 1), 1.0f / (i + 1), 0.0f, 0.5f,
                       0.0f, 5.0f, 0.0f, 100.0f, 0.5f, 200.0f, 1.0f, -1.0f, 0.0f, 0.0f});
  }
  return c;
}

void BM_Additive64(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  const std::vector<float> c = partial_controls(false);
  AdditiveAdapter a(64, 48000.0f, c, cached, true);
  const float in[5] = {110.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  int n = 0;
  for (auto _ : state) {
    // The flag is true on frames 64, 128 and so on, never on the first, so the adapter starts from
    // the controls given to its constructor. The values in c stay the same even when the flag is
    // set.
    benchmark::DoNotOptimize(a.process_frame(in, c, 48000.0f, (++n & 63) == 0));
  }
  state.SetLabel(cached ? "shared contour cache" : "no cache");
}
BENCHMARK(BM_Additive64)->Arg(0)->Arg(1);

void BM_SpectralMorph64(benchmark::State& state) {
  auto bank = std::make_shared<PreparedSpectralBank>();
  for (int f = 0; f < 8; ++f) {
    // This reference holds only until the next emplace_back on frames, so each frame is filled
    // completely before another is added.
    std::vector<PreparedPartial>& frame = bank->frames.emplace_back();
    for (int i = 0; i < 64; ++i) {
      PreparedPartial p;
      // Level falls with the partial and with the frame: the first partial goes from 1 in frame 0
      // to 1/8 in frame 7, so a morph has different spectra to move between.
      p.level = 1.0f / static_cast<float>(i + 1 + f);
      p.phasor_re = p.level;
      p.ratio = static_cast<float>(i + 1);
      p.phase = 0.01f * f;
      frame.push_back(p);
    }
  }
  const std::vector<float> c = partial_controls(true);
  SpectralAdapter s(64, 48000.0f, c, true, true, bank, SpectralRenderForm::LevelPhase);
  float in[6] = {110.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  int n = 0;
  for (auto _ : state) {
    // Uses n before the next line increments it: the morph climbs from 0 to 0.255 in steps of
    // 0.001 and starts over every 256 frames.
    in[5] = 0.001f * static_cast<float>(n & 255);  // a moving morph
    benchmark::DoNotOptimize(s.process_frame(in, c, 48000.0f, (++n & 63) == 0));
  }
}
BENCHMARK(BM_SpectralMorph64);

// A bank's controls: every level 1, twelve centres from 125 Hz to 5.6 kHz.
std::vector<float> filter_bank_controls(float quality) {
  // Quality sits at index 2, the 14 levels start at index 8 and the 12 centres at index 22, for 34
  // values in all.
  std::vector<float> c = {0.0f, 7.0f, quality, 100.0f, 7500.0f, 0.0f, 1.0f, 0.0f};
  for (int i = 0; i < 14; ++i) c.push_back(1.0f);
  for (float hz : {125, 175, 250, 350, 500, 700, 1000, 1400, 2000, 2800, 4000, 5600}) {
    c.push_back(hz);
  }
  return c;
}

void BM_FilterBank(benchmark::State& state) {
  FilterBankAdapter b(48000.0f);
  const std::vector<float> c = filter_bank_controls(1.0f);
  std::vector<float> in(18, 0.0f);
  float out[15];
  int n = 0;
  for (auto _ : state) {
    in[0] = std::sin(0.01f * static_cast<float>(++n & 1023));
    b.process_frame(c, in, 60.0f, out);
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(BM_FilterBank);

// The Q offset moves every frame (a modulated width): every band takes a new design, but
// no band's centre moved.
void BM_FilterBankMovingQuality(benchmark::State& state) {
  FilterBankAdapter b(48000.0f);
  const std::vector<float> c = filter_bank_controls(1.5f);
  std::vector<float> in(18, 0.0f);
  float out[15];
  int n = 0;
  for (auto _ : state) {
    ++n;
    in[0] = std::sin(0.01f * static_cast<float>(n & 1023));
    // The offset runs up to 1.023 and drops back to 0 every 1024 frames, so no two successive
    // frames share a value.
    in[2] = 0.001f * static_cast<float>(n & 1023);
    b.process_frame(c, in, 60.0f, out);
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(BM_FilterBankMovingQuality);

void BM_Unison16(benchmark::State& state) {
  UnisonAdapter u(48000.0f, Waveform::Saw, 16);
  // 11 shared values, then 6 for each of the 16 oscillators: 107 floats. The oscillator count here
  // must match the one given to the constructor.
  std::vector<float> c = {1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 15.0f, 0.6f, 0.0f, 1.0f};
  for (int i = 0; i < 16; ++i) c.insert(c.end(), {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
  const float in[6] = {220.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float out[18];
  for (auto _ : state) {
    u.process_frame(in, c, out);
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(BM_Unison16);

}  // namespace
