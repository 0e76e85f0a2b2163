/*
 * Checks posterior frames and blends their evidence into the scores of spectral chord candidates.
 * validate_posterior has to come first, because rescore_with_posterior searches the frames by end
 * time and stops by start time. The rescoring averages the frames over a span, then adds a root
 * term and a quality term to each chord's score and scales its confidence. The candidate list is
 * not sorted again.
 */
#include "tonality/posterior.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tonality {

namespace {

using spectrum::kEnergyFloor;

// Indexed by the numeric value of ChordType, so the order must follow that enum. An entry left out
// at the end would be zero-filled and read as quality 0, minor, instead of -1.
constexpr std::array<int, kRecognizedChordTypes + 1> kModelQuality = {
    1, 0, 2, 10, 11, 3, 12, 13, -1, 9, 8, 6, 7, -1, 5, 4, -1, -1, -1, -1, -1, -1};

}  // namespace

std::string error_text(const PosteriorError& e) {
  switch (e.kind) {
    case PosteriorErrorKind::InvalidTimeInterval:
      return fmt::format("invalid posterior time interval at frame {}", e.frame);
    case PosteriorErrorKind::UnorderedWindow:
      return fmt::format("posterior frame {} violates the ordered BTC window contract", e.frame);
    case PosteriorErrorKind::InvalidProbability:
      return fmt::format("invalid posterior probability at frame {}, class {}", e.frame,
                         e.class_index);
    case PosteriorErrorKind::NotNormalized:
      return fmt::format("posterior probabilities at frame {} do not sum to one", e.frame);
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const PosteriorError& e) {
  return os << error_text(e);
}

int model_quality(ChordType type) noexcept {
  const auto i = static_cast<std::size_t>(type);
  return i < kModelQuality.size() ? kModelQuality[i] : -1;
}

std::expected<std::span<const PosteriorFrame>, PosteriorError> validate_posterior(
    std::span<const PosteriorFrame> frames) {
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const PosteriorFrame& p = frames[f];
    if (!std::isfinite(p.start) || !std::isfinite(p.end) || !(p.start >= 0.0f) ||
        !(p.start <= p.end)) {
      return std::unexpected(PosteriorError{PosteriorErrorKind::InvalidTimeInterval, f, 0});
    }
    // Equal times and overlaps pass; only a start or an end that goes backwards is refused.
    if (f > 0 && (p.start < frames[f - 1].start || p.end < frames[f - 1].end)) {
      return std::unexpected(PosteriorError{PosteriorErrorKind::UnorderedWindow, f, 0});
    }
    double sum = 0.0;
    for (std::size_t c = 0; c < kPosteriorClasses; ++c) {
      const float v = p.probabilities[c];
      if (!std::isfinite(v) || v < 0.0f || v > 1.0f) {
        return std::unexpected(PosteriorError{PosteriorErrorKind::InvalidProbability, f, c});
      }
      sum += static_cast<double>(v);
    }
    // Allows one float epsilon per class, about 0.00002 in all: a sum of 1.00001 passes, 1.0001
    // does not.
    if (std::abs(sum - 1.0) > 170.0 * 1.1920928955078125e-7) {
      return std::unexpected(PosteriorError{PosteriorErrorKind::NotNormalized, f, 0});
    }
  }
  return frames;
}

