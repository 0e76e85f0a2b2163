// The timeline's note context menu.

#include "views/timeline/notes.h"

#include <algorithm>
#include <array>

#include "ostrel/components/chip.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/menu.h"
#include "views/timeline/interact.h"

namespace grumbolt {
namespace {

// Shows the popup menu of one note and turns clicks in it into editor commands.
// show_note_context_menu finds the note by the id in TimelineInteraction, drops that id when the
// note or the popup is gone, and otherwise lays out the rows through note_context_menu and
// technique_chips. Those two append to the shared command list and raise one close flag, which is
// acted on once the popup has been laid out.
constexpr float kMenuMinWidth = 196.0f;
constexpr float kChipSpacing = 3.0f;
constexpr ui::Vec2 kMenuTopLeftMargin{8.0f, 36.0f};
constexpr ui::Vec2 kMenuRoom{216.0f, 224.0f};
constexpr float kMenuCornerRadius = 8.0f;
constexpr float kMenuMargin = 6.0f;

// The position in this array is the technique's numeric value: technique_chips compares the index
// with note.technique and sends it in SetTechnique. A reordered entry would label one technique
// and set another.
constexpr std::array<std::string_view, 6> kTechniqueKeys = {
    "tech.normal", "tech.ghost", "tech.hammer", "tech.pull", "tech.slide", "tech.slap"};

bool row(ui::Ui& ui, std::string_view label, ostrel::Icon icon, bool danger) {
  ostrel::MenuItem item = ostrel::menu_item_label(label);
  item.icon = icon;
  item.destructive = danger;
  return item.show(ui).clicked();
}

// The limits may cross, which std::clamp does not allow. With low 8 and a screen 200 wide,
// room_end is 200 - 216 = -16 and the result is 8.
float clamp_axis(float v, float low, float room_end) {
  // Where the screen is too small for the room, the top-left margin wins.
  return std::max(std::min(v, room_end), low);
}

}  // namespace

// On a screen from (0, 0) to (1000, 700) an anchor at (950, 10) gives (784, 36): x is pulled back
// to 1000 - 216, y is pushed down to the top margin.
ui::Vec2 note_menu_position(ui::Vec2 anchor, ui::Rect screen) {
  return {clamp_axis(anchor.x, screen.min.x + kMenuTopLeftMargin.x, screen.max.x - kMenuRoom.x),
          clamp_axis(anchor.y, screen.min.y + kMenuTopLeftMargin.y, screen.max.y - kMenuRoom.y)};
}

void technique_chips(ui::Ui& row_ui, const EditorNote& note, Locale locale,
                     std::vector<EditorCommand>& commands, bool& close) {
  row_ui.style_mut().spacing.item_spacing.x = kChipSpacing;
  row_ui.horizontal([&](ui::Ui& chips) {
    for (std::size_t t = 0; t < kTechniqueKeys.size(); ++t) {
      const bool selected = static_cast<std::size_t>(note.technique) == t;
      if (ostrel::Chip::show(chips, catalog_text(locale, kTechniqueKeys[t]), selected).clicked()) {
        // A click on the chip already selected also pushes the command and closes the menu.
        commands.push_back(edit::SetTechnique{static_cast<std::uint8_t>(t)});
        close = true;
      }
    }
  });
}

// `close` is raised here but not cleared, so the caller must start it at false. The remaining rows
// are still laid out after a click.
void note_context_menu(ui::Ui& menu, const EditorNote& note, Locale locale,
                       std::vector<EditorCommand>& commands, bool& close) {
  if (row(menu, catalog_text(locale, "timeline.ctx_audition"), ostrel::Icon::VolumeHigh, false)) {
    commands.push_back(edit::AuditionPitch{note.velocity, note.pitch});
    close = true;
  }
  if (row(menu, catalog_text(locale, "timeline.ctx_same_pitch"), ostrel::Icon::Refresh, false)) {
    commands.push_back(edit::SwitchString{0});
    close = true;
  }
  ostrel::menu_separator(menu);
  technique_chips(menu, note, locale, commands, close);
  ostrel::menu_separator(menu);
  if (row(menu, catalog_text(locale, "timeline.ctx_duplicate"), ostrel::Icon::Copy, false)) {
    commands.push_back(edit::DuplicateNotes{});
    close = true;
  }
  if (row(menu, catalog_text(locale, "timeline.ctx_delete"), ostrel::Icon::Trash, true)) {
    commands.push_back(edit::DeleteNotes{});
    close = true;
  }
}

void show_note_context_menu(ui::Ui& ui, const TimelineFrame& frame,
                            TimelineInteraction& interaction,
                            std::vector<EditorCommand>& commands) {
  ui::Context& ctx = ui.ctx();
  const ui::Id id = ui::Id::from(kNoteContextMenuId);
  const EditorNote* note = nullptr;
  if (interaction.menu_note)
    for (const EditorNote& n : frame.input.notes)
      if (n.id == *interaction.menu_note) note = &n;
  // The popup's open state lives in the context, apart from menu_note, so both have to be cleared
  // here.
  if (note == nullptr) {
    // Closed by the canvas, or its note vanished from the session.
    interaction.menu_note.reset();
    if (ctx.is_popup_open(id)) ctx.close_popup(id);
    return;
  }
  if (!ctx.is_popup_open(id)) {
    // Closed by a click outside or Escape since the right click opened it.
    interaction.menu_note.reset();
    return;
  }
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // A copy of the ui's style, so the changes below reach this popup alone. The shared menu style
  // goes in first because the lines after it override parts of it.
  auto style = std::make_shared<ui::Style>(ui.style());
  ostrel::menu_popup_style(theme)(*style);
  style->visuals.window_fill = theme.raised;
  style->visuals.window_stroke = {1.0f, theme.border};
  style->visuals.window_corner_radius = ui::CornerRadius::same(kMenuCornerRadius);
  style->visuals.popup_shadow = {};
  style->spacing.menu_margin = ui::Margin::same(kMenuMargin);
  const ui::Vec2 at = note_menu_position(interaction.menu_anchor, ctx.screen_rect());
  bool close = false;
  // The callback draws from a copy and so does not depend on the pointer into the frame's notes.
  const EditorNote shown = *note;
  ui::show_popup_at(
      ctx, id, at, ui::Id::null(), ui::PopupCloseBehavior::close_on_click_outside,
      [&](ui::Ui& menu) {
        ostrel::menu_style_apply(menu.style_mut(), theme);
        menu.set_min_width(std::max(kMenuMinWidth, ostrel::menu_min_width(menu.ctx(), id)));
        ostrel::menu_body(menu, ostrel::MenuContext{ui::Id::null(), id, {}, {}}, [&](ui::Ui& rows) {
          note_context_menu(rows, shown, frame.locale, commands, close);
        });
      },
      style);
  if (close) {
    interaction.menu_note.reset();
    ctx.close_popup(id);
  }
}

}  // namespace grumbolt
