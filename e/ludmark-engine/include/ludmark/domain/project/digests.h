#pragma once
// The keys of the cached analysis and render products whose inputs are plain
// records: each is the SHA-256 of the compact JSON array [tag, inputs…], the
// text streamed straight into the hash. A changed input or tag version gives a
// new key, so a stale entry is never found again. JSON when a record cannot be
// written. [any thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "base/sha256.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "pcm/sample_span.h"
#include "pitch/contour/contour_thresholds.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/notes/analysis/note_segmentation.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/synthesis/geometry.h"
#include "pitch/synthesis/render.h"
#include "resample/time_map.h"

namespace ludmark {

using Digest = base::Sha256Digest;

// The SHA-256 of the record's own compact JSON (no tag, no array).
std::expected<Digest, EngineError> note_sequence_digest(const pitch::NoteSequence& notes);
std::expected<Digest, EngineError> pitch_track_digest(const pitch::PitchTrack& track);

// "ludmark/decode-v1": fingerprint, sampleRate, channels, sourceFrames.
std::expected<Digest, EngineError> decode_key(const AudioAsset& asset);
// "project/pitch-v1": fingerprint, sampleRate, detector id, thresholds.
std::expected<Digest, EngineError> pitch_track_key(const AssetFingerprint& asset,
                                                   std::uint32_t sample_rate,
                                                   pitch::PitchDetector detector,
                                                   const pitch::ContourThresholds& thresholds);
// "project/notes-v3": pitch-track digest, split settings.
std::expected<Digest, EngineError> notes_key(const Digest& pitch,
                                             const pitch::NoteSplitSettings& settings);
// "project/note-region-v1": fingerprint, pitch-track digest, [start, end], split settings.
std::expected<Digest, EngineError> note_region_key(const AssetFingerprint& asset,
                                                   const Digest& pitch, pcm::SampleSpan region,
                                                   const pitch::NoteSplitSettings& settings);
// "project/spectrum-v1": pitch-track digest.
std::expected<Digest, EngineError> spectrum_key(const Digest& pitch);
// "ludmark/prepared-v2": fingerprint, pitch-track digest, [start, end] or null.
std::expected<Digest, EngineError> prepared_key(const AssetFingerprint& asset, const Digest& pitch,
                                                std::optional<pitch::FrameSpan> range);

// The content digests of a clip's analysis, as render keys carry them.
struct AnalysisIdentity {
  Digest pitch{};
  Digest notes{};
};

// "ludmark/voice-input-v3": the lead input a harmony voice is planned from.
struct VoiceInputKey {
  const AssetFingerprint* asset = nullptr;
  Digest analysis{};
  pitch::RenderMode engine = pitch::RenderMode::Natural;
  const pitch::SourcePitchCurve* curve = nullptr;  // the corrected lead contour
  float concert_pitch_hz = 440.0f;
  std::optional<std::vector<pitch::FrameSpan>> spans;  // null when absent
  const resample::TimeMap* time_map = nullptr;
};
std::expected<Digest, EngineError> voice_input_key(const VoiceInputKey& request);

// "ludmark/voice-v4": one rendered window of a harmony voice.
struct VoiceRenderKey {
  Digest request{};
  const resample::TimeMap* time_map = nullptr;
  TransientSource source = TransientSource::Corrected;
  std::uint32_t sample_rate = 0;
  pitch::FrameSpan window;
};
std::expected<Digest, EngineError> voice_render_key(const VoiceRenderKey& request);

// The two sources a lead render may be taken from.
enum class SourceVersion : std::uint8_t { Original, Corrected };

// "ludmark/lead-v7": one rendered window of a clip's lead. Everything that
// changes the rendered audio is part of it: the clip's own notes (split, merged
// or moved notes) as much as the correction that targets them.
struct LeadRenderKey {
  const AssetFingerprint* asset = nullptr;
  const resample::TimeMap* time_map = nullptr;
  TransientSource source = TransientSource::Corrected;
  std::optional<AnalysisIdentity> analysis;  // null without an analysis
  std::span<const NoteFormant> note_formants;
  std::span<const harmony::TargetRegion> target_regions;
  const pitch::CorrectionEdits* correction = nullptr;
  const pitch::NoteSequence* notes = nullptr;  // the clip's own notes; null when it has none
  const fx::FormantSettings* formant = nullptr;
  const RenderSettings* render = nullptr;
  const TuningSettings* tuning = nullptr;
  SourceVersion version = SourceVersion::Corrected;
  pitch::FrameSpan window;
};
std::expected<Digest, EngineError> lead_render_key(const LeadRenderKey& request);

}  // namespace ludmark
