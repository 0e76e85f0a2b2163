/*
 * Draws the report on a previewed edit: own version and candidate side by side, with loudness
 * figures, envelopes and tone differences. draw_report is the entry; it takes the space, splits it
 * with card_layout and hands the bands to the header, version and tone functions, which read one
 * ReportFrame. A comparison that has not arrived becomes a message in the strip. Card index 0 is
 * the own version and 1 the candidate, matching preview_side. Clicks are appended as actions, so
 * the picture follows in a later frame.
 */
#include "views/commands/report_card.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "fx/mixbus/mix_chain.h"
#include "nattle/components/copy.h"
#include "nattle/views/palette.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/analysis/paired.h"
#include "ui/area.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ostrel::Icon;
using ui::Color32;
using ui::Rect;
using ui::Vec2;

constexpr float kDeltaDeadBand = 0.05f;     // dB shown as 0.0
constexpr float kBarLimit = 4.0f;           // dB of a full bar
// With the 4 dB limit a full bar covers 0.4 of the column, and half a column lies on either side
// of the centre tick, so bars stay inside their cell.
constexpr float kBarShare = 0.1f;           // column width per dB
constexpr float kLeastStripHeight = 48.0f;  // below it the versions are not drawn
constexpr float kStripGap = 6.0f;
constexpr float kSpacing = 9.0f;
constexpr float kExcerptButtonShare = 0.32f;
constexpr float kClockCharWidth = 7.0f;
constexpr float kHeardIcon = 13.0f;
constexpr float kHeardTitleShift = 18.0f;
constexpr float kHoverTint = 0.05f;
constexpr float kPlaceholderIcon = 32.0f;
constexpr float kCardTitleHeight = 24.0f;
constexpr ui::Align2 kLeftCenter{ui::Align::min, ui::Align::center};
constexpr ui::Align2 kLeftBottom{ui::Align::min, ui::Align::max};
constexpr ui::Align2 kLeftTop{ui::Align::min, ui::Align::min};
constexpr ui::Align2 kCenterTop{ui::Align::center, ui::Align::min};
// Index i labels delta i of tone_at_equal_loudness, so the two orders must agree.
constexpr std::string_view kBandKeys[] = {"param.bass", "report.low_mids", "report.upper_mids",
                                          "report.treble"};

struct Palette {
  Color32 primary, secondary, tertiary, card;
  std::array<Color32, 3> characters;  // Balanced, Warm, Punchy
};
// The card's own fill; the texts and the characters take the stage palette's.
constexpr Color32 kCardDark = Color32::from_rgb(24, 27, 38);
constexpr Color32 kCardLight = Color32::from_rgb(250, 249, 246);

Palette palette(bool dark) {
  using S = StagePalette;
  const StagePalette p = stage_palette(dark);
  return {p[S::kText],
          p[S::kSecondaryText],
          p[S::kMutedText],
          dark ? kCardDark : kCardLight,
          {p[S::kTeal], p[S::kRedOrange], p[S::kViolet]}};
}

// The card's bands: header, versions strip and tone chart, with its insets.
struct CardLayout {
  bool narrow = false;
  Rect card, header, strip, reserve;
  float inset = 0.0f;
};
// A wide card 300 high gives a header of 56, a tone reserve of 78 at the bottom, a 6 point gap and
// a strip of 160 between them. The insets apply to left and right alone.
CardLayout card_layout(Rect card) {
  CardLayout l;
  l.card = card;
  l.narrow = report_narrow(card.size());
  l.inset = l.narrow ? 14.0f : 23.0f;
  const float header = l.narrow ? 43.0f : 56.0f;
  const float reserve = l.narrow ? 53.0f : 78.0f;
  const float left = card.min.x + l.inset, right = card.max.x - l.inset;
  l.header = {{left, card.min.y}, {right, card.min.y + header}};
  l.reserve = {{left, card.max.y - reserve}, {right, card.max.y}};
  // On a card too low for all bands the maximum makes the strip's height zero instead of negative;
  // draw_report tests that height, and the reserve's top, before drawing.
  l.strip = {{left, l.header.max.y},
             {right, std::max(l.header.max.y, l.reserve.min.y - kStripGap)}};
  return l;
}

ui::FontId font(float size) {
  return ui::FontId{size, "proportional"};
}

std::string text(const ReportFrame& r, std::string_view key) {
  return std::string(components::nattle_catalog(r.frame.language).text(key));
}

