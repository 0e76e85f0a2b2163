#pragma once
// The drum analysis of a transcription job: drum audio in, a quantized drum score
// out, with the hits snapped to a grid whose phase follows the hits. Every input is
// analysed as an isolated drum stem. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "onset/drum_score.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne {

struct AnalysisFailure {
  enum class Kind : std::uint8_t { cancelled, message };
  Kind kind = Kind::message;
  std::string message;  // only for Kind::message

  static AnalysisFailure cancelled() { return {Kind::cancelled, {}}; }
  friend bool operator==(const AnalysisFailure&, const AnalysisFailure&) = default;
};

inline constexpr std::string_view kNoOnsetsText =
    "No confident drum onsets were found. Try raising detection sensitivity or supplying an "
    "isolated drum stem.";

// Receives the fraction done, 0..1, rising: 0.6 before the pass, 0.84 after it,
// 1.0 at the end. [worker]
using AnalysisProgress = std::function<void(float fraction)>;

// Runs the drum analysis pass at the options' sensitivity, assembles the score
// (title, the found tempo or 120, 4/4, the audio's length, the hits) and snaps it to
// the options' grid at their strength. `stem` is set by every caller: no input is
// separated. The token is checked before and after each step. [worker]
std::expected<onset::DrumScore, AnalysisFailure> transcribe_drum_audio(
    const pcm::AudioBuffer& audio, bool stem, const std::string& title,
    const AnalysisOptions& options, const pcm::CancelToken& token,
    const AnalysisProgress& progress);

// Quantizes to `subdivisions` steps per beat (1..16) on a grid shifted to the
// weighted mean phase of the hits (kicks and snares count twice); a shift within
// 6 ms of a grid line is dropped, and so is one the hits do not agree on (spread
// over the step). A straight grid (2, 4 or 8 steps) gives way to its triplet twin
// (3, 6 or 12) when the hits sit on that clearly better. Strength not finite -> 1,
// else 0..1; strength 0 or no hits quantize on the plain grid. The tempo is taken
// 20..320 BPM. The result is normalised. [any thread]
std::expected<onset::DrumScore, std::string> quantize_phase_aligned(const onset::DrumScore& score,
                                                                    std::uint8_t subdivisions,
                                                                    float strength);

}  // namespace zephyne
