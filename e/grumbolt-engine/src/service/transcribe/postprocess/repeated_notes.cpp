/*
 * Joins neighbouring notes of one pitch that are really a single held note. A short gap is bridged
 * unless two signs agree on a new attack: a strong onset activation and a dip in the CREPE frames'
 * energy around the start. Notes are sorted first, because each one is compared only with the last
 * note kept.
 */
#include "grumbolt/service/transcribe/postprocess/repeated_notes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "grumbolt/domain/note/note_time.h"
#include "pitch/transcription/basic_pitch_decode.h"

namespace grumbolt {

namespace {

constexpr std::uint64_t kMergeGapMs = 90;

}  // namespace

float onset_peak_near(const pitch::BasicPitchOutput& activations, std::uint64_t time_ms,
                      std::uint8_t lowest, std::uint8_t highest) noexcept {
  float result = 0.0f;
  if (lowest > highest) return result;
  const std::uint64_t frames = activations.notes.size() / pitch::kPianoKeys;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const std::uint64_t t = pitch::basic_pitch_frame_ms(i);
    // Subtracts the smaller time from the larger, as the unsigned difference would otherwise wrap.
    if ((t > time_ms ? t - time_ms : time_ms - t) > 40) continue;
    for (unsigned p = lowest; p <= highest; ++p) {
      const float v = activations.onset_at(i, static_cast<std::uint8_t>(p)).value_or(0.0f);
      if (std::isnan(result) || v > result) result = v;
    }
  }
  return result;
}

// For t = 1000 the loudest frame of 820 to 919 ms and that of 1000 to 1100 ms are compared with
// the quietest of 920 to 999 ms. With peaks of 0.2 and 0.3 the dip must be 0.18 or less.
bool energy_dip_confirms_attack(std::span<const CrepeFrame> frames, std::uint64_t t) noexcept {
  float before = 0.0f, after = 0.0f;
  // Stays infinite when no frame falls in the dip window, and the attack is then not confirmed.
  float dip = std::numeric_limits<float>::infinity();
  const std::uint64_t before_from = base::saturating_sub(t, std::uint64_t{180});
  const std::uint64_t dip_from = base::saturating_sub(t, std::uint64_t{80});
  const std::uint64_t after_to = base::saturating_add(t, std::uint64_t{100});
  for (const CrepeFrame& f : frames) {
    if (before_from <= f.time && f.time < dip_from)
      before = std::max(before, f.rms);
    else if (dip_from <= f.time && f.time < t)
      dip = std::min(dip, f.rms);
    else if (t <= f.time && f.time <= after_to)
      after = std::max(after, f.rms);
  }
  constexpr float kTiny = 1.1920929e-7f;
  return std::isfinite(dip) && before > kTiny && after > kTiny &&
         dip <= 0.9f * std::min(before, after);
}

std::vector<TranscribedNote> merge_repeated_notes(std::vector<TranscribedNote> notes,
                                                  const pitch::BasicPitchOutput& activations,
                                                  std::span<const CrepeFrame> frames,
                                                  std::uint8_t lowest, std::uint8_t highest) {
  // Compares in whole milliseconds, the unit used below; notes within the same millisecond keep
  // their order.
  std::ranges::stable_sort(notes, [](const TranscribedNote& a, const TranscribedNote& b) {
    return seconds_to_ms(a.start) < seconds_to_ms(b.start);
  });
  std::vector<TranscribedNote> out;
  out.reserve(notes.size());
  for (const TranscribedNote& n : notes) {
    if (!out.empty() && out.back().pitch == n.pitch) {
      TranscribedNote& p = out.back();
      const std::uint64_t p_start = seconds_to_ms(p.start);
      const std::uint64_t p_end = base::saturating_add(p_start, seconds_to_ms(p.duration));
      const std::uint64_t n_start = seconds_to_ms(n.start);
      // Overlapping notes have a gap of 0. After an end at 1000 ms, a start at 1090 is still close
      // enough, one at 1091 is not.
      if (base::saturating_sub(n_start, p_end) <= kMergeGapMs) {
        const bool reattack = onset_peak_near(activations, n_start, lowest, highest) >= 0.52f &&
                              energy_dip_confirms_attack(frames, n_start);
        if (!reattack) {
          // The larger end wins, so a note lying inside the previous one cannot shorten it.
          const std::uint64_t end =
              std::max(p_end, base::saturating_add(n_start, seconds_to_ms(n.duration)));
          p.duration = static_cast<double>(base::saturating_sub(end, p_start)) / 1000.0;
          // The lengthened note stays last in out, so a whole run of repeats can merge into it.
          continue;
        }
      }
    }
    out.push_back(n);
  }
  return out;
}

}  // namespace grumbolt
