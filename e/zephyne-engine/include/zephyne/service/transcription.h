#pragma once
// The drum analysis of a transcription job: drum audio in, a quantized drum score
// out, with the hits snapped to a grid whose phase follows the hits. Every input is
// analysed as an isolated drum stem. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "onset/drum_score.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne {

inline constexpr std::string_view kNoOnsetsText =
    "No confident drum onsets were found. Try raising detection sensitivity or supplying an "
    "isolated drum stem.";

// Why an analysis gave no score: cancelled, no hit found (the one failure a retry at a
// higher sensitivity may mend), or another failure with its text.
struct AnalysisFailure {
  enum class Kind : std::uint8_t { cancelled, no_onsets, message };
  Kind kind = Kind::message;
  std::string message;  // the display text; empty when cancelled

  static AnalysisFailure cancelled() { return {Kind::cancelled, {}}; }
  static AnalysisFailure no_onsets() { return {Kind::no_onsets, std::string(kNoOnsetsText)}; }
  friend bool operator==(const AnalysisFailure&, const AnalysisFailure&) = default;
};

// Receives the fraction done, 0..1, rising: 0.6 before the pass, 0.84 after it,
// 1.0 at the end. [worker]
using AnalysisProgress = std::function<void(float fraction)>;

// The tempo a caller already knows for its audio (the host's, or one handed over with a
// stem) and, in a capture, the host beat at the take's first sample. The score takes
// this tempo and its hits are snapped to a grid of it: with the beat position, the
// grid's lines are the host's own subdivisions of its beats; without, the grid takes
// the hits' phase as it does at a detected tempo.
struct KnownClock {
  float tempo_bpm = 120.0f;
  std::optional<double> origin_beats;
};

// Runs the drum analysis pass at the options' sensitivity, assembles the score
// (title, the found tempo or 120, or the known clock's tempo; 4/4, the audio's length,
// the hits) and snaps it to the options' grid at their strength. `stem` is set by every
// caller: no input is separated. The token is checked before and after each step.
// [worker]
std::expected<onset::DrumScore, AnalysisFailure> transcribe_drum_audio(
    const pcm::AudioBuffer& audio, bool stem, const std::string& title,
    const AnalysisOptions& options, const pcm::CancelToken& token, const AnalysisProgress& progress,
    const std::optional<KnownClock>& clock = std::nullopt);

// Quantizes to `subdivisions` steps per beat (1..16) at the score's tempo (taken
// 20..320 BPM). The grid's phase is the weighted mean phase of the hits (kicks and
// snares count twice), dropped within 6 ms of a grid line and when the hits do not
// agree on it (spread over the step); with `origin_beats` (the host beat at score
// time 0) it is the host's, unless the hits agree on a phase more than a quarter step
// from the host's lines (a take not played to the host's beat). A straight grid (2, 4 or 8 steps)
// gives way to its triplet twin (3, 6 or 12) when the hits sit on that clearly better. Hits further
// apart than one onset stay so and in their order: none moves more than half of what
// separates it from its neighbour beyond that. Strength not finite -> 1, else 0..1;
// strength 0 or no hits quantize on the plain grid. The result is normalised.
// [any thread]
std::expected<onset::DrumScore, std::string> quantize_phase_aligned(
    const onset::DrumScore& score, std::uint8_t subdivisions, float strength,
    std::optional<double> origin_beats = std::nullopt);

}  // namespace zephyne