bool live_source(const ReportFrame& r) {
  return r.frame.host_input || r.frame.live_input;
}

// True when the frame's passage is the measured excerpt itself. It decides whether the excerpt
// button toggles playback or starts the loop.
bool excerpt_held(const ReportFrame& r) {
  return same_passage(r.frame.passage, std::optional<Passage>(r.excerpt_range));
}

// An unavailable excerpt counts as input only with a live source; with no excerpt at all the
// heading says input whatever the source.
std::string heading(const ReportFrame& r) {
  const bool input =
      (r.excerpt == ExcerptState::Unavailable && live_source(r)) || r.excerpt == ExcerptState::None;
  return text(r, input ? "report.tuned_input" : "report.tuned_track");
}

std::string status_text(const ReportFrame& r) {
  return text(r, r.tone_applied || r.character != 0 ? "report.status_tone" : "report.status_level");
}

// The range is stored as fractions of the duration: 0.25 to 0.3 of a 200 second track reads from
// 00:50.0 to 01:00.0. A narrow card, a live source or an excerpt that is not ready shows just the
// length in seconds.
std::string excerpt_label(const ReportFrame& r, bool narrow) {
  const auto lang = r.frame.language;
  if (narrow || live_source(r) || r.excerpt != ExcerptState::Ready) {
    return components::format_number_localized(lang, r.excerpt_seconds, 1) + " " +
           text(r, "unit.s");
  }
  return text(r, "report.excerpt") + "  " +
         excerpt_clock(lang, r.excerpt_range.start * r.frame.duration) + " \u2013 " +
         excerpt_clock(lang, r.excerpt_range.end * r.frame.duration);
}

// Places the row from the right edge leftwards: the label first, then the button to its left, so
// the label keeps its position whether or not a button appears.
void draw_excerpt_row(ui::Ui& ui, const ReportFrame& r, const CardLayout& l, ActionList& actions) {
  const std::string label = excerpt_label(r, l.narrow);
  const float label_width = kClockCharWidth * static_cast<float>(label.size()) + 2.0f;
  float x = l.header.max.x - label_width;
  ui.painter().text({x, l.header.center().y}, kLeftCenter, label, font(11.0f),
                    palette(r.frame.dark).tertiary);
  if (live_source(r) || r.excerpt != ExcerptState::Ready) return;
  // Playing another passage still offers the excerpt; pause appears only while the excerpt itself
  // plays.
  const bool pause = r.frame.playing && excerpt_held(r);
  const std::string name = pause
                               ? std::string(ostrel::kit_text(r.frame.language, "transport.pause"))
                               : text(r, "report.play_excerpt");
  const Icon icon{static_cast<std::uint8_t>(pause ? 105 : 104)};
  const ostrel::Button button = ostrel::Button::ghost(name).leading_icon(icon);
  // The text is dropped once the button would take 32 percent of the card, 160 points at a width
  // of 500; the icon form keeps the same name.
  const bool labelled = button.width(ui) < kExcerptButtonShare * l.card.width();
  const float width = labelled ? button.width(ui) : 28.0f;
  x -= kSpacing + width;
  ui::Ui slot = ui.child(Rect::from_min_size({x, l.header.min.y}, {width, l.header.height()}),
                         ui::Layout::left_to_right(ui::Align::center), "excerpt");
  const bool clicked =
      labelled ? button.show(slot).clicked() : ostrel::IconButton(icon, name).show(slot).clicked();
  if (!clicked) return;
  // With the excerpt already held, a click toggles playback in either direction; otherwise it asks
  // for a loop over the measured range.
  actions.push_back(excerpt_held(r) ? EditorAction::of(EditorActionKind::PlayPause)
                                    : EditorAction{.kind = EditorActionKind::LoopPassage,
                                                   .passage = r.excerpt_range});
}

