/*
 * Ranks the 24 major and minor keys by how well twelve pitch-class weights fit them, and picks one
 * only when the evidence is strong enough. infer_key checks its input, scales the weights to sum
 * to 1, scores each key with key_fit and sorts the results. The later checks can return early with
 * the ranking filled in but no key chosen.
 */
#include "tonality/melody_key.h"

#include <algorithm>
#include <cmath>

#include "key_fit.h"

namespace tonality::melody {

namespace {

// Compared with shares of the whole: an even spread gives each class 1/12, about 0.083.
constexpr float kPresenceShare = 0.045f;
constexpr int kMinPresentClasses = 4;
constexpr float kTiny = 1.1920929e-7f;  // 2^-23

}  // namespace

std::string_view error_text(KeyError e) noexcept {
  switch (e) {
    case KeyError::InvalidEvidence:
      return "pitch-class evidence must be finite and nonnegative";
    case KeyError::InvalidThreshold:
      return "key confidence threshold must be in 0..=1";
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, KeyError e) {
  return os << error_text(e);
}

std::expected<KeyEstimate, KeyError> infer_key(const std::array<float, 12>& evidence,
                                               float threshold) {
  // Written as a negated range test so that NaN is refused too.
  if (!(threshold >= 0.0f && threshold <= 1.0f)) {
    return std::unexpected(KeyError::InvalidThreshold);
  }
  // Summed in double, since twelve large finite floats could overflow a float.
  double sum = 0.0;
  for (const float v : evidence) {
    const double w = v;
    if (!std::isfinite(w) || w < 0.0) return std::unexpected(KeyError::InvalidEvidence);
    sum += w;
  }
  if (!std::isfinite(sum)) return std::unexpected(KeyError::InvalidEvidence);

  std::array<float, 12> p{};
  bool any = false;
  if (sum != 0.0) {
    for (std::size_t i = 0; i < 12; ++i) {
      p[i] = static_cast<float>(static_cast<double>(evidence[i]) / sum);
      any = any || p[i] != 0.0f;
    }
  }
  KeyEstimate out;
  // All-zero evidence is not an error; it gives an estimate with no candidates.
  if (!any) return out;

  out.candidates.reserve(24);
  for (harmony::PitchClass t = 0; t < 12; ++t) {
    for (const KeyMode mode : {KeyMode::Major, KeyMode::Minor}) {
      out.candidates.push_back({t, mode, detail::key_fit(p, t, mode == KeyMode::Minor)});
    }
  }
  // Equal scores keep tonic order, major before minor.
  std::stable_sort(out.candidates.begin(), out.candidates.end(),
                   [](const KeyCandidate& a, const KeyCandidate& b) { return a.score > b.score; });

  const auto present =
      std::count_if(p.begin(), p.end(), [](float v) { return v >= kPresenceShare; });
  if (present < kMinPresentClasses) return out;
  const KeyCandidate& best = out.candidates[0];
  const KeyCandidate& second = out.candidates[1];
  if (best.score <= kTiny) return out;
  // The lead relative to the best score: 0.80 against 0.60 gives 0.25.
  out.confidence = std::min(1.0f, std::max(best.score - second.score, 0.0f) / best.score);
  // A tie has confidence 0 and names no key, even at threshold 0.
  if (out.confidence > 0.0f && out.confidence >= threshold) out.key = best;
  return out;
}

}  // namespace tonality::melody
