#pragma once
// The transport toolbar row: transport, loop, analysis and practice groups (and the
// host group in the plug-in), then the view group at the right. Labels are localised,
// so before drawing the row is estimated from the widths of its real labels and one of
// seven layout levels picked, 0 (every label in full) to 6 (most compact); the groups
// drop, shorten or replace their labels by the level.
//
// [ui thread] toolbar_layout_level runs anywhere with a measurer that does.

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/language.h"
#include "state/editor/painter.h"

namespace ui {
class Ui;
}

namespace tamblin::views {

using ToolbarLevel = std::uint8_t;  // 0..6

struct ToolbarLevelFlags {
  bool compact = false;            // level != 0
  bool short_analysis = false;     // level > 1
  bool compact_transport = false;  // level > 2
  bool compact_host = false;       // level > 4
};
ToolbarLevelFlags toolbar_level_flags(ToolbarLevel level) noexcept;

// The toolbar button's width for a label, with a leading icon or text only.
using ToolbarMeasure = std::function<float(std::string_view label, bool with_icon)>;
// The kit button at 12 points and the medium size class, measured in `ui`.
ToolbarMeasure toolbar_button_measure(const ui::Ui& ui);

struct ToolbarLevelInputs {
  float available = 0.0f;  // the row's width
  base::Language language;
  bool chords = false;      // the session has a chord timeline
  bool stem_lanes = false;  // the view group shows its stacked-lanes toggle
  bool separated = false;   // the song's stems exist already
  bool zoomed = false;      // timeline zoom above 1.05
  bool plugin = true;       // the host group is part of the row
};

ToolbarLevel toolbar_layout_level(const ToolbarLevelInputs& in, const ToolbarMeasure& measure);

// The practice group "tmb-tb-practice" (speed and pitch) and, in the plug-in, a
// divider when not compact and the host group "tmb-tb-vst3"; told the level's flags.
// Drawn by their own views.
using PracticeGroups = std::function<void(ui::Ui& row, const ToolbarLevelFlags& flags)>;

// Computes the level and draws the row, no wrapping: 2-point spacing when compact,
// else 4 points with dividers between the groups.
void show_toolbar(ui::Ui& ui, const editor::WorkspaceModel& model,
                  editor::WorkspaceState& workspace, editor::CommandList& commands,
                  const PracticeGroups& practice);

}  // namespace tamblin::views
