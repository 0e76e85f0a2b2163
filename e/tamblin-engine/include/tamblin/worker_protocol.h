#pragma once
// The messages between the user interface and the engine's worker thread
// "tamblin-worker": the jobs it runs, the events it answers with, the ticket
// that ties every event to its job and the numbered progress stages.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pcm/audio_buffer.h"
#include "tamblin/chord_timeline_event.h"
#include "tamblin/key_signature.h"
#include "tamblin/playback_source.h"
#include "tamblin/practice_session.h"
#include "tamblin/song_loading.h"
#include "tamblin/stem_paths.h"

namespace tamblin {

// Chosen by the submitter and repeated unchanged in every event of the job.
struct JobTicket {
  std::uint64_t generation = 0;  // advanced for every new session
  std::uint64_t serial = 0;      // advanced for every submitted job
  friend bool operator==(const JobTicket&, const JobTicket&) = default;
};

// The progress stage; its code indexes the catalog key. 21 means no job runs.
enum class WorkerStage : std::uint8_t {
  Audio = 0,
  Project = 1,
  Save = 2,
  Prepare = 3,
  Verify = 4,
  Model = 5,
  Separate = 6,
  WriteStems = 7,
  LoadStems = 8,
  Harmony = 9,
  Key = 10,
  ChordModel = 11,
  Chords = 12,
  Timeline = 13,
  Export = 14,
  Mix = 15,
  Speed = 16,
  Pitch = 17,
  Master = 18,
  Encode = 19,
  Finalize = 20,
  Idle = 21,
};

// "worker.audio" … "worker.finalize"; empty for Idle and unknown codes.
std::string_view worker_stage_key(WorkerStage stage) noexcept;
// The English text of the stage ("Decoding audio" …); empty for Idle.
std::string_view worker_stage_text(WorkerStage stage) noexcept;

struct StageCounts {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  friend bool operator==(const StageCounts&, const StageCounts&) = default;
};

// A stage with what the status line shows beside its text.
struct StageRecord {
  WorkerStage stage = WorkerStage::Idle;
  bool mp3 = false;                   // Encode only: MP3 rather than WAV
  std::optional<StageCounts> counts;  // Separate, WriteStems, LoadStems, Chords, Mix
  friend bool operator==(const StageRecord&, const StageRecord&) = default;
};

// A stage record with no flag and no counts.
inline StageRecord plain_stage(WorkerStage stage) {
  return StageRecord{stage, false, std::nullopt};
}

// Defined by the export job; the protocol only carries them.
struct ExportRequest;
struct BouncedSources;

// ----- jobs, in kind order -----

struct OpenAudioJob {
  JobTicket ticket;
  std::string path;
};
struct SeparateJob {
  JobTicket ticket;
  std::string audio_path;
  std::filesystem::path stems_base_folder;  // default_stems_base_dir or the user's folder
};
struct AnalyzeHarmonyJob {
  JobTicket ticket;
  std::string audio_path;
  std::shared_ptr<const pcm::AudioBuffer> decoded;  // the full mix when already loaded
};
struct ExportJob {
  JobTicket ticket;
  PracticeSession session;
  std::shared_ptr<const ExportRequest> request;
  std::filesystem::path output_path;
  std::shared_ptr<const BouncedSources> bounced;  // may be null
};
struct SaveProjectJob {
  JobTicket ticket;
  std::filesystem::path path;
  PracticeSession session;
};
struct OpenProjectJob {
  JobTicket ticket;
  std::filesystem::path path;
};

using WorkerJob = std::variant<OpenAudioJob, SeparateJob, AnalyzeHarmonyJob, ExportJob,
                               SaveProjectJob, OpenProjectJob>;

JobTicket job_ticket(const WorkerJob& job) noexcept;

// ----- events -----

struct ProgressEvent {
  JobTicket ticket;
  bool has_fraction = false;
  float fraction = 0.0f;  // 0..1
  StageRecord stage;
};
struct AudioOpenedEvent {
  JobTicket ticket;
  LoadedAudio audio;
};
struct SeparatedEvent {
  JobTicket ticket;
  StemPaths stemPaths;
  PlaybackSource source;
};
struct TempoEstimatedEvent {
  JobTicket ticket;
  bool found = false;
  float bpm = 0.0f;  // 0 when not found
};
struct HarmonyResult {
  std::optional<KeySignature> key;
  ChordTimeline chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>();
  // The chord algorithm that built the timeline: "chord-btc-170-hybrid-v1" when
  // the chord model ran, "chord-nnls-hmm-v3" for the spectral path alone.
  std::string chordAlgorithm;
};
struct HarmonyAnalyzedEvent {
  JobTicket ticket;
  HarmonyResult result;
};
struct ExportedEvent {
  JobTicket ticket;
  std::string path;    // the written file
  std::string format;  // "wav" or "mp3", the second text shown to the user
  std::uint64_t durationMs = 0;
  std::uint64_t sourceCount = 0;  // stems summed, or 1 for the full mix
};
struct ProjectSavedEvent {
  JobTicket ticket;
  std::filesystem::path path;  // the final path written
};
// A remark on an opened project; the only one is the stems fallback.
struct ProjectNotice {
  std::string id;
  std::string message;
  std::string fallback;
};
inline constexpr std::string_view kStemsFallbackNoticeId = "stems-unavailable-full-mix-fallback";

struct ProjectOpenedEvent {
  JobTicket ticket;
  PracticeSession session;          // with `source` installed
  PlaybackSource source;            // the stems, or the song as a file source
  std::optional<LoadedAudio> song;  // when the song file (not stems) was loaded
  std::vector<ProjectNotice> notices;
};
struct FailedEvent {
  JobTicket ticket;
  std::string message;
};

using WorkerEvent = std::variant<ProgressEvent, AudioOpenedEvent, SeparatedEvent,
                                 TempoEstimatedEvent, HarmonyAnalyzedEvent, ExportedEvent,
                                 ProjectSavedEvent, ProjectOpenedEvent, FailedEvent>;

JobTicket event_ticket(const WorkerEvent& event) noexcept;
// Every event but Progress and TempoEstimated ends its job.
bool is_result_event(const WorkerEvent& event) noexcept;

}  // namespace tamblin
