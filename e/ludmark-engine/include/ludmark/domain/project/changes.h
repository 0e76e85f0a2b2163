#pragma once
// ProjectChanges: what differs between the state the session leaves and the one
// it enters (a commit, an undo or a redo) — which assets, analyses, tracks and
// clips changed, whether project-wide settings changed, and which stretches of
// the project's render clock must be rendered again. Pure: it reads two
// immutable states and never touches audio. Conservative: a change that cannot
// be localised marks the clip's whole placement; a note, edit, formant,
// selection or warp change marks its own stretch with the margins the renderers
// read around it. [any thread; the session calls it on its own thread]

#include <expected>
#include <vector>

#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project.h"
#include "ludmark/domain/project_error.h"
#include "ludmark/domain/project_state.h"
#include "pitch/contour/pitch_track.h"
#include "resample/time_map.h"

namespace ludmark {

// Frames [start, end) of the project's render clock (its render sample rate).
using RenderSpan = resample::FrameSpan;

struct ProjectChanges {
  std::vector<RenderSpan> spans;  // ascending, disjoint and not touching
  // Ascending by identifier (byte order), each id once.
  std::vector<AssetId> assets;    // added, removed or changed in any field
  std::vector<AssetId> analyses;  // added, removed or replaced by another object
  std::vector<TrackId> tracks;    // added, removed or changed in any field
  std::vector<ClipId> clips;      // added, removed or changed in any field
  bool name_changed = false;
  bool settings_changed = false;  // export, render, correction, tuning or formant
  bool render_rate_changed = false;

  // Nothing changed at all.
  bool empty() const noexcept;

  // The whole comparison, old state first; any error ends it (the clip
  // placement overflow texts, Missing for a localised span whose asset the new
  // project lacks, Invalid for a failed rate conversion or formant geometry).
  static std::expected<ProjectChanges, ProjectError> between(const ProjectState& old_state,
                                                             const ProjectState& new_state);

  friend bool operator==(const ProjectChanges&, const ProjectChanges&) = default;
};

// What a localised note span needs of the new state.
struct NoteSpanContext {
  const Project* project = nullptr;
  const Clip* clip = nullptr;
  std::vector<pitch::SourceSpan> voiced;  // of the clip's asset in the new analysis
  bool formant = false;                   // the formant stage runs on the clip
};

// Appends the clip's whole placement (lead and harmony voices); nothing for no
// clip or for a clip whose asset the project does not hold.
std::expected<void, ProjectError> push_clip_extent(std::vector<RenderSpan>& spans,
                                                   const Project& project, const Clip* clip);
// Appends the render stretch of source frames [start, end) of the context's clip,
// widened by 20 ms, the voiced runs it touches and the renderers' margins.
std::expected<void, ProjectError> push_note_span(std::vector<RenderSpan>& spans,
                                                 const NoteSpanContext& context,
                                                 std::uint64_t start, std::uint64_t end);
// Appends a changed stretch [start, end) of the clip's own render timeline (a
// warp edit), widened by 5 ms of fade context.
std::expected<void, ProjectError> push_warp_span(std::vector<RenderSpan>& spans,
                                                 const Project& project, const Clip& clip,
                                                 std::uint64_t start, std::uint64_t end);
// Converts [start, end) of the clip's render timeline (frames at the asset rate)
// to the project render clock and appends it at the clip's position.
std::expected<void, ProjectError> push_render_span(std::vector<RenderSpan>& spans,
                                                   const Project& project, const Clip& clip,
                                                   const AudioAsset& asset, std::uint64_t start,
                                                   std::uint64_t end);

}  // namespace ludmark
