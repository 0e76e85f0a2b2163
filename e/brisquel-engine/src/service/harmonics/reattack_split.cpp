// A long note re-attacked where a harmonic of it begins: the model hears one note,
// but the note's own pitch breaks up at the harmonic's onset and settles again.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "brisquel/service/refinement.h"
#include "service/harmonics/harmonic_intervals.h"
#include "service/refine_common.h"

namespace brisquel {

namespace {

// Largest (or smallest) periodicity of `pitch` over probes at onset + offsets;
// probes before the audio's start or without a value do not count.
template <std::size_t K>
std::optional<float> probe_extreme(const pcm::AudioBuffer& audio, std::uint64_t onset,
                                   std::uint8_t pitch, const std::array<int, K>& offsets,
                                   bool largest) {
  // Stays empty when no probe counts; the callers pick a fallback that makes their test fail.
  std::optional<float> best;
  for (int off : offsets) {
    const std::int64_t t = static_cast<std::int64_t>(onset) + off;
    if (t < 0) continue;
    const auto v = periodicity(audio, static_cast<std::uint64_t>(t), pitch);
    if (!v) continue;
    if (!best || (largest ? *v > *best : *v < *best)) best = v;
  }
  return best;
}

// Subtracts the smaller from the larger, since unsigned times would wrap.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

// Works in two passes: the first collects cut times while the notes stay untouched, because each
// note is compared with all others, and the second cuts them.
RefineResult split_harmonic_reattacks(std::vector<DetectedNote> notes,
                                      const pcm::AudioBuffer& audio,
                                      const pcm::CancelToken& cancel) {
  if (!detail::pass_applies(notes, audio, 2)) return notes;
  std::vector<std::vector<std::uint64_t>> cuts(notes.size());
  bool any = false;
  for (std::size_t ni = 0; ni < notes.size(); ++ni) {
    if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
    const DetectedNote& n = notes[ni];
    if (n.end_ms < n.start_ms || n.end_ms - n.start_ms < 180) continue;
    for (const DetectedNote& m : notes) {
      // The listed intervals are positive, so only notes above `n` can mark a re-attack.
      if (!detail::is_harmonic_interval(static_cast<int>(m.pitch) - n.pitch)) continue;
      if (!(n.start_ms + 80 <= m.start_ms && m.start_ms + 80 <= n.end_ms)) continue;
      // A note of the same pitch already starting within 76 ms of the harmonic stands for the
      // re-attack, so no cut is needed. Notes sharing the start of `n`, itself included, do not
      // count.
      const bool fresh_same_pitch = std::any_of(notes.begin(), notes.end(), [&](const auto& x) {
        return x.pitch == n.pitch && x.start_ms != n.start_ms &&
               distance(x.start_ms, m.start_ms) < 76;
      });
      if (fresh_same_pitch) continue;
      // Several harmonics may enter together: onsets at 1000 and 1030 ms give one cut, at
      // whichever comes first in the list.
      const bool near_cut = std::any_of(cuts[ni].begin(), cuts[ni].end(), [&](std::uint64_t t) {
        return distance(t, m.start_ms) < 76;
      });
      if (near_cut) continue;
      const float before =
          probe_extreme(audio, m.start_ms, n.pitch, std::array{-100, -80, -60}, true)
              .value_or(0.0f);
      const float around =
          probe_extreme(audio, m.start_ms, n.pitch, std::array{-40, -30, -20, -10, 0, 10}, true)
              .value_or(0.0f);
      const float after = probe_extreme(audio, m.start_ms, n.pitch, std::array{20, 40, 60}, false)
                              .value_or(std::numeric_limits<float>::infinity());
      // The pitch must be clear before, break up around the onset and be clear again after: 0.08,
      // 0.5 and 0.1 make a cut. Every probe before must be clear, but one clear probe after is
      // enough. Missing values fall back to 0, 0 and infinity, each of which fails its test.
      if (before > 0.0f && before < 0.15f && around > 0.35f && after < 0.15f) {
        cuts[ni].push_back(m.start_ms);
        any = true;
      }
    }
  }
  if (!any) return notes;

  std::vector<DetectedNote> out;
  out.reserve(notes.size() + 4);
  for (std::size_t ni = 0; ni < notes.size(); ++ni) {
    std::vector<std::uint64_t>& times = cuts[ni];
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::uint64_t piece_start = notes[ni].start_ms;
    // A note from 0 to 1000 ms with cuts at 300 and 600 becomes 0 to 300, 300 to 600 and 600 to
    // 1000. The pieces are copies, so they keep the velocity and other fields.
    for (std::uint64_t t : times) {
      if (t > piece_start + 40 && t + 40 < notes[ni].end_ms) {
        DetectedNote piece = notes[ni];
        piece.start_ms = piece_start;
        piece.end_ms = t;
        out.push_back(std::move(piece));
        piece_start = t;
      }
    }
    DetectedNote last = std::move(notes[ni]);
    last.start_ms = piece_start;
    out.push_back(std::move(last));
  }
  // The new pieces may start later than the notes that follow them in the list, so the order is
  // restored.
  detail::sort_by_start_pitch(out);
  return out;
}

}  // namespace brisquel
