// The chrome of a hosted editor window: its header row and the placeholder shown while
// the editor has not delivered a frame.

#include <cmath>

#include "ostrel/components/badge.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/spinner.h"
#include "ostrel/hosted/window.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {

std::uint32_t editor_header(ui::Ui& ui, std::string_view title, bool bypassed,
                            std::optional<bool> playing, const HostedChromeTexts& texts,
                            ui::Response* drag) {
  const Theme theme = Theme::for_ui(ui);
  const ui::Id id = ui.id().with("editor-header");
  const ui::Rect row = ui::Rect::from_min_size(
      ui.cursor(), {ui.available_size().x, kHostedChromeHeight});
  // Claims the full row at once, so what follows starts below the header however little the
  // controls use.
  ui.allocate_rect(row, ui::Sense::hover());
  // The header's free space moves the window; the controls above it take their clicks.
  const ui::Response grip = ui.interact(row, id.with("drag"), ui::Sense::drag_only());
  // The drag response is optional; callers that do not move the window pass null.
  if (drag) *drag = grip;
  ui.painter().line_segment({row.min.x, row.max.y - 0.5f}, {row.max.x, row.max.y - 0.5f},
                            ui::Stroke{1.0f, theme.border});

  std::uint32_t answer = 0;
  // Laid out from the right, so Close, drawn first, sits at the outer edge and the badge ends up
  // nearest the title.
  ui::Ui bar = ui.child_with_id(row.shrink(5.0f), ui::Layout::right_to_left(), id);
  if (IconButton(Icon::Close, std::string(texts.close)).size(IconButtonSize::Small).show(bar).clicked())
    answer |= kHostedAnswerClose;
  if (IconButton(Icon::Restore, std::string(texts.reset_size)).size(IconButtonSize::Small)
          .show(bar)
          .clicked())
    answer |= kEditorHeaderReset;
  // An empty value means there is no play state to show, and the button is left out; false still
  // shows the Play button.
  if (playing) {
    const bool on = *playing;
    if (IconButton(on ? Icon::Pause : Icon::Play, std::string(on ? texts.pause : texts.play))
            .size(IconButtonSize::Small)
            .show(bar)
            .clicked())
      answer |= kHostedAnswerPlayPause;
  }
  // The badge reads the state in its tone and toggles it when clicked.
  const ui::Response pill = Badge(std::string(bypassed ? texts.bypassed : texts.active),
                                  bypassed ? BadgeTone::Warning : BadgeTone::Success)
                                .show(bar);
  // The badge's own rectangle is made clickable under a separate id, which leaves its drawing
  // unchanged.
  const ui::Response badge = bar.interact(pill.rect, id.with("bypass"), ui::Sense::click_only());
  if (badge.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
  ui::show_tooltip_text(badge, texts.bypass_tip);
  if (badge.clicked()) answer |= kHostedAnswerBypass;

  // For a row from 0 to 400 whose controls begin at 250, the title must end at 242 and has 242 -
  // 12 = 230 points of room. If the controls took no space, it may run to the row's edge.
  const float title_right = bar.min_rect().is_positive() ? bar.min_rect().min.x - 8.0f : row.max.x;
  const ui::FontId font = heading_font(ui, 13.0f);
  const float room = std::max(title_right - row.min.x - 12.0f, 0.0f);
  const ElidedLine line = layout_elided(ui.ctx(), title, font, room);
  // The clip keeps a title that is taller or wider than expected from painting over the editor
  // below.
  paint_laid_out_text(ui.painter().with_clip_rect(row), {row.min.x + 12.0f,
                      row.center().y - line.text->size.y * 0.5f}, line.text, theme.text);
  return answer;
}

void editor_placeholder(ui::Ui& ui, ui::Rect rect, std::string_view text) {
  const Theme theme = Theme::for_ui(ui);
  const ui::Id id = ui.id().with("editor-connecting");
  ui.interact(rect, id.with("connection"), ui::Sense::hover());
  const ui::Painter painter = ui.painter().with_clip_rect(rect.intersect(ui.clip_rect()));
  painter.rect_filled(rect, ui::CornerRadius::same(0), theme.surface);
  // The fraction of the current second: a time of 12.25 gives 0.25, so the arc repeats once per
  // second.
  const float phase = static_cast<float>(std::fmod(ui.ctx().input().time, 1.0));
  const ui::Vec2 centre = rect.center();
  paint_spinner_arc(painter, {centre.x, centre.y - 14.0f}, 9.0f, phase,
                    ui::Stroke{2.0f, theme.text_muted});
  painter.text({centre.x, centre.y + 8.0f}, ui::Align2::center_center(), text,
               ui::FontId{13.0f, "proportional"}, theme.text_muted);
  // Keeps the spinner moving at about 30 frames a second. With reduced motion no repaint is
  // requested, and the arc changes just when something else causes one.
  if (!theme.reduced_motion) ui.ctx().request_repaint_after(1.0 / 30.0);
}

}  // namespace ostrel