void draw_verdict(ui::Ui& ui, const ReportFrame& r, const CardLayout& l, ActionList& actions) {
  const Palette p = palette(r.frame.dark);
  // While bypass is on and the own version is the side selected, the header holds a resume button
  // in place of title, status and tooltip.
  if (r.frame.bypass && !r.frame.preview_side) {
    ui::Ui slot = ui.child(l.header, ui::Layout::left_to_right(ui::Align::center), "resume");
    if (ostrel::Button::ghost(text(r, "listen.resume"))
            .leading_icon(Icon::Power)
            .show(slot)
            .clicked()) {
      actions.push_back(
          EditorAction::edit_program(ProgramCommand::set_parameter(kBypassParameter, 0.0f)));
    }
    return;
  }
  const ui::Painter painter = ui.painter();
  const std::string title = heading(r);
  const std::string status = status_text(r);
  const float mid = l.header.center().y;
  if (l.narrow) {
    painter.text({l.header.min.x, mid}, kLeftCenter, title, font(12.0f), p.primary);
  } else {
    painter.text({l.header.min.x, mid - 2.0f}, kLeftBottom, title + "   \u00B7   " + r.source_title,
                 font(13.0f), p.primary);
    painter.text({l.header.min.x, mid + 2.0f}, kLeftTop, status, font(11.5f), p.secondary);
  }
  // A narrow header leaves out the status and the source title, so the tooltip over the whole band
  // carries both. It senses hover alone, as the excerpt button lies in the same band.
  const ui::Id card = ui.id().with("assist.report");
  const ui::Response hover =
      ui.interact(l.header, card.with("assist.description"), ui::Sense::hover());
  ui::show_tooltip_text(hover, title + "    " + r.source_title + "\n" + status);
}

// Card 0 is called a blend only strictly between the ends; at 0 or 1 it takes preview_sound. Card
// 1 is named after the character, and a character above 2 reads as the third name.
std::string card_title(const ReportFrame& r, std::size_t index) {
  if (index == 0) {
    const bool blend = r.preview_blend > 0.0f && r.preview_blend < 1.0f;
    return blend ? text(r, "report.blend") : r.preview_sound;
  }
  const std::string_view names[] = {"report.balanced", "report.warm", "report.punchy"};
  return text(r, names[std::min<std::uint8_t>(r.character, 2)]);
}

Color32 card_accent(const ReportFrame& r, std::size_t index) {
  const Palette p = palette(r.frame.dark);
  return index == 0 ? p.secondary : p.characters[std::min<std::uint8_t>(r.character, 2)];
}

// The hit area is registered before painting because the hover tint depends on its response. The
// index in the id keeps the two cards' interaction states apart.
void draw_version_card(ui::Ui& ui, const ReportFrame& r, Rect rect, std::size_t index,
                       const PassageReport& figures, ActionList& actions) {
  const Palette p = palette(r.frame.dark);
  const Color32 accent = card_accent(r, index);
  const ui::Response response = ui.interact(
      rect, ui.id().with("assist.report").with("version", index), ui::Sense::click_only());
  const ui::Painter painter = ui.painter();
  painter.rect_filled(rect, ui::CornerRadius::same(6.0f), p.card);
  if (response.hovered) {
    painter.rect_filled(rect, ui::CornerRadius::same(6.0f), accent.multiply(kHoverTint));
  }
  const std::string title = card_title(r, index);
  float x = rect.min.x + 8.0f;
  const float y = rect.min.y + kCardTitleHeight / 2;
  if (index == static_cast<std::size_t>(r.frame.preview_side)) {
    ostrel::paint_icon(Icon::Headphones, painter,
                       Rect::from_min_size({x, y - kHeardIcon / 2}, {kHeardIcon, kHeardIcon}),
                       accent);
    x += kHeardTitleShift;
  }
  painter.text({x, y}, kLeftCenter, title, font(12.0f), accent);
  const auto lang = r.frame.language;
  ui::show_tooltip_text(
      response, title + "\n" + text(r, "report.integrated") + "    " +
                    components::format_db_value(lang, figures.meters[fx::mixbus::kIntegrated]) +
                    " LUFS\n" + text(r, "report.true_peak") + "    " +
                    components::format_db_value(lang, figures.meters[fx::mixbus::kTruePeak]) +
                    " dBTP");
  if (!response.clicked()) return;
  if (index == 0) {
    actions.push_back({.kind = EditorActionKind::ListenOwnVersion, .flag = true});
  } else {
    // The character doubles as the edit kind here, so the first three EditKind values must follow
    // the character order; the clamp keeps the cast within 0..2.
    actions.push_back({.kind = EditorActionKind::PreviewEdit,
                       .edit_kind = static_cast<EditKind>(std::min<std::uint8_t>(r.character, 2))});
  }
}

