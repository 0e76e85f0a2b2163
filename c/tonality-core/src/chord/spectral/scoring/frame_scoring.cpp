/*
 * Turns one frame's pitch profile into ranked chord candidates with confidences, closing with a
 * no-chord entry, and then favours chords that recur across the song. The second step reads the
 * front of each list as that frame's best chord, so it must run on lists still in the order the
 * first step left them, with list i belonging to frame i.
 */
#include "tonality/frame_scoring.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tonality {

namespace {

struct Scored {
  PitchClass root;
  ChordType type;
  float score;
};

// Bit i, counted from the right, stands for i semitones above the tonic.
constexpr std::uint16_t kMajorScale = 0b1010'1011'0101;  // 0 2 4 5 7 9 11
constexpr std::uint16_t kMinorScale = 0b0101'1010'1101;  // 0 2 3 5 7 8 10

float peak_of(const PitchProfile& chroma) {
  float peak = 0.0f;
  for (float v : chroma) peak = std::max(peak, v);
  return peak;
}

// Both ends count as inside, so where segments touch or overlap the earlier one wins.
const KeySegment* segment_at(std::span<const KeySegment> segments, float t) {
  for (const KeySegment& s : segments) {
    if (s.start <= t && t <= s.end) return &s;
  }
  return nullptr;
}

}  // namespace

std::vector<ChordCandidate> score_frame_candidates(const FrameAnalysis& frame,
                                                   const SpectralChordConfig& config,
                                                   std::span<const KeySegment> key_segments) {
  const float peak = peak_of(frame.chroma);
  float bass_sum = 0.0f;
  for (float v : frame.bass) bass_sum += v;
  std::size_t strong = 0;
  for (float v : frame.chroma) {
    if (v >= 0.18f * peak) ++strong;
  }
  // A lone no-chord entry stands for the frame; the prior skips it.
  if (frame.rms < config.min_rms || frame.single_note || (bass_sum == 0.0f && strong < 3)) {
    return {ChordCandidate{0.0f, 0.0f, ChordType::NoChord, 0}};
  }

  std::array<Scored, 12 * kRecognizedChordTypes> scored{};
  std::size_t n = 0;
  for (PitchClass root = 0; root < 12; ++root) {
    for (std::size_t t = 0; t < kRecognizedChordTypes; ++t) {
      const auto type = static_cast<ChordType>(t);
      scored[n++] = {root, type, candidate_score(frame, root, type, config)};
    }
  }

  const float midpoint = (frame.time + frame.end_time) / 2.0f;
  // The key judges the chord's root alone, not its other tones.
  if (const KeySegment* seg = segment_at(key_segments, midpoint);
      seg != nullptr && seg->mode != KeyMode::None) {
    const std::uint16_t scale = seg->mode == KeyMode::Major ? kMajorScale : kMinorScale;
    const float in_key = seg->confidence * 0.018f;
    const float off_key = seg->confidence * -0.004f;
    for (Scored& s : scored) {
      // The extra + 12 handles roots below the tonic: root 2 with tonic 9 gives -7, then 5, which
      // is in both scales.
      const int interval = ((s.root - seg->tonic) % 12 + 12) % 12;
      s.score += (scale >> interval) & 1u ? in_key : off_key;
    }
  }

  // Stable, so equal scores keep the order of filling: lower root first, then lower type.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });

  const Scored& best = scored[0];
  float tone_sum = 0.0f;
  bool all_tones = true;
  for (const ChordTone& tone : chord_template(best.type).view()) {
    const float v = frame.chroma[(best.root + tone.interval) % 12];
    tone_sum += v;
    if (!(v >= 0.15f * peak)) all_tones = false;
  }
  // A tone sum of 0.875 gives a factor of 2, and 0.95 or more gives 3. It multiplies every chord
  // alike, so the ranking stays while the gaps the decoder sees grow.
  const float factor =
      all_tones ? 1.0f + 2.0f * std::clamp((tone_sum - 0.8f) / 0.15f, 0.0f, 1.0f) : 1.0f;
  const float second = scored[1].score;
  const float r = std::clamp(0.42f * config.candidate_margin, 0.035f, 0.16f);

  std::vector<ChordCandidate> out;
  out.reserve(scored.size() + 1);
  for (const Scored& s : scored) {
    float confidence = 0.0f;
    if (s.score > 0.0f) {
      // Only the top entry can have a margin above zero, so the others reach at most 0.72. With r
      // = 0.1, a best of 0.5 and a second of 0.45, margin is 0.5, level is 1 and confidence is
      // 0.86.
      const float margin = std::min(1.0f, std::max(s.score - second, 0.0f) / std::max(r, 0.001f));
      const float level = std::min(1.0f, std::max(s.score / (4.5f * r), 0.0f));
      confidence = std::clamp(0.28f * margin + 0.72f * level, 0.0f, 1.0f);
    }
    out.push_back({s.score * factor, confidence, s.type, s.root});
  }
  // For the no-chord test, what lies outside the best chord but sits on the
  // partials of lower tones (the overtones of a bright triad, the ring of its own
  // notes) counts with the chord: it says nothing against a chord sounding.
  float explained_outside = 0.0f;
  {
    std::array<bool, 12> marked{};
    for (const ChordTone& tone : chord_template(best.type).view())
      marked[(best.root + tone.interval) % 12] = true;
    // The smaller of the two values is taken, so a pitch class never explains more than it holds.
    for (std::size_t p = 0; p < 12; ++p)
      if (!marked[p]) explained_outside += std::fmin(frame.overtone[p], frame.chroma[p]);
  }
  const float e = candidate_emission(out.front());
  // Set relative to the best chord's emission: with peak 0.8, clarity 0.5 and 0.56 explained the
  // two are equal, and with 0.76 explained no-chord falls 0.12 behind.
  const float no_chord = e + 0.5f * std::max(peak - 0.8f, 0.0f) + 0.2f * (0.5f - frame.clarity) +
                         0.6f * (0.56f - (tone_sum + explained_outside));
  // Appended last even when it scores highest, so the front stays the best chord.
  out.push_back({no_chord, 0.0f, ChordType::NoChord, 0});
  return out;
}

