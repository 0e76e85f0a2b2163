#pragma once
// Melody audio to a score: the captured take or a file is brought to mono
// 22,050 Hz, refused when silent, gated, handed to the note model when one is
// plugged in and otherwise (or when the model gives nothing) to the direct pitch
// tracker. Every failure is one text the editor shows. [worker]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "brisquel/domain/score.h"
#include "brisquel/service/pluginproc/jobs.h"
#include "codec/decode.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/transcription/model_stage.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"

namespace brisquel {

// What the model branch is told about the source.
struct TranscriptionRequest {
  std::string title;
  std::string fingerprint;      // "plugin-<seconds with three decimals>"
  double duration_s = 0.0;      // at least 0.2
  std::uint32_t source_rate = 0;
  std::uint16_t source_channels = 1;
};

// The model road on the gated mono 22,050 Hz signal: a score, or a failure kind
// (0 cancelled; any other kind falls back to direct pitch). Empty: no model.
using ModelBranch = std::function<std::expected<SingleTrackScore, std::uint8_t>(
    const pcm::AudioBuffer& gated, const TranscriptionRequest& request,
    const pcm::CancelToken& cancel, vst3::JobProgress& progress)>;

// The note model road: the Basic Pitch model found under the resource roots (or
// the explicit file), its notes refined and finished into a score whose version is
// "basic-pitch@" and the trusted digest. No model, or a model that fails, is a
// failure kind that falls back; a cancel is kind 0.
ModelBranch basic_pitch_branch(
    std::optional<std::filesystem::path> explicit_model = std::nullopt,
    std::optional<pitch::ModelFileIdentity> identity = std::nullopt);

std::expected<SingleTrackScore, std::string> transcribe_audio_buffer(
    const pcm::AudioBuffer& audio, double duration_s, const std::string& title,
    const pcm::CancelToken& cancel, vst3::JobProgress& progress, const ModelBranch& model = {});

// Why an audio file was not loaded: the kind, and the file reader's or the decoder's
// own text of the reason (empty when cancelled).
struct AudioFileError {
  enum class Kind : std::uint8_t { Unreadable, TooLong, Cancelled };
  Kind kind = Kind::Unreadable;
  std::string reason;
  friend bool operator==(const AudioFileError&, const AudioFileError&) = default;
};
// The text the editor shows, naming the file: "Cannot read take.wav: not a regular
// file", "Cannot transcribe take.wav: audio duration exceeds its limit (3601 >
// 3600)", or "Cancelled".
std::string error_text(const AudioFileError& error, const std::filesystem::path& path);

// 512 MiB of file, two channels, an hour, 8,000..384,000 Hz.
codec::AudioDecodeLimits melody_file_limits();

std::expected<pcm::AudioBuffer, AudioFileError> load_audio_file(
    const std::filesystem::path& path, const pcm::CancelToken& cancel,
    const codec::AudioDecodeLimits& limits);

// The score gets the take's tempo (20..300, 120 when not finite).
std::expected<SingleTrackScore, std::string> convert_captured_audio(
    const vst3::CapturedAudio& take, const pcm::CancelToken& cancel, vst3::JobProgress& progress,
    const ModelBranch& model = {});

// A host tempo within 20..320 becomes the score's tempo, clamped to 20..300.
std::expected<JobScore, std::string> convert_audio_file(const std::filesystem::path& path,
                                                        std::optional<float> host_tempo,
                                                        const pcm::CancelToken& cancel,
                                                        vst3::JobProgress& progress,
                                                        const ModelBranch& model = {});

}  // namespace brisquel
