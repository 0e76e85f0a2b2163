/*
 * Builds a bar-by-bar tab document from notes timed in milliseconds. convert_tab_document reads
 * the time signature and tempo, turns times into beats, optionally snaps them to a grid, works out
 * how many bars are needed and then files notes and chords under their bars with offsets relative
 * to the bar start. snap_tab_events applies a grid to bars that already exist, and technique_mark
 * gives the short text drawn over a note.
 */
#include "engrave/tab/bass/tab_document.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/ascii.h"
#include "base/tempo_range.h"

namespace engrave::tab {
namespace {

// Anything unreadable yields 4, including an empty piece and a value above 255, while a readable
// number is clamped to 1..16: "0" gives 1, "32" gives 16 and "300" gives 4. Testing the limit
// after each digit also keeps a long digit string from overflowing.
std::uint8_t read_piece(std::string_view piece) noexcept {
  piece = base::trim_ascii_space(piece);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return 4;
  unsigned value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return 4;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return 4;
  }
  return static_cast<std::uint8_t>(std::clamp(value, 1u, 16u));
}

// Rounded to the nearest integer, halves away from zero.
double nearest(double x) noexcept {
  return std::round(x);
}

}  // namespace

// None gives an empty view, which the renderer takes as nothing to draw.
std::string_view technique_mark(TabTechnique technique) noexcept {
  switch (technique) {
    case TabTechnique::HammerOn:
      return "h";
    case TabTechnique::PullOff:
      return "p";
    case TabTechnique::SlideUp:
      return "/";
    case TabTechnique::SlideDown:
      return "\\";
    case TabTechnique::Ghost:
      return "x";
    case TabTechnique::PalmMute:
      return "PM";
    case TabTechnique::Slap:
      return "S";
    case TabTechnique::Pop:
      return "P";
    case TabTechnique::None:
      break;
  }
  return {};
}

// Strings are listed from the bottom tab line up, since the renderer labels its lines from the
// last entry down. The steps 4, 9, 2, 7 are drawn as E, A, D, G.
TabTuning TabTuning::standard4() {
  return {{{4, 1}, {9, 1}, {2, 2}, {7, 2}}};
}
TabTuning TabTuning::drop_d() {
  return {{{2, 1}, {9, 1}, {2, 2}, {7, 2}}};
}
TabTuning TabTuning::standard5() {
  return {{{11, 0}, {4, 1}, {9, 1}, {2, 2}, {7, 2}}};
}

std::pair<std::uint8_t, std::uint8_t> parse_time_signature(std::string_view text) noexcept {
  const std::size_t slash = text.find('/');
  // Exactly one slash is required, but each half falls back on its own, so "7/x" reads as 7/4.
  if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos)
    return {4, 4};
  return {read_piece(text.substr(0, slash)), read_piece(text.substr(slash + 1))};
}

