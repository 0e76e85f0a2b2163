#pragma once
// The records that cross between the melody engine and its job thread: the jobs,
// the messages that come back, the playback content built from a score, and the
// one table of job bodies that do the slow work.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "brisquel/domain/score.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"
#include "vst3/preview_player.h"

namespace brisquel {

// Immutable note events in beats, shared between the engine, the audio thread
// and the worker threads; the player reads it through a plain pointer while the
// engine holds it.
using PlayerContent = std::shared_ptr<const vst3::PreviewSequence>;

// Events in beats at the score's effective tempo: a start at least 0, a length
// of at least 0.03 s, channel 0, note at most 127, velocity 1..127.
PlayerContent build_player_content(const SingleTrackScore& score, std::uint64_t generation,
                                   double origin_beats);
// No events, origin 0, tempo 120.
PlayerContent empty_player_content(std::uint64_t generation);

// Which job a `TranscriptionJob` is; the numbers are the tags.
enum class JobKind : std::uint8_t { CapturedAudio = 0, CapturedMidi, AudioFile, FullTrack, MidiFile };

struct FullTrackJob {
  float tempo = 120.0f;
  std::filesystem::path path;
};
struct AudioFileJob {
  std::filesystem::path path;
};
struct MidiFileJob {
  std::filesystem::path path;
};

struct TranscriptionJob {
  pcm::CancelToken token;  // replaced by the submit
  std::variant<vst3::CapturedAudio, vst3::CapturedMidi, AudioFileJob, FullTrackJob, MidiFileJob>
      payload;

  JobKind kind() const noexcept { return static_cast<JobKind>(payload.index()); }
};

struct ResultMessage {
  SingleTrackScore score;
  std::string status;
  std::optional<std::string> title;
  double origin_beats = 0.0;
};
struct NoticeMessage {
  std::string text;
};
using EngineMessage = std::variant<ResultMessage, NoticeMessage>;

// What a job body returns: the score with the title it found, or the failure
// text the user sees.
struct JobScore {
  SingleTrackScore score;
  std::optional<std::string> title;
};
using JobOutcome = std::expected<JobScore, std::string>;

// The job bodies. Each runs on the job thread, polls its token and reports on
// the progress record; a body may throw, which reads as a failure with the
// exception's text.
struct JobBodies {
  std::function<JobOutcome(const vst3::CapturedAudio&, const pcm::CancelToken&,
                           vst3::JobProgress&)>
      captured_audio;
  std::function<JobOutcome(const vst3::CapturedMidi&, const pcm::CancelToken&,
                           vst3::JobProgress&)>
      captured_midi;
  // The path, whether a tempo is given, the tempo.
  std::function<JobOutcome(const std::filesystem::path&, bool, float, const pcm::CancelToken&,
                           vst3::JobProgress&)>
      audio_file;
  std::function<JobOutcome(const std::filesystem::path&, const pcm::CancelToken&,
                           vst3::JobProgress&)>
      midi_file;
};

}  // namespace brisquel
