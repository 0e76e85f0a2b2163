/*
 * Presents a SystemInfo in two forms: plain text for the clipboard, and a header and card for the
 * screen. about_header builds the text with system_info_text and hands it to copy_button;
 * build_text and platform_text feed both the copied text and the visible version row, so the two
 * agree. system_info_card stacks fact rows and a closing path row, and reports whether the path
 * button was clicked. Fact row hover and copy feedback are keyed by ids derived from info.id_salt,
 * so two infos with the same salt would share that state.
 */
#include "ostrel/dialogs/system_info.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/dialogs/motion.h"
#include "ostrel/hosting/clipboard.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel {

namespace {

constexpr float kUnwrapped = std::numeric_limits<float>::infinity();
ui::FontId prop(float size) {
  return {size, "proportional"};
}
ui::FontId mono(float size) {
  return {size, "monospace"};
}

}  // namespace

// The preprocessor picks both parts and adjacent literals join into one, such as "macOS ·
// aarch64", so the view stays valid for the whole run. It names the build target, not the machine:
// an x86_64 build run under emulation still says x86_64.
std::string_view platform_text() {
#if defined(_WIN32)
#define OSTREL_OS "Windows"
#elif defined(__APPLE__)
#define OSTREL_OS "macOS"
#else
#define OSTREL_OS "Linux"
#endif
#if defined(__x86_64__) || defined(_M_X64)
#define OSTREL_ARCH "x86_64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define OSTREL_ARCH "aarch64"
#else
#define OSTREL_ARCH "unknown"
#endif
  return OSTREL_OS " · " OSTREL_ARCH;
#undef OSTREL_OS
#undef OSTREL_ARCH
}

// Returns a view that borrows from info or texts, so both must outlive its use. A label that is
// set but empty still replaces the official release text.
std::string_view build_text(const SystemInfo& info, const DialogTexts& texts) {
  return info.build_label ? std::string_view(*info.build_label) : texts.official_release;
}

// Each entry ends in a newline, and the closing loop strips trailing whitespace, including any at
// the end of the last value. The unsigned char cast there keeps bytes of non-ASCII text within the
// range isspace accepts.
std::string system_info_text(const SystemInfo& info, const DialogTexts& texts) {
  std::string out;
  const auto line = [&](std::string_view a, std::string_view sep, std::string_view b) {
    out.append(a).append(sep).append(b).push_back('\n');
  };
  line(info.product, " v", info.version);
  line(texts.build, ": ", build_text(info, texts));
  line(texts.platform, ": ", platform_text());
  for (const auto& [label, value] : info.extra_rows) line(label, ": ", value);
  // The value is copied in full here, while the card shortens the same path with display_path.
  if (info.last_row) line(info.last_row->first, ": ", info.last_row->second);
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

// Shortens by pattern, without asking who is logged in: "/home/user/logs" becomes "~/logs",
// whichever account it belongs to. A bare "/home/user" has no slash after the name and is returned
// unchanged.
std::string display_path(std::string_view path) {
  for (const std::string_view prefix : {std::string_view("/home/"), std::string_view("/Users/")}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view rest = path.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) break;
    return "~" + std::string(rest.substr(slash));
  }
  return std::string(path);
}

void system_info_row(ui::Ui& ui, const Theme& theme, ui::Id id, std::string_view label,
                     std::string_view value, bool monospace) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect rect = ui.allocate_space({std::max(ui.available_size().x, 160.0f), 28.0f});
  const ui::Response r = ui.interact(rect, id, ui::Sense::hover());
  const float t = dialog_hover(ctx, id, r.hovered);
  const ui::Painter p = ui.painter();
  // Skips the fill once the fade is practically over. At half hover the alpha is 75 in a dark
  // theme and 65 in a light one.
  if (t > 0.005f) {
    const float k = theme.dark ? 150.0f : 130.0f;
    const ui::Rect fill{{rect.min.x + 4.0f, rect.min.y + 1.0f},
                        {rect.max.x - 4.0f, rect.max.y - 1.0f}};
    p.rect_filled(fill, ui::CornerRadius::same(6.0f),
                  with_alpha(theme.hover, static_cast<std::uint8_t>(std::lround(t * k))));
  }
  const LaidOutText lab = layout_single_line(ctx, label, prop(11.8f));
  const float cy = rect.center().y;
  paint_laid_out_text(p, {rect.min.x + 12.0f, cy - lab->size.y * 0.5f}, lab, theme.text_muted);
  const float label_right = rect.min.x + 12.0f + lab->size.x;
  // For a row from 0 to 300 with a label 80 wide, label_right is 92 and the value may take 288 -
  // 106 = 182 points. The floor of 60 keeps part of the value visible beside a very long label.
  const float max_width = std::max(rect.max.x - 12.0f - (label_right + 14.0f), 60.0f);
  const ElidedLine v = layout_elided(ctx, value, monospace ? mono(11.5f) : prop(11.8f), max_width);
  // Right-aligns the value 12 points from the edge, but never starts it closer than 10 points to
  // the label. When the 60 point floor applies, it can run past the right inset instead of
  // covering the label.
  const float x = std::max(label_right + 10.0f, rect.max.x - 12.0f - v.text->size.x);
  paint_laid_out_text(p, {x, cy - v.text->size.y * 0.5f}, v.text, theme.text);
  // The tooltip appears only when the row could not show the whole value.
  if (v.elided) ui::show_tooltip_text(r, value);
}

