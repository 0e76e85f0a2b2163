/*
 * Draws the compare bar, the assist progress bar and the side card from the frame's view model,
 * and turns clicks into editor actions pushed on the frame. The compare bar lays out its buttons
 * from the right first, because the left edge of the last one bounds the room for the four version
 * segments. The segments are then measured, fitted to that room and drawn from the left. The one
 * state written directly is the changes toggle with its display; everything else changes when the
 * pushed actions are dispatched. The sizing and text rules are free functions that need no ui.
 */
#include "views/frame/detail_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "nattle/components/copy.h"
#include "nattle/views/view_helpers.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/analysis/action_card.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/controls/stage_tabs.h"
#include "views/editor_state.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

using ostrel::Icon;

constexpr float kBarMargin = 9.0f;
constexpr float kNarrowBar = 600.0f;
constexpr float kWideSpacing = 7.0f;
constexpr float kNarrowSpacing = 4.0f;
constexpr float kTextSize = 13.0f;
constexpr float kTextSizeMin = 11.0f;
// Added to a segment's text width to get its preferred width. With the icon shown, 8 points of it
// go to the side insets and 22 to the icon's column, which leaves the text 4 points to spare at
// full size.
constexpr float kIconRoom = 34.0f;
constexpr float kSegmentMin = 65.0f;
constexpr float kSegmentsGap = 2.0f;
constexpr float kIconSide = 15.0f;
// Sits just past the EditKind values 0..2, so one number can name any segment. It must not be cast
// to EditKind, which is why show_compare_bar tests for it first.
constexpr std::uint8_t kOwnVersion = 3;
constexpr std::uint8_t kSpectrumDisplay = 6;
constexpr float kSelectedFillShare = 0.055f;

constexpr ui::Rect shrink_xy(ui::Rect r, float dx, float dy) {
  return {{r.min.x + dx, r.min.y + dy}, {r.max.x - dx, r.max.y - dy}};
}

// The two colours are the segment's accent in the dark and the light theme, used for its fill,
// underline, icon and text while it is selected.
struct Segment {
  std::uint8_t kind;     // EditKind 0..2, 3 My version
  std::string_view key;  // the catalog key of its text
  Icon icon;
  ui::Color32 dark;
  ui::Color32 light;
};

// The order here is the order on screen, left to right, so My version comes first although its
// kind is 3. Texts are kept as catalog keys and looked up at each draw, so the table, built once,
// does not depend on the language.
const std::array<Segment, 4>& segments() {
  static const std::array<Segment, 4> table{{
      {kOwnVersion, "compare.my_version", Icon::Headphones, ui::Color32::from_rgb(0xB2, 0xB3, 0xC1),
       ui::Color32::from_rgb(0x4A, 0x4B, 0x56)},
      {0, "report.balanced", Icon::SlidersVertical, ui::Color32::from_rgb(0x39, 0xF0, 0xD6),
       ui::Color32::from_rgb(0x00, 0x77, 0x6B)},
      {1, "report.warm", Icon::BarChart, ui::Color32::from_rgb(0xFF, 0x74, 0x45),
       ui::Color32::from_rgb(0xBA, 0x3F, 0x18)},
      {2, "report.punchy", Icon::Activity, ui::Color32::from_rgb(0xB7, 0x8F, 0xFF),
       ui::Color32::from_rgb(0x67, 0x3F, 0xB7)},
  }};
  return table;
}

struct SegmentLook {
  ui::Color32 text;   // unselected
  ui::Color32 hover;  // hovered background
};
// These colours are shared by all four segments; just the selected one takes its own accent.
SegmentLook segment_look(bool dark) {
  if (dark)
    return {ui::Color32::from_rgb(0xF3, 0xF2, 0xEE), ui::Color32::from_rgb(0x1F, 0x23, 0x32)};
  return {ui::Color32::from_rgb(0x1B, 0x1C, 0x22), ui::Color32::from_rgb(0xE2, 0xE1, 0xDF)};
}

