#pragma once
// The scale group's two combo boxes: the tonic and the scale kind of the project's
// scale lock. A pick posts a complete scale (so it also locks an unlocked scale) and
// updates the scale memory the lock toggle restores.
//
// [ui thread] ScaleSelectors::show; the tables and pick functions are pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "ostrel/components/select.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

// A scale as the editor shows and posts it: kind 0 Chromatic … 13 Custom, 14 none set;
// the mask (Custom only); tonic 0..11.
struct ScaleValue {
  std::uint16_t kind = 14;
  std::uint16_t mask = 0;
  std::uint8_t tonic = 0;
  bool operator==(const ScaleValue&) const = default;
};
inline constexpr std::uint16_t kNoScale = 14;
inline constexpr std::uint16_t kCustomScale = 13;
// Neither chromatic nor unset.
inline bool scale_locked(const ScaleValue& s) {
  return s.kind != 0 && s.kind != kNoScale;
}

// The project's scale (kind 14 without a project or scale rules).
ScaleValue project_scale_value(const EditorSnapshot& snapshot);

// The selector's kinds in list order: Major, Minor, Dorian, Phrygian, Lydian,
// Mixolydian, Locrian, Pentatonic, Minor Pentatonic, Blues, Harmonic Minor, Melodic Minor.
inline constexpr std::array<std::uint16_t, 12> kScaleSelectorKinds = {1, 2,  5,  6,  7, 8,
                                                                      9, 10, 11, 12, 3, 4};

// The command and the new scale memory of a pick; nothing for the Custom entry.
std::optional<command::SetScale> tonic_picked(std::size_t index, bool locked,
                                              const ScaleValue& shown, WorkspaceViewState& view);
std::optional<command::SetScale> scale_picked(std::size_t index, const ScaleValue& shown,
                                              WorkspaceViewState& view);

struct ScaleSelectors {
  bool locked = false;
  bool narrow = false;
  bool narrowest = false;
  std::span<const ostrel::SelectOption> tonic_items;
  std::size_t tonic_index = 0;
  std::span<const ostrel::SelectOption> scale_items;
  std::size_t scale_index = 0;
  ScaleValue shown;  // the project's scale while locked, else the remembered one

  // "pitch-toolbar-tonic" then "pitch-toolbar-scale", at 60 % opacity while unlocked.
  void show(ui::Ui& ui, WorkspaceViewState& view, PendingCommands& commands) const;
};

}  // namespace ludmark::editor
