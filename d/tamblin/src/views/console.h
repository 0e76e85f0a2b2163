#pragma once
// The mixer console under the timeline: the master pane (master strip with its stereo
// meter, mute memory and unity button, and in the standalone program the master bus
// slot) beside the stems pane (six stem strips, vocals to other, each with its
// companion slot when the editor hosts companions). Nothing here changes the session:
// every edit goes out as commands, volume drags bracketed by one host gesture.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "base/language.h"
#include "state/editor/app_command.h"
#include "state/editor/companion_slots.h"
#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {
class Ui;
}
namespace tamblin {
struct PracticeSession;
}

namespace tamblin::views {

// Host parameter groups of the console's volume gestures.
inline constexpr std::uint8_t kMasterGroup = 0;
inline constexpr std::uint8_t kStemVolumeGroup = 8;

// Points.
inline constexpr float kCompanionRowHeight = 33.0f;
inline constexpr float kMinFaderHeight = 108.0f;
inline constexpr float kCompactConsoleBelow = 224.0f;

// What both panes read each frame.
struct ConsoleInputs {
  const PracticeSession* session = nullptr;
  // Six stem levels in StemKind order, then master left and right (0..1).
  std::span<const float> meters;
  std::span<const editor::CompanionSlot> slots;  // six, or none
  std::array<std::uint8_t, 3> master_insert{};   // loaded (bit 0), bypassed, selected
  base::Language language;
  float fader_height = kMinFaderHeight;
  bool compact = false;
  bool companion_rows = false;
  ui::Color32 divider;
};

// The fader height for a console: height minus the companion row (when shown) minus
// 8, at least 108.
float console_fader_height(float console_height, bool companion_rows) noexcept;

// A meter level as the strips show it: clamped to 0..1, not finite 0.
float shown_level(float level) noexcept;

// The second pane of the console split: six strips across the pane, 1/6 of its width
// each, clipped to their strip. Commands in strip order.
editor::CommandList show_stem_strips(ui::Ui& ui, ui::Rect pane, ui::Id pane_id,
                                     const ConsoleInputs& in);

// The first pane: the master strip and, with companion rows, the master bus slot.
editor::CommandList show_master_pane(ui::Ui& ui, ui::Rect pane, ui::Id pane_id,
                                     const ConsoleInputs& in);

// The master strip in the ui. Its mute remembers the volume it muted in the toolkit's
// memory under `pane_id` with "tmb-master-pre-mute-vol" (never saved).
void show_master_strip(ui::Ui& ui, ui::Id pane_id, const ConsoleInputs& in,
                       editor::CommandList& commands);

// The master bus slot button: opens the master insert; disabled without audio.
void show_master_bus_slot(ui::Ui& ui, const ConsoleInputs& in, editor::CommandList& commands);

// The whole console in the ui: the surface fill, then the master / stems split
// ("tmb-master-stems"), the master pane taking `master_fraction` of the width minus 8
// (written back; 1/7 when not finite).
editor::CommandList show_console(ui::Ui& ui, ConsoleInputs in, float& master_fraction,
                                 bool hosts_companions);

}  // namespace tamblin::views
