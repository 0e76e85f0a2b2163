// The corrected pitch curve of a ten-minute clip at 48 kHz (37,500 source points
// on the 16 ms grid) with 2000 notes, an automatic target per note, an edit with
// a drawn curve on every fourth note and twenty selection patches.

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "pitch/correction/trajectory.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kHop = 768;  // 16 ms
constexpr std::uint64_t kPoints = 37'500;
// 37,500 points times 768 frames are 28,800,000 frames, exactly 600 s at 48 kHz.
constexpr std::uint64_t kFrames = kPoints * kHop;
constexpr std::size_t kNotes = 2000;

struct Clip {
  // An empty curve serves as the starting value; clip() replaces it with the real one.
  pitch::SourcePitchCurve curve = *pitch::SourcePitchCurve::create({}, kRate, kFrames);
  pitch::NoteSequence notes;
  std::vector<pitch::AutomaticTarget> targets;
  pitch::CorrectionEdits edits;
};

// Pitch at source frame p. The line drifts 6 semitones either side of MIDI 62 about every 7 s,
// with a 5.5 Hz vibrato of 0.3 semitone on top, so it stays between about 55.7 and 68.3.
double sung_hz(std::uint64_t p) {
  const double t = static_cast<double>(p) / kRate;
  const double midi =
      62.0 + 6.0 * std::sin(t * 0.9) + 0.3 * std::sin(2.0 * std::numbers::pi * 5.5 * t);
  return 440.0 * std::exp2((midi - 69.0) / 12.0);
}

const Clip& clip() {
  // Built once, on the first call, and shared from then on. The benchmark calls clip() ahead of
  // its loop so that this work is not timed.
  static const Clip c = [] {
    Clip out;
    std::vector<pitch::PitchPoint> points;
    points.reserve(kPoints);
    for (std::uint64_t k = 0; k < kPoints; ++k) {
      const std::uint64_t p = k * kHop;
      // Every 19th point, starting with the first, has no pitch but keeps its place, so points[k]
      // always lies at frame k * kHop. The note loop below relies on that.
      const bool voiced = k % 19 != 0;  // short unvoiced breaks
      points.push_back(
          {p, voiced ? pitch::PitchHz::from_hz(static_cast<float>(sung_hz(p))) : std::nullopt});
    }
    out.curve = *pitch::SourcePitchCurve::create(points, kRate, kFrames);
    out.notes.rate = kRate;
    out.notes.source_frames = kFrames;
    const std::uint64_t slot = kFrames / kNotes;  // 300 ms per note and gap
    for (std::size_t i = 0; i < kNotes; ++i) {
      // A slot is 14,400 frames. The note takes 12,000 of them (250 ms) and the other 2,400 (50
      // ms) are the gap.
      const std::uint64_t start = i * slot, end = start + slot * 5 / 6;
      pitch::Note n{pitch::NoteId{i + 1},
                    {start, end},
                    *pitch::PitchHz::from_hz(static_cast<float>(sung_hz(start + slot / 2))),
                    0.9f,
                    {},
                    {}};
      // Rounds the start up to the grid, so that no point before the note is taken. The second
      // note spans 14,400 to 26,400: 18.75 rounds up to 19, and points 19 to 34 are copied, since
      // point 35 lies at 26,880.
      for (std::uint64_t k = (start + kHop - 1) / kHop; k * kHop < end; ++k) {
        n.source_curve.push_back(points[k]);
      }
      n.expression.drift_cents = 12.0f;
      if (i % 3 == 0) n.expression.vibrato = pitch::Vibrato{start, 5.5f, 25.0f};
      out.notes.notes.push_back(std::move(n));
      // The nearest semitone as the automatic target.
      const double midi =
          std::round(69.0 + 12.0 * std::log2(out.notes.notes.back().center.hz() / 440.0));
      out.targets.push_back({pitch::NoteId{i + 1},
                             pitch::NoteTarget::tune(*pitch::PitchHz::from_hz(
                                 static_cast<float>(440.0 * std::exp2((midi - 69.0) / 12.0))))});
      if (i % 4 == 0) {
        pitch::NoteEdit e;
        e.id = pitch::NoteId{i + 1};
        e.parameters.retune_ms = 40.0f;
        e.manual_cents = 5.0f;
        for (std::uint64_t d = 0; d < 20; ++d) {
          // Twenty points, 600 frames apart, cycle through 0, 4, 8, 12 and 16. The last one lies
          // 11,400 frames into the note, still inside it.
          e.curve.push_back({start + d * (end - start) / 20, static_cast<float>(d % 5) * 4.0f});
        }
        out.edits.notes.push_back(std::move(e));
      }
    }
    // The ids in use run from 1 to 2000, so the next one must be 2001 to stay unique.
    out.notes.next_id = kNotes + 1;
    out.edits.global.center = 0.8f;
    out.edits.global.transition_ms = 30.0f;
    out.edits.global.vibrato_depth_cents = 10.0f;
    out.edits.track.humanize = 0.3f;
    for (std::uint64_t s = 0; s < 20; ++s) {
      // Patches start every 30 s and last 5 s, so they never overlap, and the last ends at 575 s,
      // inside the clip.
      const std::uint64_t start = s * (kFrames / 20);
      out.edits.selections.push_back({{start, start + kRate * 5}, {.fine_cents = 7.0f}});
    }
    return out;
  }();
  return c;
}

void BM_TrajectoryTenMinutes2000Notes(benchmark::State& state) {
  const Clip& c = clip();
  for (auto _ : state) {
    auto out = pitch::build_trajectory_with_targets(c.curve, c.notes, c.targets, c.edits,
                                                    pcm::CancelToken());
    if (!out) state.SkipWithError(pitch::error_text(out.error()).c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TrajectoryTenMinutes2000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
