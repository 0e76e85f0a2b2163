// Builds the engraved picture of a drum score: systems and bar widths first, then
// per bar the chords of each voice, spelled, beamed and completed with rests.

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/saturate.h"
#include "domain/rhythm/spelling.h"
#include "zephyne/domain/analysis_options.h"
#include "zephyne/domain/layout.h"

namespace zephyne {
namespace {

using onset::Articulation;
using onset::DrumPiece;
using onset::DrumScoreEvent;

// Layout goes on at this width even when the page less its margins is narrower, so bar widths stay
// positive.
constexpr float kMinUsableWidth = 320.0f;
constexpr float kBarWidthPerZoom = 260.0f;
constexpr float kMinBarWidth = 210.0f;
constexpr float kMaxBarWidth = 440.0f;
constexpr std::uint64_t kMaxBarsPerSystem = 4;
constexpr float kFirstBarWeight = 1.24f;  // room for clef and time signature
constexpr float kSystemBarWeight = 1.1f;  // room for the clef
constexpr float kFirstLeadIn = 5.6f;      // spaces before grid time 0 in bar 0
constexpr float kSystemLeadIn = 3.4f;     // in the first bar of another system
constexpr float kBarLeadIn = 1.45f;       // in every other bar
constexpr float kTailSpaces = 1.15f;      // after the bar end's grid time
constexpr float kMinContentRoom = 16.0f;  // content start at least this left of the bar end
constexpr float kMinContentWidth = 8.0f;
constexpr float kContentBottomPad = 28.0f;  // below the last system
constexpr float kStemOffset = 0.48f;        // spaces from the head centre
constexpr float kStemLength = 3.35f;        // spaces past the outermost head
constexpr float kMeasureRestSpaces = 3.0f;  // above the staff bottom
constexpr float kRestSpaces = 2.0f;
constexpr float kBeamGapSpaces = 0.42f;
constexpr float kMinBeamGap = 4.0f;
constexpr float kStubSpaces = 0.72f;
constexpr float kMinStub = 6.5f;
constexpr double kFilledBelowBeats = 1.75;

using ChordKey = std::pair<std::uint8_t, std::uint32_t>;  // (voice, step)
using ChordMap = std::map<ChordKey, std::vector<const DrumScoreEvent*>>;

// Every step index in this file counts from the start of its bar on this grid. With s = 4 and four
// beats to the bar, the valid steps are 0 to 15.
struct BarGrid {
  std::uint32_t s = 4;       // steps per beat
  std::uint32_t steps = 16;  // steps in the bar
  std::uint32_t group = 4;   // steps under one beam
  double step_ms = 1.0;
};

std::uint8_t voice_of(DrumPiece piece) noexcept {
  return onset::piece_info(piece).voice == onset::DrumVoice::feet ? kFeetVoice : kHandsVoice;
}

std::uint8_t head_kind(const DrumScoreEvent& hit) noexcept {
  // The ride bell is tested first because the cymbal test at the end would otherwise give it a
  // cross. A bell articulation on another piece falls through to that test.
  if (hit.piece == DrumPiece::ride && hit.articulation == Articulation::bell) return kHeadDiamond;
  if (hit.articulation == Articulation::side_stick || hit.articulation == Articulation::choke)
    return kHeadCross;
  return onset::is_cymbal(hit.piece) ? kHeadCross : kHeadNormal;
}

std::vector<NoteMark> marks_of(const DrumScoreEvent& hit) {
  std::vector<NoteMark> marks;
  // The open-hat mark comes from the piece and the others from the articulation, so an accented
  // open hat carries two marks.
  if (hit.piece == DrumPiece::open_hat) marks.push_back(NoteMark::open_hat);
  switch (hit.articulation) {
    case Articulation::normal:
      break;
    case Articulation::ghost:
      marks.push_back(NoteMark::ghost);
      break;
    case Articulation::accent:
      marks.push_back(NoteMark::accent);
      break;
    case Articulation::rimshot:
      marks.push_back(NoteMark::rimshot);
      break;
    case Articulation::side_stick:
      marks.push_back(NoteMark::side_stick);
      break;
    case Articulation::bell:
      marks.push_back(NoteMark::bell);
      break;
    case Articulation::choke:
      marks.push_back(NoteMark::choke);
      break;
  }
  return marks;
}

// The x of a grid step inside the measure's content range.
float step_x(const LayoutMeasure& m, double step, std::uint32_t steps) {
  // The step is a double so that a rest can be centred between two grid lines. In a content range
  // from 100 to 300, step 8 of 16 lands at 200.
  const double room = std::max(m.content_end_x - m.content_start_x, 1.0f);
  return m.content_start_x + static_cast<float>(step / std::max<std::uint32_t>(steps, 1) * room);
}

// One chord's noteheads and stem; the stem carries the spelled length and beams.
void spell_chord(LayoutMeasure& m, const BarGrid& g, const LayoutMetrics& metrics, ChordKey key,
                 std::uint32_t next, std::vector<const DrumScoreEvent*> hits) {
  // The caller passes a next step greater than q, since map keys are unique and ordered and steps
  // stay below the bar's end. The unsigned difference below would wrap otherwise.
  const auto [voice, q] = key;
  const float v = metrics.line_spacing;
  // With 4 steps per beat, a chord at step 4 followed by one at step 7 has a gap of 3. The beat is
  // halved from 4 to 2, so it is written as half a beat with one beam.
  const std::uint32_t length = rhythm::note_length(next - q, g.s);
  const double beats = static_cast<double>(length) / g.s;
  const float x = step_x(m, q, g.steps);
  // Heads and hit ids come out from the highest staff step to the lowest, and hits on the same
  // staff step keep their score order. The vector is a by-value copy, so the chord map is left
  // untouched.
  std::stable_sort(hits.begin(), hits.end(), [](const auto* a, const auto* b) {
    return onset::piece_info(a->piece).staff_step > onset::piece_info(b->piece).staff_step;
  });
  LayoutStem stem{
      .voice = voice, .step = q, .length = length, .beam_count = rhythm::beam_count(beats)};
  // y grows down the page, so the lowest head has the largest y. Both infinities are replaced by
  // the first hit, and chords_of creates a chord only when it has a hit to put in.
  float y_low = -INFINITY, y_high = INFINITY;
  for (const DrumScoreEvent* hit : hits) {
    const std::int8_t step = onset::piece_info(hit->piece).staff_step;
    const float y = DrumLayout::y_for_step(m, step, v);
    y_low = std::max(y_low, y);
    y_high = std::min(y_high, y);
    m.noteheads.push_back({.hit_id = hit->id,
                           .marks = marks_of(*hit),
                           .x = x,
                           .y = y,
                           .confidence = hit->confidence,
                           .stem_down = voice == kFeetVoice,
                           .filled = beats < kFilledBelowBeats,
                           .kind = head_kind(*hit),
                           .articulation = hit->articulation,
                           .piece = hit->piece,
                           .staff_step = step,
                           .velocity = hit->velocity});
    stem.hit_ids.push_back(hit->id);
  }
  // Feet stems hang down from the left of the heads and hands stems rise from the right. Each
  // starts at the head farthest from its tip, so it passes every head of the chord, and
  // kStemLength counts from the head nearest the tip.
  if (voice == kFeetVoice) {
    stem.x = x - kStemOffset * v;
    stem.start_y = y_high;
    stem.end_y = y_low + kStemLength * v;
  } else {
    stem.x = x + kStemOffset * v;
    stem.start_y = y_low;
    stem.end_y = y_high - kStemLength * v;
  }
  // Stems are appended in step order within a voice, and beam_voice relies on that to find
  // neighbours.
  m.stems.push_back(std::move(stem));
}

// Secondary beams of one run: level k over every stretch of stems that reach it.
void beam_levels(LayoutMeasure& m, std::size_t first, std::size_t last, float beam_y, bool down,
                 float v) {
  std::uint8_t deepest = 0;
  for (std::size_t i = first; i <= last; ++i) deepest = std::max(deepest, m.stems[i].beam_count);
  // The floors keep small staves legible: at a line spacing of 8 the gap would be 3.36 and becomes
  // 4, and the stub would be 5.76 and becomes 6.5.
  const float gap = std::max(kBeamGapSpaces * v, kMinBeamGap);
  const float stub = std::max(kStubSpaces * v, kMinStub);
  const std::uint8_t voice = m.stems[first].voice;
  // Level 1 is the common beam that beam_run has already added, so counting starts at 2.
  for (std::uint8_t k = 2; k <= deepest; ++k) {
    // Deeper beams stack from the stem tips towards the heads, which is upwards for feet stems and
    // downwards for hands stems.
    const float y = beam_y + (down ? -1.0f : 1.0f) * static_cast<float>(k - 1) * gap;
    std::size_t i = first;
    while (i <= last) {
      if (m.stems[i].beam_count < k) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j + 1 <= last && m.stems[j + 1].beam_count >= k) ++j;
      float x0 = m.stems[i].x, x1 = m.stems[j].x;
      // A stem that reaches this level alone gets a stub. It points right, except on the last
      // stem, where it points left so that it stays under the common beam. Beam counts 2, 1, 2
      // give one stub of each kind.
      if (i == j) {
        if (i == last)
          x0 = x1 - stub;
        else
          x1 = x0 + stub;
      }
      m.beams.push_back({x0, y, x1, y, k, voice});
      i = j + 1;
    }
  }
}

// Joins one run of stems [first, last] under a common beam line.
void beam_run(LayoutMeasure& m, std::size_t first, std::size_t last, float v) {
  const bool down = m.stems[first].voice == kFeetVoice;
  // The shared line is level and sits at the tip farthest from the heads, so joining stems can
  // lengthen them but never shorten them below kStemLength.
  float beam_y = m.stems[first].end_y;
  for (std::size_t i = first; i <= last; ++i)
    beam_y = down ? std::max(beam_y, m.stems[i].end_y) : std::min(beam_y, m.stems[i].end_y);
  for (std::size_t i = first; i <= last; ++i) {
    m.stems[i].end_y = beam_y;
    // beam_voice reads this afterwards to decide which stems still need a flag.
    m.stems[i].beamed = true;
  }
  m.beams.push_back({m.stems[first].x, beam_y, m.stems[last].x, beam_y, 1, m.stems[first].voice});
  beam_levels(m, first, last, beam_y, down, v);
}

// Beams the voice's stems [begin, end) of the measure and flags the rest.
void beam_voice(LayoutMeasure& m, std::size_t begin, std::size_t end, const BarGrid& g, float v) {
  std::size_t i = begin;
  while (i < end) {
    if (m.stems[i].beam_count == 0) {
      ++i;
      continue;
    }
    // A run stays inside one beam group, so with 4 steps per group the stems at steps 3 and 4 are
    // never joined.
    const std::uint32_t group = m.stems[i].step / g.group;
    std::size_t j = i;
    while (j + 1 < end) {
      const LayoutStem& prev = m.stems[j];
      const LayoutStem& next = m.stems[j + 1];
      // A run also ends at an unbeamed value, or where the written length falls short of the next
      // chord. A stem at step 4 with length 2 does not join one at step 7, and without other
      // neighbours both get flags.
      if (next.beam_count == 0 || next.step != prev.step + prev.length ||
          next.step / g.group != group)
        break;
      ++j;
    }
    if (j > i) beam_run(m, i, j, v);
    i = j + 1;
  }
  // Flags wait until all runs are joined, because only then are the beamed marks final.
  for (std::size_t k = begin; k < end; ++k) {
    const LayoutStem& stem = m.stems[k];
    if (stem.beam_count >= 1 && !stem.beamed)
      m.flags.push_back({stem.x, stem.end_y, stem.beam_count, stem.voice == kFeetVoice});
  }
}

// Rests over the hands voice's fully empty beats.
void fill_rests(LayoutMeasure& m, std::size_t begin, std::size_t end, const BarGrid& g, float v) {
  // Steps are marked by written length, not by the distance to the next chord. What is left over
  // inside a partly used beat gets no rest, since only wholly empty beats are filled below.
  std::vector<bool> occupied(g.steps, false);
  for (std::size_t k = begin; k < end; ++k)
    for (std::uint32_t t = m.stems[k].step; t < m.stems[k].step + m.stems[k].length && t < g.steps;
         ++t)
      occupied[t] = true;
  auto beat_empty = [&](std::uint32_t b) {
    // The last beat may be cut short by the bar's end: with 14 steps and 4 per beat, the one at 12
    // checks only steps 12 and 13.
    for (std::uint32_t t = b; t < std::min(b + g.s, g.steps); ++t)
      if (occupied[t]) return false;
    return true;
  };
  std::uint32_t b = 0;
  while (b < g.steps) {
    if (!beat_empty(b)) {
      b += g.s;
      continue;
    }
    const std::uint32_t a = b;
    while (b < g.steps && beat_empty(b)) b += g.s;
    const std::uint32_t e = std::min(b, g.steps);
    for (std::uint32_t at = a; at < e;) {
      // With 4 steps per beat and a single chord at step 0 of 16, the empty span is 4 to 16. Step
      // 4 is no multiple of 8, so a quarter rest comes first, then a half rest from step 8. Each
      // rest lasts at least one beat, so the loop always advances.
      const rhythm::RestSpan rest = rhythm::next_rest(at, e, g.s);
      const float x = step_x(m, at + rest.length / 2.0, g.steps);
      m.rests.push_back({x, m.staff_bottom - kRestSpaces * v, rest.kind, false});
      at += rest.length;
    }
  }
}

// Spells, beams and rests the chords of one bar.
void fill_measure(LayoutMeasure& m, const ChordMap& chords, const BarGrid& g,
                  const LayoutMetrics& metrics) {
  const float v = metrics.line_spacing;
  for (std::uint8_t voice : {kHandsVoice, kFeetVoice}) {
    // The two indices bracket this voice's stems in the shared vector, which keeps beams and rests
    // from mixing the voices.
    const std::size_t begin = m.stems.size();
    // Keys sort by voice and then by step, so the chords of one voice are adjacent and in time
    // order.
    for (auto it = chords.lower_bound({voice, 0}); it != chords.end() && it->first.first == voice;
         ++it) {
      const auto next_it = std::next(it);
      const bool has_next = next_it != chords.end() && next_it->first.first == voice;
      // The last chord of a voice is measured to the bar's end, so no written length crosses the
      // barline.
      const std::uint32_t next = has_next ? next_it->first.second : g.steps;
      spell_chord(m, g, metrics, it->first, next, it->second);
    }
    const std::size_t end = m.stems.size();
    beam_voice(m, begin, end, g, v);
    // Feet chords never get rests, and a bar with feet hits but no hands hits shows none at all.
    if (voice == kHandsVoice && end > begin) fill_rests(m, begin, end, g, v);
  }
  // Only a bar without hits in either voice gets the centred whole rest, whatever its time
  // signature.
  if (chords.empty()) {
    m.rests.push_back({(m.content_start_x + m.content_end_x) / 2.0f,
                       m.staff_bottom - kMeasureRestSpaces * v, RestKind::whole, true});
  }
}

ChordMap chords_of(const std::vector<const DrumScoreEvent*>& hits, const LayoutMeasure& m,
                   const BarGrid& g, double bar_ms) {
  ChordMap chords;
  for (const DrumScoreEvent* hit : hits) {
    // The clamp keeps hits that build put into the last bar from beyond its end within the bar.
    const double offset = std::min(bar_ms, std::max(hit->timestampMs - m.start_ms, 0.0));
    // A hit close to the barline stays in its own bar instead of moving to the next downbeat. With
    // steps of 125 ms in a bar of 2000 ms, an offset of 1950 rounds to step 16 and is held at 15.
    const std::uint32_t step =
        std::min(base::saturating_round<std::uint32_t>(offset / g.step_ms), g.steps - 1);
    chords[{voice_of(hit->piece), step}].push_back(hit);
  }
  return chords;
}

std::uint64_t bars_per_system(const LayoutMetrics& metrics) {
  // A page of 1000 with margins of 40 leaves 920. At zoom 1 the target bar width is 260, so 3 bars
  // fit.
  const float usable = std::max(metrics.page_width - 2.0f * metrics.side_margin, kMinUsableWidth);
  const float target = std::clamp(metrics.zoom * kBarWidthPerZoom, kMinBarWidth, kMaxBarWidth);
  const auto per = base::saturating_floor<std::uint64_t>(usable / target);
  return std::clamp<std::uint64_t>(per, 1, kMaxBarsPerSystem);
}

}  // namespace

