// The library header: the title row with its glyph buttons and, below it, the search
// field or the tab picker.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ostrel/components/icon_button.h"
#include "ostrel/components/search_field.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/library/library_parts.h"

namespace nattle::views::library {
namespace {

// A narrower header keeps 4-point side margins.
constexpr float kWideHeaderFrom = 203.0f;
constexpr float kNarrowSideMargin = 4.0f;
constexpr float kWideSideMargin = 8.0f;
constexpr float kVerticalMargin = 5.0f;
constexpr ui::Vec2 kItemSpacing{1.0f, 4.0f};

// One glyph button with the spacing after it.
constexpr float kButtonRoom = 29.0f;
constexpr float kTitleHeight = 28.0f;
constexpr float kLargeTitleFrom = 103.0f;
// The large size is the starting size for titles at least kLargeTitleFrom wide, the small one for
// narrower titles; shrinking stops at kLeastTitleSize.
constexpr float kLargeTitleSize = 14.0f;
constexpr float kSmallTitleSize = 13.0f;
constexpr float kLeastTitleSize = 12.0f;
constexpr float kTitleFitSlack = 6.0f;
constexpr float kTitleInset = 5.0f;

constexpr float kPickerMinWidth = 72.0f;
constexpr float kListMinWidth = 184.0f;
constexpr float kListMaxWidth = 244.0f;
constexpr float kListLeastWidth = 140.0f;
constexpr float kListMaxHeight = 452.0f;

// Search has no condition, the other two depend on their texts. This must match the buttons that
// library_title_row draws, or the title takes too much or too little room.
std::size_t button_count(const HeaderTexts& texts) {
  return 1 + (texts.favorites ? 1 : 0) + (texts.save ? 1 : 0);
}

ui::Response glyph_button(ui::Ui& ui, ostrel::Icon icon, std::string label, bool on,
                          const std::optional<ui::Color32>& accent) {
  ostrel::IconButton button(icon, std::move(label));
  button.selected(on).size(ostrel::IconButtonSize::Medium);
  if (accent) button.icon_color(*accent);
  return button.show(ui);
}

// The title, shrunk toward 12 points to fit and cut when it still does not.
void paint_title(ui::Ui& ui, const HeaderInputs& in, float width) {
  // Takes the full title width even for a short title, which keeps the buttons after it in place.
  const ui::Response area = ui.allocate_response({width, kTitleHeight}, ui::Sense::hover());
  const std::string& title = in.texts.title;
  const float base = width >= kLargeTitleFrom ? kLargeTitleSize : kSmallTitleSize;
  const float measured = ostrel::text_width(ui.ctx(), title, ui::FontId{base});
  // Scales the size by the room over the measured width. With width 100 and a title measuring 110
  // at 13 points, 13 * 94 / 110 is about 11.1, which is raised to 12. The lower bound of 1 on the
  // measured width prevents a division by zero for an empty title.
  const float size = std::min(
      base, std::max(kLeastTitleSize, base * (width - kTitleFitSlack) / std::max(measured, 1.0f)));
  const ostrel::ElidedLine line =
      ostrel::layout_elided(ui.ctx(), title, ui::FontId{size}, std::max(0.0f, width - kTitleInset));
  // The tooltip gives the full title back when part of it was cut.
  if (line.elided) ui::show_tooltip_text(area, title);
  const float y = area.rect.center().y - line.text->size.y * 0.5f;
  ostrel::paint_laid_out_text(ui.painter(), {area.rect.min.x + kTitleInset, y}, line.text, in.ink);
}

}  // namespace

float header_side_margin(float available_width) {
  return available_width < kWideHeaderFrom ? kNarrowSideMargin : kWideSideMargin;
}

float header_title_width(float available_width, const HeaderTexts& texts) {
  // Three buttons take 87 points, so 200 available leave 113 for the title; below 87 the title
  // gets 0 instead of a negative width.
  return std::max(0.0f, available_width - kButtonRoom * static_cast<float>(button_count(texts)));
}

std::optional<ui::Response> library_title_row(ui::Ui& ui, const HeaderInputs& in,
                                              LibraryState& state) {
  // Stays empty when there is no save text, so the caller has to test it before asking for a
  // click.
  std::optional<ui::Response> save;
  ui.horizontal([&](ui::Ui& row) {
    paint_title(row, in, header_title_width(row.available_size().x, in.texts));
    if (glyph_button(row, ostrel::Icon::Search, in.texts.search_hint, state.search_open, in.accent)
            .clicked()) {
      // The toggle takes effect in the same frame, because library_header_content looks at
      // search_open after this row.
      state.search_open = !state.search_open;
      // Closing the search drops the query as well; otherwise the list would stay filtered by text
      // that is no longer visible.
      if (!state.search_open) state.query.clear();
    }
    if (in.texts.favorites &&
        glyph_button(row, ostrel::Icon::Star, *in.texts.favorites, state.favorites_only, in.accent)
            .clicked())
      state.favorites_only = !state.favorites_only;
    if (in.texts.save)
      save = glyph_button(row, ostrel::Icon::Plus, *in.texts.save, false, in.accent);
  });
  return save;
}

HeaderResult library_header_content(ui::Ui& ui, const HeaderInputs& in, LibraryState& state) {
  // Set before the title row is laid out, since kButtonRoom includes the spacing between buttons.
  ui.style_mut().spacing.item_spacing = kItemSpacing;
  HeaderResult out;
  out.save = library_title_row(ui, in, state);
  const float width = ui.available_size().x;
  // The search field takes the place of the picker, so no tab change can be reported while it is
  // open.
  if (state.search_open) {
    const ostrel::SearchResponse field = ostrel::SearchField("filter", state.query)
                                             .label(in.texts.search_hint)
                                             .placeholder(in.texts.search_hint)
                                             .clear_label(in.texts.clear_label)
                                             .width(width)
                                             .show(ui);
    if (field.response.clicked()) field.response.request_focus();
    // Escape or a click elsewhere closes an empty search; the field's own clear of a
    // query keeps it open, so the user can type the next one.
    if (state.query.empty() && field.response.lost_focus && !field.cleared)
      state.search_open = false;
  } else if (!in.tabs.empty()) {
    // A tab number beyond the list, such as one kept from an earlier state, falls back to the
    // first entry before it is used as an index.
    if (state.tab >= in.tabs.size()) state.tab = 0;
    std::size_t selected = state.tab;
    // The button fills the width, but its popup is kept between 184 and 244 points: a width of 100
    // opens a popup of 184, a width of 300 one of 244.
    const ui::Response picker =
        ostrel::Select("group")
            .min_width(std::max(width, kPickerMinWidth))
            .popup_width(std::max(std::clamp(width, kListMinWidth, kListMaxWidth), kListLeastWidth))
            .max_popup_height(kListMaxHeight)
            .show_index(ui, selected, in.tabs);
    // Copied back because the picker works on a std::size_t, while the state keeps 32 bits.
    state.tab = static_cast<std::uint32_t>(selected);
    out.tab_changed = picker.changed;
  }
  return out;
}

HeaderResult library_header(ui::Ui& ui, std::string_view id, const HeaderInputs& in,
                            LibraryState& state) {
  HeaderResult out;
  ui.push_id(id, [&](ui::Ui& area) {
    // Measured before the frame is applied, as the margin depends on the outer width.
    const float side = header_side_margin(area.available_size().x);
    ui::Frame frame = ui::Frame::none();
    frame.inner_margin = {side, side, kVerticalMargin, kVerticalMargin};
    frame.show(area, [&](ui::Ui& content) {
      // Stretches the content to the space inside the margins, even if the widgets need less.
      content.set_min_width(content.available_size().x);
      out = library_header_content(content, in, state);
    });
  });
  return out;
}

}  // namespace nattle::views::library
