/*
 * Draws one frame of the stage view and returns the actions the user's input produced. The tab
 * strip runs first and yields the rectangle below it. That rectangle and the open stage give the
 * row layout, which the plate, the dials and the header strip all share. Painting goes from back
 * to front: plate, dials, veil, header. Tabs, dials and header push into one action list, while
 * the model is only read.
 */
#include "stage_view.h"

#include <algorithm>

#include "nattle/views/control_row.h"
#include "nattle/views/plate.h"
#include "ostrel/primitives/color.h"
#include "ui/ui.h"
#include "views/controls/dials.h"

namespace nattle::views {
namespace {

constexpr float kOffVeil = 0.35f;

// The Overview has no enable switch and counts as on. It must be tested first: its value 6 would
// give 32 + 6 = 38, which is kBypass, not a section's switch. Tone, value 0, reads parameter 32.
bool stage_enabled(const FrameModel& model, RowSection stage) {
  return stage == RowSection::Overview ||
         model.patch.param(kFirstEnableSwitch + static_cast<unsigned>(stage)) != 0.0f;
}

// Tone's Input and Low cut sit on the Overview's colours.
bool on_overview_colours(RowSection stage, unsigned param) {
  return stage == RowSection::Tone && (param == 1 || param == 2);
}

void show_stage_content(ui::Ui& ui, const FrameModel& model, EditorActions& actions,
                        const ControlRowLayout& layout, bool enabled) {
  const RowSection stage = layout.section;
  const auto group = static_cast<std::uint8_t>(stage);
  const StageTheme overview_theme = stage_theme(ui.ctx(), section_style(RowSection::Overview));
  for (const ControlSlot& slot : layout.slots) {
    const DialCell cell{slot.param, slot.rect, slot.style};
    if (on_overview_colours(stage, slot.param)) {
      ostrel::with_scoped_theme(ui, overview_theme.theme, [&](ui::Ui& nested) {
        show_dial_cell(nested, model, actions, cell, group, enabled);
      });
    } else {
      show_dial_cell(ui, model, actions, cell, group, enabled);
    }
  }
  // The Overview ends here, since the veil and the header with its power switch belong to a
  // section.
  if (stage == RowSection::Overview) return;
  if (!enabled) {
    // The veil stops at the left edge of the side strip, so the switch that turns the section back
    // on is not dimmed. It is painted after the dials because it has to lie over them.
    const ui::Rect veiled{layout.row.min, {layout.side_strip.min.x, layout.row.max.y}};
    ui.painter().rect_filled(veiled, {}, ostrel::scale_color(section_style(stage).plate, kOffVeil));
  }
  show_section_header(ui, model, actions, layout.side_strip, static_cast<unsigned>(stage), enabled);
}

}  // namespace

EditorActions show_stage_view(ui::Ui& ui, const FrameModel& model, UiFlags& flags) {
  EditorActions actions;
  const ui::Rect content = show_stage_tabs(ui, model, flags, actions);
  // Read only after the tab strip has run, because a click there changes open_stage and the new
  // stage is then drawn in the same frame. Values above 6 become 6, the Overview, so the cast gets
  // no number beyond the known stages.
  const auto stage =
      static_cast<RowSection>(std::min<std::uint8_t>(flags.open_stage, UiFlags::kOverview));
  const ControlRowLayout layout = control_row_layout(content, stage);
  const SectionStyle& style = section_style(stage);
  ui::Ui area = ui.child(content, ui::Layout::top_down(), "stage");
  paint_section_plate(area, model, layout, style);
  const bool enabled = stage_enabled(model, stage);
  ostrel::with_scoped_theme(area, stage_theme(ui.ctx(), style).theme, [&](ui::Ui& inner) {
    show_stage_content(inner, model, actions, layout, enabled);
  });
  return actions;
}

}  // namespace nattle::views
