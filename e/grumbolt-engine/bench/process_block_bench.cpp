/*
 * Measures one 512-frame audio block of the plugin processor under three loads: live MIDI, a
 * preview score and an armed capture. Each benchmark sends its commands first, then calls
 * Bench::run repeatedly, which processes a block and moves the transport on. Setup and warm-up
 * stay outside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "grumbolt/service/plugin/plugin_processor.h"

namespace {

using grumbolt::BlockIo;
using grumbolt::PluginProcessor;
namespace command = grumbolt::command;

constexpr std::size_t kFrames = 512;

struct Bench {
  std::vector<float> in_left = std::vector<float>(kFrames, 0.25f);
  std::vector<float> in_right = std::vector<float>(kFrames, -0.25f);
  std::vector<float> out_left = std::vector<float>(kFrames);
  std::vector<float> out_right = std::vector<float>(kFrames);
  std::array<vst3::HostMidiEvent, 256> out_events{};
  std::vector<vst3::HostMidiEvent> in_events;
  vst3::TransportSnapshot transport;

  Bench() {
    transport.sample_rate = 48000;
    transport.playing = true;
    transport.position_valid = true;
  }
  std::size_t run(PluginProcessor& p) {
    BlockIo io{in_left, in_right, out_left, out_right, in_events, transport, out_events};
    const std::size_t n = p.process_block(io);
    // Advances the position in quarter notes by one block, after the block is processed. At 120
    // BPM that is 512 * 120 / 60 / 48000, about 0.0213. Without it a playing transport would stand
    // still and the preview score would never move on.
    transport.position += kFrames * transport.tempo / 60.0 / 48000.0;
    return n;
  }
};

// Host MIDI through the synth and MIDI out: a new note every 64 frames.
void BM_ProcessBlockLiveMidi(benchmark::State& state) {
  PluginProcessor p(48000);
  p.apply_command(command::SetPreviewSynth{true});
  Bench b;
  std::uint8_t pitch = 28;
  for (auto _ : state) {
    b.in_events.clear();
    // Gives eight note-ons a block, at offsets 0 to 448. The pitch climbs from 28 to 60 and wraps;
    // no note-offs are sent.
    for (std::int32_t o = 0; o < static_cast<std::int32_t>(kFrames); o += 64) {
      b.in_events.push_back(vst3::make_note_on(o, 0, pitch, 0.8f));
      pitch = static_cast<std::uint8_t>(pitch == 60 ? 28 : pitch + 1);
    }
    benchmark::DoNotOptimize(b.run(p));
  }
}
BENCHMARK(BM_ProcessBlockLiveMidi);

// The preview score playing on the host transport with all eight voices busy.
void BM_ProcessBlockPreviewEightVoices(benchmark::State& state) {
  PluginProcessor p(48000);
  p.apply_command(command::SetPreviewSynth{true});
  std::vector<grumbolt::EditorNote> notes;
  for (std::uint64_t i = 0; i < 4000; ++i) {
    grumbolt::EditorNote n;
    n.id = "note-" + std::to_string(i + 1);
    n.startMs = i * 60;
    n.endMs = n.startMs + 2000;  // about 33 overlap; the synth holds eight
    n.pitch = static_cast<std::int32_t>(28 + i % 30);
    n.velocity = 100;
    notes.push_back(n);
  }
  p.apply_command(command::ReplaceNotes{std::move(notes)});
  Bench b;
  // A hundred blocks are about 1.07 s, in which some 18 notes have started and none has ended, so
  // the voices are full before timing begins.
  for (int i = 0; i < 100; ++i) b.run(p);
  for (auto _ : state) benchmark::DoNotOptimize(b.run(p));
}
BENCHMARK(BM_ProcessBlockPreviewEightVoices);

// Capture armed: the block feeds both rings while the supervisor drains them.
void BM_ProcessBlockCapture(benchmark::State& state) {
  PluginProcessor p(48000);
  p.apply_command(command::ArmCapture{});
  Bench b;
  // The same on and off pair goes into every block, so no note is left held from one block to the
  // next.
  b.in_events = {vst3::make_note_on(0, 0, 40, 0.8f), vst3::make_note_off(256, 0, 40)};
  for (auto _ : state) benchmark::DoNotOptimize(b.run(p));
  p.apply_command(command::DiscardCapture{});
}
BENCHMARK(BM_ProcessBlockCapture);

}  // namespace
