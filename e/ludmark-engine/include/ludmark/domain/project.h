#pragma once
// The pitch project document: Project, TuningSettings, Track, VocalPluginSlot and
// Clip with their JSON forms (keys in declaration order, other keys refused, the
// positional array taking the defaults of missing trailing keys), the clip's time
// map as WarpMarker objects, and the equality the project layer compares versions
// with. The reader checks shape and types only (and that a time map is a valid
// map); the project validation checks the rest. [any thread]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/uuid.h"
#include "fx/formant/settings.h"
#include "harmony/target_rules.h"
#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/export_settings.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/reference_track.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/correction/correction_params.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/voices/reference_alignment.h"
#include "pitch/voices/voice_spec.h"
#include "resample/time_map.h"

namespace ludmark {

// Whether a clip's warp follows the transients of the corrected signal or of the
// recording as captured.
enum class TransientSource : std::uint8_t { Corrected, Recording };

struct NoteOperation;  // domain/editing/notes.h

struct TuningSettings {
  double concert_pitch_hz = 440.0;
  std::optional<harmony::TargetRules> rules;
  bool automatic = true;
  friend bool operator==(const TuningSettings&, const TuningSettings&) = default;
};

// The vocal plug-in assigned to a track.
struct VocalPluginSlot {
  std::string product_id;
  std::optional<std::string> plugin_uid;
  std::string plugin_name;
  bool bypassed = false;
  std::optional<std::string> preset_name;
  bool preset_is_user = false;
  std::optional<std::string> state_b64;  // the plug-in's saved state as Base64 text
  friend bool operator==(const VocalPluginSlot&, const VocalPluginSlot&) = default;
};

// One audio asset placed on a track, with everything analysed and edited on it.
struct Clip {
  ClipId id;
  AssetId asset;
  std::string name;
  std::uint64_t position = 0;  // start on the track, in frames
  resample::TimeMap time_map;
  TransientSource warp_transients = TransientSource::Corrected;
  TransientSource voice_warp_transients = TransientSource::Corrected;
  std::optional<pitch::NoteSequence> notes;
  std::vector<pitch::NoteEdit> note_edits;
  std::vector<pitch::SelectionEdit> selections;
  std::vector<NoteFormant> note_formants;
  std::vector<harmony::TargetRegion> target_regions;
  std::vector<pitch::VoiceSpec> voices;
  std::optional<ReferenceTrack> reference;
  std::optional<pitch::SavedAlignment> reference_alignment;

  // A new clip of `asset` at `position`: a fresh id, the identity warp over the
  // asset, both warps following the recording, nothing analysed or edited.
  static Clip create(const AudioAsset& asset, std::string_view name, std::uint64_t position);

  // The clip rules against its asset, the project's correction with the track's
  // patch, the project's tuning and render rate, in order; the first failure
  // wins and nothing changes. [any thread]
  std::expected<void, ProjectError> validate(const AudioAsset& asset,
                                             const pitch::CorrectionParams& correction,
                                             const pitch::ParameterPatch& track_correction,
                                             const TuningSettings& tuning,
                                             std::uint32_t project_rate) const;

  // Note editing (domain/editing/notes.h). `analysis` is the analysis of the
  // clip's asset, when there is one; the clip's own notes, when present, win.
  //
  // Rewrites the time map so that the note's source range plays over render
  // frames [render_start, render_end), snapping onto the neighbouring notes;
  // with `ripple` everything after the note moves by the same amount. On
  // failure the clip is unchanged.
  std::expected<void, ProjectError> retime_note(const AnalysisResult* analysis, pitch::NoteId note,
                                                std::uint64_t render_start,
                                                std::uint64_t render_end, bool ripple);
  // Takes its own copy of the analysed notes first (kept even when the operation
  // then fails), then edits them and carries edits, formants and manual matches
  // along.
  std::expected<void, ProjectError> apply_note_operation(const NoteOperation& operation,
                                                         const AnalysisResult& analysis);
  // Replaces the first edit of the same note as a whole, or appends `edit`.
  void upsert_note_edit(const AnalysisResult* analysis, pitch::NoteEdit edit);
  // Gives the clip its own copy of the analysed notes when it has none (none
  // without an analysis).
  void own_notes(const AnalysisResult* analysis);

