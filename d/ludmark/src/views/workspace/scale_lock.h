#pragma once
// The toolbar's scale group: the lock toggle with the editor's memory of the last
// locked scale, the tonic and scale selectors, the custom-scale popover (enable
// checkbox, twelve-note ribbon, detected key and its apply button) and the snap toggle.
//
// [ui thread] the views; the item lists, memory refresh and key text are pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/language.h"
#include "ostrel/components/select.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"
#include "views/workspace/scale.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

std::vector<ostrel::SelectOption> tonic_items(std::span<const std::uint8_t> pitch_classes);
std::vector<ostrel::SelectOption> scale_kind_items(base::Language language,
                                                   std::span<const std::uint16_t> kinds);

// Copies a locked scale into the memory: the tonic always, kind and mask unless Custom.
void refresh_scale_memory(WorkspaceViewState& view, const ScaleValue& project);
ScaleValue remembered_scale(const WorkspaceViewState& view);
// What the lock toggle (or the popover's checkbox) posts: unlock, or the memory.
command::SetScale lock_toggle_command(bool locked, const WorkspaceViewState& view);

// "A Minor (87%)": the key's name and its confidence (0..1) as a whole percent.
std::string detected_key_text(base::Language language, const DetectedKey& key);

// The selectors' lists and indexes for a shown scale.
struct ScaleSelectorItems {
  std::vector<ostrel::SelectOption> tonics;
  std::size_t tonic_index = 0;
  std::vector<ostrel::SelectOption> kinds;  // twelve, and "Custom" for a custom scale
  std::size_t kind_index = 0;
};
ScaleSelectorItems scale_selector_items(base::Language language, const ScaleValue& shown);

// The popover's body: the enable checkbox, the ribbon "pitch-popover-scale-ribbon" and
// the detected key row.
void scale_popover(ui::Ui& ui, bool locked, const EditorSnapshot& snapshot,
                   const WorkspaceViewState& view, PendingCommands& commands);

// Lock toggle, selectors, custom-scale button with its popover
// "pitch-custom-scale-popover", snap toggle (flips the view's snap flag).
void scale_lock_group(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                      bool narrow, bool narrowest, PendingCommands& commands);

}  // namespace ludmark::editor
