#pragma once
// One batch of project changes built from an editor command, submitted with the
// revision of the snapshot it was built from and the open undo group: all of it or
// nothing is applied, and an empty batch never reaches the engine. The edit builders
// of the scale, glue and pitch-offset commands.
//
// [any thread] holding the processor lock The builders read only the project value.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harmony/scale.h"
#include "ludmark/domain/editing/project_edit.h"
#include "ludmark/domain/project/session.h"
#include "state/view_state.h"

namespace ludmark::editor {

struct EditResult {
  enum class Kind : std::uint8_t { Changed, Unchanged, Error };
  Kind kind = Kind::Unchanged;
  std::string error;  // Error: the text the error banner shows
  bool operator==(const EditResult&) const = default;
};

// The engine's edit origin of an undo group: the group's identity while it is open,
// none (a plain step) otherwise.
EditOrigin origin_of(const UndoGroup& group);

// Applies the batch as one step against `expected` (refused when the session moved
// on); a refusal's text is the result's error.
EditResult commit_changes(PitchEngine& engine, std::optional<Revision> expected,
                          std::vector<ProjectEdit> edits, const UndoGroup& group);

// The project's scale; chromatic on C when none is set.
harmony::Scale project_scale(const Project& project);

// The edits that toggle pitch class `pitch_class` (mod 12) of the scale: the custom
// scale of the changed classes on the old tonic (the tonic alone when none is left),
// then the clip's diatonic voices moved to it. The scale's own failure as text.
std::expected<std::vector<ProjectEdit>, std::string> toggle_scale_pitch_class(
    const Project& project, const ClipId& clip, std::uint8_t pitch_class);

// The clip's voice list with every diatonic voice on `scale`, when one differed.
std::optional<ProjectEdit> retarget_diatonic_voices(const Project& project, const ClipId& clip,
                                                    const harmony::Scale& scale);

// One merge per note of each run of consecutive selected notes into the run's first.
std::vector<ProjectEdit> glue_selected_runs(const ClipId& clip, std::span<const NoteId> notes,
                                            std::span<const NoteId> selection);

// The note's edit with its manual offset set to `cents` clamped to -3600..3600; nothing
// when the clip or the note is missing.
std::vector<ProjectEdit> set_note_pitch_offset(const Project& project, const ClipId& clip,
                                               std::span<const NoteId> notes, NoteId note,
                                               float cents);

}  // namespace ludmark::editor
