/*
 * Times two stages of the melody road: finding notes in a minute of audio, with the noise gate run
 * first, and turning a score of 100,000 notes into a playback clip. Both inputs are synthetic and
 * built once, before the timed loops.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "brisquel/service/pluginconvert/conversions.h"
#include "brisquel/service/pluginconvert/melody_road.h"

namespace {

using namespace brisquel;

// A minute of a melody at 22,050 Hz: a new harmonic-rich note every 0.4 s.
std::vector<float> minute_of_melody() {
  constexpr std::uint32_t rate = 22050;
  std::vector<float> x(60 * rate);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // A note lasts 22050 x 2 / 5 = 8820 samples, so the minute holds 150 notes, climbing twelve
    // semitones from 220 Hz and starting over.
    const std::size_t note = i / (rate * 2 / 5);
    const double hz = 220.0 * std::pow(2.0, static_cast<double>(note % 12) / 12.0);
    double v = 0.0;
    for (int h = 1; h <= 4; ++h) v += std::sin(2.0 * std::numbers::pi * hz * h * i / rate) / h;
    // The four harmonics sum to at most 1 + 1/2 + 1/3 + 1/4, about 2.08, so the factor keeps
    // samples within 0.42.
    x[i] = static_cast<float>(0.2 * v);
  }
  return x;
}

void BM_GateAndDirectPitch60Seconds(benchmark::State& state) {
  const std::vector<float> x = minute_of_melody();
  const pcm::CancelToken token;
  std::size_t notes = 0;
  for (auto _ : state) {
    auto gated = noise_gate(x, 22050, token);
    auto found = direct_pitch_notes((*gated)->samples, 22050, token);
    notes = found->size();
    benchmark::DoNotOptimize(found);
  }
  // Reports the note count of the last run, so a change in speed can be read against what was
  // found.
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_GateAndDirectPitch60Seconds)->Unit(benchmark::kMillisecond);

void BM_PlaybackClip100000Notes(benchmark::State& state) {
  SingleTrackScore s;
  s.tempoBpm = 96.0;
  for (std::uint64_t i = 0; i < 100'000; ++i) {
    MidiNote n;
    n.id = i + 1;
    n.midiPitch = static_cast<std::uint8_t>(40 + i % 40);
    n.velocity = 90;
    n.startS = static_cast<double>(i) * 0.25;
    n.endS = n.startS + 0.2;
    s.notes.push_back(n);
  }
  for (auto _ : state) {
    PlayerContent clip = score_to_playback_clip(&s, 1, 0.0);
    benchmark::DoNotOptimize(clip);
  }
}
BENCHMARK(BM_PlaybackClip100000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