// The three buttons from the right end; answers the left edge of the changes toggle.
float show_bar_buttons(ui::Ui& ui, ui::Rect inner, ViewFrame& frame, const ostrel::Catalog& words) {
  // The layout runs from right to left, so the order of the calls is the order from the right
  // edge: leave, apply, changes toggle. The toggle has to stay last, since its left edge is
  // returned as the limit for the segments.
  ui::Ui row = ui.child(inner, ui::Layout::right_to_left(ui::Align::center), "compare.buttons");
  // The spacing rule is written for the whole bar, so the two margins taken off by the caller are
  // added back. A bar of 610 points has an inner width of 592 but still counts as wide.
  row.style_mut().spacing.item_spacing.x = compare_bar_spacing(inner.width() + 2 * kBarMargin);
  if (ostrel::IconButton(Icon::Close, std::string(words.text("compare.leave"))).show(row).clicked())
    frame.push(EditorAction::of(EditorActionKind::LeaveMixAssist));
  const bool busy = frame.model.comparison && frame.model.comparison->busy;
  // Apply is disabled while the pair heard is still being rendered; leaving the comparison stays
  // possible.
  row.add_enabled_ui(!busy, [&](ui::Ui& scope) {
    if (ostrel::Button::primary(std::string(ostrel::kit_text(words.language, "action.apply")))
            .leading_icon(Icon::Check)
            .show(scope)
            .clicked())
      frame.push(EditorAction::of(EditorActionKind::ApplyEdit));
  });
  EditorState& state = frame.state;
  // Read before the click is handled, so the icon and label of this frame match the state the
  // button had when it was drawn. They name what a click switches to.
  const bool on = state.show_changes;
  const ui::Response toggle =
      ostrel::IconButton(on ? Icon::Levels : Icon::Activity,
                         std::string(words.text(on ? "meters.spectrum" : "compare.show_changes")))
          .show(row);
  if (toggle.clicked()) flip_show_changes(state.show_changes, state.display);
  return toggle.rect.min.x;
}

// Draws one segment and answers whether it was clicked; the caller turns that into an action. The
// text width at 13 points is passed in because the caller has already measured it for the layout.
bool show_segment(ui::Ui& ui, ui::Rect rect, const Segment& segment, bool selected, bool show_icon,
                  float text_width_13, const ostrel::Catalog& words) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const SegmentLook look = segment_look(theme.dark);
  const ui::Color32 colour = theme.dark ? segment.dark : segment.light;
  const ui::Painter painter = ui.painter();
  // The id is built from the segment's kind rather than its text or position, so it stays the same
  // when the language or the widths change.
  const ui::Response response = ui.interact(
      rect, ui::Id::from("compare.segment").with_index(segment.kind), ui::Sense::click_only());
  describe_option(response, words.text(segment.key), selected);
  // Keyboard focus gets the same background as hovering. It is painted before the selection fill,
  // the icon and the text, so those stay on top.
  if (response.hovered || response.has_focus)
    painter.rect_filled(shrink_xy(rect, 3.0f, 6.0f), ui::CornerRadius::same(4.0f), look.hover);
  if (selected) {
    painter.rect_filled(rect, ui::CornerRadius{}, colour.multiply(kSelectedFillShare));
    // The underline is 2 points high and ends exactly on the segment's bottom edge.
    const float y = rect.max.y - 1.0f - 1.0f;
    painter.rect_filled({{rect.min.x, y}, {rect.max.x, y + 2.0f}}, ui::CornerRadius{}, colour);
  }
  ui::Rect text_rect = shrink_xy(rect, 4.0f, 0.0f);
  if (show_icon) {
    // The icon is placed from the text width at full size, which holds because icons are shown
    // when every segment has its preferred width. Moving the text's left edge by 22 shifts its
    // centre 11 to the right, so the icon ends 7.5 points before the text.
    const float cx = rect.center().x - text_width_13 / 2.0f - 4.0f;
    const ui::Rect icon{{cx - kIconSide / 2, rect.center().y - kIconSide / 2},
                        {cx + kIconSide / 2, rect.center().y + kIconSide / 2}};
    ostrel::paint_icon(segment.icon, painter, icon, selected ? colour : look.text);
    text_rect.min.x += 22.0f;
  }
  // The text shrinks to the least size first; a word still too wide is cut with an
  // ellipsis and shown whole as the segment's tooltip.
  const std::string_view text = words.text(segment.key);
  const float size = segment_text_size(rect.width(), text_width_13);
  const ostrel::ElidedLine line =
      ostrel::layout_elided(ui.ctx(), text, ui::FontId{size}, std::max(text_rect.width(), 0.0f));
  const ui::Vec2 top_left = ui::Align2::center_center().place(text_rect.center(), line.text->size);
  ostrel::paint_laid_out_text(painter, top_left, line.text, selected ? colour : look.text);
  if (line.elided) ui::show_tooltip_text(response, text);
  return response.clicked();
}

}  // namespace

// A width of exactly 600 already gets the wide spacing.
float compare_bar_spacing(float width) noexcept {
  return width < kNarrowBar ? kNarrowSpacing : kWideSpacing;
}

