/*
 * Weighs each note by length and loudness, sums the weights into twelve pitch-class bins and
 * correlates them with 24 rotated key profiles to guess a key. `estimate_key` and
 * `melody_overview` share `note_weight` and `key_of`, so both reach the same key for the same
 * notes. The overview also gathers pitch range, bent notes and a scaled profile in one pass.
 */
#include "brisquel/domain/melody_overview.h"

#include <algorithm>
#include <cmath>

namespace brisquel {

namespace {

// Krumhansl-Kessler key profiles, tonic first.
constexpr std::array<double, 12> kMajor = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                           2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinor = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                           2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// Correlates after rotating the bins so that `tonic` meets profile entry 0: with tonic 9, step 3
// reads bin 0. Equal bins have no spread and give 0 instead of a division by zero.
double pearson(const std::array<double, 12>& weights, std::size_t tonic,
               const std::array<double, 12>& profile) {
  double mw = 0.0, mp = 0.0;
  for (std::size_t i = 0; i < 12; ++i) {
    mw += weights[(tonic + i) % 12];
    mp += profile[i];
  }
  mw /= 12.0;
  mp /= 12.0;
  double cross = 0.0, sw = 0.0, sp = 0.0;
  for (std::size_t i = 0; i < 12; ++i) {
    const double w = weights[(tonic + i) % 12] - mw;
    const double p = profile[i] - mp;
    cross += w * p;
    sw += w * w;
    sp += p * p;
  }
  const double spread = std::sqrt(sw) * std::sqrt(sp);
  return spread > 1e-12 ? cross / spread : 0.0;
}

// A note's weight in its pitch class: its length (at least 20 ms), a little more
// when played louder.
double note_weight(const MidiNote& n) {
  const double v = std::clamp<int>(n.velocity, 1, 127);
  // Velocity moves the factor only between 0.7375 (velocity 31 or lower) and 1.0 (127). The length
  // floor keeps zero-length notes above 0, which the class count in `key_of` relies on.
  return (std::max(v / 127.0, 0.25) * 0.35 + 0.65) * std::max(n.endS - n.startS, 0.02);
}

std::optional<KeyEstimate> key_of(const std::array<double, 12>& bins, std::size_t note_count) {
  const auto classes = std::count_if(bins.begin(), bins.end(), [](double b) { return b > 0.0; });
  if (note_count < 3 || classes < 3) return std::nullopt;
  double best = 0.0;
  KeyEstimate key;
  bool first = true;
  for (std::uint8_t t = 0; t < 12; ++t) {
    for (bool minor : {false, true}) {
      const double r = pearson(bins, t, minor ? kMinor : kMajor);
      // The strict comparison keeps the earlier candidate on a tie: lower tonic first, major
      // before minor.
      if (first || r > best) {
        best = r;
        key.tonic = t;
        key.minor = minor;
        first = false;
      }
    }
  }
  if (!std::isfinite(best) || best < 0.15) return std::nullopt;
  key.confidence = static_cast<float>(std::min(best, 1.0));
  return key;
}

}  // namespace

std::optional<KeyEstimate> estimate_key(std::span<const MidiNote> notes) {
  std::array<double, 12> bins{};
  for (const MidiNote& n : notes) bins[n.midiPitch % 12] += note_weight(n);
  return key_of(bins, notes.size());
}

MelodyOverview melody_overview(const SingleTrackScore& score) {
  MelodyOverview out;
  std::array<double, 12> bins{};
  for (const MidiNote& n : score.notes) {
    bins[n.midiPitch % 12] += note_weight(n);
    out.lowest = std::min(out.lowest.value_or(n.midiPitch), n.midiPitch);
    out.highest = std::max(out.highest.value_or(n.midiPitch), n.midiPitch);
    if (std::any_of(n.bend.begin(), n.bend.end(),
                    [](const PitchPoint& p) { return std::fabs(p.semitones) > 0.01f; }))
      ++out.bent_notes;
  }
  // The strongest class becomes 1: bins of 2.0 and 0.5 give 1.0 and 0.25. Without notes the
  // division is skipped.
  const double largest = *std::max_element(bins.begin(), bins.end());
  if (largest > 0.0)
    for (std::size_t i = 0; i < 12; ++i) out.profile[i] = static_cast<float>(bins[i] / largest);

  out.key = key_of(bins, score.notes.size());
  return out;
}

std::string_view tonic_name(const KeyEstimate& key) {
  static constexpr std::array<std::string_view, 12> kFlats = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                              "F#", "G",  "Ab", "A",  "Bb", "B"};
  static constexpr std::array<std::string_view, 12> kSharps = {"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "Bb", "B"};
  // Tonic 3 reads Eb in major but D# in minor.
  return (key.minor ? kSharps : kFlats)[key.tonic % 12];
}

// The end is exclusive, so a note starting exactly where another stops is the one found. Among
// overlapping notes the last in list order wins. The pointer refers into `score`.
const MidiNote* note_at(const SingleTrackScore& score, double t) {
  const MidiNote* found = nullptr;
  for (const MidiNote& n : score.notes)
    if (n.startS <= t && t < n.endS) found = &n;
  return found;
}

}  // namespace brisquel