// Dereferences the comparison without a test, so a caller must check for one first, as draw_report
// does.
void draw_versions(ui::Ui& ui, const ReportFrame& r, Rect strip, ActionList& actions) {
  const ComparisonResult& c = *r.comparison;
  const float half = (strip.width() - kSpacing) / 2;
  const Rect left = Rect::from_min_size(strip.min, {half, strip.height()});
  const Rect right =
      Rect::from_min_size({strip.min.x + half + kSpacing, strip.min.y}, {half, strip.height()});
  draw_version_card(ui, r, left, 0, c.mine, actions);
  draw_version_card(ui, r, right, 1, c.candidate, actions);
  const auto body = [](Rect card) {
    return Rect{{card.min.x + 6.0f, card.min.y + kCardTitleHeight},
                {card.max.x - 6.0f, card.max.y - 6.0f}};
  };
  // The range must not be empty because the position below is divided by its span; mark implies
  // ready, so a zero span is never the divisor. In a range from 0.2 to 0.6 a position of 0.4 lands
  // at 0.5.
  const bool ready =
      r.excerpt == ExcerptState::Ready && r.excerpt_range.start < r.excerpt_range.end;
  const bool mark = ready && (r.frame.playing || excerpt_held(r));
  const float span = r.excerpt_range.end - r.excerpt_range.start;
  // The display's first series is the assisted version, so index 1 - side is the one heard.
  const ostrel::studio::PairedEnvelopes paired{body(right), body(left), card_accent(r, 1),
                                               card_accent(r, 0), palette(r.frame.dark).tertiary};
  paired.paint(ui.painter(), c.candidate.envelope, c.mine.envelope,
               1 - static_cast<std::size_t>(r.frame.preview_side), mark,
               mark ? (r.frame.position - r.excerpt_range.start) / span : 0.0f);
}

// An absent delta keeps its label and shows a dash as value, but gets no bar.
struct ToneColumn {
  std::string label, value;
  std::optional<float> delta;
};

void draw_tone_chart(ui::Ui& ui, const ReportFrame& r, const CardLayout& l) {
  const Palette p = palette(r.frame.dark);
  const ui::Painter painter = ui.painter();
  Rect area = l.reserve;
  if (!l.narrow) {
    painter.text({area.min.x, area.min.y}, kLeftTop, text(r, "report.tone_equal_loudness"),
                 font(12.0f), p.primary);
    area.min.y += 18.0f;
  }
  const auto deltas = tone_at_equal_loudness(r.comparison->mine, r.comparison->candidate);
  const float column = area.width() / 4;
  const ui::FontId label_font = font(l.narrow ? 11.0f : 12.0f);
  std::array<ToneColumn, 4> columns;
  bool one_line = true;
  // Two passes are needed: one label too long for its column moves all four to two lines, which is
  // known only after the last is measured.
  for (std::size_t i = 0; i < 4; ++i) {
    columns[i] = {text(r, kBandKeys[i]), tone_delta_text(r.frame.language, deltas[i]), deltas[i]};
    // The fit is tested with a fixed -10.0 dB rather than the current value, so the layout does
    // not switch as the figures change.
    one_line = one_line && ostrel::text_width(ui.ctx(), columns[i].label + "   -10.0 dB",
                                              label_font) <= column - 6.0f;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const Rect cell =
        Rect::from_min_size({area.min.x + i * column, area.min.y}, {column, area.height()});
    const float centre = cell.center().x;
    const float bar_y = cell.max.y - 6.0f;
    painter.line_segment({centre, bar_y - 5.0f}, {centre, bar_y + 5.0f},
                         ui::Stroke{1.0f, p.tertiary});
    if (columns[i].delta) {
      // The length is signed: -2 dB in a column of 100 gives -20, a bar left of the centre. The
      // minimum and maximum below put the rectangle's corners in order for both signs.
      const float length = tone_bar_length(*columns[i].delta, column);
      painter.rect_filled(Rect{{std::min(centre, centre + length), bar_y - 2.0f},
                               {std::max(centre, centre + length), bar_y + 2.0f}},
                          ui::CornerRadius{}, p.characters[std::min<std::uint8_t>(r.character, 2)]);
    }
    if (one_line) {
      painter.text({centre, cell.min.y}, kCenterTop, columns[i].label + "   " + columns[i].value,
                   label_font, p.secondary);
    } else {
      painter.text({centre, cell.min.y}, kCenterTop, columns[i].label, label_font, p.secondary);
      painter.text({centre, cell.min.y + label_font.size + 2.0f}, kCenterTop, columns[i].value,
                   label_font, p.primary);
    }
    const ui::Response hover =
        ui.interact(cell, ui.id().with("assist.report").with("tone.stats", i), ui::Sense::hover());
    ui::show_tooltip_text(hover, text(r, "report.tone_equal_loudness") + "\n" + columns[i].label +
                                     "  " + columns[i].value);
  }
}

}  // namespace

