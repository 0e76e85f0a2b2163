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
#include "vst3/stem_file_limits.h"
#include "vst3/transport.h"

namespace grumbolt {

struct BassStepResult {
  std::string title;              // file steps only
  std::vector<EditorNote> notes;  // in note_order
  float tempo = 120.0f;           // BPM, 40..240
};

// An audio file is decoded under the plug-ins' stem-file limits.
inline constexpr const codec::AudioDecodeLimits& kAudioFileLimits = vst3::kStemFileLimits;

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
