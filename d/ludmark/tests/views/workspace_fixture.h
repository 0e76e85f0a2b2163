#pragma once
// Small records the workspace view tests build their frames from: a project with an
// optional scale, notes of a clip, an analysed take of many notes, and a pane of a given
// width.

#include <cmath>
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

// A snapshot of an analysed take: `count` notes of 0.2 s every 0.3 s over a rising and
// falling line of pitches, with a voiced contour under them.
inline EditorSnapshot take_snapshot(std::size_t count, double duration) {
  EditorSnapshot s;
  s.title = "Lead Vocal";
  s.analysis_present = true;
  s.analysis.duration = duration;
  s.analysis.sample_rate = 48000;
  for (std::size_t i = 0; i < count; ++i) {
    NoteDisplay n;
    n.id = i + 1;
    n.start = std::fmod(0.3 * static_cast<double>(i), duration - 0.2);
    n.end = n.start + 0.2;
    n.start_frame = static_cast<std::uint64_t>(n.start * 48000.0);
    n.end_frame = static_cast<std::uint64_t>(n.end * 48000.0);
    n.pitch = 60.0f + 7.0f * std::sin(0.4f * static_cast<float>(i));
    n.measured = n.pitch + 0.3f;
    n.level = 0.6f;
    n.curve = {0.2f, 0.8f, 1.0f, 0.7f, 0.3f};
    s.analysis.notes.push_back(n);
    for (int k = 0; k < 4; ++k)
      s.analysis.original.push_back({1, n.measured, n.start + 0.05 * k, 1.0f});
  }
  s.analysis.note_count = count;
  return s;
}

// Runs `add` in a top-down pane `width` points wide at the top-left corner.
inline void in_pane(ui::Ui& ui, float width, const std::function<void(ui::Ui&)>& add) {
  ui::Rect r = ui.max_rect();
  r.max.x = r.min.x + width;
  ui::Ui pane = ui.child(r, ui::Layout::top_down(), "pane");
  add(pane);
}

}  // namespace ludmark::editor::testing
