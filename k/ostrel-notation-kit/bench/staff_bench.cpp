// The layout cache and the note painter: a rebuild of 200 two-staff measures in
// fitting mode (up to eight layouts), a frame that finds the stored engraving (the
// content comparison alone), and 2,000 noteheads painted in one frame.

#include <benchmark/benchmark.h>

#include <memory>

#include "ostrel/notation/staff/engraving.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "ostrel/notation/staff/paint.h"
#include "score/grand_staff.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace {
using namespace ostrel::notation;

struct Piece {
  engrave::StaffInput input;
  score::ScorePart part;
};

// 200 measures of eight eighths over a bass half-note pair, in A major.
Piece piece() {
  Piece p;
  p.input.ppq = 480;
  p.part.id = "P1";
  std::uint64_t id = 1;
  for (std::size_t k = 0; k < 200; ++k) {
    score::MeasureAttributes attributes = score::grand_staff_attributes();
    attributes.divisions = 2;
    attributes.fifths = 3;
    score::Measure m = score::Measure::new_measure(std::to_string(k + 1), attributes);
    for (std::uint32_t i = 0; i < 8; ++i) {
      score::ScoreNote n;
      n.event_id = id++;
      n.onset = i;
      n.duration = 1;
      n.pitch = {static_cast<score::Step>((k + i) % 7), static_cast<std::int8_t>(i % 3 == 0), 5};
      m.events.emplace_back(n);
    }
    for (std::uint32_t i = 0; i < 2; ++i) {
      score::ScoreNote n;
      n.event_id = id++;
      n.onset = 4 * i;
      n.duration = 4;
      n.pitch = {static_cast<score::Step>((k + 3 * i) % 7), 0, 3};
      n.staff = 2;
      m.events.emplace_back(n);
    }
    p.part.measures.push_back(std::move(m));
    engrave::MeasureSpan span;
    span.index = span.measure_index = k;
    span.start = k * 1920;
    span.end = span.start + 1920;
    span.quarters_num = 4;
    p.input.spans.push_back(span);
  }
  return p;
}

// The area's height decides how many layouts fitting tries: a short one settles on
// the first, a tall one tries larger staff spaces and steps down from them.
void BM_EngraveStaffRebuild(benchmark::State& state) {
  const Piece p = piece();
  ui::Harness harness({1200, 900});
  const auto base = static_cast<float>(state.range(0));
  float height = base;
  float space = 0;
  for (auto _ : state) {
    height = height == base ? base + 1 : base;  // a new size each frame: always a rebuild
    harness.step([&](ui::Ui& ui) {
      const StaffEngravings got = engrave_staff(ui, p.input, &p.part, 1200, height, false, 1);
      space = got.current->staff_space;
    });
  }
  state.counters["staff_space"] = space;
}
BENCHMARK(BM_EngraveStaffRebuild)->Arg(900)->Arg(4000)->Arg(6000)->Unit(benchmark::kMillisecond);

void BM_EngraveStaffHit(benchmark::State& state) {
  const Piece p = piece();
  ui::Harness harness({1200, 900});
  const auto build = [&](ui::Ui& ui) {
    benchmark::DoNotOptimize(engrave_staff(ui, p.input, &p.part, 1200, 900, false, 1));
  };
  harness.step(build);
  for (auto _ : state) harness.step(build);
}
BENCHMARK(BM_EngraveStaffHit)->Unit(benchmark::kMicrosecond);

void BM_PaintTwoThousandHeads(benchmark::State& state) {
  ui::Harness harness({1600, 1000});
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions{}));
  score_music_font(harness.ctx());
  std::vector<engrave::PlacedNote> notes(2000);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    engrave::PlacedNote& n = notes[i];
    n.head_x = 20 + static_cast<float>(i % 100) * 15;
    n.head_y = 40 + static_cast<float>(i / 100) * 45;
    n.staff_position = static_cast<std::int32_t>(i % 15) - 7;
    n.stem_up = n.staff_position <= 0;
    n.stem_x = n.head_x + (n.stem_up ? 5 : -5);
    n.stem_end_y = n.head_y + (n.stem_up ? -30 : 30);
    n.glyph_code = i % 4 == 0 ? 1u << 16 | 0x100 : 0x100;
    n.has_accidental = i % 5 == 0;
    n.accidental_alteration = 1;
  }
  const auto paint = [&](ui::Ui& ui) {
    for (const engrave::PlacedNote& n : notes) {
      paint_note(ui.painter(), n, 8.5f, {ui::Color32::white(), ui::Color32::white()});
    }
  };
  harness.step(paint);
  for (auto _ : state) harness.step(paint);
}
BENCHMARK(BM_PaintTwoThousandHeads)->Unit(benchmark::kMillisecond);

}  // namespace
