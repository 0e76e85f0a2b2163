// Notes that are only an overtone or spill of a louder simultaneous note: the
// louder note's pitch sounds clearly over the overlap while the quieter note's
// own pitch does not.

#include <algorithm>
#include <cstdint>

#include "brisquel/service/refinement.h"
#include "service/harmonics/harmonic_intervals.h"
#include "service/refine_common.h"

namespace brisquel {

namespace {

// Decides whether `o` explains `c` away. Periodicity reads lower for a clearer pitch, so `o` must
// score low and `c` high over the shared stretch.
bool condemns(const pcm::AudioBuffer& audio, const DetectedNote& c, const DetectedNote& o) {
  const std::uint64_t a = std::max(c.start_ms, o.start_ms);
  const std::uint64_t b = std::min(c.end_ms, o.end_ms);
  if (b < a) return false;
  const double overlap = static_cast<double>(b - a);
  const double length = static_cast<double>(c.end_ms - c.start_ms);
  // The overlap must cover 55 percent of `c` and at least 40 ms: a 100 ms note needs 55 ms, a 60
  // ms note needs 40.
  if (overlap < 40.0 || overlap < 0.55 * length) return false;
  const bool harmonic =
      c.pitch > o.pitch && detail::is_harmonic_interval(static_cast<int>(c.pitch) - o.pitch);
  const int margin = harmonic ? 8 : 10;
  if (o.velocity < std::min(c.velocity + margin, 255)) return false;
  const auto d_o = median_periodicity(audio, a, b, o.pitch);
  const auto d_c = median_periodicity(audio, a, b, c.pitch);
  if (!d_o || !d_c) return false;
  if (harmonic) return *d_o < 0.14f && *d_c > 0.35f;
  // Without a harmonic interval there is less reason to suspect `c`, so the limits on pitch,
  // overlap and, above, velocity are all stricter.
  return *d_o < 0.1f && overlap >= 0.65 * length && *d_c > 0.55f;
}

}  // namespace

RefineResult remove_harmonic_ghosts(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                                    const pcm::CancelToken& cancel) {
  if (!detail::pass_applies(notes, audio, 2)) return notes;
  // Notes are only marked here and moved out afterwards. A marked note can still condemn others,
  // so the result does not depend on the order of the checks.
  std::vector<bool> removed(notes.size(), false);
  for (std::size_t ci = 0; ci < notes.size(); ++ci) {
    if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
    const DetectedNote& c = notes[ci];
    if (c.end_ms <= c.start_ms) continue;
    for (std::size_t oi = 0; oi < notes.size() && !removed[ci]; ++oi)
      if (oi != ci && notes[oi].pitch != c.pitch && condemns(audio, c, notes[oi]))
        removed[ci] = true;
  }
  std::vector<DetectedNote> out;
  out.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i)
    if (!removed[i]) out.push_back(std::move(notes[i]));
  return out;
}

}  // namespace brisquel
