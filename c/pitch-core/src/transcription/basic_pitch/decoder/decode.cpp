// Notes from the note model's activations.

#include <algorithm>
#include <cmath>
#include <limits>

#include "pitch/transcription/basic_pitch_decode.h"

namespace pitch {

namespace {

constexpr std::size_t kLowFrames = 11;  // low-energy frames that end a scan
// Long loops ask the cancel token once per this many steps, which keeps the check cheap.
constexpr std::size_t kPollFrames = 256;
constexpr std::uint64_t kShortestNoteMs = 30;

// Working state for one decode. Both tracing passes erase cells in remaining as they claim them,
// so a later trace can't reuse that energy, while notes stays untouched for measuring loudness. It
// holds a view and a reference, so the output and params must outlive it.
struct Decoder {
  std::span<const float> notes;
  std::size_t frames = 0;
  KeyRange keys;
  const BasicPitchDecodeParams& params;
  const pcm::CancelToken* cancel;
  std::vector<float> remaining;
  std::vector<TranscribedNote> found;

  bool cancelled() const { return cancel && cancel->is_cancelled(); }
  bool poll(std::size_t step) const { return step % kPollFrames == 0 && cancelled(); }

  float& r(std::size_t f, std::size_t k) { return remaining[f * kPianoKeys + k]; }
  // Also wipes the key on either side, so that energy spilling into a neighbour doesn't become a
  // second note. At the lowest and highest key the missing neighbour is skipped.
  void clear_around(std::size_t f, std::size_t k) {
    const std::size_t from = k == 0 ? 0 : k - 1;
    const std::size_t to = std::min<std::size_t>(k + 1, kPianoKeys - 1);
    for (std::size_t c = from; c <= to; ++c) r(f, c) = 0.0f;
  }
  // Mean of the original activations over start up to but not including end. It needs end > start,
  // or the division is by zero; both callers ensure this.
  float amplitude(std::size_t start, std::size_t end, std::size_t k) const {
    float sum = 0.0f;
    for (std::size_t f = start; f < end; ++f) {
      const std::size_t i = f * kPianoKeys + k;
      sum += i < notes.size() ? notes[i] : 0.0f;
    }
    return std::clamp(sum / static_cast<float>(end - start), 0.0f, 1.0f);
  }
  // Stretches short notes to 30 ms: a start of 1000 with an end of 1012 gives 1030. The sum
  // saturates instead of wrapping. An amplitude of 0.5 becomes velocity 64, since 63.5 rounds up.
  void emit(std::size_t start, std::size_t end, std::size_t k, float a) {
    TranscribedNote note;
    note.source = "basic-pitch";
    note.start_ms = basic_pitch_frame_ms(start);
    const std::uint64_t shortest =
        note.start_ms > std::numeric_limits<std::uint64_t>::max() - kShortestNoteMs
            ? std::numeric_limits<std::uint64_t>::max()
            : note.start_ms + kShortestNoteMs;
    note.end_ms = std::max(basic_pitch_frame_ms(end), shortest);
    note.confidence = a;
    note.pitch = static_cast<std::uint8_t>(k + kLowestPianoKey);
    note.velocity = static_cast<std::uint8_t>(std::clamp(std::round(a * 127.0f), 0.0f, 127.0f));
    found.push_back(std::move(note));
  }

  // From an onset forward until 11 low frames in a row (or the last frame).
  bool trace_from_onset(std::size_t s, std::size_t k) {
    // The scan never reads the last frame, so an onset there has nothing to follow. Testing for
    // zero frames first keeps frames - 1 from wrapping.
    if (frames == 0 || s >= frames - 1) return true;
    const std::size_t last = frames - 1;
    std::size_t i = s + 1;
    std::size_t low = 0;
    while (low < kLowFrames && i < last) {
      // False means cancelled, not that no note was found.
      if (poll(i - s)) return false;
      // One frame at or above the threshold resets the count, so a note survives dips of up to 10
      // frames.
      low = r(i, k) < params.frame_threshold ? low + 1 : 0;
      ++i;
    }
    // Drops the trailing low frames. With s = 10, frames 11 to 20 high and 21 to 31 low, i stops
    // at 32 with low = 11, so end is 21 and the note covers 10 to 20.
    const std::size_t end = i - low;
    // A trace that is too short leaves remaining as it was, so the energy search may still use
    // those cells.
    if (end - s > params.min_onset_frames) {
      const float a = amplitude(s, end, k);
      for (std::size_t f = s; f < end; ++f) {
        if (poll(f - s + 1)) return false;
        clear_around(f, k);
      }
      emit(s, end, k, a);
    }
    return true;
  }

  struct Strongest {
    std::size_t frame = 0;
    std::size_t key = 0;
    float value = 0.0f;
  };
  // Scans the whole grid within the key range. The strict comparison lets the earliest frame, then
  // the lowest key, win a tie. The result is empty when there are no frames.
  std::expected<std::optional<Strongest>, ModelStageError> strongest_remaining() {
    std::optional<Strongest> best;
    for (std::size_t f = 0; f < frames; ++f) {
      if (poll(f)) return std::unexpected(ModelStageError::cancelled());
      for (std::size_t k = keys.lo; k <= keys.hi; ++k) {
        const float v = r(f, k);
        if (!best || v > best->value) best = Strongest{f, k, v};
      }
    }
    return best;
  }