void apply_chord_type_prior(std::span<const FrameAnalysis> frames,
                            std::span<std::vector<ChordCandidate>> candidates) {
  // Counted over the whole song before any score changes, so every frame gets the same bonus for
  // the same chord.
  std::array<std::array<float, kRecognizedChordTypes>, 12> counts{};
  const std::size_t n = std::min(frames.size(), candidates.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (candidates[i].empty()) continue;
    const ChordCandidate& best = candidates[i].front();
    // The negated comparison also drops a NaN confidence.
    if (!(best.confidence > 0.82f) || best.chord_type == ChordType::NoChord || best.root >= 12 ||
        static_cast<std::size_t>(best.chord_type) >= kRecognizedChordTypes) {
      continue;
    }
    const PitchProfile& chroma = frames[i].chroma;
    const float peak = peak_of(chroma);
    float sum = 0.0f;
    bool all = true;
    for (const ChordTone& tone : chord_template(best.chord_type).view()) {
      const float v = chroma[(best.root + tone.interval) % 12];
      sum += v;
      if (!(v > 0.04f * peak)) all = false;
    }
    if (sum > 0.8f && all) counts[best.root][static_cast<std::size_t>(best.chord_type)] += 1.0f;
  }
  for (auto& list : candidates) {
    for (ChordCandidate& c : list) {
      const auto t = static_cast<std::size_t>(c.chord_type);
      if (c.chord_type == ChordType::NoChord || t >= kRecognizedChordTypes || c.root >= 12)
        continue;
      const auto& row = counts[c.root];
      const float g = *std::max_element(row.begin(), row.end());
      // A root needs one type seen at least five times. With counts of 8 and 2, the first type
      // gains 0.08 and the second 0.04. Lists are not sorted again afterwards.
      if (g >= 5.0f) c.score += 0.08f * std::sqrt(row[t] / g);
    }
  }
}

}  // namespace tonality
