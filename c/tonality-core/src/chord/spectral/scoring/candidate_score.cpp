#include <algorithm>

#include "spectrum/total_order.h"
#include "tonality/chord_candidate.h"

namespace tonality {

namespace {

using spectrum::kEnergyFloor;

constexpr ChordTemplate make(std::initializer_list<ChordTone> tones, float extra) {
  ChordTemplate t;
  for (const ChordTone& tone : tones) t.tones[t.count++] = tone;
  t.extra_penalty = extra;
  return t;
}

constexpr std::array<ChordTemplate, kRecognizedChordTypes + 1> kTemplates = {
    make({{0, 1.0f}, {4, 0.9f}, {7, 0.95f}}, 0.0f),                             // Major
    make({{0, 1.0f}, {3, 0.9f}, {7, 0.95f}}, 0.0f),                             // Minor
    make({{0, 1.0f}, {3, 0.9f}, {6, 0.9f}}, 0.0f),                              // Diminished
    make({{0, 1.0f}, {3, 0.9f}, {6, 0.9f}, {9, 0.76f}}, 0.0f),                  // Diminished7
    make({{0, 1.0f}, {3, 0.9f}, {6, 0.9f}, {10, 0.76f}}, 0.0f),                 // HalfDiminished
    make({{0, 1.0f}, {4, 0.9f}, {8, 0.9f}}, 0.0f),                              // Augmented
    make({{0, 1.0f}, {2, 0.86f}, {7, 0.95f}}, 0.0f),                            // Sus2
    make({{0, 1.0f}, {5, 0.86f}, {7, 0.95f}}, 0.0f),                            // Sus4
    make({{0, 1.0f}, {5, 0.86f}, {7, 0.95f}, {10, 0.78f}}, 0.0f),               // Dominant7Sus4
    make({{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {10, 0.78f}}, 0.0f),                // Dominant7
    make({{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {11, 0.78f}}, 0.0f),                // Major7
    make({{0, 1.0f}, {3, 0.9f}, {7, 0.95f}, {10, 0.78f}}, 0.0f),                // Minor7
    make({{0, 1.0f}, {3, 0.9f}, {7, 0.95f}, {11, 0.74f}}, 0.0f),                // MinorMajor7
    make({{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {2, 0.55f}}, 0.014f),               // Add9
    make({{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {9, 0.68f}}, 0.0f),                 // Six
    make({{0, 1.0f}, {3, 0.9f}, {7, 0.95f}, {9, 0.68f}}, 0.0f),                 // MinorSix
    make({{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {10, 0.78f}, {2, 0.55f}}, 0.026f),  // Nine
    make({{0, 1.0f}, {4, 0.9f}, {7, 0.95f}, {11, 0.78f}, {2, 0.55f}}, 0.026f),  // Major9
    make({{0, 1.0f}, {3, 0.9f}, {7, 0.95f}, {10, 0.78f}, {2, 0.55f}}, 0.026f),  // Minor9
    make({{0, 1.0f}, {4, 0.86f}, {7, 0.92f}, {10, 0.76f}, {2, 0.45f}, {5, 0.52f}},
         0.042f),  // Eleven
    make({{0, 1.0f}, {4, 0.86f}, {7, 0.92f}, {10, 0.76f}, {2, 0.42f}, {5, 0.46f}, {9, 0.52f}},
         0.058f),     // Thirteen
    ChordTemplate{},  // NoChord
};

// A second, fourth, sixth or seventh: a tone beside or above a triad's root, third
// and fifth. It counts only with what the other tones' partials do not explain (the
// fifth's 3rd harmonic falls on the ninth, the third's on the major seventh), so a
// bright triad is not read as sus2, add9 or maj7.
constexpr bool added_tone(std::uint8_t interval) {
  return interval == 2 || interval == 5 || interval == 9 || interval == 10 || interval == 11;
}

// A major third is also the 5th harmonic of the root two octaves down, and a
// bass with a bright 5th harmonic lit the major third over a minor chord (Dm
// read D, Cm7 read C). The third keeps its value less half the share a lower
// tone's partials explain: all of it would take the third from bright major
// triads and leave them as power chords read sus or minor.
constexpr float kThirdOvertone = 0.5f;
// A major third below this share of its root's value is no tone of a bright
// triad but what a loud bass's 5th harmonic leaves once the upper tones have died
// away (a minor chord over its held bass, louder in a mono mix than on the side):
// towards no share it loses the whole explained part, so that the decoder keeps
// the quality heard while the chord's own third sounded.
constexpr float kFaintThird = 0.2f;

// What pitch class p counts for as the chord tone `interval` above the root.
float tone_value(const FrameAnalysis& frame, std::size_t p, std::uint8_t interval) {
  if (added_tone(interval)) return std::fmax(frame.chroma[p] - frame.overtone[p], 0.0f);
  if (interval == 4) {
    const std::size_t root = (p + 8) % 12;
    const float share = frame.chroma[root] > 0.0f ? frame.chroma[p] / frame.chroma[root] : 1.0f;
    const float w = 1.0f - (1.0f - kThirdOvertone) * std::clamp(share / kFaintThird, 0.0f, 1.0f);
    return std::fmax(frame.chroma[p] - w * frame.overtone[p], 0.0f);
  }
  return frame.chroma[p];
}

}  // namespace

const ChordTemplate& chord_template(ChordType type) noexcept {
  const auto i = static_cast<std::size_t>(type);
  return kTemplates[std::min(i, kRecognizedChordTypes)];
}

float template_tone_sum(const PitchProfile& chroma, PitchClass root, ChordType type) noexcept {
  float sum = 0.0f;
  for (const ChordTone& tone : chord_template(type).view()) {
    sum += chroma[(root + tone.interval) % 12];
  }
  return sum;
}

float candidate_score(const FrameAnalysis& frame, PitchClass root, ChordType type,
                      const SpectralChordConfig& config) noexcept {
  if (type == ChordType::NoChord || root >= 12) return 0.0f;
  const ChordTemplate& tpl = chord_template(type);
  std::array<bool, 12> marked{};
  std::size_t present = 0;
  float sum_v = 0.0f;
  float sum_w = 0.0f;
  float dot = 0.0f;
  for (const ChordTone& tone : tpl.view()) {
    const std::size_t p = (root + tone.interval) % 12;
    marked[p] = true;
    const float v = tone_value(frame, p, tone.interval);
    if (v > 0.035f) ++present;
    sum_v += v;
    sum_w += tone.weight;
    dot += v * tone.weight;
  }
  float outside = 0.0f;
  for (std::size_t p = 0; p < 12; ++p) {
    if (!marked[p]) outside += frame.chroma[p];
  }
  const float n = static_cast<float>(tpl.count);
  const float complexity = (config.extension_penalty + 0.005f) * (n - 3.0f) + tpl.extra_penalty;
  const float missing_root = frame.chroma[root] < 0.025f ? 0.035f : 0.0f;
  float score = 0.82f * dot / std::max(sum_w, kEnergyFloor);
  score += 0.3f * sum_v;
  score += 0.08f * frame.chroma[root];
  score += 0.09f * frame.bass[root];
  score += 0.08f * static_cast<float>(present) / n;
  score -= 0.3f * outside;
  score -= complexity;
  score -= missing_root;
  return score > 0.0f ? score : 0.0f;  // a NaN score counts as nothing
}

float candidate_emission(const ChordCandidate& candidate) noexcept {
  if (candidate.chord_type == ChordType::NoChord) return candidate.score;
  return candidate.score + 0.18f * candidate.confidence;
}

void sort_by_emission(std::span<ChordCandidate> candidates) {
  std::stable_sort(
      candidates.begin(), candidates.end(), [](const ChordCandidate& a, const ChordCandidate& b) {
        return spectrum::total_order_less(candidate_emission(b), candidate_emission(a));
      });
}

}  // namespace tonality
