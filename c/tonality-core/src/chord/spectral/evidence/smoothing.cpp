/*
 * Averages each frame's chroma, bass and overtone with its neighbours, weighting a neighbour by
 * how closely its chroma resembles the frame's own, so that a chord change blurs little. Clarity
 * is then derived again from the smoothed chroma, and the single-note flag is checked against the
 * raw chromas in the window.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/saturate.h"
#include "spectrum/total_order.h"
#include "tonality/evidence_smoothing.h"

namespace tonality {

namespace {

float squared_norm(const PitchProfile& p) {
  float s = 0.0f;
  for (float v : p) s += v * v;
  return s;
}

float dot(const PitchProfile& a, const PitchProfile& b) {
  float s = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Index of the largest value; the higher index on equal values.
std::size_t dominant_pitch_class(const PitchProfile& p) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (!spectrum::total_order_less(p[i], p[best])) best = i;
  }
  return best;
}

}  // namespace

void smooth_evidence(std::span<FrameAnalysis> frames, float smoothing_seconds) {
  if (frames.empty()) return;
  // Without this copy, frame k would average neighbours that are already smoothed, and evidence
  // would leak far beyond the radius.
  const std::vector<FrameAnalysis> snapshot(frames.begin(), frames.end());
  // Half the window in frames, at ten frames to the second: 0.6 s gives 3 on either side. Even a
  // setting of 0 keeps one neighbour.
  const std::size_t radius = static_cast<std::size_t>(
      std::clamp(base::saturating_round<int>(smoothing_seconds * 10.0f * 0.5f), 1, 10));
  const std::size_t count = snapshot.size();

  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t lo = k > radius ? k - radius : 0;
    const std::size_t hi = std::min(k + radius, count - 1);
    const PitchProfile& ck = snapshot[k].chroma;
    const float norm_k = squared_norm(ck);

    PitchProfile chroma{};
    PitchProfile bass{};
    PitchProfile overtone{};
    float total = 0.0f;
    for (std::size_t j = lo; j <= hi; ++j) {
      const PitchProfile& cj = snapshot[j].chroma;
      const float p = std::sqrt(norm_k * squared_norm(cj));
      float w = 0.0f;
      // A chroma near zero has no direction to compare, so its weight is 0, even for the frame
      // itself. If no frame counts, the floor under denom avoids 0/0.
      if (p > 1e-8f) {
        if (j == k) {
          w = 1.0f;
        } else {
          float s = dot(ck, cj) / p;
          s = std::isnan(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
          // Three squarings give the eighth power of the cosine: 0.9 becomes about 0.43, 0.5 only
          // about 0.004.
          s *= s;
          s *= s;
          s *= s;
          w = s;
        }
      }
      for (std::size_t i = 0; i < 12; ++i) {
        chroma[i] += w * cj[i];
        bass[i] += w * snapshot[j].bass[i];
        overtone[i] += w * snapshot[j].overtone[i];
      }
      total += w;
    }
    const float denom = std::max(total, 1e-8f);
    float sum = 0.0f;
    for (std::size_t i = 0; i < 12; ++i) {
      chroma[i] /= denom;
      bass[i] /= denom;
      overtone[i] /= denom;
      sum += chroma[i];
    }
    // The overtone share stays on the scale of the chroma it belongs to.
    if (sum > spectrum::kEnergyFloor) {
      for (float& v : overtone) v /= sum;
    }
    normalize_pitch_profile(chroma);
    normalize_pitch_profile(bass);

    FrameAnalysis& out = frames[k];
    out.chroma = chroma;
    out.bass = bass;
    out.overtone = overtone;
    out.clarity = chroma_clarity(chroma, out.rms);
    // Smoothing can withdraw the flag but not set it: three different strongest classes in the
    // window, such as C, E and G in turn, clear it.
    if (snapshot[k].single_note) {
      std::array<bool, 12> seen{};
      std::size_t distinct = 0;
      for (std::size_t j = lo; j <= hi; ++j) {
        const std::size_t d = dominant_pitch_class(snapshot[j].chroma);
        if (!seen[d]) {
          seen[d] = true;
          ++distinct;
        }
      }
      out.single_note = distinct < 3;
    } else {
      out.single_note = false;
    }
  }
}

}  // namespace tonality