TabDocument convert_tab_document(const std::vector<std::vector<TabNote>>& strings,
                                 const TabEngraveRequest& request) {
  TabDocument doc;
  std::tie(doc.beats_per_bar, doc.beat_unit) = parse_time_signature(request.time_signature);
  float tempo = static_cast<float>(base::kDefaultTempoBpm);
  if (request.tempo && std::isfinite(*request.tempo) && *request.tempo > 0) tempo = *request.tempo;
  tempo = base::kScoreTempoRange.clamp(tempo);
  const double ms_per_beat = 60000.0 / tempo;
  const bool snap = request.snap && std::isfinite(request.grid_step) && request.grid_step > 0;
  // Without snapping, 0.25 is only stored in the document and moves no note.
  const double step = snap ? std::clamp(request.grid_step, 0.0625f, 1.0f) : 0.25;

  struct Placed {
    std::uint64_t start_ms, duration_ms;
    std::uint8_t line, fret;
    TabTechnique technique;
  };
  std::vector<Placed> placed;
  const std::size_t groups = strings.size();
  for (std::size_t k = 0; k < groups; ++k) {
    const auto line = static_cast<std::uint8_t>(std::min<std::size_t>(groups - k, 255));
    for (const TabNote& n : strings[k])
      placed.push_back({n.start_ms, n.duration_ms, line, n.fret, n.technique});
  }
  // A stable sort keeps notes with equal starts in group order.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.start_ms < b.start_ms; });

  struct Beats {
    double start;
    float duration;
  };
  std::vector<Beats> beats;
  beats.reserve(placed.size());
  const double bar_beats = doc.beats_per_bar;
  double bar_count = 1;
  for (const Placed& p : placed) {
    double start = static_cast<double>(p.start_ms) / ms_per_beat;
    double duration = std::max(static_cast<double>(p.duration_ms) / ms_per_beat, 0.0625);
    // At 120 BPM with a quarter-beat step, a start of 730 ms is 1.46 beats and snaps to 1.5. A 60
    // ms note would round to zero length, so it is held at one step.
    if (snap) {
      start = nearest(start / step) * step;
      duration = std::max(nearest(duration / step), 1.0) * step;
    }
    const float d = static_cast<float>(duration);
    beats.push_back({start, d});
    // Both the start and the end of a note need a bar: in 4/4, a note at beat 3.5 lasting one beat
    // ends at 4.5 and brings the count to two.
    bar_count = std::max({bar_count, std::max(std::floor(start / bar_beats), 0.0) + 1,
                          std::max(std::ceil((start + d) / bar_beats), 0.0)});
  }
  // Ten thousand bars are hours of music at any tempo; a corrupt start would otherwise
  // ask for billions of them. Later notes then share the last bar.
  constexpr double kMaxBars = 10'000;
  // The cap is applied while the count is still a double, because converting a value too large for
  // size_t is undefined. The count starts at 1, so bars - 1 cannot wrap.
  const auto bars = static_cast<std::size_t>(std::min(bar_count, kMaxBars));
  doc.bars.resize(bars);
  for (std::size_t b = 0; b < bars; ++b) doc.bars[b].number = static_cast<std::uint32_t>(b + 1);

  const auto bar_of = [&](double position) {
    return position < 0 ? 0.0 : std::floor(position / bar_beats);
  };
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const auto b = static_cast<std::size_t>(std::min(bar_of(beats[i].start), double(bars - 1)));
    doc.bars[b].notes.push_back(
        {static_cast<float>(std::max(beats[i].start - double(b) * bar_beats, 0.0)),
         beats[i].duration, placed[i].line, placed[i].fret, placed[i].technique});
  }
  for (const TabChord& chord : request.chords) {
    const std::string_view name = base::trim_ascii_space(chord.name);
    if (name.empty() || name == "N") continue;
    double position = static_cast<double>(chord.start_ms) / ms_per_beat;
    if (snap) position = nearest(position / step) * step;
    const double b = bar_of(position);
    // Chords do not extend the document, so one that starts after the last bar is dropped, whereas
    // a late note is moved into it.
    if (b >= double(bars)) continue;
    const double offset = std::min(std::max(position - b * bar_beats, 0.0), bar_beats);
    doc.bars[static_cast<std::size_t>(b)].chords.push_back(
        {std::string(name), static_cast<float>(offset)});
  }

  doc.tuning = request.tuning;
  doc.title = request.title;
  doc.key_text = request.key_text;
  doc.credit = request.credit;
  doc.tempo = tempo;
  doc.snap = snap;
  doc.grid_step = static_cast<float>(step);
  return doc;
}

void snap_tab_events(std::vector<TabMeasure>& bars, float step, std::uint8_t beats_per_bar) {
  // The last usable position is one step before the barline. With four beats and a step of 0.25,
  // an offset of 3.9 rounds to 4.0 and is pulled back to 3.75, so an event never leaves its bar.
  // The step must be above zero, as it is a divisor.
  const float limit = std::max(static_cast<float>(beats_per_bar) - step, 0.0f);
  const auto place = [&](float offset) {
    return std::min(limit, std::max(0.0f, static_cast<float>(nearest(offset / step) * step)));
  };
  for (TabMeasure& bar : bars) {
    for (MeasureNote& n : bar.notes) {
      n.offset = place(n.offset);
      n.duration = static_cast<float>(std::max(nearest(n.duration / step), 1.0) * step);
    }
    for (MeasureChord& c : bar.chords) c.offset = place(c.offset);
  }
}

}  // namespace engrave::tab
