#pragma once
// Small records the workspace view tests build their frames from: a project with an
// optional scale, notes of a clip, and a pane of a given width.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "harmony/scale.h"
#include "harmony/target_rules.h"
#include "ludmark/domain/project.h"
#include "state/editor_snapshot.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"

namespace ludmark::editor::testing {

// A snapshot with a loaded project, locked to `scale` when given.
inline EditorSnapshot snapshot_with_project(std::optional<harmony::Scale> scale = std::nullopt) {
  EditorSnapshot s;
  auto project = Project::create("Vocal Session", 48000);
  if (scale) project->tuning.rules = harmony::TargetRules::for_scale(*scale);
  ProjectDisplay display;
  display.project = std::make_shared<const Project>(std::move(*project));
  s.project = display;
  return s;
}

inline NoteDisplay note(NoteId id, float pitch = 60.0f) {
  NoteDisplay n;
  n.id = id;
  n.start = 0.5 * static_cast<double>(id);
  n.end = n.start + 0.4;
  n.pitch = pitch;
  return n;
}

inline void add_notes(EditorSnapshot& s, std::initializer_list<NoteDisplay> notes) {
  for (const NoteDisplay& n : notes) s.analysis.notes.push_back(n);
  s.analysis.note_count = s.analysis.notes.size();
  s.analysis_present = true;
  s.analysis.duration = 10.0;
}

// Runs `add` in a top-down pane `width` points wide at the top-left corner.
inline void in_pane(ui::Ui& ui, float width, const std::function<void(ui::Ui&)>& add) {
  ui::Rect r = ui.max_rect();
  r.max.x = r.min.x + width;
  ui::Ui pane = ui.child(r, ui::Layout::top_down(), "pane");
  add(pane);
}

}  // namespace ludmark::editor::testing
