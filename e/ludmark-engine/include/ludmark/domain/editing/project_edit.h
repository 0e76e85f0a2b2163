#pragma once
// ProjectEdit: one change of a pitch project, as the editor expresses it — one
// case per operation on tracks, clips, assets, project settings, warp markers,
// note edits, note formants, note timing and the note list. `apply` carries one
// edit out on a working state; the editing session applies a batch to a private
// copy and discards it on the first failure, so an edit never touches a live
// state and records no history. Lookups scan tracks in order and, within a
// track, clips in order (the first match wins); removal closes the gap,
// additions go to the end. Ids added here are not checked for uniqueness: the
// session validates the whole document when it commits. [the session's thread]

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fx/formant/settings.h"
#include "harmony/target_rules.h"
#include "ludmark/domain/editing/notes.h"
#include "ludmark/domain/export_settings.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project.h"
#include "ludmark/domain/project_error.h"
#include "ludmark/domain/project_state.h"
#include "ludmark/domain/reference_track.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/correction/correction_params.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/voices/voice_spec.h"
#include "resample/time_map.h"

namespace ludmark {

struct ProjectEdit {
  struct SetProjectName {
    std::string name;
  };
  struct AddTrack {
    Track track;
  };
  struct RemoveTrack {
    TrackId track;
  };
  // A deep copy of `source` named `name` under `new_track`; every copied clip
  // gets a fresh random id.
  struct DuplicateTrack {
    std::string name;
    TrackId source;
    TrackId new_track;
  };
  struct RenameTrack {
    std::string name;
    TrackId track;
  };
  struct SetTrackMix {
    TrackId track;
    float gain_db = 0.0f;
    float pan = 0.0f;
    bool mute = false;
    bool solo = false;
  };
  struct AddClip {
    Clip clip;
    TrackId track;
  };
  struct RemoveClip {
    ClipId clip;
  };
  // Every field of `source` copied under `new_clip` at `position`, appended to `track`.
  struct DuplicateClip {
    ClipId source;
    TrackId track;
    ClipId new_clip;
    std::uint64_t position = 0;  // frames
  };
  // To another track: appended there; on its own track it keeps its place.
  struct MoveClip {
    ClipId clip;
    TrackId track;
    std::uint64_t position = 0;  // frames
  };
  struct RenameClip {
    std::string name;
    ClipId clip;
  };
  // Removes the asset and its analysis; clips that use it keep their asset id.
  struct RemoveAsset {
    AssetId asset;
  };
  struct SetRenderSettings {
    RenderSettings render;
  };
  struct SetExportSettings {
    ExportSettings export_settings;
  };
  struct SetTimeMap {
    resample::TimeMap markers;
    ClipId clip;
  };
  struct InsertWarpMarker {
    ClipId clip;
    std::uint64_t source = 0;
    std::uint64_t render = 0;
  };
  struct MoveWarpMarker {
    ClipId clip;
    std::uint64_t source = 0;
    std::uint64_t render = 0;
    std::size_t marker = 0;  // index in the clip's map
  };
  struct RemoveWarpMarker {
    ClipId clip;
    std::size_t marker = 0;
  };
  // The marker and every later one move by the same render offset.
  struct RippleWarpMarkers {
    ClipId clip;
    std::size_t marker = 0;
    std::uint64_t render = 0;  // the marker's new render frame
  };
  struct RetimeNote {
    pitch::NoteId note;
    ClipId clip;
    std::uint64_t render_start = 0;
    std::uint64_t render_end = 0;
    bool ripple = false;
  };
  struct SetCorrection {
    pitch::CorrectionParams correction;
  };
  struct SetTuning {
    TuningSettings tuning;
  };
  struct SetTargetRegions {
    std::vector<harmony::TargetRegion> regions;
    ClipId clip;
  };
  struct SetVoices {
    std::vector<pitch::VoiceSpec> voices;
    ClipId clip;
  };
  // A reference that differs from the current one drops the saved alignment.
  struct SetReference {
    std::optional<ReferenceTrack> reference;
    ClipId clip;
  };
  struct SetTrackCorrection {
    pitch::ParameterPatch patch;
    TrackId track;
  };
  struct SetTrackVocalPlugin {
    std::optional<VocalPluginSlot> slot;
    TrackId track;
  };
  struct UpsertNoteEdit {
    pitch::NoteEdit edit;  // targets edit.id
    ClipId clip;
  };
  struct RemoveNoteEdit {
    pitch::NoteId note;
    ClipId clip;
  };
  struct SetSelections {
    std::vector<pitch::SelectionEdit> selections;
    ClipId clip;
  };
  struct SetFormant {
    fx::FormantSettings formant;
  };
  struct UpsertNoteFormant {
    pitch::NoteId note;
    fx::FormantSettings settings;
    ClipId clip;
  };
  struct RemoveNoteFormant {
    pitch::NoteId note;
    ClipId clip;
  };
  struct EditNotes {
    NoteOperation operation;
    ClipId clip;
  };

  // The cases in their fixed order (the index is the operation's number).
  using Operation =
      std::variant<SetProjectName, AddTrack, RemoveTrack, DuplicateTrack, RenameTrack, SetTrackMix,
                   AddClip, RemoveClip, DuplicateClip, MoveClip, RenameClip, RemoveAsset,
                   SetRenderSettings, SetExportSettings, SetTimeMap, InsertWarpMarker,
                   MoveWarpMarker, RemoveWarpMarker, RippleWarpMarkers, RetimeNote, SetCorrection,
                   SetTuning, SetTargetRegions, SetVoices, SetReference, SetTrackCorrection,
                   SetTrackVocalPlugin, UpsertNoteEdit, RemoveNoteEdit, SetSelections, SetFormant,
                   UpsertNoteFormant, RemoveNoteFormant, EditNotes>;

  Operation operation;

  // The variant's copy, move and destruction are defined once, in the source file:
  // inline, every file that passes the value along would instantiate them again.
  ProjectEdit() = default;
  template <class Alternative>
    requires(!std::is_same_v<std::remove_cvref_t<Alternative>, ProjectEdit> &&
             std::is_constructible_v<Operation, Alternative &&>)
  ProjectEdit(Alternative&& alternative) : operation(std::forward<Alternative>(alternative)) {}
  ProjectEdit(const ProjectEdit& other);
  ProjectEdit(ProjectEdit&& other) noexcept;
  ProjectEdit& operator=(const ProjectEdit& other);
  ProjectEdit& operator=(ProjectEdit&& other) noexcept;
  ~ProjectEdit();

  // Carries the edit out on `working` (its document taken for writing, cloned
  // first when another state shares it). Missing "track TrackId(…)", "clip
  // ClipId(…)", "note edit NoteId(…)", "note formant NoteId(…)", "note NoteId(…)",
  // "analysis for {asset}" or the bare asset id; Invalid with the time map's, the
  // retiming's or the note layer's text. A failed edit may leave `working` partly
  // changed: the caller discards it.
  std::expected<void, ProjectError> apply(ProjectState& working) const;
};

}  // namespace ludmark
