// The PDF pages of a 200-measure two-staff score: engraving, drawing and finishing.

#include <benchmark/benchmark.h>

#include "engrave/staff/page.h"
#include "score/grand_staff.h"

namespace {
using namespace engrave;
using score::Step;

// Builds one part whose measures each hold eight eighths on the first staff and four half notes on
// the second, 2,400 notes in all. Event ids run on across measures, so no two notes share one.
score::ScoreTimeline long_score() {
  score::ScoreTimeline score = score::ScoreTimeline::new_timeline(0);
  score.title = "Two hundred measures";
  score::ScorePart part;
  part.id = "P1";
  std::uint64_t id = 1;
  const Step steps[] = {Step::C, Step::D, Step::E, Step::F, Step::G, Step::A, Step::B};
  for (int i = 0; i < 200; ++i) {
    score::MeasureAttributes a = score::grand_staff_attributes();
    // Two divisions per quarter make an eighth 1 unit long and a measure 8 units.
    a.divisions = 2;
    // Integer division gives blocks of 50 measures with -1, 0, 1 and 2 fifths, so the key changes
    // at measures 51, 101 and 151.
    a.fifths = static_cast<std::int8_t>(i / 50 - 1);
    score::Measure m = score::Measure::new_measure(std::to_string(i + 1), a);
    for (std::uint32_t t = 0; t < 8; ++t) {
      score::ScoreNote n;
      n.event_id = id++;
      n.onset = t;
      n.duration = 1;
      // The scale starts one letter later in each measure, and the notes at t = 0, 3 and 6 are
      // sharp.
      n.pitch = {steps[(i + t) % 7], static_cast<std::int8_t>(t % 3 == 0), 5};
      m.events.emplace_back(n);
    }
    for (std::uint32_t t = 0; t < 8; t += 4) {
      for (Step step : {Step::C, Step::G}) {
        score::ScoreNote n;
        n.event_id = id++;
        n.onset = t;
        n.duration = 4;
        n.pitch = {step, 0, 3};
        n.staff = 2;
        m.events.emplace_back(n);
      }
    }
    part.measures.push_back(std::move(m));
  }
  score.parts.push_back(std::move(part));
  return score;
}

void BM_RenderScorePdf200Measures(benchmark::State& state) {
  const score::ScoreTimeline score = long_score();
  std::vector<ChordLabel> chords;
  for (std::uint64_t m = 0; m < 200; m += 2) chords.push_back({"Cmaj7", m, 0});
  // Kept outside the loop so that the size of the last PDF can be reported as a counter after
  // timing.
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto pdf = render_score_pdf(score, chords);
    if (!pdf) {
      state.SkipWithError(pdf.error().c_str());
      return;
    }
    bytes = pdf->size();
    benchmark::DoNotOptimize(pdf);
  }
  state.counters["KiB"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_RenderScorePdf200Measures)->Unit(benchmark::kMillisecond);

// The engraving alone (what is drawn where), without fonts, drawing or finishing.
void BM_EngraveScorePages200Measures(benchmark::State& state) {
  const score::ScoreTimeline score = long_score();
  // Half a unit per character replaces font metrics, so no font is loaded.
  const auto width = [](std::string_view s) { return 0.5f * static_cast<float>(s.size()); };
  for (auto _ : state) {
    // Dereferencing the optional title is valid because long_score sets it.
    auto pages = engrave_score_pages(score.parts[0], *score.title, {}, width);
    benchmark::DoNotOptimize(pages);
  }
}
BENCHMARK(BM_EngraveScorePages200Measures)->Unit(benchmark::kMillisecond);

}  // namespace
