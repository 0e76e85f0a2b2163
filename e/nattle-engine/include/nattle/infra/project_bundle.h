#pragma once
// A mix-bus project on disk: the source track, an optional reference, the A/B
// program and the listening state in one "ntlproject" bundle, each track stored
// as raw interleaved stereo 32-bit little-endian floats. Saving and opening run
// on the engine's file worker. [worker]

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "nattle/api/engine_error.h"
#include "nattle/model/program.h"
#include "nattle/service/tracks/passages.h"
#include "nattle/service/tracks/track_audio.h"
#include "nattle/service/tracks/track_progress.h"

namespace nattle {

struct ProjectTrack {
  std::string name;  // shown for the track
  SharedTrack track;
};

// The open project as the engine holds it.
struct ProjectRecord {
  ProjectTrack source;
  std::optional<ProjectTrack> reference;
  std::optional<Passage> selection;  // the passage being listened to
  float position = 0.0f;             // playhead, fraction 0..1 of the source
  bool repeat = false;
  Program program;
};

// Writes the bundle at `target` (".ntlproject" appended unless present) and
// returns the path written. A document that breaks the project rules (names,
// rates, lengths, timeline, program) is Project before the disk is touched;
// anything the bundle writer refuses is Write, a raised cancel flag Cancelled.
// Progress passes 0.25, 0.5, 0.75 and 1 with a reference (hash, then store).
std::expected<std::filesystem::path, FailureKind> save_project(const std::filesystem::path& target,
                                                               const ProjectRecord& record,
                                                               ProgressCell& cell,
                                                               ProgressThrottle& throttle);

// Every bundle, manifest, document or asset fault is Project; a raised cancel
// flag Cancelled. Progress: `mapping` of 0..1 over the audio read (the source
// takes the first half when there is a reference).
std::expected<ProjectRecord, FailureKind> open_project(
    const std::filesystem::path& path, ProgressCell& cell, ProgressThrottle& throttle,
    const std::function<float(float)>& mapping = [](float f) { return f; });

// Whether closing would lose something: the position is not compared, the tracks
// are compared as objects (a freshly decoded copy is a change). NaN is unequal.
bool project_has_changes(const ProjectRecord& saved, const ProjectRecord& current);

}  // namespace nattle
