/*
 * Turns onset, offset, frame and velocity activations into notes for 88 keys. decode_frames takes
 * the frames in time order and moves each key from idle to sounding, perhaps to sounding with a
 * known offset, and back to idle, when emit stores the note. refine_peak finds the peaks and
 * places them between the 10 ms frames. The key states and notes last from one call to the next,
 * so a note may cross segments. finish comes last: it closes open notes and moves the list out.
 */
#include "pitch/transcription/piano_notes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pitch {

namespace {

constexpr std::uint64_t kShortestMs = 24;  // notes must be longer
constexpr float kOffsetThreshold = 0.3f;
constexpr float kActivityFloor = 0.1f;

// Stops at 0 and at the largest value instead of wrapping: an onset at 0 ms with a shift of -5
// stays at 0.
std::uint64_t saturating_shift(std::uint64_t t, std::int64_t shift) {
  if (shift < 0) {
    const auto down = static_cast<std::uint64_t>(-shift);
    return t > down ? t - down : 0;
  }
  const auto up = static_cast<std::uint64_t>(shift);
  return t > std::numeric_limits<std::uint64_t>::max() - up
             ? std::numeric_limits<std::uint64_t>::max()
             : t + up;
}

std::uint64_t gap(std::uint64_t later, std::uint64_t earlier) {
  return later > earlier ? later - earlier : 0;
}

}  // namespace

// Returns the peak's distance from frame a in ms, from -5 to 5, or nothing if a is not a peak
// above the threshold. Away from the peak the values must not rise again within radius frames.
std::optional<std::int64_t> refine_peak(std::span<const float> m, std::size_t count, std::size_t a,
                                        std::size_t key, float threshold, std::size_t radius) {
  const auto v = [&](std::size_t t) { return m[t * 88 + key]; };
  const float top = v(a);
  if (!(top > threshold)) return std::nullopt;
  if (a > 0 && v(a - 1) > top) return std::nullopt;
  if (a + 1 < count && v(a + 1) > top) return std::nullopt;
  for (std::size_t d = 2; d <= radius; ++d) {
    if (a >= d && v(a - d) > v(a - d + 1)) return std::nullopt;
    if (a + d <= count - 1 && v(a + d) > v(a + d - 1)) return std::nullopt;
  }
  const float p = a > 0 ? v(a - 1) : top;
  const float n = a + 1 < count ? v(a + 1) : top;
  // On a plateau only the first frame counts, so one onset is not found twice.
  if (a > 0 && top == p) return std::nullopt;  // flat top
  const float h = top - (std::isnan(p) ? n : std::min(p, n));
  // The higher neighbour pulls the peak towards itself. With 0.25, 0.75 and 0.5, h is 0.5 and r is
  // 0.25, which rounds to a shift of 3 ms.
  const float r = h > 0.0f ? (n - p) / (2.0f * h) : 0.0f;
  return static_cast<std::int64_t>(std::round(std::clamp(r, -0.5f, 0.5f) * 10.0f));
}

PianoNoteDecoder::PianoNoteDecoder(float onset_threshold) : onset_threshold_(onset_threshold) {}

void PianoNoteDecoder::emit(std::size_t k, std::uint64_t end_ms) {
  const Key& key = keys_[k];
  // Key 0 becomes MIDI pitch 21, the lowest note of an 88-key piano.
  notes_.push_back(TranscribedNote{"piano-note", key.onset_ms, end_ms, key.confidence,
                                   static_cast<std::uint8_t>(k + 21), key.velocity, 0.0f});
}

void PianoNoteDecoder::decode_frames(const PianoActivations& s, std::uint64_t segment_start,
                                     std::size_t first, std::size_t end) {
  for (std::size_t t = first; t < end && t < s.frame_count; ++t) {
    const std::uint64_t now = (segment_start + t) * 10;
    for (std::size_t k = 0; k < 88; ++k) {
      Key& key = keys_[k];
      if (auto shift = refine_peak(s.onsets, s.frame_count, t, k, onset_threshold_, 2)) {
        const std::uint64_t onset = saturating_shift(now, *shift);
        // A new onset on a sounding key ends the earlier note there. If that note lasted 24 ms or
        // less it is dropped, and the new onset takes its place.
        if (key.phase != Phase::Idle && gap(onset, key.onset_ms) > kShortestMs) emit(k, onset);
        key.phase = Phase::Sounding;
        key.onset_ms = onset;
        key.confidence = s.onsets[t * 88 + k];
        const float v = std::round(s.velocities[t * 88 + k] * 128.0f);
        // 0.5 gives 64, and 1.0 gives 128, which is cut to 127. NaN becomes 1, as casting it to an
        // integer would be undefined.
        key.velocity =
            static_cast<std::uint8_t>(std::clamp(std::isnan(v) ? 1.0f : v, 1.0f, 127.0f));
        // The onset frame skips the checks below, so a note cannot end in the frame that starts
        // it.
        continue;
      }
      if (key.phase == Phase::Idle) continue;
      if (key.phase == Phase::Sounding) {
        if (auto shift = refine_peak(s.offsets, s.frame_count, t, k, kOffsetThreshold, 4)) {
          key.offset_ms = saturating_shift(now, *shift);
          key.phase = Phase::SoundingWithOffset;
        }
      }
      // An offset peak alone does not end a note; the frame activation must fall to the floor.
      if (s.frames[t * 88 + k] <= kActivityFloor) {
        std::uint64_t end_ms = now;
        if (key.phase == Phase::SoundingWithOffset) {
          const std::uint64_t c = key.offset_ms;
          // The offset is used only if it lies nearer to now than to the onset. With an onset at
          // 100 and now at 200, an offset at 180 ends the note, but one at 120 is ignored and the
          // end is 200.
          if (gap(now, c) < gap(c, key.onset_ms)) end_ms = c;
        }
        key.phase = Phase::Idle;
        if (gap(end_ms, key.onset_ms) > kShortestMs) emit(k, end_ms);
      }
    }
  }
}

std::vector<TranscribedNote> PianoNoteDecoder::finish(std::uint64_t duration_ms) {
  for (std::size_t k = 0; k < 88; ++k) {
    if (keys_[k].phase == Phase::Idle) continue;
    keys_[k].phase = Phase::Idle;
    if (gap(duration_ms, keys_[k].onset_ms) > kShortestMs) emit(k, duration_ms);
  }
  std::stable_sort(notes_.begin(), notes_.end(),
                   [](const TranscribedNote& a, const TranscribedNote& b) {
                     return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
                   });
  return std::move(notes_);
}

}  // namespace pitch
