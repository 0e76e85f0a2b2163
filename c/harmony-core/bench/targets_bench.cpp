// Melody-wide target resolution over 5000 sung notes (about ten minutes of
// singing) in C major with the default shift, every tenth stretch of notes under
// local rules of another scale.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "harmony/melody_targets.h"

namespace {

struct Melody {
  std::vector<harmony::MelodyNote> notes;
  std::vector<harmony::TargetRegion> regions;
};

const Melody& melody() {
  static const Melody m = [] {
    Melody out;
    std::uint64_t at = 0;
    for (int i = 0; i < 5000; ++i) {
      const std::uint64_t length = 4000 + static_cast<std::uint64_t>((i * 7919) % 9000);
      // A wandering line with off-pitch singing between scale tones.
      const double pitch = 62.0 + 7.0 * std::sin(i * 0.37) + 0.45 * std::sin(i * 2.3);
      out.notes.push_back({at, at + length, pitch, 0.3 * std::sin(i * 1.1)});
      at += length + static_cast<std::uint64_t>((i * 104729) % 3000);
    }
    const harmony::Scale d_dorian{2, harmony::ScaleKind::Dorian};
    for (std::size_t i = 0; i + 50 < out.notes.size(); i += 500) {
      out.regions.push_back(
          {out.notes[i].start, out.notes[i + 50].end, harmony::TargetRules::for_scale(d_dorian)});
    }
    return out;
  }();
  return m;
}

void BM_ResolveNoteTargets5000(benchmark::State& state) {
  const Melody& m = melody();
  const auto rules = harmony::TargetRules::for_scale({0, harmony::ScaleKind::Major});
  for (auto _ : state) {
    auto r = harmony::resolve_note_targets(m.notes, rules, m.regions);
    if (!r) state.SkipWithError(harmony::error_text(r.error()).c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ResolveNoteTargets5000)->Unit(benchmark::kMicrosecond);

}  // namespace
