#pragma once
// Where an edit's track or clip lies in the project: the first match in project
// order (tracks in order, each track's clips in order), as a position or as the
// record itself for the edit to change. A missing id is a project error naming
// it, never a crash. [any thread], the one that owns the project

#include <cstddef>
#include <expected>
#include <utility>

#include "ludmark/domain/project.h"
#include "ludmark/domain/project_error.h"
#include "resample/stretch_error.h"

namespace ludmark {

// (track index, clip index); Missing "clip ClipId(…)".
std::expected<std::pair<std::size_t, std::size_t>, ProjectError> find_clip_position(
    const Project& project, const ClipId& clip);
// Missing "track TrackId(…)".
std::expected<std::size_t, ProjectError> find_track_index(const Project& project,
                                                          const TrackId& track);
std::expected<Clip*, ProjectError> clip_by_id(Project& project, const ClipId& clip);
std::expected<Track*, ProjectError> track_by_id(Project& project, const TrackId& track);

// A refused time-map change as the project sees it: Invalid with the stretch
// error's own text.
ProjectError stretch_error_to_project(const resample::StretchError& error);

}  // namespace ludmark