bool report_narrow(Vec2 available) {
  return available.y < kReportNarrowHeight || available.x < kReportNarrowWidth;
}

// The sign test includes the bound, unlike level_readout_text, so 0.05f gets a plus. 1.26 gives
// +1.3 dB, -0.04 gives 0.0 dB, and a missing or non-finite value gives a dash.
std::string tone_delta_text(ostrel::Language language, std::optional<float> delta_db) {
  if (!delta_db || !std::isfinite(*delta_db)) return "\u2014";
  const float d = *delta_db;
  const std::string sign = d >= kDeltaDeadBand ? "+" : "";
  const float shown = std::fabs(d) < kDeltaDeadBand ? 0.0f : d;
  return sign + components::format_number_localized(language, shown, 1) + " " +
         std::string(components::nattle_catalog(language).text("unit.db"));
}

// Keeps the sign for the direction: 6 dB in a column of 150 is clamped to 4 and gives 60. NaN has
// to leave first, because clamp would pass it through.
float tone_bar_length(float delta_db, float column_width) {
  if (!std::isfinite(delta_db)) return 0.0f;
  return std::clamp(delta_db, -kBarLimit, kBarLimit) * kBarShare * column_width;
}

std::string excerpt_clock(ostrel::Language language, float seconds) {
  const float safe = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
  // Rounding to tenths comes before the split into minutes, so 59.96 becomes 600 tenths and reads
  // 01:00.0 instead of 00:60.0. The saturating cast covers seconds too large for the integer.
  const auto tenths = base::saturating_cast<std::int64_t>(std::floor(safe * 10.0f + 0.5f));
  const std::int64_t minutes = tenths / 600;
  const float rest = static_cast<float>(tenths % 600) / 10.0f;
  std::string second_text = components::format_number_localized(language, rest, 1);
  if (rest < 10.0f) second_text.insert(0, "0");
  std::string minute_text = std::to_string(minutes);
  if (minutes < 10) minute_text.insert(0, "0");
  return minute_text + ":" + second_text;
}

// The icon's lower edge meets the centre line of the rectangle and the message starts 4 points
// below it.
void report_placeholder(ui::Ui& ui, Rect rect, std::string_view message, bool dark) {
  const ui::Painter painter = ui.painter();
  const Vec2 c = rect.center();
  const Palette p = palette(dark);
  ostrel::paint_icon(
      Icon::Info, painter,
      Rect::from_min_size({c.x - kPlaceholderIcon / 2, c.y - 16.0f - kPlaceholderIcon / 2},
                          {kPlaceholderIcon, kPlaceholderIcon}),
      p.secondary);
  painter.text({c.x, c.y + 4.0f}, kCenterTop, message, font(13.0f), p.secondary);
}

bool draw_report(ui::Ui& ui, const ReportFrame& report, const UiFlags& flags, ActionList& actions) {
  // Returns before any space is allocated, so on false the caller still has the whole area; true
  // means the report took all of it.
  if (!flags.report_shown || report.frame.preview_state != kPreviewShown) return false;
  const Rect card = ui.allocate_space(ui.available_size());
  const CardLayout l = card_layout(card);
  ui.painter().rect_filled(card, ui::CornerRadius::same(8.0f),
                           palette(report.frame.dark).card.multiply(0.8f));
  if (report.excerpt != ExcerptState::Unavailable) draw_excerpt_row(ui, report, l, actions);
  draw_verdict(ui, report, l, actions);
  const bool dark = report.frame.dark;
  // An unavailable excerpt wins over a comparison still held, and a missing comparison shows as
  // measuring until comparison_failed is set.
  if (report.excerpt == ExcerptState::Unavailable) {
    report_placeholder(ui, l.strip, text(report, "report.unavailable"), dark);
  } else if (!report.comparison) {
    report_placeholder(
        ui, l.strip,
        text(report, report.comparison_failed ? "report.unavailable" : "report.measuring"), dark);
  } else {
    // The two parts drop out separately. The versions need a strip over 48, so a wide card over
    // 188 high; the tone chart needs a reserve that starts below the header, so one over 134 high.
    if (l.strip.height() > kLeastStripHeight) draw_versions(ui, report, l.strip, actions);
    if (l.reserve.min.y > l.header.max.y) draw_tone_chart(ui, report, l);
  }
  return true;
}

}  // namespace nattle::views