void system_info_separator(ui::Ui& ui, const Theme& theme) {
  const ui::Rect rect = ui.allocate_space({std::max(ui.available_size().x, 1.0f), 1.0f});
  const float y = rect.center().y;
  // The max stops the right end from crossing the left one when the row is narrower than the two
  // insets.
  ui.painter().line_segment(
      {rect.min.x + 12.0f, y}, {std::max(rect.min.x + 12.0f, rect.max.x - 12.0f), y},
      {1.0f, mix_colors(theme.border, theme.surface, theme.dark ? 0.42f : 0.35f)});
}

bool system_info_path_row(ui::Ui& ui, const Theme& theme, const PathRowStyle& style,
                          std::string_view label, std::string_view path) {
  (void)theme;
  bool used = false;
  // Only reads the cursor; the space is claimed at the end, once the button and both text lines
  // are drawn inside this rectangle.
  const ui::Rect rect =
      ui::Rect::from_min_size(ui.cursor(), {std::max(ui.available_size().x, 160.0f), 36.0f});
  ui::Ui row =
      ui.child(ui::Rect{{rect.min.x + 12.0f, rect.min.y}, {rect.max.x - 12.0f, rect.max.y}},
               ui::Layout::right_to_left(), "path-row");
  row.style_mut().spacing.item_spacing.x = 10.0f;
  // The button goes first in the right-to-left child, so the width left for the text is known
  // before the label and path are elided.
  if (Button::ghost(style.action).size(ButtonSize::Small).show(row).clicked()) used = true;
  const float width = std::max(row.available_size().x - 10.0f, 60.0f);
  // The text lines up with the labels of the fact rows, 12 points in.
  const ui::Rect col_rect{{rect.min.x + 12.0f, rect.min.y},
                          {rect.min.x + 12.0f + width, rect.max.y}};
  ui::Context& ctx = ui.ctx();
  const ElidedLine l = layout_elided(ctx, label, prop(11.2f), width);
  const ElidedLine d = layout_elided(ctx, display_path(path), prop(11.3f), width);
  // Centres the two lines and their 2 point gap as one block. Two lines of 14 points make 30,
  // which starts 3 points below the top of the 36 point row.
  const float top = rect.center().y - (l.text->size.y + 2.0f + d.text->size.y) * 0.5f;
  const ui::Painter p = ui.painter();
  paint_laid_out_text(p, {col_rect.min.x, top}, l.text, style.label_color);
  paint_laid_out_text(p, {col_rect.min.x, top + l.text->size.y + 2.0f}, d.text, style.path_color);
  // The id hangs off ui.id(), so a second path row in the same Ui would reuse it. The tooltip
  // carries the full path, since the drawn one may be shortened or elided.
  const ui::Response tip = ui.interact(col_rect, ui.id().with("path-tip"), ui::Sense::hover());
  ui::show_tooltip_text(tip, path);
  // Moves the parent's cursor past the row. Without it, the next widget would be laid over this
  // one.
  ui.allocate_space(rect.size());
  return used;
}

bool system_info_card(ui::Ui& ui, const Theme& theme, const SystemInfo& info,
                      const PathRowStyle& path_style) {
  // With no rows at all, nothing is drawn, not even the border.
  if (info.extra_rows.empty() && !info.last_row) return false;
  bool used = false;
  ui::Frame frame;
  frame.inner_margin = {0.0f, 0.0f, 4.0f, 4.0f};
  frame.corner_radius = ui::CornerRadius::same(10.0f);
  frame.fill = theme.dark ? theme.surface : theme.background;
  const ui::Id salt = ui::Id::from(info.id_salt);
  const ui::Response card = frame.show(ui, [&](ui::Ui& rows) {
    rows.set_min_width(std::max(rows.available_size().x, 180.0f));
    rows.style_mut().spacing.item_spacing.y = 0.0f;
    for (std::size_t i = 0; i < info.extra_rows.size(); ++i) {
      if (i > 0) system_info_separator(rows, theme);
      // Hover state is tied to the row's index rather than its label, so inserting a row shifts
      // the state of those after it.
      system_info_row(rows, theme, salt.with("spec-fact", i), info.extra_rows[i].first,
                      info.extra_rows[i].second, false);
    }
    if (info.last_row) {
      // Separators sit only between rows: three facts and a path row get three lines, a path row
      // alone gets none.
      if (!info.extra_rows.empty()) system_info_separator(rows, theme);
      used = system_info_path_row(rows, theme, path_style, info.last_row->first,
                                  info.last_row->second);
    }
  });
  // The border comes after the frame because its rectangle is known only once the rows are laid
  // out.
  ui.painter().rect_stroke(card.rect, ui::CornerRadius::same(10.0f), {1.0f, theme.border});
  return used;
}

