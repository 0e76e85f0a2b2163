/*
 * Applies one ProjectEdit to a ProjectState. apply() takes the project for writing, then visits
 * the edit's operation with Applier, which has one overload for each kind of edit. Overloads find
 * their track or clip by id, mostly through on_track and on_clip, and the lookup error is returned
 * as it is. Lookups run before changes, so a track or clip id that is not found leaves the
 * project's contents as they were. Analyses live in the state beside the project, which is why
 * Applier holds both.
 */
#include "ludmark/domain/editing/project_edit.h"

#include <algorithm>
#include <utility>

#include "base/uuid.h"
#include "ludmark/domain/project/lookups.h"

namespace ludmark {

// The copy, move and destroy members are defaulted here rather than in the header, so this file is
// where they are compiled.
ProjectEdit::ProjectEdit(const ProjectEdit& other) = default;
ProjectEdit::ProjectEdit(ProjectEdit&& other) noexcept = default;
ProjectEdit& ProjectEdit::operator=(const ProjectEdit& other) = default;
ProjectEdit& ProjectEdit::operator=(ProjectEdit&& other) noexcept = default;
ProjectEdit::~ProjectEdit() = default;

namespace {

using Result = std::expected<void, ProjectError>;

// Returns std::unexpected rather than Result, so it converts to whichever expected type carries a
// ProjectError.
std::unexpected<ProjectError> missing(std::string text) {
  return std::unexpected(ProjectError::missing(std::move(text)));
}

// Time map edits fail with a resample error; this turns it into the ProjectError that each
// overload must return.
std::unexpected<ProjectError> stretch_invalid(const resample::StretchError& e) {
  return std::unexpected(stretch_error_to_project(e));
}

// Null means the asset has no analysis. The pointer is borrowed from the state's entry, so use it
// within the edit and do not store it.
const AnalysisResult* analysis_of(const ProjectState& state, const AssetId& asset) {
  auto it = state.analyses().find(asset);
  return it == state.analyses().end() ? nullptr : it->second.get();
}

// The edits that act on one clip found by id.
template <class F>
Result on_clip(Project& p, const ClipId& id, F&& f) {
  auto clip = clip_by_id(p, id);
  if (!clip) return std::unexpected(std::move(clip.error()));
  return f(**clip);
}

// The same pattern for tracks. f gets the track itself, not a copy, so it must not add or remove
// entries in p.tracks while it holds the reference.
template <class F>
Result on_track(Project& p, const TrackId& id, F&& f) {
  auto track = track_by_id(p, id);
  if (!track) return std::unexpected(std::move(track.error()));
  return f(**track);
}

// p must be the project inside state, already taken for writing. An overload that needs analyses
// goes through state, the rest work on p alone.
struct Applier {
  ProjectState& state;
  Project& p;

