/*
 * Times three costs of the melody engine: processing one 512-frame block while a voice sounds and
 * a capture runs, taking a full snapshot, and saving the state. The last two work on a score of
 * 10,000 notes made by a shared helper. Engines, scores and buffers are set up before the timed
 * loops, so only the call itself and the release of its result are measured.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "brisquel/service/pluginproc/melody_engine.h"

namespace {

using namespace brisquel;

// A plain sine per held note, so that the synthesizer road does real work.
class SineVoices final : public PreviewVoices {
 public:
  std::string select_preset(std::string_view id, std::uint32_t) override { return std::string(id); }
  void set_sample_rate(std::uint32_t) override {}
  // The step is in cycles per frame: note 69 gives 440 / 48000, about 0.0092. The rate is fixed,
  // so it fits only an engine running at 48 kHz. There is one oscillator, so a new note replaces
  // the last.
  void note_on(std::uint8_t note, float) noexcept override {
    step_ = 440.0 * std::pow(2.0, (note - 69) / 12.0) / 48000.0;
    held_ = true;
  }
  // Ignoring the note-off keeps the voice busy until a reset.
  void note_off(std::uint8_t) noexcept override {}
  void render(std::span<float> l, std::span<float> r) noexcept override {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const float s = static_cast<float>(std::sin(phase_ * 6.283185307179586));
      phase_ += step_;
      // Keeps the phase within one cycle, so the sine's argument stays small however many blocks
      // run.
      phase_ -= std::floor(phase_);
      l[i] = s;
      r[i] = s;
    }
  }
  void reset() noexcept override { held_ = false; }
  bool idle() const noexcept override { return !held_; }

 private:
  double phase_ = 0.0;
  double step_ = 0.0;
  bool held_ = false;
};

// Notes start every 0.25 s and last 0.2 s, so they never overlap; 10,000 of them span about 2,500
// s. Every fourth note carries a three-point bend, so both kinds of note are part of the cost.
SingleTrackScore score_of(std::size_t count) {
  SingleTrackScore s;
  s.sourceDurationS = static_cast<double>(count) * 0.25 + 1.0;
  s.transcriptionVersion = "bench";
  s.sourceFingerprint = "00";
  for (std::size_t i = 0; i < count; ++i) {
    MidiNote n;
    n.id = i + 1;
    n.midiPitch = static_cast<std::uint8_t>(48 + i % 24);
    n.velocity = 100;
    n.startS = static_cast<double>(i) * 0.25;
    n.endS = n.startS + 0.2;
    if (i % 4 == 0) n.bend = {{n.startS, 0.0f}, {n.startS + 0.1, 0.37f}, {n.endS, -0.12f}};
    s.notes.push_back(std::move(n));
  }
  return s;
}

void BM_ProcessBlock512SynthAndCapture(benchmark::State& state) {
  EngineParts parts;
  parts.voices = std::make_unique<SineVoices>();
  MelodyEngine e(48000, std::move(parts));
  e.set_parameter(3, 1.0f);
  e.apply_command(command::StartCapture{});
  std::vector<float> in(512, 0.25f), out_l(512), out_r(512);
  std::vector<vst3::HostMidiEvent> midi_in = {vst3::make_note_on(0, 0, 60, 0.8f)};
  std::vector<vst3::HostMidiEvent> midi_out(256);
  BlockIo io;
  io.in_left = in;
  io.in_right = in;
  io.out_left = out_l;
  io.out_right = out_r;
  io.midi_in = midi_in;
  io.midi_out = midi_out;
  // Delivers the note-on in one untimed block. The input events are then emptied, otherwise every
  // timed block would strike the note again.
  e.process_block(io);
  io.midi_in = {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(e.process_block(io));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ProcessBlock512SynthAndCapture)->Unit(benchmark::kMicrosecond);

void BM_Snapshot10000Notes(benchmark::State& state) {
  MelodyEngine e(48000);
  e.apply_command(command::ReplaceScore{score_of(10'000)});
  for (auto _ : state) {
    EditorSnapshot s = e.snapshot_full();
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Snapshot10000Notes)->Unit(benchmark::kMicrosecond);

void BM_SaveState10000Notes(benchmark::State& state) {
  MelodyEngine e(48000);
  e.apply_command(command::ReplaceScore{score_of(10'000)});
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> blob = e.save_state();
    bytes = blob.size();
    benchmark::DoNotOptimize(blob);
  }
  // Multiplies the last blob's size by the number of runs, which holds because the score doesn't
  // change between saves.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveState10000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
