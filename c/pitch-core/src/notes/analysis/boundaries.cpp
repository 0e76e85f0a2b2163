// Boundary scores: per frame of a run, how strongly a note starts there because
// the pitch steps or glides to a new level (pitch channel) or the voice re-attacks
// with a level dip or a burst of spectral change (attack channel). A frame inside
// a vibrato loses its pitch score and keeps only a clear re-attack.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "run_stages.h"

namespace pitch::run_stages {

namespace {

float mean_of(std::span<const float> v) {
  float sum = 0.0f;
  for (float x : v) sum += x;
  return sum / static_cast<float>(v.size());
}

float max_of(std::span<const float> v) {
  float m = v[0];
  for (float x : v.subspan(1)) m = std::fmax(m, x);
  return m;
}

float range_of(std::span<const float> v) {
  float low = v[0], high = v[0];
  for (float x : v.subspan(1)) {
    low = std::fmin(low, x);
    high = std::fmax(high, x);
  }
  return high - low;
}

// Frames [a, b) of a curve.
std::span<const float> frames_of(std::span<const float> v, std::size_t a, std::size_t b) {
  return v.subspan(a, b - a);
}

float sign_of(float d) {
  return d > 0.0f ? 1.0f : d < 0.0f ? -1.0f : 0.0f;
}

struct Context {
  const RunCurves& run;
  float c;  // change_cents
  std::size_t n;
};

// How far the pitch steps at frame i; 0 unless it steps by at least the change
// threshold and the step is sharp or lasting.
float pitch_step_score(const Context& x, std::size_t i, float& step_out) {
  const auto c = x.run.cents;
  const float ch = x.c;
  const std::size_t lo = i >= 4 ? i - 4 : 0, hi = std::min(i + 4, x.n);
  const float l4 = mean_of(frames_of(c, lo, i)), r4 = mean_of(frames_of(c, i, hi));
  const float step = std::fabs(r4 - l4);
  step_out = step;
  const float jump = std::fabs(c[i] - c[i - 1]);
  const float spread = std::fmax(range_of(frames_of(c, lo, i)), range_of(frames_of(c, i, hi)));
  const std::size_t j = std::min(i + 11, x.n);
  const float late = mean_of(frames_of(c, j - 3, j));
  bool applies;
  if (i + 5 < x.n) {
    applies = step >= ch && (jump >= 0.7f * ch || std::fabs(late - l4) >= 0.6f * ch) &&
              (spread <= 0.6f * ch || jump >= 0.55f * ch);
  } else {
    applies = step >= ch && (jump >= 0.55f * ch || spread <= 0.6f * ch);
  }
  if (!applies) return 0.0f;
  return std::fmax(0.0f, step / ch + 0.85f * jump / ch - 0.5f * spread / ch - 1.0f);
}

// A slide from one flat level to another of at least the change threshold,
// centred on frame i.
float glide_score(const Context& x, std::size_t i) {
  const auto c = x.run.cents;
  const float ch = x.c;
  if (i < 6 || i + 7 > x.n) return 0.0f;
  const float left = mean_of(frames_of(c, i - 6, i - 2));
  const float right = mean_of(frames_of(c, i + 2, i + 6));
  const float d = right - left, s = sign_of(d), ad = std::fabs(d);
  const float mid = (left + right) / 2.0f;
  const float flank =
      std::fmax(range_of(frames_of(c, i - 6, i - 2)), range_of(frames_of(c, i + 2, i + 6)));
  const float slope = (c[i + 1] - c[i - 2]) * s;
  const std::size_t j = std::min(i + 11, x.n);
  const float late = mean_of(frames_of(c, j - 3, j));
  const bool applies = (c[i] - mid) * s >= 0.0f && ad >= ch && (c[i - 1] - mid) * s <= 0.0f &&
                       flank < std::fmin(0.38f * ad, 0.65f * ch) &&
                       slope >= std::fmax(1.5f * flank, 0.35f * ad) &&
                       (late - left) * s >= 0.6f * ch;
  if (!applies) return 0.0f;
  // Next to a vibrato cycle only a smooth continuation counts as a glide.
  const auto marks = x.run.marks;
  if (std::any_of(marks.begin() + static_cast<std::ptrdiff_t>(i),
                  marks.begin() + static_cast<std::ptrdiff_t>(j),
                  [](std::uint64_t mark) { return mark != 0; })) {
    for (std::size_t k = i + 3; k < j; ++k) {
      if (!(std::fabs(c[k] - c[k - 1]) < 1.5f * ch)) return 0.0f;
    }
  }
  return std::fmin((ad - ch) / ch, 1.2f) + 0.25f + 0.3f * slope / ad;
}

}  // namespace

std::expected<std::vector<BoundaryScore>, NoteAnalysisError> score_boundaries(
    const RunCurves& run, const VibratoSearch& search, const NoteSplitSettings& settings,
    const pcm::CancelToken& cancel) {
  const std::size_t n = run.cents.size();
  const std::size_t m = settings.min_note_frames;
  const float ch = settings.change_cents, r = settings.reattack_db;
  const Context x{run, ch, n};
  const auto level = run.levels;
  const auto flux = run.flux;
  std::vector<BoundaryScore> scores(n - 2 * m + 1);
  for (std::size_t i = m; i <= n - m; ++i) {
    if (cancelled_at(i - m, cancel)) return std::unexpected(NoteAnalysisError::cancelled());
    float step = 0.0f;
    float p = std::fmax(pitch_step_score(x, i, step), glide_score(x, i));

    const float before = max_of(frames_of(level, i >= 6 ? i - 6 : 0, i - 1));
    const float after = max_of(frames_of(level, i, std::min(i + 4, n)));
    const float dip = std::fmin(before, after) - std::fmin(level[i - 1], level[i]);
    const float f = std::fmax(flux[i], flux[i + 1]);
    float attack = 0.0f;
    if (dip >= r || (dip >= 0.55f * r && f >= 0.3f)) attack = 2.0f * f + dip / r - 0.68f;
    if (i >= 6 && i + 7 <= n && step <= 0.85f * ch && dip >= 0.3f * r) {
      // An onset that stands out from the flux a few frames either side.
      float sum = 0.0f;
      for (std::size_t k = i - 6; k <= i - 3; ++k) sum += flux[k];
      for (std::size_t k = i + 3; k <= i + 6; ++k) sum += flux[k];
      const float local = sum / 8.0f;
      if (f >= std::fmax(2.1f * local, 0.32f)) {
        attack = std::fmax(attack, dip / r + 0.33f + f - local);
      }
    }

    if (p > 0.0f || attack > 0.0f) {
      const VibratoAtFrame test = vibrato_at_frame(search, run.cents, i, ch);
      if (test.found || run.marks[i] != 0) {
        const std::int64_t period =
            static_cast<std::int64_t>(test.found ? test.period : run.marks[i]);
        p = 0.0f;
        // The flux a vibrato period either side: a re-attack must beat it.
        float around = 0.0f;
        const std::int64_t at = static_cast<std::int64_t>(i);
        for (std::int64_t centre : {at - period, at + period}) {
          for (std::int64_t k = centre - 1; k <= centre + 2; ++k) {
            if (k >= 0 && k < static_cast<std::int64_t>(n)) {
              around = std::fmax(around, flux[static_cast<std::size_t>(k)]);
            }
          }
        }
        if (!(dip >= 2.25f * r || (dip >= r && f >= around + 0.12f))) attack = 0.0f;
      }
    }
    scores[i - m] = {p, attack};
  }
  return scores;
}

}  // namespace pitch::run_stages