void rescore_with_posterior(float t0, float t1, std::span<ChordCandidate> candidates,
                            std::span<const PosteriorFrame> frames, const PitchProfile& chroma) {
  const bool any_chord = std::any_of(candidates.begin(), candidates.end(), [](const auto& c) {
    return c.chord_type != ChordType::NoChord;
  });
  if (!any_chord) return;

  // First frame that ends after t0; one ending exactly at t0 has no overlap and is skipped.
  auto it = std::upper_bound(frames.begin(), frames.end(), t0,
                             [](float t, const PosteriorFrame& f) { return t < f.end; });
  std::array<float, kPosteriorClasses> avg{};
  float total = 0.0f;
  for (; it != frames.end() && it->start < t1; ++it) {
    // Weight is the overlap in seconds. For the span 1 to 2, frames 0.5 to 1.5 and 1.5 to 2.5
    // weigh 0.5 each.
    const float w = std::max(std::min(t1, it->end) - std::max(t0, it->start), 0.0f);
    total += w;
    for (std::size_t c = 0; c < kPosteriorClasses; ++c) avg[c] += w * it->probabilities[c];
  }
  if (!(total > 0.0f)) return;
  for (float& v : avg) v /= total;

  // The set-aside share is taken out and the rest scaled up: with 0.2 set aside, a root holding
  // 0.4 counts as 0.5.
  const float known = std::clamp(1.0f - avg[kSetAsideClass], 0.0f, 1.0f);
  if (!(known > 0.01f)) return;
  std::array<float, 12> p_root{};
  for (std::size_t r = 0; r < 12; ++r) {
    float s = 0.0f;
    for (std::size_t j = 0; j < kModelQualities; ++j) s += avg[kModelQualities * r + j];
    p_root[r] = s / known;
  }
  const float p_none = std::max(avg[kNoChordClass] / known, 1e-4f);
  // Trust in the model: covered part of the span times known mass. Half covered with 0.8 known
  // gives 0.4.
  const float rel = std::min(total / std::max(t1 - t0, kEnergyFloor), 1.0f) * known;
  float peak = 0.0f;
  for (float v : chroma) peak = std::max(peak, v);

  for (ChordCandidate& c : candidates) {
    if (c.chord_type == ChordType::NoChord) {
      c.score += 0.3f * rel * std::log(p_none);
      continue;
    }
    if (c.root >= 12) continue;
    const std::size_t r = c.root;
    const float b = p_root[r];
    // The floor keeps the logarithm finite for a root the model rules out. With b = 0.5 and rel =
    // 1 the score drops by about 0.21.
    c.score += 0.3f * rel * std::log(std::max(b, 1e-4f));

    // Log ratio to the root's strongest quality: 0 for that one, about -1.39 for 0.1 against 0.4.
    // A type without a model class keeps the lowest value, -3.
    float a = -3.0f;
    if (const int j = model_quality(c.chord_type); j >= 0) {
      const float p = std::max(avg[kModelQualities * r + static_cast<std::size_t>(j)], 1e-4f);
      float top = avg[kModelQualities * r];
      for (std::size_t q = 1; q < kModelQualities; ++q)
        top = std::max(top, avg[kModelQualities * r + q]);
      const float p_max = std::max(top, 1e-4f);
      a = std::clamp(std::log(p / p_max), -3.0f, 0.0f);
    }

    // Softens the quality penalty when the chroma itself supports a chord with a third. Every tone
    // must reach 15% of the peak; a tone sum of 0.875 then gives f = 0.525, and from 0.95 on f is
    // 0.05.
    float f = 1.0f;
    const auto tones = chord_template(c.chord_type).view();
    const bool has_third = std::any_of(tones.begin(), tones.end(), [](const ChordTone& t) {
      return t.interval == 3 || t.interval == 4;
    });
    if (peak > kEnergyFloor && has_third) {
      bool all = true;
      float s = 0.0f;
      for (const ChordTone& t : tones) {
        const float v = chroma[(r + t.interval) % 12];
        if (!(v >= 0.15f * peak)) all = false;
        s += v;
      }
      if (all) f = 1.0f - 0.95f * std::clamp((s - 0.8f) / 0.15f, 0.0f, 1.0f);
    }
    c.score += a * 0.12f * rel * f;
    // With rel near 0 the confidence stays as it was; with rel = 1 it is scaled by sqrt(b), so b =
    // 0.25 halves it.
    c.confidence *= std::sqrt(b * rel + (1.0f - rel));
  }
}

}  // namespace tonality
