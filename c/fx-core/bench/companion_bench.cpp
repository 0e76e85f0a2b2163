// Per-sample cost of the companion chain's processors at 48 kHz, run in
// 1024-frame chunks as the chain runs them. The "per_sample" counter (seconds) is the
// figure to read.

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "fx/cabinet_response.h"
#include "fx/convolver_engine.h"
#include "fx/dattorro_reverb.h"
#include "fx/de_esser.h"
#include "fx/delay_line.h"
#include "fx/drive_stage.h"
#include "fx/exciter.h"
#include "fx/limiter.h"
#include "fx/modulation_engine.h"
#include "fx/noise_gate.h"
#include "fx/peak_compressor.h"
#include "fx/tone_equalizer.h"
#include "testing/signals.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kChunk = 1024;

// Runs `chunk(block)` over fresh copies of a 1024-frame voice-level signal.
template <class Chunk>
void per_sample(benchmark::State& state, Chunk&& chunk) {
  const auto input = testing_support::noise(kChunk, 3, 0.5);
  std::vector<float> block(kChunk);
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), block.begin());
    chunk(std::span<float>(block));
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  const auto frames = static_cast<double>(state.iterations()) * kChunk;
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  state.counters["per_sample"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ToneEqualizer(benchmark::State& state) {
  fx::ToneEqualizer eq =
      fx::build_tone_equalizer({85, 18500, 160, 0.5f, 2800, 2, 1.2f, 7500, 2.5f}, kRate);
  per_sample(state, [&](std::span<float> b) {
    for (float& x : b) x = eq.process(x);
  });
}
BENCHMARK(BM_ToneEqualizer);

// Argument: the oversampling choice (1 = 2x, 2 = 4x); the chain's default curve.
void BM_DriveStage(benchmark::State& state) {
  fx::DriveSettings s{12, 0, 0.56f, 2600, 10,
                      1,  0, 750,   2,    static_cast<std::uint8_t>(state.range(0))};
  fx::DriveStage drive(kRate, s);
  drive.prepare(kChunk);
  per_sample(state, [&](std::span<float> b) { drive.process(b); });
}
BENCHMARK(BM_DriveStage)->Arg(1)->Arg(2);

void BM_Exciter(benchmark::State& state) {
  fx::Exciter exciter(kRate);
  exciter.prepare(kChunk);
  per_sample(state, [&](std::span<float> b) { exciter.process(b, 0.4f, 0.16f, 0.6f); });
}
BENCHMARK(BM_Exciter);

void BM_NoiseGate(benchmark::State& state) {
  fx::NoiseGate gate(kRate);
  fx::GateSettings s{-62, 4, 1, 20, 80, 80, 15};
  gate.configure(s);
  per_sample(state, [&](std::span<float> b) { gate.process(b); });
}
BENCHMARK(BM_NoiseGate);

void BM_DeEsser(benchmark::State& state) {
  fx::DeEsser de_esser(kRate, 6800.0f);
  de_esser.threshold_db = -22.0f;
  per_sample(state, [&](std::span<float> b) {
    for (float& x : b) x = de_esser.process(x);
  });
}
BENCHMARK(BM_DeEsser);

// Stereo processors: one frame per sample, the right channel the left inverted.
void BM_PeakLimiter(benchmark::State& state) {
  fx::PeakLimiter limiter(kRate, 0.95f, 60.0f);
  per_sample(state, [&](std::span<float> b) {
    for (float& x : b) {
      float l = 2.0f * x, r = -2.0f * x;
      limiter.process(l, r);
      x = l + r;
    }
  });
}
BENCHMARK(BM_PeakLimiter);

void BM_PeakCompressor(benchmark::State& state) {
  fx::PeakCompressor compressor(kRate, -18.0f, 3.5f, 10.0f, 90.0f);
  per_sample(state, [&](std::span<float> b) {
    for (float& x : b) {
      float l = x, r = -x;
      compressor.process(l, r);
      x = l + r;
    }
  });
}
BENCHMARK(BM_PeakCompressor);

// The cabinet stage: model 5 at 48 kHz is the longest response (2880 taps),
// convolved with the chain's requested block of 256.
void BM_CabinetConvolver(benchmark::State& state) {
  fx::ConvolverEngine convolver(fx::synthesize_cabinet(5, 48000).mean_impulse(), 256);
  per_sample(state, [&](std::span<float> b) { convolver.process(b); });
}
BENCHMARK(BM_CabinetConvolver);

// What a settings change with a cabinet selected costs: synthesis and
// normalisation of the longest model. Argument: the rate in Hz.
void BM_CabinetSynthesis(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    auto response = fx::synthesize_cabinet(5, rate);
    benchmark::DoNotOptimize(response.responses.data());
  }
}
BENCHMARK(BM_CabinetSynthesis)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

// One stereo frame per sample.
void BM_PlateReverb(benchmark::State& state) {
  fx::DattorroReverb reverb(kRate);
  reverb.set_mix(0.3f);
  per_sample(state, [&](std::span<float> b) {
    for (float& x : b) {
      float l = x, r = -x;
      reverb.process(l, r);
      x = l + r;
    }
  });
}
BENCHMARK(BM_PlateReverb);

void BM_Chorus(benchmark::State& state) {
  fx::ModulationEngine chorus(kRate);
  chorus.set_rate(0.8f);
  chorus.set_depth(6.0f);
  chorus.set_mix(0.4f);
  per_sample(state, [&](std::span<float> b) {
    for (float& x : b) x = chorus.process(x);
  });
}
BENCHMARK(BM_Chorus);

void BM_Echo(benchmark::State& state) {
  fx::DelayLine echo(800.0f, kRate);
  echo.set_feedback(0.35f);
  echo.set_mix(0.3f);
  per_sample(state, [&](std::span<float> b) {
    for (float& x : b) x = echo.process(x, 320.0f);
  });
}
BENCHMARK(BM_Echo);

}  // namespace
