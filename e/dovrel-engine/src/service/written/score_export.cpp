/*
 * Writes a project as MusicXML text or as a PDF, both from the layout that build_score makes. For
 * MusicXML a chord label is parsed into root, quality and bass; for the PDF its text is kept and
 * just its position is looked up. On both routes a chord that can't be placed is left out without
 * an error.
 */
#include "dovrel/service/score_export.h"

#include <algorithm>
#include <array>
#include <utility>

#include "harmony/chord_symbol.h"

namespace dovrel {
namespace {

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Indexed by `harmony::SymbolQuality`.
constexpr std::array<std::string_view, harmony::kSymbolQualityCount> kKinds = {
    "major",          "minor",       "dominant",         "major-seventh",
    "minor-seventh",  "major-minor", "half-diminished",  "diminished-seventh",
    "diminished",     "augmented",   "suspended-second", "suspended-fourth",
    "other",          "other",       "major-sixth",      "minor-sixth",
    "dominant-ninth", "major-ninth", "minor-ninth",      "dominant-11th",
    "dominant-13th"};

// The pair is a span index and an offset within that span; callers use them as measure index and
// offset in the measure.
std::optional<std::pair<std::size_t, std::uint64_t>> place(const ScoreLayout& layout,
                                                           std::uint64_t tick) {
  return locate_span_at(layout.spans, tick);
}

}  // namespace

// Takes one letter and at most one accidental off the front and hands back what follows: "F#m7"
// gives F, +1 and "m7". The returned `rest` points into the caller's text.
std::optional<ChordRoot> parse_chord_root(std::string_view text) {
  text = trimmed(text);
  if (text.empty()) return std::nullopt;
  char letter = text.front();
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'G') return std::nullopt;
  ChordRoot root;
  // Relies on score::Step counting from A as zero, so 'C' becomes 2.
  root.step = static_cast<score::Step>(letter - 'A');
  std::string_view rest = text.substr(1);
  constexpr std::string_view kSharp = "\u266F";
  constexpr std::string_view kFlat = "\u266D";
  if (rest.starts_with('#')) {
    root.alter = 1;
    rest.remove_prefix(1);
  } else if (rest.starts_with(kSharp)) {
    root.alter = 1;
    // The sign takes several bytes in UTF-8, so its whole length has to go.
    rest.remove_prefix(kSharp.size());
  } else if (rest.starts_with('b')) {
    // The root letter is already gone, so "bb" reads as B flat: the first b is the letter, the
    // second the accidental.
    root.alter = -1;
    rest.remove_prefix(1);
  } else if (rest.starts_with(kFlat)) {
    root.alter = -1;
    rest.remove_prefix(kFlat.size());
  }
  root.rest = rest;
  return root;
}

std::optional<score::ScoreHarmony> chord_harmony(const ScoreLayout& layout, std::string_view label,
                                                 std::uint64_t start) {
  const auto at = place(layout, start);
  if (!at) return std::nullopt;
  // The whole label, bass included, has to parse as a chord symbol; this supplies the quality,
  // while root and bass are read from the text below.
  const auto parsed = harmony::parse_chord_symbol(label);
  if (!parsed) return std::nullopt;
  const std::size_t slash = label.find('/');
  // Without a slash the count is npos, and substr takes the whole label.
  const auto root = parse_chord_root(label.substr(0, slash));
  if (!root) return std::nullopt;
  score::ScoreHarmony h;
  h.part_index = 0;
  h.measure_index = at->first;
  h.offset = static_cast<std::uint32_t>(at->second);
  h.root_step = root->step;
  h.root_alter = root->alter;
  h.kind = std::string(kKinds[static_cast<std::size_t>(parsed->quality)]);
  // The suffix stays as typed: "Am7/G" gives the text "m7".
  h.kind_text = std::string(root->rest);
  if (slash != std::string_view::npos) {
    // A bass that can't be read is dropped and the chord kept, whereas a bad root rejects the
    // chord.
    if (const auto bass = parse_chord_root(label.substr(slash + 1))) {
      h.bass_step = bass->step;
      h.bass_alter = bass->alter;
    }
  }
  return h;
}

std::string export_musicxml(const Project& project, std::uint8_t program, bool show_chords) {
  ScoreLayout layout = build_score(project);
  // Calling front() on an empty vector is undefined, hence the test. The program goes to the first
  // part alone.
  if (!layout.timeline.parts.empty()) layout.timeline.parts.front().program = program;
  std::vector<score::ScoreHarmony> harmonies;
  for (const Chord& c : project.chords) {
    if (auto h = chord_harmony(layout, c.label, c.start)) harmonies.push_back(std::move(*h));
  }
  // Chords are collected whatever `show_chords` says; the writer receives the flag inverted.
  return score::write_musicxml(layout.timeline, harmonies, !show_chords);
}

std::vector<engrave::ChordLabel> pdf_chord_labels(const Project& project,
                                                  const ScoreLayout& layout) {
  std::vector<engrave::ChordLabel> labels;
  for (const Chord& c : project.chords) {
    if (const auto at = place(layout, c.start)) {
      labels.push_back({c.label, at->first, static_cast<std::uint32_t>(at->second)});
    }
  }
  // Sorted by position because project order isn't relied on here; the stable sort keeps chords at
  // the same position in their project order.
  std::stable_sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) {
    return std::pair(a.measure_index, a.offset) < std::pair(b.measure_index, b.offset);
  });
  return labels;
}

std::expected<std::vector<std::uint8_t>, std::string> export_pdf(
    const Project& project, bool include_chords,
    const std::function<void(float fraction)>& progress) {
  const ScoreLayout layout = build_score(project);
  std::vector<engrave::ChordLabel> labels;
  // With chords turned off the renderer still runs, with an empty label list.
  if (include_chords) labels = pdf_chord_labels(project, layout);
  return engrave::render_score_pdf(layout.timeline, labels, progress);
}

}  // namespace dovrel
