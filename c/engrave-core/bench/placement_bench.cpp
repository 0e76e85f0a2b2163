// Every placement step of one dense grand-staff measure: two staves, four voices,
// 64 notes with accidentals, a triplet and beams.

#include <benchmark/benchmark.h>

#include "engrave/staff/layout.h"
#include "engrave/staff/placement.h"
#include "score/grand_staff.h"

namespace {
using namespace engrave;
using score::Step;

// Builds the measure from eight eighth-note steps. Voice 1 adds 6 × 2 + 2 × 6 = 24 notes, voices 2
// and 3 add 16 each and voice 4 adds 8, which makes 64.
score::ScorePart dense_part() {
  score::MeasureAttributes attributes = score::grand_staff_attributes();
  // With 12 divisions per quarter an eighth is 6 units and splits evenly into three notes of 2.
  // The eight steps cover 48 units, or four quarters.
  attributes.divisions = 12;
  attributes.fifths = 3;
  score::Measure m = score::Measure::new_measure("1", attributes);
  std::uint64_t id = 1;
  const auto add = [&](std::uint32_t onset, std::uint32_t duration, Step step, std::int8_t octave,
                       std::int8_t alter, std::uint8_t staff, std::uint16_t voice) {
    score::ScoreNote n;
    n.event_id = id++;
    n.onset = onset;
    n.duration = duration;
    n.pitch = {step, alter, octave};
    n.staff = staff;
    n.voice = voice;
    m.events.emplace_back(n);
  };
  const Step steps[] = {Step::C, Step::D, Step::E, Step::F, Step::G, Step::A, Step::B};
  // Voices 1 and 2 on the treble staff, 3 and 4 on the bass: 16 onsets of two-note
  // chords in eighths and a triplet in voice 1, quarters below.
  for (int i = 0; i < 8; ++i) {
    const auto onset = static_cast<std::uint32_t>(i * 6);
    const Step step = steps[i % 7];
    // Cycles through flat, natural and sharp: -1, 0, 1, -1 and so on.
    const auto alter = static_cast<std::int8_t>(i % 3 - 1);
    // The last two eighths, at onsets 36 and 42, are split into three chords each, at 36, 38, 40
    // and 42, 44, 46.
    if (i < 6) {
      add(onset, 6, step, 5, alter, 1, 1);
      add(onset, 6, steps[(i + 2) % 7], 5, 0, 1, 1);
    } else {
      for (std::uint32_t t = 0; t < 3; ++t) {
        add(onset + 2 * t, 2, steps[(i + t) % 7], 5, alter, 1, 1);
        add(onset + 2 * t, 2, steps[(i + t + 2) % 7], 5, 0, 1, 1);
      }
    }
    // Takes the opposite alteration to voice 1. The letter wraps while the octave stays fixed, so
    // the line falls from B4 at i = 2 to C4 at i = 3.
    add(onset, 6, steps[(i + 4) % 7], 4, static_cast<std::int8_t>(-alter), 1, 2);
    add(onset, 6, steps[(i + 5) % 7], 4, 0, 1, 2);
    add(onset, 6, steps[(i + 1) % 7], 3, alter, 2, 3);
    add(onset, 6, steps[(i + 3) % 7], 3, 0, 2, 3);
    add(onset, 6, steps[i % 7], 2, 0, 2, 4);
  }
  score::ScorePart part;
  part.measures.push_back(std::move(m));
  return part;
}

void BM_PlaceDenseMeasure(benchmark::State& state) {
  const score::ScorePart part = dense_part();
  StaffInput input;
  input.ppq = 480;
  input.spans.resize(1);
  // Four quarters at 480 ticks each, the same length as the measure's 48 divisions.
  input.spans[0].end = 1920;
  StaffSystem system;
  system.left_x = 20;
  system.right_x = 540;
  system.first_staff_offset = 30;
  system.staff_gap = 50;
  SystemMeasure box{60, 0, 540, 200, 0, 0};
  // The staff frames are computed once, so the loop times place_measure alone.
  const auto frames = staff_frames(system, 8.5f, 2);
  state.counters["notes"] = static_cast<double>(part.measures[0].events.size());
  for (auto _ : state) {
    MeasurePlacement placed = place_measure(&part, input, system, 0, box, frames, 8.5f, 30);
    benchmark::DoNotOptimize(placed);
  }
}
BENCHMARK(BM_PlaceDenseMeasure)->Unit(benchmark::kMicrosecond);

// Widths and systems of 1,000 dense measures: what one candidate staff space of the
// layout cache costs.
void BM_LayoutThousandDenseSpans(benchmark::State& state) {
  score::ScorePart part = dense_part();
  // A copy is needed because assign must not be given a reference to an element of the vector it
  // replaces.
  const score::Measure dense = part.measures[0];
  part.measures.assign(1000, dense);
  StaffInput input;
  input.ppq = 480;
  for (std::size_t k = 0; k < part.measures.size(); ++k) {
    MeasureSpan span;
    span.index = span.measure_index = k;
    // Spans follow each other without gaps: span 2 covers ticks 3840 to 5760, and the last one
    // ends at 1,920,000.
    span.start = k * 1920;
    span.end = span.start + 1920;
    span.quarters_num = 4;
    input.spans.push_back(span);
  }
  for (auto _ : state) {
    auto systems = layout_systems(input, &part, 1200, 8.5f);
    benchmark::DoNotOptimize(systems);
  }
  // Runs the layout once more after the timed loop, with the same arguments, to report how many
  // systems it yields.
  state.counters["systems"] =
      static_cast<double>(layout_systems(input, &part, 1200, 8.5f).size());
}
BENCHMARK(BM_LayoutThousandDenseSpans)->Unit(benchmark::kMillisecond);

}  // namespace
