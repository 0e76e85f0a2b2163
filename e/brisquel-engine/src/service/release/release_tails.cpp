// Soft same-pitch notes the model reports in the ringing tail of a note: when the
// energy only decays into silence, the tail is no new note and the note before it
// ends where the sound stops.

#include <algorithm>
#include <cstdint>

#include "brisquel/service/refinement.h"
#include "service/refine_common.h"

namespace brisquel {

namespace {

using detail::mean_square_ms;

// Whether `note` may be a release tail of `prev` at all.
bool tail_candidate(const DetectedNote& prev, const DetectedNote& note) {
  if (note.pitch != prev.pitch) return false;
  const std::uint64_t gap =
      note.start_ms > prev.end_ms ? note.start_ms - prev.end_ms : prev.end_ms - note.start_ms;
  return gap <= 25 && note.start_ms > prev.start_ms + 90 &&
         prev.velocity >= std::min(note.velocity + 10, 255);
}

// A rise of energy at the note's start: a genuine attack, not a tail.
bool energy_rises(const pcm::AudioBuffer& audio, std::uint64_t s, double a) {
  const std::uint64_t s10 = s >= 10 ? s - 10 : 0;
  const double b = mean_square_ms(audio, s10, std::max<std::uint64_t>(s, 10));
  const double c = mean_square_ms(audio, s, s + 10);
  const double d = mean_square_ms(audio, s + 10, s + 20);
  return a < 1e-7 || b < 0.3 * a || c > 1.8 * b || d > 1.8 * c;
}

}  // namespace

RefineResult trim_release_tails(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                                const pcm::CancelToken& cancel) {
  if (!detail::pass_applies(notes, audio, 2)) return notes;
  std::vector<DetectedNote> out;
  out.reserve(notes.size());
  for (DetectedNote& note : notes) {
    if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
    if (out.empty() || !tail_candidate(out.back(), note)) {
      out.push_back(std::move(note));
      continue;
    }
    DetectedNote& prev = out.back();
    const std::uint64_t s = note.start_ms;
    const std::uint64_t a_start = s >= 30 ? s - 30 : 0;
    const double a = mean_square_ms(audio, a_start, a_start + 20);
    if (energy_rises(audio, s, a) || note.end_ms <= 34) {
      out.push_back(std::move(note));
      continue;
    }
    const double threshold = std::min(0.001 * a, 1e-6);
    const std::uint64_t last_g = std::min(s + 140, note.end_ms - 35);
    std::optional<std::uint64_t> silence;
    for (std::uint64_t g = s; g <= last_g; g += 5) {
      if (mean_square_ms(audio, g, g + 35) < threshold) {
        silence = g;
        break;
      }
    }
    if (!silence) {
      out.push_back(std::move(note));
      continue;
    }
    const std::uint64_t g = *silence;
    prev.end_ms = g;
    std::optional<std::uint64_t> back;
    if (g + 35 < note.end_ms) {
      const std::uint64_t positions = (note.end_ms - (g + 35) + 4) / 5;
      for (std::uint64_t i = 0; i < positions; ++i) {
        const std::uint64_t d = g + 35 + 5 * i;
        if (mean_square_ms(audio, d, d + 10) > 0.02 * a) {
          back = d;
          break;
        }
      }
    }
    if (back && note.end_ms - *back >= 35) {
      note.start_ms = *back;
      out.push_back(std::move(note));
    }
  }
  return out;
}

}  // namespace brisquel
