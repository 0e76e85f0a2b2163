#include "dovrel/domain/harmony.h"

#include <cmath>
#include <cstddef>

#include "spectrum/pitch_profile.h"
#include "tonality/chord_candidate.h"

namespace dovrel {

namespace {

// Key signature of the major key on each tonic, C to B.
constexpr std::int8_t kMajorFifths[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
constexpr float kMinKeyConfidence = 0.03f;
constexpr float kChordThreshold = 0.3f;
constexpr float kSoundingBin = 0.2f;
constexpr double kBassCoverage = 0.25;

// The lower confidence; a NaN one gives way to the other.
float lower(float kept, float other) noexcept {
  if (std::isnan(kept)) return other;
  return other < kept ? other : kept;
}

bool chord_tone(std::uint8_t root, harmony::ChordType quality, std::uint8_t pitch_class) {
  for (const tonality::ChordTone& t : tonality::chord_template(quality).view()) {
    if ((root + t.interval) % 12 == pitch_class) return true;
  }
  return false;
}

std::optional<TonalKey> estimate_key(const Project& project) {
  tonality::KeyProfile profile;
  for (const Note& n : project.notes) {
    profile.weights[n.pitch % 12] += static_cast<float>(n.end - n.start);
  }
  return key_from_estimate(tonality::key_from_profile(profile, "piano-notes"));
}

std::vector<Chord> window_chords(const Project& project) {
  std::vector<Chord> chords;
  const std::uint64_t end_tick = project.end_tick;
  const std::uint64_t w = std::max<std::uint64_t>(project.clock.ppq() / 2, 1);
  const std::vector<Note>& notes = project.notes;
  std::vector<const Note*> sounding;
  std::size_t next = 0;
  for (std::uint64_t start = 0; start < end_tick; start += w) {
    const std::uint64_t end = std::min(start + w, end_tick);
    while (next < notes.size() && notes[next].start < end) sounding.push_back(&notes[next++]);
    std::erase_if(sounding, [start](const Note* n) { return n->end <= start; });

    std::array<float, 12> bins{};
    std::optional<std::uint8_t> bass;
    const double length = static_cast<double>(end - start);
    for (const Note* n : sounding) {
      const double covered =
          static_cast<double>(std::min(end, n->end) - std::max(start, n->start)) / length;
      const float weight =
          (static_cast<float>(n->velocity) / 640.0f + 0.8f) * static_cast<float>(covered);
      float& bin = bins[n->pitch % 12];
      if (std::isnan(bin) || weight > bin) bin = weight;
      if (covered >= kBassCoverage && (!bass || n->pitch < *bass)) bass = n->pitch;
    }
    int strong = 0;
    for (float b : bins) strong += b >= kSoundingBin ? 1 : 0;
    if (strong < 3) continue;

    const ChordMatch match = match_chord_template(bins, kChordThreshold);
    if (match.quality == harmony::ChordType::NoChord) continue;
    std::uint8_t bass_class = 12;
    if (bass && chord_tone(match.root, match.quality, *bass % 12)) bass_class = *bass % 12;
    auto label = harmony::chord_type_label(match.root, match.quality, bass_class);
    if (!label) continue;
    push_chord_merged(chords, Chord{start, end, std::move(*label), match.score});
  }
  return chords;
}

// A chord of at most a quarter note between two equal ones, touching both, joins them.
void absorb_short_chords(std::vector<Chord>& chords, std::uint64_t ppq) {
  std::size_t j = 1;
  while (j + 1 < chords.size()) {
    Chord& before = chords[j - 1];
    const Chord& mid = chords[j];
    const Chord& after = chords[j + 1];
    if (before.label == after.label && mid.start == before.end && mid.end == after.start &&
        mid.end - mid.start <= ppq) {
      before.end = after.end;
      before.confidence = lower(before.confidence, after.confidence);
      chords.erase(chords.begin() + static_cast<std::ptrdiff_t>(j),
                   chords.begin() + static_cast<std::ptrdiff_t>(j + 2));
    } else {
      ++j;
    }
  }
}

}  // namespace

ChordMatch match_chord_template(const std::array<float, 12>& weights, float threshold) {
  tonality::FrameAnalysis frame;
  frame.chroma = weights;
  spectrum::normalize_pitch_profile(frame.chroma);
  const tonality::SpectralChordConfig config;
  ChordMatch best;
  bool found = false;
  for (std::uint8_t root = 0; root < 12; ++root) {
    for (std::size_t q = 0; q < tonality::kRecognizedChordTypes; ++q) {
      const auto quality = static_cast<harmony::ChordType>(q);
      const float score = tonality::candidate_score(frame, root, quality, config);
      if (!found || score > best.score) {
        best = {root, quality, score};
        found = true;
      }
    }
  }
  if (!(best.score >= threshold)) best.quality = harmony::ChordType::NoChord;
  return best;
}

std::optional<TonalKey> key_from_estimate(const tonality::KeyEstimate& estimate) {
  if (estimate.mode == tonality::KeyMode::None || !(estimate.confidence >= kMinKeyConfidence)) {
    return std::nullopt;
  }
  const bool minor = estimate.mode == tonality::KeyMode::Minor;
  const std::uint8_t tonic = estimate.tonic % 12;
  const std::uint8_t major = minor ? (tonic + 3) % 12 : tonic;
  return TonalKey{tonic, minor, kMajorFifths[major]};
}

void push_chord_merged(std::vector<Chord>& chords, Chord chord) {
  if (chords.empty()) {
    chords.push_back(std::move(chord));
    return;
  }
  Chord& last = chords.back();
  const std::uint64_t given_start = chord.start;
  chord.start = std::max(chord.start, last.end);
  if (chord.start >= chord.end) return;
  if (last.end >= given_start && last.label == chord.label) {
    last.end = chord.end;
    last.confidence = lower(last.confidence, chord.confidence);
    return;
  }
  chords.push_back(std::move(chord));
}

void estimate_harmony(Project& project) {
  std::optional<TonalKey> key = estimate_key(project);
  std::vector<Chord> chords = window_chords(project);
  absorb_short_chords(chords, project.clock.ppq());
  project.chords = std::move(chords);
  project.key = key;
}

}  // namespace dovrel
