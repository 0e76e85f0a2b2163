#pragma once
// The workspace toolbar: one row in three width classes holding the transport group
// (play, stop, loop, record or the capture controls, time readout, compare switch,
// meters), the scale group and, inside a host, the vocal-effect group; and the
// overview strip above the stage, which seeks on click.
//
// [ui thread] the views; width classes and overview geometry are pure.

#include <cstdint>
#include <vector>

#include "base/language.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

// Width classes of an available width (raised to 240 points): wide at 1180 or more,
// narrow below 1080, narrowest below 820 (narrowest implies narrow).
struct ToolbarWidth {
  float width = 240.0f;
  bool wide = false;
  bool narrow = false;
  bool narrowest = false;
  float spacing = 6.0f;  // 3 narrowest, 4 narrow, else 6
};
ToolbarWidth toolbar_width(float available);

// Play or pause, stop, loop, record (file mode) or capture controls (inside a host),
// time readout, compare switch and, when `show_meters`, the meters.
void transport_group(ui::Ui& ui, const EditorSnapshot& snapshot, base::Language language,
                     bool narrow, bool narrowest, bool show_meters, PendingCommands& commands);

// The Original/Edited switch "pitch-toolbar-ab" (108 points narrow, else 130).
void compare_toggle(ui::Ui& ui, const EditorSnapshot& snapshot, base::Language language,
                    bool narrow, PendingCommands& commands);

// Bypass glyph button and the preset select "pitch-plugin-ty-preset".
void vocal_fx_group(ui::Ui& ui, const EditorSnapshot& snapshot, base::Language language,
                    bool narrow, PendingCommands& commands);
// The select's entry for a slot: preset index + 1 below 17, else 0 (no preset).
std::size_t vocal_fx_entry(const std::optional<std::uint64_t>& preset);
command::SetVocalFxPreset vocal_fx_pick(std::size_t entry);

// The toolbar frame and row: transport, separator, scale group, vocal-effect group
// (inside a host).
void toolbar_row(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                 PendingCommands& commands);

// What the overview strip draws, as fractions of its duration.
struct OverviewGeometry {
  double duration = 8.0;  // seconds: the analysis's, at least 0.25; 8 without one
  float playhead = 0.0f;
  bool loop_shown = false;
  float loop_start = 0.0f;
  float loop_end = 0.0f;
  std::vector<float> lower;  // 64 zeros without an overview
  std::vector<float> upper;
};
OverviewGeometry overview_geometry(const EditorSnapshot& snapshot);
// The waveform preview "pitch-overview-wave" (42 points, outlined visible window while
// zoomed); a click posts Seek.
void overview_strip(ui::Ui& ui, const EditorSnapshot& snapshot, const WorkspaceViewState& view,
                    PendingCommands& commands);

}  // namespace ludmark::editor
