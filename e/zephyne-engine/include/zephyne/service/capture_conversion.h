#pragma once
// What the plug-in received, turned into a drum score: a take of captured audio, a
// drum stem file handed over by the host program, or captured MIDI notes. Audio is
// noise-gated, analysed (once more at sensitivity 0.88 when nothing was found) and
// given the host's tempo and metre. Also the playback schedule of a score. Failures
// are the display texts; the caller's score is never touched. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "onset/drum_score.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"
#include "vst3/preview_player.h"
#include "zephyne/domain/analysis_options.h"
#include "zephyne/service/transcription.h"

namespace zephyne {

inline constexpr std::string_view kNoAudioCapturedText =
    "No audio was captured. Play audio through the track while Capture is active.";
inline constexpr std::string_view kNoMidiCapturedText = "No MIDI drum notes were captured.";
inline constexpr std::string_view kCancelledText = "Transcription cancelled.";
// The sensitivity of the one retry after nothing was found.
inline constexpr float kRetrySensitivity = 0.88f;

// The gate's reading of a buffer: 25 ms windows (at least 64 frames) every half
// window, their levels, and which windows pass.
struct NoiseGatePlan {
  std::uint64_t window = 0;   // frames
  std::uint64_t hop = 0;      // frames
  std::vector<float> levels;  // RMS of the frames' channel mean, per window
  float reference = 0.0f;     // the 98th-percentile level
  float threshold = 0.0f;     // max(reference x 0.032, 0.0042); 0 when all is silenced
  bool silence_all = false;   // reference below 0.004
  std::vector<bool> passes;   // per window
};

// Which windows a gate at `threshold` lets through: a level at or above it opens
// the gate for 10 more windows, one at or above half of it while open holds it for
// 5 more; every window while open passes, and so does the one before it.
std::vector<bool> gate_passes(std::span<const float> levels, float threshold);

// The plan, or none when the gate leaves the buffer alone (no channels, fewer
// samples than channels, or rate 0). [worker]
std::optional<NoiseGatePlan> plan_noise_gate(const pcm::AudioBuffer& audio);
// Zeroes every frame whose window does not pass, in all channels. [worker]
void apply_noise_gate(pcm::AudioBuffer& audio);

// Raises a quiet take to the analysis level (as the analysis would), gates it,
// analyses, and retries once at 0.88 when the first run found no onsets
// below that sensitivity. Fractions go to `progress` as 0.72 x, then 0.72 + 0.2 x.
// A known clock gives the score its tempo and the grid its tempo (and phase). [worker]
std::expected<onset::DrumScore, std::string> transcribe_gated(
    pcm::AudioBuffer audio, const std::string& title, const AnalysisOptions& options,
    const pcm::CancelToken& token, vst3::JobProgress& progress,
    const std::optional<KnownClock>& clock = std::nullopt);

// A take of host audio: "Captured Drum Take" at the host's tempo (when finite and
// 20..300 BPM; its hits then snapped to the host's grid) and metre. [worker]
std::expected<onset::DrumScore, std::string> convert_captured_audio(const vst3::CapturedAudio& take,
                                                                    const AnalysisOptions& options,
                                                                    const pcm::CancelToken& token,
                                                                    vst3::JobProgress& progress);

// A drum stem file, titled after its name; a `tempo` finite and within 20..300 BPM
// replaces the analysed one, limited to 40..240, and the grid follows it. [worker]
std::expected<onset::DrumScore, std::string> convert_audio_file(const std::filesystem::path& path,
                                                                const AnalysisOptions& options,
                                                                std::optional<double> tempo,
                                                                const pcm::CancelToken& token,
                                                                vst3::JobProgress& progress);

// Captured notes as hits by their General MIDI keys, at the host tempo limited to
// 40..240 (120 when not finite) and the host metre. [worker]
std::expected<onset::DrumScore, std::string> convert_captured_midi(const vst3::CapturedMidi& take,
                                                                   const std::string& title);

// The host metre as a score metre: numerator 1..16, a denominator other than 2, 4,
// 8 or 16 becomes 4.
onset::TimeSignature host_time_signature(std::uint16_t numerator,
                                         std::uint16_t denominator) noexcept;

// The score as the preview player and the MIDI output play it: one note on channel
// 9 per hit, 60..1500 ms long (at least 0.08 beats), at the score tempo taken
// 20..300 BPM. [worker, allocates]
vst3::PreviewSequence build_schedule_notes(const onset::DrumScore& score,
                                           std::uint64_t schedule_number, double origin_beats);

}  // namespace zephyne
