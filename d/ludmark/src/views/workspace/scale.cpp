// The tonic and scale selectors.

#include "views/workspace/scale.h"

#include <algorithm>

#include "ludmark/domain/project.h"
#include "ui/ui.h"

namespace ludmark::editor {

// Folds the stored tonic into 0..11, so a stored 12 reads as 0. The default value returned without
// a project or rules has kind 14, which scale_locked treats as unlocked.
ScaleValue project_scale_value(const EditorSnapshot& snapshot) {
  if (!snapshot.project || !snapshot.project->project) return ScaleValue{};
  const auto& rules = snapshot.project->project->tuning.rules;
  if (!rules) return ScaleValue{};
  const harmony::Scale& s = rules->scale;
  return ScaleValue{static_cast<std::uint16_t>(s.kind), s.custom_mask,
                    static_cast<std::uint8_t>(s.tonic % 12)};
}

std::optional<command::SetScale> tonic_picked(std::size_t index, bool locked,
                                              const ScaleValue& shown, WorkspaceViewState& view) {
  const auto tonic = static_cast<std::uint8_t>(index % 12);
  // A locked scale keeps its own kind and mask, so moving the tonic of a custom scale preserves
  // its notes. An unlocked one takes both from the memory, which is how picking a tonic alone
  // posts a complete scale.
  const std::uint16_t kind = locked ? shown.kind : view.scale_kind;
  const std::uint16_t mask = locked ? shown.mask : view.scale_mask;
  view.scale_tonic = tonic;
  return command::SetScale{kind, mask, tonic};
}

std::optional<command::SetScale> scale_picked(std::size_t index, const ScaleValue& shown,
                                              WorkspaceViewState& view) {
  // The Custom entry sits at index 12, just past the twelve kinds, and returns before the memory
  // is touched, so choosing it changes nothing.
  if (index >= kScaleSelectorKinds.size()) return std::nullopt;  // the Custom entry
  const std::uint16_t kind = kScaleSelectorKinds[index];
  view.scale_tonic = shown.tonic;
  view.scale_kind = kind;
  // The mask has a meaning for Custom alone, so a listed kind clears it. Index 10, for example,
  // posts kind 3 with mask 0 and the shown tonic.
  view.scale_mask = 0;
  return command::SetScale{kind, 0, shown.tonic};
}

void ScaleSelectors::show(ui::Ui& ui, WorkspaceViewState& view, PendingCommands& commands) const {
  ui.scope([&](ui::Ui& inner) {
    // Unlocked boxes stay usable; they only look secondary.
    if (!locked) inner.set_opacity(inner.opacity() * 0.6f);
    inner.horizontal([&](ui::Ui& row) {
      // The list edits a local copy, since this method is const and the indexes are rebuilt from
      // the shown scale; a pick takes effect through the command and the memory.
      std::size_t tonic = tonic_index;
      if (ostrel::Select("pitch-toolbar-tonic")
              .min_width(narrow ? 46.0f : 52.0f)
              // The tonic list asks for 74 points; lists are never narrower than 140.
              .popup_width(std::max(74.0f, 140.0f))
              .show_index(row, tonic, tonic_items)
              .changed) {
        if (auto c = tonic_picked(tonic, locked, shown, view))
          commands.push_back(EditorCommand{*c});
      }
      std::size_t kind = scale_index;
      if (ostrel::Select("pitch-toolbar-scale")
              .min_width(narrowest ? 72.0f : (narrow ? 82.0f : 96.0f))
              .popup_width(152.0f)
              .show_index(row, kind, scale_items)
              .changed) {
        if (auto c = scale_picked(kind, shown, view)) commands.push_back(EditorCommand{*c});
      }
    });
  });
}

}  // namespace ludmark::editor