// Returns true for a click even when the clipboard cannot be reached; only the confirmation
// depends on that.
bool copy_button(ui::Ui& ui, const Theme& theme, ui::Id id, std::string_view text,
                 std::string_view label, std::string_view copied_label) {
  ui::Context& ctx = ui.ctx();
  // Read before the button is drawn, so a click in this pass changes the label, icon and selection
  // in a later one.
  const bool confirming = copy_feedback_active(ctx, id);
  Button b = Button::ghost(std::string(confirming ? copied_label : label));
  b.size(ButtonSize::Small)
      .leading_icon(confirming ? Icon::Check : Icon::Copy)
      .selected(confirming);
  bool clicked = false;
  ui.push_id("copy", [&](ui::Ui& inner) {
    const ui::Response shown = b.show(inner);
    clicked = shown.clicked();
    if (clicked) {
      ctx.copy_text(std::string(text));
      if (clipboard_reachable(ctx)) trigger_copy_feedback(ctx, id);
    }
    // The ring grows and fades while the confirmation flashes.
    if (const std::optional<float> q = copy_flash(ctx, id); q && confirming) {
      // Eases out, fast at first. At q = 0.5, e is 0.75, so the ring sits 7.5 points out with
      // alpha 35; at q = 1 it is 10 points out and fully transparent.
      const float e = 1.0f - (1.0f - *q) * (1.0f - *q);
      const auto alpha = static_cast<std::uint8_t>(std::lround(140.0f * (1.0f - e)));
      inner.painter().rect_stroke(shown.rect.expand(10.0f * e), ui::CornerRadius::same(8.0f),
                                  {1.5f, with_alpha(theme.success, alpha)},
                                  ui::StrokeKind::outside);
    }
  });
  return clicked;
}

// Computes the left gap that centres chip and facts together. With 300 available, a chip text of
// 40 and facts of 156, the content is 56 + 8 + 156 = 220 and the lead is 40. Content wider than
// the row gives 0.
float version_row_lead(float available, float chip_text_width, float text_width) {
  const float lead = std::max(
      0.0f, (available - (std::max(chip_text_width + 16.0f, 28.0f) + 8.0f + text_width)) / 2.0f);
  // Snaps the lead to steps of 1/32 point, so 10.01 becomes 10.
  return std::round(lead * 32.0f) / 32.0f;
}

bool about_header(ui::Ui& ui, const Theme& theme, const SystemInfo& info, const DialogTexts& texts,
                  const MarkSpec& mark, MarkTone mark_tone) {
  ui::Context& ctx = ui.ctx();
  const std::string copyable = system_info_text(info, texts);
  bool clicked = false;
  ui.with_layout(ui::Layout::top_down(ui::Align::center), [&](ui::Ui& col) {
    col.style_mut().spacing.item_spacing.y = 0.0f;
    col.add_space(6.0f);
    mark_tile(col, theme, mark, 66.0f, mark_tone, false, 0.0f);
    col.add_space(14.0f);
    text_block(col, info.product, heading_font(col, 22.0f), theme.text, kUnwrapped);
    col.add_space(8.0f);

    const std::string chip = "v" + info.version;
    const std::string facts =
        std::string(build_text(info, texts)) + " · " + std::string(platform_text());
    const ui::FontId fact_font = prop(11.5f);
    const float avail = col.available_size().x;
    const float lead = version_row_lead(avail, text_width(ctx, chip, prop(11.0f)),
                                        text_width(ctx, facts, fact_font));
    // Starts at the column's left edge instead of its centred cursor, because the lead already
    // does the centring.
    const ui::Rect row_rect =
        ui::Rect::from_min_size({col.max_rect().min.x, col.cursor().y}, {avail, 22.0f});
    ui::Ui row = col.child(row_rect, ui::Layout::left_to_right(), "version-row");
    row.style_mut().spacing.item_spacing.x = 0.0f;
    row.add_space(lead);
    tag_chip(row, theme, Icon::None, chip, BadgeTone::Accent, false, 0.0f);
    row.add_space(8.0f);
    text_block(row, facts, fact_font, theme.text_muted, kUnwrapped);
    // Claims the height the row really used, not the nominal 22, so the description starts below a
    // taller chip.
    col.allocate_space({avail, row.min_rect().height()});

    // Leaves 24 points of side room until the floor takes over: 400 gives 376, and anything under
    // 204 gives 180.
    const float wrap = std::max(avail - 24.0f, 180.0f);
    if (info.description) {
      col.add_space(10.0f);
      text_block(col, *info.description, prop(12.5f), theme.text_muted, wrap);
    }
    if (info.note) {
      col.add_space(8.0f);
      text_block(col, *info.note, prop(12.0f), mix_colors(theme.text, theme.text_muted, 0.22f),
                 wrap);
    }
    col.add_space(12.0f);
    clicked = copy_button(col, theme, ui::Id::from(info.id_salt).with("copy-info"), copyable,
                          texts.copy_info, texts.copied);
  });
  return clicked;
}

}  // namespace ostrel
