#pragma once
// One transcription request as the job slot holds it, and the job road the worker
// runs for it: the conversion by kind, then on success stage 4, the score's playback
// schedule and the status line. Whether the outcome is published (token, newer
// request, shutdown) is the worker's decision. [worker]

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "onset/drum_score.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"
#include "vst3/preview_player.h"
#include "zephyne/domain/analysis_options.h"

namespace zephyne {

// A drum stem handed over by the host program.
struct HostStemRequest {
  std::string path;
  std::optional<double> tempo;  // BPM
};

struct TranscriptionRequest {
  // Kind codes: 0 captured audio, 1 captured MIDI, 3 host stem, 5 an empty slot.
  std::variant<std::monostate, vst3::CapturedAudio, vst3::CapturedMidi, HostStemRequest> payload;
  pcm::CancelToken token;
  std::uint64_t generation = 0;  // the slot generation at submission

  std::uint8_t kind() const noexcept;
};

struct JobSuccess {
  onset::DrumScore score;
  std::string status;
  double origin_beats = 0.0;  // never negative
};
struct JobFailure {
  std::string error;
};
using JobOutcome = std::variant<JobSuccess, JobFailure>;

struct JobResult {
  JobOutcome outcome;
  std::optional<vst3::PreviewSequence> schedule;  // with every success
};

// The schedule number after `previous`, skipping 0 when the counter wraps.
std::uint64_t next_schedule_number(std::uint64_t previous) noexcept;

// Runs `request` on a copy of `options` with autoSeparate cleared; a success gets
// stage 4 at 0.96, the schedule numbered `schedule_number` and its status line. An
// empty slot gives no result. [worker]
std::optional<JobResult> run_transcription_job(const TranscriptionRequest& request,
                                               const AnalysisOptions& options,
                                               vst3::JobProgress& progress,
                                               std::uint64_t schedule_number);

}  // namespace zephyne