  Result operator()(const ProjectEdit::SetProjectName& e) {
    p.name = e.name;
    return {};
  }
  Result operator()(const ProjectEdit::AddTrack& e) {
    p.tracks.push_back(e.track);
    return {};
  }
  Result operator()(const ProjectEdit::RemoveTrack& e) {
    auto index = p.find_track_index(e.track);
    if (!index) return std::unexpected(std::move(index.error()));
    // The cast turns the index into the signed offset that iterator arithmetic expects. Tracks
    // after the erased one move down by one, so indexes found earlier no longer hold.
    p.tracks.erase(p.tracks.begin() + static_cast<std::ptrdiff_t>(*index));
    return {};
  }
  // The new track's id and name come from the edit, but the ids of its clips are made here, so the
  // caller learns them only by reading the project afterwards.
  Result operator()(const ProjectEdit::DuplicateTrack& e) {
    auto source = track_by_id(p, e.source);
    if (!source) return std::unexpected(std::move(source.error()));
    // A full copy is needed before push_back, which can reallocate p.tracks and leave source
    // dangling.
    Track copy = **source;
    copy.id = e.new_track;
    copy.name = e.name;
    // Clips are looked up by id across the whole project. If the copies kept their ids, an edit
    // meant for one track's clip could land on the other's.
    for (Clip& clip : copy.clips) clip.id = new_id<ClipId>();
    p.tracks.push_back(std::move(copy));
    return {};
  }
  Result operator()(const ProjectEdit::RenameTrack& e) {
    return on_track(p, e.track, [&](Track& t) -> Result {
      t.name = e.name;
      return {};
    });
  }
  // All four values are replaced together, so an edit that changes only the pan must still carry
  // the current gain, mute and solo.
  Result operator()(const ProjectEdit::SetTrackMix& e) {
    return on_track(p, e.track, [&](Track& t) -> Result {
      t.gain_db = e.gain_db;
      t.pan = e.pan;
      t.mute = e.mute;
      t.solo = e.solo;
      return {};
    });
  }
  Result operator()(const ProjectEdit::AddClip& e) {
    return on_track(p, e.track, [&](Track& t) -> Result {
      t.clips.push_back(e.clip);
      return {};
    });
  }
  Result operator()(const ProjectEdit::RemoveClip& e) {
    auto at = p.find_clip_location(e.clip);
    if (!at) return std::unexpected(std::move(at.error()));
    // The location is a pair: track index, then clip index within that track. For (1, 2) this
    // erases the third clip of the second track.
    auto& clips = p.tracks[at->first].clips;
    clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(at->second));
    return {};
  }
  // The target may be the source's own track or another one. The copy differs from its source only
  // in id and position.
  Result operator()(const ProjectEdit::DuplicateClip& e) {
    auto source = clip_by_id(p, e.source);
    if (!source) return std::unexpected(std::move(source.error()));
    auto target = track_by_id(p, e.track);
    if (!target) return std::unexpected(std::move(target.error()));
    Clip copy = **source;  // copied before the push below can move the source
    copy.id = e.new_clip;
    copy.position = e.position;
    (*target)->clips.push_back(std::move(copy));
    return {};
  }
  // On the same track only the position changes and the clip keeps its place in the list. On
  // another track it is taken out and appended: a clip at (0, 1) sent to track 2 leaves slot 1 of
  // track 0 and becomes the last clip of track 2. Both lookups come first, so an unknown clip or
  // track moves nothing.
  Result operator()(const ProjectEdit::MoveClip& e) {
    auto target = p.find_track_index(e.track);
    if (!target) return std::unexpected(std::move(target.error()));
    auto at = p.find_clip_location(e.clip);
    if (!at) return std::unexpected(std::move(at.error()));
    auto& from = p.tracks[at->first].clips;
    if (at->first == *target) {
      from[at->second].position = e.position;
      return {};
    }
    // Taken out before the erase, which destroys or overwrites this slot. Only clip lists change
    // here, not p.tracks, so the target index stays valid.
    Clip moved = std::move(from[at->second]);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(at->second));
    moved.position = e.position;
    p.tracks[*target].clips.push_back(std::move(moved));
    return {};
  }
  Result operator()(const ProjectEdit::RenameClip& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      c.name = e.name;
      return {};
    });
  }
  Result operator()(const ProjectEdit::RemoveAsset& e) {
    auto it = std::ranges::find(p.assets, e.asset, &AudioAsset::id);
    if (it == p.assets.end()) return missing(base::to_string(e.asset.uuid));
    p.assets.erase(it);
    // The analysis is stored in the state, not in the project, so it has to be erased separately
    // from the asset.
    state.analyses_mut().erase(e.asset);
    return {};
  }
  Result operator()(const ProjectEdit::SetRenderSettings& e) {
    p.render = e.render;
    return {};
  }
  Result operator()(const ProjectEdit::SetExportSettings& e) {
    p.export_settings = e.export_settings;
    return {};
  }
  // Replaces the whole map. The marker edits below instead call the time map's own methods, which
  // can refuse a change.
  Result operator()(const ProjectEdit::SetTimeMap& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      c.time_map = e.markers;
      return {};
    });
  }
  Result operator()(const ProjectEdit::InsertWarpMarker& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      if (auto r = c.time_map.insert_marker(e.source, e.render); !r)
        return stretch_invalid(r.error());
      return {};
    });
  }
  Result operator()(const ProjectEdit::MoveWarpMarker& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      if (auto r = c.time_map.move_marker(e.marker, e.source, e.render); !r)
        return stretch_invalid(r.error());
      return {};
    });
  }
  Result operator()(const ProjectEdit::RemoveWarpMarker& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      if (auto r = c.time_map.remove_marker(e.marker); !r) return stretch_invalid(r.error());
      return {};
    });
  }
  Result operator()(const ProjectEdit::RippleWarpMarkers& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      if (auto r = c.time_map.ripple_marker(e.marker, e.render); !r)
        return stretch_invalid(r.error());
      return {};
    });
  }
  // The analysis may be null here; the clip's method receives it as it is and its result is
  // returned unchanged.
  Result operator()(const ProjectEdit::RetimeNote& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      return c.retime_note(analysis_of(state, c.asset), e.note, e.render_start, e.render_end,
                           e.ripple);
    });
  }
  Result operator()(const ProjectEdit::SetCorrection& e) {
    p.correction = e.correction;
    return {};
  }
  Result operator()(const ProjectEdit::SetTuning& e) {
    p.tuning = e.tuning;
    return {};
  }
  Result operator()(const ProjectEdit::SetTargetRegions& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      c.target_regions = e.regions;
      return {};
    });
  }
  Result operator()(const ProjectEdit::SetVoices& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      c.voices = e.voices;
      return {};
    });
  }
  Result operator()(const ProjectEdit::SetReference& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      // Manual matches name note ids, so the clip must own the notes they name.
      if (!c.notes && e.reference && !e.reference->manual.empty())
        c.own_notes(analysis_of(state, c.asset));
      // Compared while c.reference still holds the old value. After the assignment the two would
      // match and an alignment made for the previous reference would be kept.
      if (!same_reference(c.reference, e.reference)) c.reference_alignment.reset();
      c.reference = e.reference;
      return {};
    });
  }
  Result operator()(const ProjectEdit::SetTrackCorrection& e) {
    return on_track(p, e.track, [&](Track& t) -> Result {
      t.correction = e.patch;
      return {};
    });
  }
  Result operator()(const ProjectEdit::SetTrackVocalPlugin& e) {
    return on_track(p, e.track, [&](Track& t) -> Result {
      t.vocal_plugin = e.slot;
      return {};
    });
  }
  Result operator()(const ProjectEdit::UpsertNoteEdit& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      c.upsert_note_edit(analysis_of(state, c.asset), e.edit);
      return {};
    });
  }
  // A note without an edit is an error, not a silent success, and the list is left as it was.
  Result operator()(const ProjectEdit::RemoveNoteEdit& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      auto it = std::ranges::find(c.note_edits, e.note, &pitch::NoteEdit::id);
      if (it == c.note_edits.end()) return missing("note edit " + pitch::debug_text(e.note));
      c.note_edits.erase(it);
      return {};
    });
  }
  Result operator()(const ProjectEdit::SetSelections& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      c.selections = e.selections;
      return {};
    });
  }
  Result operator()(const ProjectEdit::SetFormant& e) {
    p.formant = e.formant;
    return {};
  }
  // Keeps one entry per note: an existing entry gets the new settings in place, and only a note
  // without one is appended.
  Result operator()(const ProjectEdit::UpsertNoteFormant& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      // Runs before the note id is stored, so that the entry names a note the clip itself owns.
      c.own_notes(analysis_of(state, c.asset));
      auto it = std::ranges::find(c.note_formants, e.note, &NoteFormant::note);
      if (it != c.note_formants.end()) {
        it->settings = e.settings;
      } else {
        c.note_formants.push_back(NoteFormant{e.note, e.settings});
      }
      return {};
    });
  }
  // Removes the formant entry only; the notes the clip took over in the upsert stay with it.
  Result operator()(const ProjectEdit::RemoveNoteFormant& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      auto it = std::ranges::find(c.note_formants, e.note, &NoteFormant::note);
      if (it == c.note_formants.end()) return missing("note formant " + pitch::debug_text(e.note));
      c.note_formants.erase(it);
      return {};
    });
  }
  Result operator()(const ProjectEdit::EditNotes& e) {
    return on_clip(p, e.clip, [&](Clip& c) -> Result {
      const AnalysisResult* analysis = analysis_of(state, c.asset);
      // The note operation takes the analysis by reference, so a missing one has to be refused
      // here before it is dereferenced.
      if (!analysis) return missing("analysis for " + base::to_string(c.asset.uuid));
      return c.apply_note_operation(e.operation, *analysis);
    });
  }
};

}  // namespace

// The result is that of the one overload visited. The state is edited in place and nothing is
// undone here on an error, so the caller decides whether to keep it.
std::expected<void, ProjectError> ProjectEdit::apply(ProjectState& working) const {
  // Taken for writing first: the document is cloned here when a committed state
  // still shares it, so nothing below can reach another state's document.
  Project& project = working.project_mut();
  return std::visit(Applier{working, project}, operation);
}

}  // namespace ludmark
