#pragma once
// Cleaning raw note events against the audio they came from. Six passes run in a
// fixed order (re-attack splits, release tails, gating and joins, vibrato
// consolidation, sustain merging, harmonic ghosts), then every note gets a bend
// curve and becomes a score note. Times are integer milliseconds from the start of
// the analysed audio; the audio is the take's mono signal at its own rate.
//
// Every pass leaves the list unchanged when the audio is not mono, has no rate or
// the list is too short for it; too little audio around a note means no
// measurement, never a failure. Cancellation is the only failure, and a cancelled
// pass returns nothing of its work. All of this runs on the job thread. [worker]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "brisquel/domain/score.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace brisquel {

// The working note of the passes, as the note model's decoding makes it.
struct DetectedNote {
  std::optional<std::vector<float>> payload;  // the model's data, carried along
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::uint8_t pitch = 0;  // MIDI note number
  std::uint8_t velocity = 0;
  friend bool operator==(const DetectedNote&, const DetectedNote&) = default;
};

// One bend point in milliseconds and cents.
struct BendPointMs {
  std::uint64_t time_ms = 0;
  float cents = 0.0f;
  friend bool operator==(const BendPointMs&, const BendPointMs&) = default;
};

struct TranscribedNote {
  std::vector<BendPointMs> bend;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  friend bool operator==(const TranscribedNote&, const TranscribedNote&) = default;
};

// The only way a pass fails.
enum class RefineError : std::uint8_t { Cancelled };

using RefineResult = std::expected<std::vector<DetectedNote>, RefineError>;

// Search range and thresholds handed to the monophonic pitch detector.
struct DetectorSettings {
  double lowest_hz = 0.0;
  double highest_hz = 0.0;
  double min_mean_power = 0.0;
  double pick_threshold = 0.0;
};

// The monophonic pitch detector: a window of samples and its rate in, a frequency
// in Hz out, or nothing when the window holds no clear pitch in the range.
using PitchDetector = std::function<std::optional<double>(
    std::span<const float> window, std::uint32_t sample_rate, const DetectorSettings& settings)>;

// --- Signal measures -------------------------------------------------------------

// Sample index of time `t_ms` (t x rate / 1000, integer), clamped to the buffer.
std::uint64_t sample_at_ms(const pcm::AudioBuffer& audio, std::uint64_t t_ms);

// Root mean square of the samples of [t, t + length) ms; 0 for an empty range.
float rms(const pcm::AudioBuffer& audio, std::uint64_t t_ms, std::uint64_t length_ms);

// How far the signal at `t_ms` is from repeating at the period of `pitch`: 0 is
// perfectly periodic, about 1 or more is noise; capped at 2. None when the window
// does not fit the buffer, is silent, or the pitch gives no lag range.
std::optional<float> periodicity(const pcm::AudioBuffer& audio, std::uint64_t t_ms,
                                 std::uint8_t pitch);

// The median `periodicity` of five probes inside [a, b] ms that are loud enough;
// none for spans under 30 ms or when no probe counts.
std::optional<float> median_periodicity(const pcm::AudioBuffer& audio, std::uint64_t a_ms,
                                        std::uint64_t b_ms, std::uint8_t pitch);

// --- The passes, in pipeline order -------------------------------------------------

RefineResult split_harmonic_reattacks(std::vector<DetectedNote> notes,
                                      const pcm::AudioBuffer& audio,
                                      const pcm::CancelToken& cancel);
RefineResult trim_release_tails(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                                const pcm::CancelToken& cancel);
RefineResult gate_and_join(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                           const pcm::CancelToken& cancel);
RefineResult consolidate_vibrato(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                                 const pcm::CancelToken& cancel, const PitchDetector& detector);
RefineResult merge_sustained(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                             const pcm::CancelToken& cancel, const PitchDetector& detector);
RefineResult remove_harmonic_ghosts(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                                    const pcm::CancelToken& cancel);

// --- Bends and final notes ---------------------------------------------------------

// Frame range [first, end) of the salience matrix that covers a span in ms.
struct FrameRange {
  std::size_t first = 0;
  std::size_t end = 0;
};

// CREPE salience of the take: 360 bins per frame, one frame per 10 ms.
struct SalienceView {
  std::span<const float> values;  // frame after frame, 360 values each
  // The pitch tracker's frames of a span; when empty, the frames whose time
  // (index x 10 ms) lies inside [start, end].
  std::function<FrameRange(std::uint64_t start_ms, std::uint64_t end_ms)> frames_for_span;
};

// The note model's own bend contour: points in (ms, semitones within +-2).
using ContourBend = std::function<std::vector<std::pair<std::uint64_t, float>>(
    std::uint8_t pitch, std::uint64_t start_ms, std::uint64_t end_ms)>;

// Where bend curves come from; either source may be absent (then no bends).
struct PitchEvidence {
  std::optional<SalienceView> salience;
  ContourBend contour;
};

inline constexpr std::size_t kSalienceBins = 360;

std::vector<TranscribedNote> attach_bends(std::vector<DetectedNote> notes,
                                          const PitchEvidence& evidence);

// Score notes in seconds and semitones, ids by input position, sorted by (start,
// pitch); records with an impossible pitch or an empty span are left out.
std::vector<MidiNote> finish_notes(std::vector<TranscribedNote> notes);

// The six passes, then the progress step, one more cancellation check, bends and
// final notes. `progress` gets min(p + 0.02, 0.98) after the passes.
std::expected<std::vector<MidiNote>, RefineError> refine_transcription(
    std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio, const pcm::CancelToken& cancel,
    const PitchDetector& detector, const PitchEvidence& evidence, float p,
    const std::function<void(float)>& progress);

// Finds the Basic Pitch model through the model locator built from the folders;
// none when no locator is given or it finds nothing.
using BasicPitchLocator = std::function<std::optional<std::filesystem::path>(
    std::span<const std::filesystem::path> folders)>;
std::optional<std::filesystem::path> find_basic_pitch_model(
    std::span<const std::filesystem::path> folders, const BasicPitchLocator& locator);

}  // namespace brisquel
