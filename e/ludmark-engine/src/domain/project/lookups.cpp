/*
 * Finds clips and tracks by id, on top of the project's own index lookups, and passes their errors
 * on unchanged.
 */
#include "ludmark/domain/project/lookups.h"

namespace ludmark {

std::expected<std::pair<std::size_t, std::size_t>, ProjectError> find_clip_position(
    const Project& project, const ClipId& clip) {
  return project.find_clip_location(clip);
}

std::expected<std::size_t, ProjectError> find_track_index(const Project& project,
                                                          const TrackId& track) {
  return project.find_track_index(track);
}

// The lookup gives a track index and a clip index within that track. The returned pointer refers
// into the project itself, so writes through it change the project, and it must not be kept after
// clips or tracks are added or removed.
std::expected<Clip*, ProjectError> clip_by_id(Project& project, const ClipId& clip) {
  auto at = project.find_clip_location(clip);
  if (!at) return std::unexpected(std::move(at.error()));
  return &project.tracks[at->first].clips[at->second];
}

std::expected<Track*, ProjectError> track_by_id(Project& project, const TrackId& track) {
  auto index = project.find_track_index(track);
  if (!index) return std::unexpected(std::move(index.error()));
  return &project.tracks[*index];
}

ProjectError stretch_error_to_project(const resample::StretchError& error) {
  return ProjectError::invalid(resample::error_text(error));
}

}  // namespace ludmark
