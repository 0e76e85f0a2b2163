// Committing edit batches, and the scale, glue and pitch-offset edit builders.

#include "state/edit_commit.h"

#include <algorithm>
#include <cmath>

namespace ludmark::editor {

// Packs the 16 identity bytes into two 64-bit halves, first byte highest: identity[0] ends in the
// top 8 bits of high, and identity[15] in the lowest 8 of low. The same open group therefore gives
// the same origin for each commit.
EditOrigin origin_of(const UndoGroup& group) {
  if (!group.open) return EditOrigin{};
  base::Uuid id;
  for (std::size_t i = 0; i < 8; ++i) id.high = (id.high << 8) | group.identity[i];
  for (std::size_t i = 8; i < 16; ++i) id.low = (id.low << 8) | group.identity[i];
  return EditOrigin{id};
}

EditResult commit_changes(PitchEngine& engine, std::optional<Revision> expected,
                          std::vector<ProjectEdit> edits, const UndoGroup& group) {
  // An empty batch counts as Unchanged and makes no undo step, so builders may return nothing to
  // mean "no edit".
  if (edits.empty()) return EditResult{};
  const EditBatch batch{expected, std::move(edits), origin_of(group)};
  const auto outcome = engine.apply_edits(batch);
  if (!outcome) return EditResult{EditResult::Kind::Error, outcome.error().text()};
  // Equal revisions before and after mean that the engine accepted the batch but nothing in the
  // project moved.
  return EditResult{
      outcome->before == outcome->after ? EditResult::Kind::Unchanged : EditResult::Kind::Changed,
      {}};
}

harmony::Scale project_scale(const Project& project) {
  if (project.tuning.rules) return project.tuning.rules->scale;
  return harmony::Scale{};  // chromatic on C
}

std::expected<std::vector<ProjectEdit>, std::string> toggle_scale_pitch_class(
    const Project& project, const ClipId& clip, std::uint8_t pitch_class) {
  const harmony::Scale current = project_scale(project);
  // The pitch class is absolute and not counted from the tonic; 14 wraps to 2.
  const std::uint8_t toggled = pitch_class % 12;
  std::vector<std::int64_t> intervals;
  for (std::uint8_t i = 0; i < 12; ++i) {
    const auto p = static_cast<harmony::PitchClass>((current.tonic + i) % 12);
    // The inequality flips the toggled class and keeps the others. In C major, toggling 4 drops
    // interval 4 and toggling 1 adds interval 1. Intervals count from the tonic, so on a tonic of
    // 2 the class 4 is interval 2.
    if (current.contains(p) != (p == toggled)) intervals.push_back(i);
  }
  if (intervals.empty()) intervals.push_back(0);
  const auto scale = harmony::Scale::from_custom_intervals(current.tonic, intervals);
  if (!scale) return std::unexpected(harmony::error_text(scale.error()));
  // Copied whole so that the tuning's other settings survive; its rules are rebuilt from the new
  // scale.
  TuningSettings tuning = project.tuning;
  tuning.rules = harmony::TargetRules::for_scale(*scale);
  std::vector<ProjectEdit> edits;
  edits.push_back(ProjectEdit{ProjectEdit::SetTuning{tuning}});
  // Put in the same batch as the tuning, so that the voices cannot end up on a different scale
  // from the project when one edit is refused.
  if (auto voices = retarget_diatonic_voices(project, clip, *scale))
    edits.push_back(std::move(*voices));
  return edits;
}

std::optional<ProjectEdit> retarget_diatonic_voices(const Project& project, const ClipId& clip,
                                                    const harmony::Scale& scale) {
  const Clip* found = project.find_clip(clip);
  if (!found) return std::nullopt;
  std::vector<pitch::VoiceSpec> voices = found->voices;
  bool changed = false;
  for (pitch::VoiceSpec& voice : voices) {
    auto* diatonic = std::get_if<pitch::VoiceMode::Diatonic>(&voice.mode.rule);
    if (!diatonic) continue;
    // The mask is compared for custom scales only; for the other kinds, tonic and kind decide.
    const bool same = diatonic->scale.tonic == scale.tonic && diatonic->scale.kind == scale.kind &&
                      (scale.kind != harmony::ScaleKind::Custom ||
                       diatonic->scale.custom_mask == scale.custom_mask);
    if (same) continue;
    diatonic->scale = scale;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return ProjectEdit{ProjectEdit::SetVoices{std::move(voices), clip}};
}

// Runs follow the order of `notes`; the order of `selection` does not matter. With notes 1 2 3 4 5
// and 2, 3 and 5 selected, the result is one merge of 2 and 3, since a run of one note yields
// none.
std::vector<ProjectEdit> glue_selected_runs(const ClipId& clip, std::span<const NoteId> notes,
                                            std::span<const NoteId> selection) {
  std::vector<ProjectEdit> edits;
  std::optional<NoteId> run_first;
  for (const NoteId note : notes) {
    const bool selected = std::find(selection.begin(), selection.end(), note) != selection.end();
    if (!selected) {
      run_first.reset();
      continue;
    }
    if (!run_first) {
      run_first = note;
      continue;
    }
    NoteOperation operation;
    // Each merge names the run's first note: a run 1, 2, 3 gives the pairs 1 and 2, then 1 and 3.
    operation.kind = NoteOperation::MergeNotes{pitch::NoteId{*run_first}, pitch::NoteId{note}};
    edits.push_back(ProjectEdit{ProjectEdit::EditNotes{operation, clip}});
  }
  return edits;
}

std::vector<ProjectEdit> set_note_pitch_offset(const Project& project, const ClipId& clip,
                                               std::span<const NoteId> notes, NoteId note,
                                               float cents) {
  const Clip* found = project.find_clip(clip);
  if (!found || std::find(notes.begin(), notes.end(), note) == notes.end()) return {};
  pitch::NoteEdit edit;
  edit.id = pitch::NoteId{note};
  const auto existing = std::find_if(found->note_edits.begin(), found->note_edits.end(),
                                     [&](const pitch::NoteEdit& e) { return e.id.value == note; });
  // Starts from the stored edit, so that the upsert changes the offset and keeps the note's other
  // adjustments.
  if (existing != found->note_edits.end()) edit = *existing;
  // NaN and infinities become 0, since clamp cannot order a NaN; a finite 5000 becomes 3600.
  edit.manual_cents = std::isfinite(cents) ? std::clamp(cents, -3600.0f, 3600.0f) : 0.0f;
  std::vector<ProjectEdit> edits;
  edits.push_back(ProjectEdit{ProjectEdit::UpsertNoteEdit{std::move(edit), clip}});
  return edits;
}

}  // namespace ludmark::editor