// Scales the text in proportion to the room left after 10 points of padding. A segment of 75
// points with a text of 70 gives 13 x 65 / 70, about 12.1; one of 65 with a text of 90 gives about
// 7.9 and is raised to 11, where the caller's elision takes over. A width that is not finite gives
// the least size, as clamping would let NaN through.
float segment_text_size(float segment_width, float text_width_at_13) noexcept {
  const float size = kTextSize * (segment_width - 10.0f) / std::max(text_width_at_13, 1.0f);
  if (!std::isfinite(size)) return kTextSizeMin;
  return std::clamp(size, kTextSizeMin, kTextSize);
}

std::uint8_t shown_segment(bool busy, std::uint8_t selected) noexcept {
  return busy ? kOwnVersion : selected;
}

// Turning the flag on leaves the display as it is.
void flip_show_changes(bool& show_changes, std::uint8_t& display) noexcept {
  show_changes = !show_changes;
  if (!show_changes) display = kSpectrumDisplay;
}

void show_compare_bar(ui::Ui& ui, ui::Rect bar, ViewFrame& frame) {
  const ostrel::Catalog words = components::nattle_catalog(frame.model.language);
  const ui::Rect inner = shrink_xy(bar, kBarMargin, 0.0f);
  const float toggle_left = show_bar_buttons(ui, inner, frame, words);
  // Never left of the inner edge, so a bar too narrow for its buttons leaves a room of zero
  // instead of a negative one.
  const float right = std::max(inner.min.x, toggle_left - kSegmentsGap);
  // Without a comparison the default model stands in, which is not busy and shows edit 0 selected.
  const ComparisonModel compare = frame.model.comparison.value_or(ComparisonModel{});
  const std::uint8_t shown = shown_segment(compare.busy, compare.selected);

  ui::Context& ctx = ui.ctx();
  std::array<float, 4> text13{};
  std::array<float, 4> preferred{};
  for (std::size_t i = 0; i < segments().size(); ++i) {
    text13[i] = ostrel::text_width(ctx, words.text(segments()[i].key), ui::FontId{kTextSize});
    preferred[i] = text13[i] + kIconRoom;
  }
  // Each segment its share of the room from its preferred width, none below the least
  // width; in a room too small for four of those the least gives way to an equal share,
  // so the segments never reach under the changes toggle.
  const float room = std::max(right - inner.min.x, 0.0f);
  // With a room of 400 an equal share is 100, so the least stays 65; with 200 the share is 50 and
  // becomes the least.
  const float least = std::min(kSegmentMin, room / static_cast<float>(segments().size()));
  const std::vector<float> width = fit_widths(room, least, preferred);
  bool icons = true;
  // Icons are shown for all four segments or for none: a single segment below its preferred width
  // hides them all, which keeps the row uniform.
  for (std::size_t i = 0; i < segments().size(); ++i) icons = icons && width[i] >= preferred[i];
  float x = inner.min.x;
  for (std::size_t i = 0; i < segments().size(); ++i) {
    const Segment& segment = segments()[i];
    const ui::Rect rect{{x, bar.min.y}, {x + width[i], bar.max.y}};
    // Moved on before the click test, because the continue below would otherwise leave the next
    // segment at the same place.
    x = rect.max.x;
    if (!show_segment(ui, rect, segment, segment.kind == shown, icons, text13[i], words)) continue;
    if (segment.kind == kOwnVersion) {
      EditorAction action = EditorAction::of(EditorActionKind::ListenOwnVersion);
      action.flag = true;
      frame.push(action);
    } else {
      EditorAction action = EditorAction::of(EditorActionKind::PreviewEdit);
      action.edit_kind = static_cast<EditKind>(segment.kind);
      frame.push(action);
    }
  }
}

// The host case is tested before the live one, so host input wins when both flags are set. Before
// any audio arrives the text has no percentage, and without either input it is the analysing
// message alone.
std::string assist_progress_text(const ostrel::Catalog& catalog, bool host_input, bool live_input,
                                 float progress) {
  const bool arrived = progress > 0.0f;
  std::string_view message = "assist.analyzing";
  if (!arrived && host_input)
    message = "assist.start_host_playback";
  else if (!arrived && live_input)
    message = "assist.play_into_input";
  std::string text(catalog.text(message));
  if (!arrived) return text;
  // Rounded down, so 100 appears when the capture is complete and not before: 0.996 reads as 99.
  // Progress above 1 is cut to 1 first.
  const float whole = std::floor(std::min(progress, 1.0f) * 100.0f);
  return text + "    " +
         ostrel::format_percent(catalog.language, static_cast<std::uint32_t>(whole));
}

std::string_view assist_card_label(const ostrel::Catalog& catalog, bool panel_open,
                                   bool host_or_live, float progress) {
  if (!panel_open) return catalog.text("command.dod_ederez");
  // Written as a negated comparison so that a NaN progress counts as no audio yet, as it does in
  // assist_progress_text.
  return catalog.text(host_or_live && !(progress > 0.0f) ? "assist.play_audio"
                                                         : "assist.analyzing");
}

