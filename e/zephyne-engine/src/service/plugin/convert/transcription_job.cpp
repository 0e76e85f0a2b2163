/*
 * Runs one transcription request to its end: the type held in the payload picks the conversion,
 * and the resulting score gets a status line and a numbered note schedule. A failed conversion
 * gives an outcome without a schedule; a payload of none of the three types gives no result at
 * all. Captures bring an origin with them, while for an imported stem it stays 0.
 */
#include "zephyne/service/transcription_job.h"

#include <fmt/format.h>

#include <cmath>

#include "zephyne/service/capture_conversion.h"

namespace zephyne {

namespace {

constexpr std::uint8_t kStageEngraving = 3;
constexpr std::uint8_t kStageSyncing = 4;
constexpr float kInstalledFraction = 0.96f;

// NaN, infinite and negative origins become 0, so the schedule is built from a finite origin of at
// least 0.
double origin_of(double beats) noexcept {
  return std::isfinite(beats) && beats > 0.0 ? beats : 0.0;
}

}  // namespace

// The number follows the held type's position in the variant, so reordering the payload's types
// changes the kinds and, with them, the status text chosen below.
std::uint8_t TranscriptionRequest::kind() const noexcept {
  switch (payload.index()) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 3;
    default:
      return 5;
  }
}

// Zero is skipped when the counter wraps: after 2^64 - 1 comes 1.
std::uint64_t next_schedule_number(std::uint64_t previous) noexcept {
  const std::uint64_t next = previous + 1;
  return next == 0 ? 1 : next;
}

std::optional<JobResult> run_transcription_job(const TranscriptionRequest& request,
                                               const AnalysisOptions& options,
                                               vst3::JobProgress& progress,
                                               std::uint64_t schedule_number) {
  AnalysisOptions copy = options;
  copy.autoSeparate = false;
  std::expected<onset::DrumScore, std::string> score;
  double origin = 0.0;
  if (const auto* audio = std::get_if<vst3::CapturedAudio>(&request.payload)) {
    score = convert_captured_audio(*audio, copy, request.token, progress);
    origin = origin_of(audio->origin);
  } else if (const auto* midi = std::get_if<vst3::CapturedMidi>(&request.payload)) {
    progress.set_stage(kStageEngraving);
    score = convert_captured_midi(*midi, "Captured MIDI Drums");
    origin = origin_of(midi->origin);
  } else if (const auto* stem = std::get_if<HostStemRequest>(&request.payload)) {
    score = convert_audio_file(stem->path, copy, stem->tempo, request.token, progress);
  } else {
    return std::nullopt;
  }
  if (!score) return JobResult{JobFailure{std::move(score.error())}, std::nullopt};

  progress.set_stage_and_fraction(kStageSyncing, kInstalledFraction);
  const std::size_t hits = score->events.size();
  std::string status;
  switch (request.kind()) {
    case 0:
      status = fmt::format("Transcribed {} drum hits (no separation)", hits);
      break;
    case 1:
      status = fmt::format("Captured {} MIDI drum hits", hits);
      break;
    default:
      status = fmt::format("Imported {} ({} hits)", score->title, hits);
      break;
  }
  // The schedule is built while the score is still whole. The JobFailure is a placeholder,
  // replaced on the next line, where the score is moved away.
  JobResult result{JobFailure{}, build_schedule_notes(*score, schedule_number, origin)};
  result.outcome = JobSuccess{std::move(*score), std::move(status), origin};
  return result;
}

}  // namespace zephyne
