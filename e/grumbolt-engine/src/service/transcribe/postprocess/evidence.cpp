/*
 * Measures how well the activations and the audio support a note. Two functions return the highest
 * activation in a time window and a pitch range, sharing one frame search and one NaN rule. The
 * third works on the samples and gives the level of each note's attack in dB. Input with nothing
 * to measure gives 0 or -100 dB rather than an error.
 */
#include "grumbolt/service/transcribe/postprocess/evidence.h"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "base/saturate.h"
#include "pitch/transcription/basic_pitch_decode.h"

namespace grumbolt {

namespace {

constexpr std::uint64_t kNearMs = 80;
constexpr std::uint64_t kAttackMs = 160;

std::uint64_t frame_count(const pitch::BasicPitchOutput& a) noexcept {
  return a.notes.size() / pitch::kPianoKeys;
}

// Frames whose time lies in from_ms..to_ms. Frame times never fall from one
// frame to the next (the per-block correction is smaller than a hop), so the
// span is found by bisection.
std::pair<std::uint64_t, std::uint64_t> frames_between(const pitch::BasicPitchOutput& a,
                                                       std::uint64_t from_ms,
                                                       std::uint64_t to_ms) noexcept {
  const auto frames = std::views::iota(std::uint64_t{0}, frame_count(a));
  const auto first = std::ranges::partition_point(
      frames, [&](std::uint64_t i) { return pitch::basic_pitch_frame_ms(i) < from_ms; });
  const auto last = std::ranges::partition_point(
      frames, [&](std::uint64_t i) { return pitch::basic_pitch_frame_ms(i) <= to_ms; });
  // The pair is half open: the second value is one past the last frame inside the window, or the
  // frame count when the window reaches the end.
  return {*first, last == frames.end() ? frame_count(a) : *last};
}

// result = max(result, value), a NaN result giving way to the value.
void raise(float& result, float value) noexcept {
  // A NaN value fails the comparison, so a peak that starts at 0 stays a number.
  if (std::isnan(result) || value > result) result = value;
}

}  // namespace

// Searches 80 ms to either side, cut off at zero: a time of 50 covers 0 to 130 ms. No frames or an
// inverted pitch range give 0.
float activation_peak_near(const pitch::BasicPitchOutput& activations, std::uint64_t time_ms,
                           std::uint8_t lowest, std::uint8_t highest, bool use_onsets) noexcept {
  float result = 0.0f;
  if (lowest > highest) return result;
  const auto [first, last] = frames_between(activations, base::saturating_sub(time_ms, kNearMs),
                                            base::saturating_add(time_ms, kNearMs));
  // The pitch counter is wider than uint8_t, so the loop still ends when highest is 255.
  for (std::uint64_t i = first; i < last; ++i)
    for (unsigned p = lowest; p <= highest; ++p) {
      const auto key = static_cast<std::uint8_t>(p);
      raise(
          result,
          (use_onsets ? activations.onset_at(i, key) : activations.note_at(i, key)).value_or(0.0f));
    }
  return result;
}

float note_activation_peak_between(const pitch::BasicPitchOutput& activations,
                                   std::uint64_t from_ms, std::uint64_t to_ms,
                                   std::uint8_t pitch) noexcept {
  float result = 0.0f;
  if (from_ms > to_ms) return result;
  // A semitone to either side counts too, within 0 to 127: pitch 40 reads 39 to 41, pitch 0 reads
  // 0 and 1.
  const unsigned low = pitch == 0 ? 0u : pitch - 1u;
  const unsigned high = std::min(pitch + 1u, 127u);
  const auto [first, last] = frames_between(activations, from_ms, to_ms);
  for (std::uint64_t i = first; i < last; ++i)
    for (unsigned p = low; p <= high; ++p)
      raise(result, activations.note_at(i, static_cast<std::uint8_t>(p)).value_or(0.0f));
  return result;
}

// Expects interleaved samples and returns one level per note, in the order of the notes. The level
// is the RMS over all channels from the note's start to its end, or for 160 ms if the note is
// longer.
std::vector<float> note_attack_level_db(std::span<const float> samples, std::uint64_t channels,
                                        std::uint64_t sample_rate,
                                        std::span<const DetectedNote> notes) {
  const std::uint64_t frames = channels == 0 ? 0 : samples.size() / channels;
  // ms x rate / 1000 in 128 bits, truncated and limited to the frame count.
  const auto frame_at = [&](std::uint64_t ms) {
    // The product could overflow 64 bits for a very large time. At 44100 Hz, 1500 ms gives frame
    // 66150.
    const unsigned __int128 f = static_cast<unsigned __int128>(ms) * sample_rate / 1000;
    return static_cast<std::uint64_t>(std::min<unsigned __int128>(f, frames));
  };
  std::vector<float> levels;
  levels.reserve(notes.size());
  for (const DetectedNote& note : notes) {
    const std::uint64_t first = frame_at(note.start_ms);
    std::uint64_t last =
        frame_at(std::min(base::saturating_add(note.start_ms, kAttackMs), note.end_ms));
    // Takes at least one frame for a very short note, but never reads past the take.
    last = std::min(std::max(last, base::saturating_add(first, std::uint64_t{1})), frames);
    // Reached when the note starts at or after the end of the samples, or when there are no
    // samples or channels.
    if (first >= last) {
      levels.push_back(-100.0f);
      continue;
    }
    double squares = 0.0;
    for (std::uint64_t i = first * channels; i < last * channels; ++i) {
      const double x = samples[i];
      // Samples that are not finite add nothing but still count in the divisor, as silence would.
      if (std::isfinite(x)) squares += x * x;
    }
    const auto rms =
        static_cast<float>(std::sqrt(squares / static_cast<double>((last - first) * channels)));
    // The floor of 1e-5 equals -100 dB, the same value a note without samples gets; an RMS of 0.1
    // gives -20 dB.
    levels.push_back(20.0f * std::log10(std::max(rms, 1e-5f)));
  }
  return levels;
}

}  // namespace grumbolt