namespace {

// Values that all systems share, computed once in build. It refers to the caller's metrics and
// must not outlive them.
struct Frame {
  const LayoutMetrics& metrics;
  BarGrid grid;
  double bar_ms = 1.0;
  std::uint64_t bars = 1;
  std::uint64_t per_system = 1;
  std::uint64_t system_count = 1;
  float usable = kMinUsableWidth;
};

LayoutSystem make_system(const Frame& f, std::uint64_t i) {
  const LayoutMetrics& mt = f.metrics;
  // The last system may hold fewer bars: 10 bars at 4 per system give bars 8 and 9 to system 2.
  LayoutSystem sys{.first_bar = i * f.per_system,
                   .end_bar = std::min((i + 1) * f.per_system, f.bars),
                   .index = i};
  sys.top = mt.top_margin + static_cast<float>(i) * mt.system_height;
  sys.bottom = sys.top + mt.system_height;
  sys.staff_top = sys.top + mt.staff_offset;
  // Four line spaces separate the outer lines of the staff.
  sys.staff_bottom = sys.staff_top + 4.0f * mt.line_spacing;
  sys.left_x = mt.side_margin;
  return sys;
}

// Lays the bars of one system side by side and fills each.
void lay_system(DrumLayout& out, LayoutSystem& sys, const Frame& f,
                const std::vector<std::vector<const DrumScoreEvent*>>& buckets) {
  const LayoutMetrics& mt = f.metrics;
  const float v = mt.line_spacing;
  const std::uint64_t n = sys.end_bar - sys.first_bar;
  float available = f.usable;
  // A short last system is not stretched to the full width, but it keeps at least half of it: 3
  // bars of 4 take 0.75 and a single bar takes 0.5. A score that fits in one system uses the whole
  // width.
  if (f.system_count > 1 && n < f.per_system) {
    const float share = std::max(static_cast<float>(n) / static_cast<float>(f.per_system), 0.5f);
    available = std::min(f.usable, share * f.usable);
  }
  auto weight = [&](std::uint64_t bar) {
    // Bar 0 is also the first bar of its system, so it has to be tested first.
    if (bar == 0) return kFirstBarWeight;
    return bar == sys.first_bar ? kSystemBarWeight : 1.0f;
  };
  float weight_sum = 0.0f;
  for (std::uint64_t bar = sys.first_bar; bar < sys.end_bar; ++bar) weight_sum += weight(bar);
  float x = mt.side_margin;
  for (std::uint64_t bar = sys.first_bar; bar < sys.end_bar; ++bar) {
    LayoutMeasure m{.index = bar,
                    .number = bar + 1,
                    .system = sys.index,
                    .start_ms = static_cast<double>(bar) * f.bar_ms,
                    .end_ms = static_cast<double>(bar + 1) * f.bar_ms,
                    .system_top = sys.top,
                    .system_bottom = sys.bottom,
                    .staff_top = sys.staff_top,
                    .staff_bottom = sys.staff_bottom,
                    .clef = bar == sys.first_bar,
                    .time_signature = bar == 0};
    m.left_x = x;
    // Weights share out the available width. Four bars in the first system weigh 4.24 together, so
    // of 920 the first gets about 269 and the others about 217 each.
    m.right_x = x + weight(bar) / weight_sum * available;
    const float lead = bar == 0               ? kFirstLeadIn * v
                       : bar == sys.first_bar ? kSystemLeadIn * v
                                              : kBarLeadIn * v;
    // In a narrow bar the lead-in gives way before the notes do, and the next line keeps the
    // content range at least kMinContentWidth wide.
    m.content_start_x = std::min(m.left_x + lead, m.right_x - kMinContentRoom);
    m.content_end_x = std::max(m.right_x - kTailSpaces * v, m.content_start_x + kMinContentWidth);
    // The bar's times, staff position and content range must be set by now, as the chords, heads
    // and rests are all placed from them.
    fill_measure(m, chords_of(buckets[bar], m, f.grid, f.bar_ms), f.grid, mt);
    x = m.right_x;
    out.measures.push_back(std::move(m));
  }
  // On a page narrower than the minimum usable width the bars run past the right margin, and the
  // system's edge is cut back to it.
  sys.right_x = std::min(x, mt.page_width - mt.side_margin);
}

}  // namespace