void show_assist_progress(ui::Ui& ui, ui::Rect bar, ViewFrame& frame) {
  const ViewModel& model = frame.model;
  const ostrel::Catalog words = components::nattle_catalog(model.language);
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Color32 accent = theme.dark ? ui::Color32::from_rgb(0x39, 0xF0, 0xD6)
                                        : ui::Color32::from_rgb(0x00, 0x77, 0x6B);
  const ui::Color32 ink = theme.dark ? ui::Color32::from_rgb(0xF3, 0xF2, 0xEE)
                                     : ui::Color32::from_rgb(0x1B, 0x1C, 0x22);
  const ui::Rect inner = shrink_xy(bar, kBarMargin, 0.0f);
  ui::Ui row = ui.child(inner, ui::Layout::right_to_left(ui::Align::center), "assist.row");
  const ui::Response cancel =
      ostrel::Button::secondary(std::string(ostrel::kit_text(model.language, "action.cancel")))
          .leading_icon(Icon::Close)
          .show(row);
  // The same action as the compare bar's leave button: it closes the panel and also drops a
  // comparison if there is one.
  if (cancel.clicked()) frame.push(EditorAction::of(EditorActionKind::LeaveMixAssist));

  const float p = model.assist_progress;
  const std::string text = assist_progress_text(words, model.host_input, model.live_input, p);
  // The message area ends 6 points before the cancel button and never gets a negative width, so
  // the button has to be laid out first.
  const ui::Rect message{{inner.min.x + 6.0f, bar.min.y},
                         {std::max(inner.min.x + 6.0f, cancel.rect.min.x - 6.0f), bar.max.y}};
  const ui::Painter painter = ui.painter();
  const float cy = message.center().y;
  const float icon_x = message.min.x + 9.0f;
  ostrel::paint_icon(Icon::Waveform, painter,
                     {{icon_x - 8.5f, cy - 8.5f}, {icon_x + 8.5f, cy + 8.5f}}, accent);
  painter.text({message.min.x + 26.0f, cy}, ui::Align2{ui::Align::min, ui::Align::center}, text,
               ui::FontId{12.0f}, ink);
  hover_tooltip(ui.interact(message, ui::Id::from("assist.progress"), ui::Sense::hover()), text);
  // The line runs along the whole bar, under the button too, and not just the message area. It is
  // 2 points high, one point above the bottom edge; a bar 500 wide at 0.4 gets 200 points.
  if (p > 0.0f) {
    const float y = bar.max.y - 1.0f;
    const float length = bar.width() * std::min(p, 1.0f);
    painter.rect_filled({{bar.min.x, y - 2.0f}, {bar.min.x + length, y}}, ui::CornerRadius{},
                        accent);
  }
}

// A width of 200 gives 76; below about 176 the height stays at 67 and above about 289 at 110. A
// width that is not finite gives the low end.
float assist_card_height(float width) noexcept {
  constexpr float kShare = 0.38f, kLow = 67.0f, kHigh = 110.0f;
  const float height = kShare * width;
  return std::isfinite(height) ? std::clamp(height, kLow, kHigh) : kLow;
}

void show_mix_assist_card(ui::Ui& ui, ViewFrame& frame) {
  constexpr float kLabelSize = 23.0f;
  const ViewModel& model = frame.model;
  const ostrel::Catalog words = components::nattle_catalog(model.language);
  const bool host_or_live = model.host_input || model.live_input;
  const float progress = model.assist_progress;
  const std::string_view label =
      assist_card_label(words, model.assist_open, host_or_live, progress);
  // While the panel is open a click cancels, so the tooltip says so. With the panel closed it is
  // the hint in the scenes view and the command's name during a comparison.
  std::string_view tooltip = ostrel::kit_text(model.language, "action.cancel");
  if (!model.assist_open)
    tooltip =
        words.text(model.detail == DetailMode::Scenes ? "assist.card_hint" : "command.dod_ederez");
  const ui::Response card =
      ostrel::studio::ActionCard(std::string(label))
          .progress(model.assist_open, progress)
          .levels(model.assist_spectrum)
          .selected(model.detail != DetailMode::Scenes)
          .show(ui, ui::FontId{kLabelSize, "barlow"}, assist_card_height(ui.available_size().x));
  ui::show_tooltip_text(card, tooltip);
  if (card.clicked()) frame.push(EditorAction::of(EditorActionKind::ToggleMixAssist));
}

}  // namespace nattle::views
