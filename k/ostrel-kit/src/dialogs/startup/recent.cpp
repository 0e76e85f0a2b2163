// The startup sheet's recently used files: path splitting, the rows and their list.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "components/control_common.h"
#include "dialogs/startup/startup_parts.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/button.h"
#include "ostrel/dialogs/motion.h"
#include "ostrel/dialogs/system_info.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/product_mark.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/platform_output.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// Rows and the 1-point rules around them stand flush, as recent_section sets the vertical spacing
// to zero: three files take 3 x 34 + 4 = 106 points.
constexpr float kRowHeight = 34.0f;

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

// Both kinds count on every platform, so a list holding "/srv/a.txt" and "D:\b.txt" splits
// correctly either way.
bool separator(char c) {
  return c == '/' || c == '\\';
}

// The folder as shown: a home folder itself is "~" as well (display_path keeps it).
std::string shown_folder(std::string_view folder) {
  std::string shown = display_path(folder);
  if (shown != folder) return shown;
  // Reached only when display_path changed nothing. "/home/u" leaves "u" with no further slash and
  // becomes "~"; "/home/u/docs" leaves "u/docs" and is returned unchanged.
  for (const std::string_view prefix : {std::string_view("/home/"), std::string_view("/Users/")})
    if (folder.starts_with(prefix) &&
        folder.substr(prefix.size()).find('/') == std::string_view::npos)
      return "~";
  return shown;
}

// "…" and the longest tail of `text` (in whole characters) that fits `max_width` + 0.5
// with it, found by binary search on the tail length.
LaidOutText layout_elided_start(ui::Context& ctx, std::string_view text, const ui::FontId& f,
                                float max_width) {
  std::vector<std::size_t> starts;  // byte offset of each character (a bad byte is one)
  for (std::size_t i = 0; i < text.size();
       i += std::max<std::size_t>(base::utf8_sequence_length(text, i), 1))
    starts.push_back(i);
  // `n` must be at least 1: it counts characters from the end, and 0 would index one past the last
  // offset.
  const auto with_tail = [&](std::size_t n) {
    return layout_single_line(ctx, "…" + std::string(text.substr(starts[starts.size() - n])), f);
  };
  std::size_t lo = 0, hi = starts.size();  // lo always fits (the ellipsis alone is taken)
  while (lo < hi) {
    // Rounding up keeps mid above lo, so `lo = mid` makes progress: with lo 3 and hi 4, rounding
    // down would give 3 again and never end.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (with_tail(mid)->size.x <= max_width + 0.5f)
      lo = mid;
    else
      hi = mid - 1;
  }
  // Zero means that not even one character fits, or that the text is empty; with_tail cannot take
  // it.
  return lo == 0 ? layout_single_line(ctx, "…", f) : with_tail(lo);
}