DrumLayout DrumLayout::build(const onset::DrumScore& input, const LayoutMetrics& metrics) {
  // The buckets below point into this copy's events, so it must stay alive and unchanged until the
  // last system is laid out. The layout takes hit ids and values from it, not pointers.
  onset::DrumScore score = input;
  score.normalize();
  // An index outside the six grids falls back to 3, the sixteenth grid, before it is used as a
  // table index.
  const std::uint8_t grid_index = metrics.grid < 6 ? metrics.grid : 3;
  const std::uint32_t s = zephyne::steps_per_beat(static_cast<QuantizeGrid>(grid_index));
  Frame f{.metrics = metrics};
  f.bar_ms = std::max(score.bar_ms(), 1.0);
  f.grid.s = s;
  f.grid.step_ms = std::max(score.ms_per_beat() / s, 1.0);
  // At least one step, because the last valid step is taken as steps - 1, which would wrap at 0.
  f.grid.steps = std::max(base::saturating_round<std::uint32_t>(score.beats_per_bar() * s), 1u);
  f.grid.group = rhythm::beam_group_steps(score.timeSignature, s);
  // Bars past the bound are not laid out, nor are their hits: the score view of an
  // edited score that long shows its first kMaxDrumScoreBars bars.
  f.bars = std::clamp<std::uint64_t>(score.bar_count(), 1, onset::kMaxDrumScoreBars);
  f.per_system = bars_per_system(metrics);
  // Rounds up, so that leftover bars get a system of their own.
  f.system_count = (f.bars + f.per_system - 1) / f.per_system;
  f.usable = std::max(metrics.page_width - 2.0f * metrics.side_margin, kMinUsableWidth);

  std::vector<std::vector<const DrumScoreEvent*>> buckets(f.bars);
  const bool cut = score.bar_count() > f.bars;
  for (const DrumScoreEvent& hit : score.events) {
    const auto bar =
        base::saturating_floor<std::uint64_t>(static_cast<double>(hit.timestampMs) / f.bar_ms);
    if (cut && bar >= f.bars) break;  // hits are sorted by time
    // When nothing was cut, a hit timed at or past the end of the last bar is kept in that bar.
    buckets[std::min(bar, f.bars - 1)].push_back(&hit);
  }

  DrumLayout out;
  out.title = score.title;
  out.page_width = metrics.page_width;
  out.tempo = static_cast<float>(score.effective_tempo());
  out.time_signature = score.timeSignature;
  out.bar_duration = f.bar_ms;
  out.step_duration = f.grid.step_ms;
  out.steps_per_beat = static_cast<std::uint8_t>(s);
  out.metrics = metrics;
  out.content_height = metrics.top_margin +
                       metrics.system_height * static_cast<float>(f.system_count) +
                       kContentBottomPad;
  for (std::uint64_t i = 0; i < f.system_count; ++i) {
    LayoutSystem sys = make_system(f, i);
    lay_system(out, sys, f, buckets);
    out.systems.push_back(sys);
  }
  return out;
}

}  // namespace zephyne