  // Around the strongest remaining activation, clearing as it goes.
  bool trace_around_peak(std::size_t m, std::size_t k) {
    const std::size_t stop = frames - 1;
    // A zeroed cell can't beat a threshold of zero or more, so the same peak isn't picked again.
    r(m, k) = 0.0f;
    std::size_t j = m + 1;
    std::size_t low = 0;
    while (low < kLowFrames && j < stop) {
      if (poll(j - m)) return false;
      // Read before clear_around, which wipes this very cell.
      const float v = r(j, k);
      clear_around(j, k);
      low = v < params.frame_threshold ? low + 1 : 0;
      ++j;
    }
    // Ends one frame sooner than the onset trace does. With m = 50, frames 51 to 60 high and 61 to
    // 71 low, j is 72 and low is 11, so end is 60, exclusive.
    const std::size_t end = j - 1 >= low ? j - 1 - low : 0;
    std::size_t start = m;
    // The backward walk needs m - 1 to be at least 1, as it stops at frame 1 and never reads frame
    // 0. For a smaller m the note starts at the peak.
    if (m >= 2) {
      std::size_t i = m - 1;
      low = 0;
      while (true) {
        if (poll(m - i)) return false;
        const float v = r(i, k);
        clear_around(i, k);
        low = v < params.frame_threshold ? low + 1 : 0;
        if (i < 2 || low >= kLowFrames) break;
        --i;
      }
      // With m = 50, frames 49 to 40 high and 39 to 29 low, i is 29 and low is 11, so start is 40.
      start = i + low;
    }
    // The cells walked over stay cleared even when the note is too short to emit.
    if (end > start && end - start > params.min_search_frames) {
      emit(start, end, k, amplitude(start, end, k));
    }
    return true;
  }
};

}  // namespace

// Frames advance by 256/22050 s, less about 10.3 ms for each full 172 frames. Frame 171 gives 1985
// ms and frame 172 gives 1987 ms, not 1997.
std::uint64_t basic_pitch_frame_ms(std::uint64_t frame) noexcept {
  const float f = static_cast<float>(frame);
  const float windows = static_cast<float>(frame / 172);
  const float seconds = f * 256.0f / 22050.0f - windows * 0.010326076f;
  const float ms = std::round(std::max(seconds, 0.0f) * 1000.0f);
  // The literal is 2^64. Converting a float that large to a 64-bit integer is undefined, so it
  // saturates first.
  if (!(ms < 18446744073709551616.0f)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

std::expected<std::vector<TranscribedNote>, ModelStageError> decode_basic_pitch_notes(
    const BasicPitchOutput& output, const BasicPitchDecodeParams& params,
    const pcm::CancelToken* cancel) {
  const auto cancelled = [&] { return cancel && cancel->is_cancelled(); };
  if (cancelled()) return std::unexpected(ModelStageError::cancelled());
  // Less than one row of activations or an unusable pitch range yields an empty list, not an
  // error. Ruling out max_pitch of 20 or less keeps the subtraction of 21 below from wrapping.
  if (output.notes.size() < kPianoKeys || output.onsets.size() < kPianoKeys ||
      params.max_pitch < params.min_pitch || params.max_pitch <= 20) {
    return std::vector<TranscribedNote>{};
  }
  // Pitches become key indexes counted from 21: a range of 40 to 60 gives keys 19 to 39. Limits
  // beyond the keyboard are clamped.
  const KeyRange keys{params.min_pitch > 21 ? params.min_pitch - 21u : 0u,
                      std::min<std::size_t>(params.max_pitch - 21u, kPianoKeys - 1)};
  if (keys.hi < keys.lo) return std::vector<TranscribedNote>{};
  const std::size_t frames = std::min(output.notes.size(), output.onsets.size()) / kPianoKeys;

  auto onsets =
      infer_onsets(output.notes, output.onsets, frames, keys, params.infer_onsets, cancel);
  if (!onsets) return std::unexpected(std::move(onsets.error()));
  auto peaks = find_onset_peaks(*onsets, frames, keys, params.onset_threshold, cancel);
  if (!peaks) return std::unexpected(std::move(peaks.error()));

  Decoder d{output.notes, frames, keys, params, cancel, {}, {}};
  d.remaining.assign(output.notes.begin(),
                     output.notes.begin() + static_cast<std::ptrdiff_t>(frames * kPianoKeys));
  // Peaks arrive latest first, so a later note has already cleared its cells when an earlier one
  // on the same key is traced, and the earlier trace sees them as low.
  for (std::size_t i = 0; i < peaks->size(); ++i) {
    if (i % kPollFrames == 0 && cancelled()) return std::unexpected(ModelStageError::cancelled());
    const auto [frame, key] = (*peaks)[i];
    if (!d.trace_from_onset(frame, key)) return std::unexpected(ModelStageError::cancelled());
  }
  // Looks for notes that had no onset peak, strongest first, until nothing left exceeds the frame
  // threshold.
  if (params.energy_search) {
    while (true) {
      auto best = d.strongest_remaining();
      if (!best) return std::unexpected(std::move(best.error()));
      if (!*best || !((*best)->value > params.frame_threshold)) break;
      if (cancelled()) return std::unexpected(ModelStageError::cancelled());
      if (!d.trace_around_peak((*best)->frame, (*best)->key)) {
        return std::unexpected(ModelStageError::cancelled());
      }
    }
  }
  if (cancelled()) return std::unexpected(ModelStageError::cancelled());
  // Notes were found out of time order. Those equal in start and pitch keep the order they were
  // found in, onset notes ahead of energy ones.
  std::stable_sort(d.found.begin(), d.found.end(),
                   [](const TranscribedNote& a, const TranscribedNote& b) {
                     return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
                   });
  return std::move(d.found);
}

}  // namespace pitch
