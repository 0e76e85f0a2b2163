// The cost of playing a whole MIDI performance through the preview synthesizer, the road
// the plug-in plays live MIDI on: 512-frame blocks at 48 kHz, each note at its frame
// inside its block, thread CPU time summed over the whole file. The performance comes
// from the file BRISQUEL_PEER_EVENTS names (one "frame note velocity" line per event,
// velocity 0 for a note-off), so that scripts/peer-ratio plays the very same events
// through a peer synthesizer in the same run; the preset is BRISQUEL_PEER_PRESET, the
// product's default without it.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "brisquel/service/pluginproc/preview_synth.h"

namespace {

using namespace brisquel;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 512;

struct FileEvent {
  std::uint64_t frame = 0;
  int note = 0;
  int velocity = 0;
};

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<FileEvent> read_events(const char* path) {
  std::vector<FileEvent> events;
  std::ifstream in(path);
  FileEvent e;
  while (in >> e.frame >> e.note >> e.velocity) events.push_back(e);
  std::stable_sort(events.begin(), events.end(),
                   [](const FileEvent& a, const FileEvent& b) { return a.frame < b.frame; });
  return events;
}

void BM_MidiFileThroughPreviewSynth(benchmark::State& state) {
  const char* path = std::getenv("BRISQUEL_PEER_EVENTS");
  if (path == nullptr) {
    state.SkipWithError("BRISQUEL_PEER_EVENTS names no event file (scripts/peer-ratio writes one)");
    return;
  }
  const std::vector<FileEvent> events = read_events(path);
  if (events.empty()) {
    state.SkipWithError("the event file holds no events");
    return;
  }
  const char* preset = std::getenv("BRISQUEL_PEER_PRESET");
  const std::uint64_t frames = events.back().frame + kRate;  // a second of release
  std::vector<float> l(kBlock), r(kBlock);
  std::vector<vst3::HostMidiEvent> block_events;
  block_events.reserve(events.size());
  double cpu = 0.0;
  double energy = 0.0;  // proves the file sounded: a silent synthesizer costs little
  for (auto _ : state) {
    PreviewSynth synth(kRate);
    if (preset != nullptr) synth.select_preset(preset);
    std::size_t next = 0;
    cpu = 0.0;
    energy = 0.0;
    for (std::uint64_t at = 0; at < frames; at += kBlock) {
      block_events.clear();
      while (next < events.size() && events[next].frame < at + kBlock) {
        const FileEvent& e = events[next++];
        const auto offset = static_cast<std::int32_t>(e.frame - at);
        const auto note = static_cast<std::uint8_t>(e.note);
        block_events.push_back(
            e.velocity == 0
                ? vst3::make_note_off(offset, 0, note)
                : vst3::make_note_on_7bit(offset, 0, note, static_cast<std::uint8_t>(e.velocity)));
      }
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
      const double start = thread_seconds();
      synth.render(block_events, l, r, 0.78f);
      const double spent = thread_seconds() - start;
      cpu += spent;
      for (std::size_t i = 0; i < kBlock; ++i) energy += double(l[i]) * l[i] + double(r[i]) * r[i];
      benchmark::DoNotOptimize(l.data());
    }
  }
  state.counters["file_seconds"] = static_cast<double>(frames) / kRate;
  state.counters["cpu_seconds"] = cpu;
  state.counters["rms"] = std::sqrt(energy / (2.0 * static_cast<double>(frames)));
}
BENCHMARK(BM_MidiFileThroughPreviewSynth)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