  friend bool operator==(const Clip&, const Clip&) = default;
};

// Gain and pan compare as floats: a NaN equals nothing, 0 equals -0.
struct Track {
  TrackId id;
  std::string name;
  float gain_db = 0.0f;
  float pan = 0.0f;
  bool mute = false;
  bool solo = false;
  std::vector<Clip> clips;
  pitch::ParameterPatch correction;
  std::optional<VocalPluginSlot> vocal_plugin;
  friend bool operator==(const Track&, const Track&) = default;
};

// What a render service needs to treat one clip: the clip, its note edits with a
// saved reference alignment's targets applied over them, its selections, the
// track's correction override and the project's correction.
struct ClipContext {
  const Clip* clip = nullptr;
  std::vector<pitch::NoteEdit> note_edits;
  std::vector<pitch::SelectionEdit> selections;
  pitch::ParameterPatch track_correction;
  pitch::CorrectionParams correction;
};

struct Project {
  // A new, empty project at `sample_rate` (render "final"/"natural", export
  // "wav-float" without dither, default correction and tuning, formant preserve
  // 1), validated.
  static std::expected<Project, ProjectError> create(std::string name, std::uint32_t sample_rate);

  // The whole project in a fixed order; the first failure is returned.
  std::expected<void, ProjectError> validate() const;
  // The first match, tracks and their clips in order; null when there is none.
  const Clip* find_clip(const ClipId& id) const noexcept;
  const Track* find_track(const TrackId& id) const noexcept;
  const AudioAsset* find_asset(const AssetId& id) const noexcept;
  // Any correction, formant shift, track mix or clip edit away from neutral
  // (small tolerances absorb rounding); what decides whether the corrected
  // render is the one to play.
  bool has_corrections() const noexcept;
  // (track index, clip index) of the first clip `id`; Missing "clip ClipId(…)".
  std::expected<std::pair<std::size_t, std::size_t>, ProjectError> find_clip_location(
      const ClipId& id) const;
  // Index of the first track `id`; Missing "track TrackId(…)".
  std::expected<std::size_t, ProjectError> find_track_index(const TrackId& id) const;
  // The clip `clip` inside track `track`; Missing "track TrackId(…)" or "clip
  // ClipId(…)" when either is not there.
  std::expected<ClipContext, ProjectError> resolve_clip(const TrackId& track,
                                                        const ClipId& clip) const;

  base::Uuid id;
  std::string name;
  std::vector<AudioAsset> assets;
  std::vector<Track> tracks;
  RenderSettings render;
  ExportSettings export_settings;
  pitch::CorrectionParams correction;
  fx::FormantSettings formant;
  TuningSettings tuning;
};

// The name, then a non-nil id, gainDb in -120..=24 and |pan| <= 1, then the
// track's correction override.
std::expected<void, ProjectError> validate_track(const Track& track);

// A fresh random identifier for a new record.
template <class Id>
Id new_id() {
  return Id::generate();
}

struct TransientSourceCodec {
  static std::expected<TransientSource, JsonError> read(const Value& v);
  static void write(Writer& w, TransientSource s);
};
// {"source", "render"}, both required, nothing else.
struct WarpMarkerCodec {
  static std::expected<resample::WarpMarker, JsonError> read(const Value& v);
  static void write(Writer& w, const resample::WarpMarker& m);
};
// The marker array; a list that is not a valid map fails with the time map's text.
struct TimeMapCodec {
  static std::expected<resample::TimeMap, JsonError> read(const Value& v);
  static void write(Writer& w, const resample::TimeMap& map);
};
struct TuningSettingsCodec {
  static std::expected<TuningSettings, JsonError> read(const Value& v);
  static void write(Writer& w, const TuningSettings& t);
};
struct VocalPluginSlotCodec {
  static std::expected<VocalPluginSlot, JsonError> read(const Value& v);
  static void write(Writer& w, const VocalPluginSlot& s);
};
struct ClipCodec {
  static std::expected<Clip, JsonError> read(const Value& v);
  static void write(Writer& w, const Clip& c);
};
struct TrackCodec {
  static std::expected<Track, JsonError> read(const Value& v);
  static void write(Writer& w, const Track& t);
};
struct ProjectCodec {
  static std::expected<Project, JsonError> read(const Value& v);
  static void write(Writer& w, const Project& p);
};

}  // namespace ludmark
