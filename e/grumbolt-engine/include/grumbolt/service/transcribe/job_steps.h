#pragma once
// The steps the job thread runs for a captured audio take, a captured MIDI take
// and an audio file: each ends in sorted notes and a tempo (and a title for a
// file), or in one text the editor shows.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/decode.h"
#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "grumbolt/service/transcribe/model_paths.h"
#include "pcm/cancel_token.h"
#include "vst3/audio_capture.h"
#include "vst3/job_progress.h"
#include "vst3/midi_capture.h"
#include "vst3/transport.h"

namespace grumbolt {

struct BassStepResult {
  std::string title;              // file steps only
  std::vector<EditorNote> notes;  // in note_order
  float tempo = 120.0f;           // BPM, 40..240
};

// What an audio file is decoded under: at most 768 MiB of file, eight channels
// (every layout is mixed down for the models), half an hour and 180,000,000
// samples (720 MB of float samples: half an hour of stereo at 48 kHz fits), at the
// rates the plug-in itself runs at. Beyond them the file is refused with the
// decoder's typed error, before decoding when its container states its rate and
// length: a small file claiming hours (or 8 Hz, whose every second the models'
// input would be resampled to thousands of frames) would otherwise take the
// machine's memory.
inline constexpr codec::AudioDecodeLimits kAudioFileLimits{
    .max_encoded_bytes = 805'306'368,
    .max_channels = 8,
    .max_duration_seconds = 30 * 60,
    .max_frames = 180'000'000,
    .max_samples = 180'000'000,
    .min_sample_rate = vst3::kLowestSampleRate,
    .max_sample_rate = vst3::kHighestSampleRate,
};

// A tempo for the session: clamped to 40..240, 120 when not finite.
float session_tempo(double tempo_bpm) noexcept;

// The file name without its extension, or "Imported Bass Stem" when that is
// empty or not UTF-8.
std::string imported_title(const std::filesystem::path& path);

// [worker]
std::expected<BassStepResult, std::string> transcribe_captured_audio(
    const vst3::CapturedAudio& take, Tuning tuning, const pcm::CancelToken& cancel,
    vst3::JobProgress& progress, const TrustedModels& trusted = TrustedModels::configured());

// Captured notes at least 40 ms long become fingered notes. [worker]
std::expected<BassStepResult, std::string> convert_captured_midi(const vst3::CapturedMidi& take,
                                                                 Tuning tuning);

// The file decoded under kAudioFileLimits, then transcribed. [worker]
std::expected<BassStepResult, std::string> transcribe_audio_file(
    const std::filesystem::path& path, Tuning tuning, double tempo_bpm,
    const pcm::CancelToken& cancel, vst3::JobProgress& progress,
    const TrustedModels& trusted = TrustedModels::configured());

}  // namespace grumbolt
