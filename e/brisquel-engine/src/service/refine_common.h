#pragma once
// What every refinement pass shares: its preconditions and the mean square of a
// span of milliseconds.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "brisquel/service/refinement.h"

namespace brisquel::detail {

// Mono audio with a rate and at least `min_notes` notes; otherwise a pass hands
// the list back unchanged.
inline bool pass_applies(const std::vector<DetectedNote>& notes, const pcm::AudioBuffer& audio,
                         std::size_t min_notes) {
  return audio.layout.is_mono() && audio.sample_rate != 0 && notes.size() >= min_notes;
}

// Mean of the squared samples of [a, b) ms (both mapped and clamped); 0 when empty.
inline double mean_square_ms(const pcm::AudioBuffer& audio, std::uint64_t a_ms,
                             std::uint64_t b_ms) {
  const std::uint64_t a = sample_at_ms(audio, a_ms);
  const std::uint64_t b = sample_at_ms(audio, b_ms);
  if (b <= a) return 0.0;
  double sum = 0.0;
  for (std::uint64_t i = a; i < b; ++i) {
    const double x = audio.samples[i];
    sum += x * x;
  }
  return sum / static_cast<double>(b - a);
}

// Sorts by (start, pitch), equal notes keeping their order. Sorts keys and moves
// each note once rather than swapping whole records.
inline void sort_by_start_pitch(std::vector<DetectedNote>& notes) {
  struct Key {
    std::uint64_t start;
    std::uint8_t pitch;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i)
    keys.push_back({notes[i].start_ms, notes[i].pitch, i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
  });
  std::vector<DetectedNote> sorted;
  sorted.reserve(notes.size());
  for (const Key& k : keys) sorted.push_back(std::move(notes[k.index]));
  notes = std::move(sorted);
}

inline double pitch_hz(double pitch) {
  return 440.0 * std::exp2((pitch - 69.0) / 12.0);
}

}  // namespace brisquel::detail
