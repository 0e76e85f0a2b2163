#pragma once
// The fixed sequence from loaded melody audio to a clean, graded score: refuse
// unusable audio, run the transcription pipeline, wrap its notes in a score,
// clean it (normalise, prune short notes, bends, normalise again) and grade it.
// Also the two audio measures and the score class the grading uses. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "brisquel/domain/score.h"
#include "brisquel/domain/score_rules.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace brisquel {

// M1 and M2 of a take, over whole 1024-frame blocks of its mono mixdown.
struct AudioCharacter {
  float median_flatness = 0.0f;  // median spectral flatness of the blocks with level
  double onset_rate = 0.0;       // blocks whose level more than doubles, per second
};

inline constexpr std::size_t kCharacterBlockFrames = 1024;

AudioCharacter audio_character(const pcm::AudioBuffer& audio);
// Fewer frames than one per channel: nothing to transcribe.
bool audio_is_unusable(const pcm::AudioBuffer& audio);
// Noise-like audio (flat spectrum, many onsets) makes "no usable result" kind 3.
inline bool noise_like(const AudioCharacter& c) {
  return c.median_flatness > 0.45f && c.onset_rate >= 2.0;
}

// Score class 0..3: 3 dense wide chords, 1 much overlap, 2 fragmentary (or
// repaired), 0 a clean melody.
std::uint8_t classify_transcription(std::span<const MidiNote> notes, bool repaired);

// Failure kinds of the finishing driver.
inline constexpr std::uint8_t kKindCancelled = 0;
inline constexpr std::uint8_t kKindNoResult = 2;
inline constexpr std::uint8_t kKindNoiseLike = 3;

struct TranscriptionSource {
  double duration_s = 0.0;
  std::string fingerprint;
};

// The transcription pipeline with its model input bound in.
using TranscriptionProgress = std::function<void(float fraction)>;
struct TranscriptionPipeline {
  std::function<std::string()> version_text;
  // Notes, or the pipeline's own failure kind.
  std::function<std::expected<std::vector<MidiNote>, std::uint8_t>(
      const pcm::AudioBuffer& audio, const pcm::CancelToken& cancel,
      const TranscriptionProgress& progress)>
      run;
};

// The job's progress: a stage number and a fraction in 0..1.
using JobProgressReport = std::function<void(std::uint8_t stage, float fraction)>;

struct PruneCounts {
  std::uint64_t removed = 0;
  std::uint8_t profile = 0;
  friend bool operator==(const PruneCounts&, const PruneCounts&) = default;
};

struct TranscriptionOutcome {
  SingleTrackScore score;
  ScoreNormalizeStats normalize_stats;  // both normalisation passes summed
  PruneCounts prune_counts;
  BendRepairStats bend_counts;  // without kept bends: the removed points, first counter
  std::uint8_t quality = 0;     // 0..4
};

std::expected<TranscriptionOutcome, std::uint8_t> finish_transcription(
    const pcm::AudioBuffer& audio, const TranscriptionSource& source,
    const TranscriptionPipeline& pipeline, bool keep_bends, std::uint8_t pruning_profile,
    const pcm::CancelToken& cancel, const JobProgressReport& progress);

}  // namespace brisquel