// Space, interaction and description come before the visibility test, so a row scrolled out of
// view keeps its place and can still report a click; only the painting is skipped.
bool recent_row(ui::Ui& ui, const Theme& theme, ui::Id id, std::string_view path) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect rect = ui.allocate_space({std::max(ui.available_size().x, 180.0f), kRowHeight});
  const ui::Response r = ui.interact(rect, id, ui::Sense::click_only());
  // Keyboard focus drives the same highlight as the pointer.
  const float h = dialog_hover(ctx, id, r.hovered || r.has_focus);
  if (r.hovered) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  describe(r, [&] { return button_info(r.enabled, path, false); });
  if (r.key_activated) detail::consume_activation_keys(ctx);
  if (!detail::visible_in(ui, rect)) return r.clicked();

  const ui::Painter p = ui.painter();
  const float cy = rect.center().y;
  if (h > 0.005f) {
    // Full hover gives alpha 220 in the dark and 190 in the light; the clamp keeps the cast to a
    // byte in range.
    const long alpha = std::lround(h * (theme.dark ? 220.0f : 190.0f));
    p.rect_filled(rect, ui::CornerRadius::same(5.0f),
                  with_alpha(theme.hover, static_cast<std::uint8_t>(std::clamp(alpha, 0L, 255L))));
  }
  paint_icon(file_type_icon(path), p, detail::rect_around({rect.min.x + 16.0f, cy}, {15.0f, 15.0f}),
             mix_colors(theme.text_muted, theme.accent_text, h));

  const RecentPathParts parts = recent_path_parts(path);
  const float left = rect.min.x + 34.0f;
  const float right = rect.max.x - 10.0f;
  float room = std::max(right - left, 60.0f);
  // Beside a folder the label gets 62 % of the room, but at least 120 points where the room
  // allows: 300 gives 186, while 136 gives 120 rather than 84.
  if (parts.folder) room = std::min(room, std::max(0.62f * room, 120.0f));
  const ElidedLine label = layout_elided(ctx, parts.label, font(12.5f), room);
  paint_laid_out_text(p, {left, cy - label.text->size.y * 0.5f}, label.text, theme.text);

  if (parts.folder) {
    // Measured from the label's real width, not its limit, so a short file name leaves more for
    // the folder. With right at 334, left at 34 and a label 100 wide, 186 points are free after
    // the 14-point gap.
    const float free = right - (left + label.text->size.x + 14.0f);
    if (free >= 48.0f) {
      LaidOutText folder = layout_single_line(ctx, *parts.folder, font(11.0f));
      // Cut at the start, since the end of a folder path tells similar entries apart. The search
      // lays text out repeatedly, so it runs only when the whole folder does not fit.
      if (folder->size.x > free + 0.5f)
        folder = layout_elided_start(ctx, *parts.folder, font(11.0f), free);
      paint_laid_out_text(p, {right - folder->size.x, cy - folder->size.y * 0.5f}, folder,
                          theme.text_muted);
    }
  }
  if (r.has_focus)
    p.rect_stroke(rect.shrink(0.75f), ui::CornerRadius::same(5.0f), {1.5f, theme.accent},
                  ui::StrokeKind::middle);
  return r.clicked();
}

void rule(ui::Ui& ui, ui::Color32 colour) {
  const ui::Rect r = ui.allocate_space({ui.available_size().x, 1.0f});
  ui.painter().rect_filled(r, {}, colour);
}

}  // namespace

// Splits at the last separator after dropping trailing ones: "/srv/data/" gives the label "data"
// and the folder "/srv".
RecentPathParts recent_path_parts(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && separator(path[end - 1])) --end;
  // An empty path, or one of separators alone such as "/", is its own label without a folder.
  if (end == 0) return {path, std::nullopt};
  const std::string_view trimmed = path.substr(0, end);
  std::size_t cut = trimmed.size();
  while (cut > 0 && !separator(trimmed[cut - 1])) --cut;
  if (cut == 0) return {trimmed, std::nullopt};
  const std::string_view label = trimmed.substr(cut);
  // For "/a.txt" the text before the separator is empty, so the root is named outright.
  if (cut == 1) return {label, std::string("/")};
  return {label, shown_folder(trimmed.substr(0, cut - 1))};
}

namespace detail {

// Every row is drawn even after one was clicked, so the layout stays whole; should two report a
// click in one pass, the later one wins.
RecentOutcome recent_section(ui::Ui& ui, const Theme& theme, const DialogTexts& texts, ui::Id id,
                             std::span<const std::string> recent, bool clearable) {
  RecentOutcome out;
  ui.horizontal([&](ui::Ui& row) {
    row.set_min_width(ui.available_size().x);
    text_block(row, texts.recent, heading_font(row, 10.5f), theme.text_muted, INFINITY);
    if (clearable)
      row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
        out.cleared = Button::ghost(std::string(texts.clear_recent))
                          .size(ButtonSize::Small)
                          .show(right)
                          .clicked();
      });
  });
  ui.add_space(6.0f);
  ui.scope([&](ui::Ui& list) {
    list.style_mut().spacing.item_spacing.y = 0.0f;
    const ui::Color32 between = mix_colors(theme.border, theme.raised, theme.dark ? 0.48f : 0.42f);
    rule(list, theme.border);
    for (std::size_t i = 0; i < recent.size(); ++i) {
      if (i > 0) rule(list, between);
      // The id comes from the position, not the path, so a path listed twice still gives two
      // distinct rows.
      if (recent_row(list, theme, id.with("recent", i), recent[i])) out.opened = recent[i];
    }
    rule(list, theme.border);
  });
  return out;
}

}  // namespace detail
}  // namespace ostrel
