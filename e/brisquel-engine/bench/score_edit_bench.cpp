/*
 * Times normalizing, quantizing, MIDI export and undo snapshots on one synthetic score, which each
 * benchmark builds before its timed loop. Normalizing and quantizing change their input, so every
 * iteration starts from a new copy made with the clock stopped; otherwise later iterations would
 * see notes already processed. Export and snapshot only read the score and reuse a single one.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "brisquel/domain/score_rules.h"
#include "brisquel/domain/score_session.h"
#include "brisquel/infra/midi/score_midi.h"

namespace {

// 100,000 notes in two voices a fifth apart (so the channel rule has overlaps to
// hold), every fourth with a three-point bend, starts off the sixteenth grid.
brisquel::SingleTrackScore bent_score() {
  brisquel::SingleTrackScore s;
  s.tempoBpm = 120.0;
  s.notes.reserve(100'000);
  for (std::uint64_t i = 0; i < 100'000; ++i) {
    brisquel::MidiNote n;
    n.id = i;
    // Odd notes stay at 67 while even ones cycle through 60, 62, 64, 61, 63.
    n.midiPitch = static_cast<std::uint8_t>(i % 2 ? 67 : 60 + i % 5);
    // Runs through 1..127 and never reaches 0, which MIDI treats as a note-off.
    n.velocity = static_cast<std::uint8_t>(1 + i % 127);
    // Pairs start 30 ms apart, the odd note 4 ms after the even one: 0, 0.004, 0.030, 0.034. With
    // 25 ms per note, a pair overlaps for 21 ms but a voice never overlaps itself.
    n.startS = static_cast<double>(i / 2) * 0.03 + 0.004 * (i % 2);
    n.endS = n.startS + 0.025;
    // Point times are absolute, not relative to the note, and rise from its start to its end.
    if (i % 4 == 0) n.bend = {{n.startS, 0.0f}, {n.startS + 0.01, 0.37f}, {n.endS, -0.12f}};
    s.notes.push_back(std::move(n));
  }
  s.sourceDurationS = s.notes.back().endS + 1.0;
  return s;
}

void BM_NormalizeScore100000Notes(benchmark::State& state) {
  const brisquel::SingleTrackScore source = bent_score();
  for (auto _ : state) {
    state.PauseTiming();
    brisquel::SingleTrackScore s = source;
    state.ResumeTiming();
    benchmark::DoNotOptimize(brisquel::normalize_score(s));
  }
}
BENCHMARK(BM_NormalizeScore100000Notes)->Unit(benchmark::kMillisecond);

void BM_QuantizeNotes100000Notes(benchmark::State& state) {
  const brisquel::SingleTrackScore source = bent_score();
  brisquel::NoteSelection all;
  for (const brisquel::MidiNote& n : source.notes) all.insert(n.id);
  for (auto _ : state) {
    state.PauseTiming();
    brisquel::ScoreSession session(source);
    state.ResumeTiming();
    // At 120 BPM a quarter beat is 125 ms, wider than the 30 ms between pairs, so several notes
    // compete for the same grid line.
    benchmark::DoNotOptimize(session.quantize_notes(all, 0.25));
  }
}
BENCHMARK(BM_QuantizeNotes100000Notes)->Unit(benchmark::kMillisecond);

void BM_ExportMidi100000Notes(benchmark::State& state) {
  const brisquel::SingleTrackScore s = bent_score();
  for (auto _ : state) benchmark::DoNotOptimize(brisquel::export_midi(s, "Melody"));
}
BENCHMARK(BM_ExportMidi100000Notes)->Unit(benchmark::kMillisecond);

// One undo snapshot of a 100,000-note score; the history holds 64 of them, so the
// counter reports the bytes those 64 entries take.
void BM_UndoSnapshot100000Notes(benchmark::State& state) {
  brisquel::ScoreSession session(bent_score());
  std::size_t bytes = 0;
  for (auto _ : state) {
    brisquel::UndoEntry entry = session.snapshot();
    // Assigned afresh in each iteration, so the total describes one snapshot. Capacity is counted
    // rather than size, since that is what the vectors have allocated.
    bytes = entry.score.notes.capacity() * sizeof(brisquel::MidiNote);
    for (const brisquel::MidiNote& n : entry.score.notes)
      bytes += n.bend.capacity() * sizeof(brisquel::PitchPoint);
    benchmark::DoNotOptimize(entry);
  }
  state.counters["history_MiB"] =
      static_cast<double>(bytes) * brisquel::kUndoLimit / (1024.0 * 1024.0);
}
BENCHMARK(BM_UndoSnapshot100000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
