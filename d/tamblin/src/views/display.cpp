/*
 * Works out the wording of the display strip's sections from the practice session, then lays that
 * wording out in a rectangle. For chord, key, tempo and position, a text function first builds a
 * struct of strings and tones; the matching painter then registers a hover area and draws the
 * label at the top, the value near the bottom and the caption in the space the value leaves. The
 * width returned by one drawing helper decides where the next text starts, so the drawing order
 * within a section matters. The output section has no text struct and works straight from the
 * levels in the style.
 */
#include "views/display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "i18n/catalog.h"
#include "ostrel/components/status_bar.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/primitives/text.h"
#include "ostrel/studio/glyph/octave_keys.h"
#include "ostrel/studio/level_meter/stereo.h"
#include "ostrel/theme/theme.h"
#include "tamblin/harmony_notation.h"
#include "ui/area.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/panel_contents.h"

namespace tamblin::views {
namespace {

constexpr std::string_view kDash = "\u2014";
constexpr std::string_view kJoin = " \u00B7 ";

// Binds a language so that lookups read as text("key"), and copies each result into a std::string
// that the text structs can own.
struct Texts {
  base::Language language;
  std::string operator()(std::string_view key) const {
    return std::string(tamblin_text(language, key));
  }
};

// Formatting leaves a point as the decimal mark; this swap has to come after every test on the
// digits, such as the one for "-0.0".
std::string localized(base::Language language, std::string number) {
  return ostrel::localize_decimal_separator(language, std::move(number));
}

// Rounded to `decimals`, ties to even (the current rounding mode of the format).
std::string fixed(double value, int decimals) {
  // With one decimal the scale is 10, so 118.25 becomes 1182.5, which nearbyint takes to 1182 in
  // the default rounding mode, and the text is "118.2".
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::nearbyint(value * scale) / scale;
  return fmt::format("{:.{}f}", rounded, decimals);
}

// Decides on the rounded shift, so a pitch that rounds to zero reads as the original rather than
// "+0". The + in the format gives upward shifts an explicit sign.
std::string shift_text(base::Language language, float pitch) {
  const int shift = rounded_semitones(pitch);
  if (shift == 0) return Texts{language}("oled.original");
  return fmt::format("{:+d} {}", shift, Texts{language}("unit.semitone"));
}

// The larger size needs a section at least 42 high. The position section does not use this and
// keeps one fixed size.
ui::FontId value_font(ui::Rect rect) {
  return {rect.height() >= 42.0f ? 18.5f : 17.0f, "proportional"};
}

// The caption 9 px after the value's end (never beyond the right edge).
ui::Rect caption_rect(ui::Rect rect, float value_width, float gap) {
  // In a rect from x 100 to 200, a value 40 wide with a gap of 9 puts the caption at 149. A value
  // that fills the section leaves a rect of zero width, into which paint_display_caption fits no
  // visible text.
  ui::Rect r = rect;
  r.min.x = std::min(rect.min.x + value_width + gap, rect.max.x);
  return r;
}

}  // namespace

// Each division truncates, so a tenth shows once it is fully reached: 61299 ms gives 1 minute, 1
// second and 2 tenths, "01:01.2". Minutes are not wrapped at 60, so one hour reads "60:00.0".
std::string clock_text(std::uint64_t ms) {
  return fmt::format("{:02}:{:02}.{}", ms / 60000, (ms / 1000) % 60, (ms / 100) % 10);
}

std::string level_db_text(base::Language language, float level) {
  const std::string unit = Texts{language}("unit.db");
  // Written as a negated test so that NaN, which fails the comparison, lands here together with
  // zero, negative and infinite levels. The logarithm below then sees positive finite input.
  if (!(std::isfinite(level) && level > 0.0f)) return fmt::format("\u2212\u221E {}", unit);
  // The level is an amplitude, hence the factor 20: 0.5 gives about -6.02 and reads "-6.0", and
  // 1.0 gives 0.
  const double db = 20.0 * std::log10(static_cast<double>(level));
  std::string number = fixed(db, 1);
  // A level just under 1.0 can round to negative zero, which prints with its minus: -0.04 dB comes
  // back as "-0.0". The comparison expects a point, so it must run before localized().
  if (number == "-0.0") number = "0.0";
  if (db >= 0.05) number = "+" + number;
  return fmt::format("{} {}", localized(language, std::move(number)), unit);
}

ChordSectionText chord_section_text(base::Language language, std::span<const ChordMarker> markers,
                                    std::uint64_t position_ms) {
  const Texts text{language};
  ChordSectionText out;
  out.value = std::string(kDash);
  // The markers must be sorted by position_ms because upper_bound searches by bisection. Its
  // comparator takes the sought position first and the element second, and the two types differ,
  // so the parameters cannot be swapped.
  const auto found = std::upper_bound(
      markers.begin(), markers.end(), position_ms,
      [](std::uint64_t position, const ChordMarker& m) { return position < m.position_ms; });
  std::optional<std::string> next;
  if (found != markers.end() && found->current) {
    out.value = found->name;
    out.tone = DisplayTone::Accent;
    out.notes = found->notes;
    if (std::next(found) != markers.end())
      next = fmt::format("{}  {}", text("oled.next"), std::next(found)->name);
    // The degree is left out when it is empty and also when it would merely repeat the chord name.
    if (!found->second_text.empty() && found->second_text != found->name)
      out.degree = fmt::format("{} {}", text("oled.degree"), found->second_text);
  } else if (found != markers.end()) {
    next = fmt::format("{}  {}", text("oled.next"), found->name);
  }
  // A following chord takes precedence over the end caption. The end caption needs notes, which
  // are set together with a current chord, so an empty marker list gives a dash and no caption at
  // all.
  if (next) {
    out.caption = next;
  } else if (out.notes) {
    out.caption = text("oled.end");
    out.caption_is_end = true;
  }
  // The hover line strings together the parts that exist in a fixed order: value, degree, next
  // chord. The end caption is not repeated here.
  out.hover = out.value;
  if (out.degree) out.hover += std::string(kJoin) + *out.degree;
  if (next) out.hover += std::string(kJoin) + *next;
  return out;
}

KeySectionText key_section_text(base::Language language, const PracticeSession& session) {
  KeySectionText out;
  const Texts text{language};
  const std::string key =
      key_label(session.keySignature, session.pitchShift, text("oled.key_major"),
                text("oled.key_minor"), note_naming(language));
  out.shift = shift_text(language, session.pitchShift);
  // Same rounding as shift_text, so whether the caption shows agrees with what it says: a pitch
  // that rounds to zero counts as unshifted.
  const bool shifted = rounded_semitones(session.pitchShift) != 0;
  if (key.empty()) {
    out.value = std::string(kDash);
  } else {
    out.value = key;
    out.tone = DisplayTone::Primary;
  }
  // A known key shows its shift even when that is zero; without a key the caption needs a real
  // shift, and the value beside it stays a dash. With neither, summary stays unset and the tooltip
  // carries the label alone.
  out.show_caption = !key.empty() || shifted;
  if (out.show_caption) out.summary = out.value + std::string(kJoin) + out.shift;
  return out;
}

TempoSectionText tempo_section_text(base::Language language, const PracticeSession& session,
                                    bool estimating) {
  const Texts text{language};
  TempoSectionText out;
  const bool has_audio = session.currentAudioPath.has_value() || session.audioMetadata.has_value();
  // A factor that is not finite falls back to normal speed, so it cannot spoil the product or the
  // comparison with 1.0 below.
  const double speed = std::isfinite(session.speedFactor) ? session.speedFactor : 1.0;
  if (session.bpm && std::isfinite(*session.bpm) && *session.bpm > 0.0f) {
    // The tempo shown follows the playback speed: 120 at 1.5 gives 180. A result within 0.05 of an
    // integer drops its decimal, so 119.97 reads "120" while 118.3 stays "118.3".
    const double shown = static_cast<double>(*session.bpm) * speed;
    const bool whole = std::abs(shown - std::round(shown)) < 0.05;
    out.value =
        localized(language, whole ? fmt::format("{:.0f}", std::round(shown)) : fixed(shown, 1));
    out.tone = DisplayTone::Primary;
    out.known = true;
    out.caption = text("unit.bpm");
    out.summary = fmt::format("{} {}", out.value, text("unit.bpm"));
  } else {
    // Pending needs audio as well, so a session without a song shows the dash even though
    // `estimating` defaults to true.
    out.pending = has_audio && estimating;
    out.value = out.pending ? text("oled.tempo_pending") : std::string(kDash);
    out.summary = out.value;
  }
  // `known` guards the dereference of session.bpm in the branch. The tolerance keeps a tiny
  // departure such as 1.003 from counting as a changed speed.
  if (out.known && std::abs(speed - 1.0) > 0.005) {
    out.second_line = fmt::format("{}{}{:.0f} {}", text("oled.original"), kJoin,
                                  std::round(static_cast<double>(*session.bpm)), text("unit.bpm"));
  } else {
    out.second_line = text("oled.tempo_tip");
  }
  return out;
}

PositionSectionText position_section_text(base::Language language, const PracticeSession& session,
                                          bool host_transport) {
  const Texts text{language};
  PositionSectionText out;
  out.value = clock_text(session.playerState.positionMs);
  out.caption = "/  " + clock_text(session.duration_ms());
  const std::optional<LoopRegion>& loop = session.loopRegion;
  // There is one badge, chosen by precedence: bypass, then host sync, then the loop. The loop must
  // be enabled and start before it ends, so an empty or reversed region gives no badge.
  if (session.bypass) {
    out.badge = text("oled.bypass");
    out.badge_tone = DisplayTone::Warning;
  } else if (session.hostSync && host_transport) {
    out.badge = text("oled.daw_sync");
    out.badge_tone = DisplayTone::Accent;
  } else if (loop && loop->enabled && loop->startMs < loop->endMs) {
    out.badge = fmt::format("{} \u2013 {}", clock_text(loop->startMs), clock_text(loop->endMs));
    out.badge_tone = DisplayTone::Loop;
  }
  out.summary = out.value + " " + out.caption;
  if (out.badge) out.summary += std::string(kJoin) + *out.badge;
  return out;
}

float output_peak(float left, float right) noexcept {
  // Comparisons with NaN are false, so std::max alone would return a NaN left channel; testing
  // first lets the valid side through. If both are NaN the result is NaN, which level_db_text
  // prints as minus infinity.
  if (std::isnan(left)) return right;
  if (std::isnan(right)) return left;
  return std::max(left, right);
}

// ---- painting ----

ui::Color32 DisplayColours::of(DisplayTone tone) const noexcept {
  // Without a default label, compilers can warn when a new tone is not handled. The return after
  // the switch covers values outside the enumerators.
  switch (tone) {
    case DisplayTone::Primary:
      return primary;
    case DisplayTone::Secondary:
      return secondary;
    case DisplayTone::Accent:
      return accent;
    case DisplayTone::Warning:
      return warning;
    case DisplayTone::Loop:
      return loop;
  }
  return primary;
}

DisplayColours display_colours(const ostrel::Theme& theme) {
  // Positional initialisation: the order must match the member order of DisplayColours, where a
  // swap would still compile because the members share one type.
  return {theme.text, theme.text_muted, theme.accent_text, theme.warning, theme.accent_text};
}

// Centres the label 7 below the section's top edge and returns its drawn width, which the position
// section uses to place its badge.
float paint_display_label(const DisplayStyle& style, const ui::Painter& painter, ui::Rect rect,
                          std::string_view key) {
  return paint_display_value(painter, rect, rect.min.y + 7.0f, tamblin_text(style.language, key),
                             style.label_font, style.colours.secondary);
}

float paint_display_value(const ui::Painter& painter, ui::Rect rect, float centre_y,
                          std::string_view text, const ui::FontId& font, ui::Color32 colour) {
  const ostrel::LaidOutText galley = ostrel::layout_single_line(painter.ctx(), text, font);
  const ui::Vec2 size = galley->size;
  // Clips sideways to the section but keeps the painter's own vertical limits, so long text is cut
  // at the right edge while tall glyphs are not trimmed by the rect.
  const ui::Painter clipped = painter.with_clip_rect(
      {{rect.min.x, painter.clip_rect().min.y}, {rect.max.x, painter.clip_rect().max.y}});
  ostrel::paint_laid_out_text(clipped, {rect.min.x, centre_y - size.y * 0.5f}, galley, colour);
  // Reports the visible width, not the full text width, so a caption placed after a clipped value
  // does not start beyond the section. A rect of negative width counts as zero.
  return std::min(size.x, std::max(0.0f, rect.width()));
}

float paint_display_caption(const DisplayStyle& style, const ui::Painter& painter, ui::Rect rect,
                            std::string_view text) {
  const ui::FontId font{11.5f, "proportional"};
  const float width = ostrel::text_width(painter.ctx(), text, font);
  // A caption that does not fit is dropped whole instead of being clipped; the 0 tells the caller
  // that no space was taken.
  if (width > rect.width()) return 0.0f;
  return paint_display_value(painter, rect, rect.max.y - 9.5f, text, font, style.colours.secondary);
}

namespace {

// The hover area of a section; its tooltip is the label with the summary, drawn by
// `tooltip` (the status display's tooltip forms).
void hover_region(ui::Ui& ui, ui::Rect rect, std::string_view section, std::string_view label,
                  std::optional<std::string_view> summary,
                  const std::function<void(ui::Ui&, std::string_view)>& tooltip) {
  // The id depends on the section name alone, so two hover areas in one pass need different names.
  const ui::Id id = ui::Id::from("instrument").with(section);
  const ui::Response r = ui.interact(rect, id, ui::Sense::hover());
  std::string text(label);
  if (summary) text += std::string(kJoin) + std::string(*summary);
  ui::show_tooltip_for(r, [&](ui::Ui& tip) { tooltip(tip, text); });
}

}  // namespace

// Supplies the plain tooltip form. The chord section calls hover_region directly because its
// tooltip needs a different drawing function.
void display_hover_region(ui::Ui& ui, ui::Rect rect, std::string_view section,
                          std::string_view label, std::optional<std::string_view> summary) {
  hover_region(ui, rect, section, label, summary,
               [](ui::Ui& tip, std::string_view text) { plain_status_tooltip(tip, text); });
}

void paint_chord_section(const DisplayStyle& style, ui::Ui& ui, const ui::Painter& painter,
                         ui::Rect rect, std::span<const ChordMarker> markers) {
  // Unlike the key, tempo and position painters, this one still draws without a session and then
  // takes position 0.
  const std::uint64_t position = style.session ? style.session->playerState.positionMs : 0;
  const ChordSectionText t = chord_section_text(style.language, markers, position);
  // While a chord is shown its tooltip also names the notes the mini keyboard marks.
  const bool chord_shown = t.notes.has_value();
  hover_region(ui, rect, "chord", tamblin_text(style.language, "oled.chord"), t.hover,
               [&](ui::Ui& tip, std::string_view text) {
                 chord_status_tooltip(tip, text, chord_shown, style.language);
               });
  paint_display_label(style, painter, rect, "oled.chord");
  const float value_width = paint_display_value(painter, rect, rect.max.y - 11.0f, t.value,
                                                value_font(rect), style.colours.of(t.tone));
  float caption_width = 0.0f;
  const ui::Rect caption = caption_rect(rect, value_width, 9.0f);
  if (t.caption) caption_width = paint_display_caption(style, painter, caption, *t.caption);
  if (!t.notes) return;
  // Space to keep free of the keyboard: a fixed 44 for the end caption, otherwise the drawn
  // caption plus 14. A caption dropped for lack of room has width 0, so its space goes to the
  // keyboard.
  const float used = t.caption_is_end ? 44.0f : caption_width + 14.0f;
  const float room = caption.max.x - caption.min.x - used;
  // Below 46 the keyboard is left out; above that it grows to at most 68. For example, 151 left
  // after the value and a caption 60 wide leave 77, so it is drawn 68 wide against the right edge.
  if (room < 46.0f) return;
  const float width = std::min(room, 68.0f);
  const ui::Rect keys{{rect.max.x - width, rect.max.y - 25.0f},
                      {rect.max.x, rect.max.y - 25.0f + 23.0f}};
  ostrel::studio::paint_octave_keys(painter, keys, *t.notes, style.colours.accent, style.dark);
}

void paint_key_section(const DisplayStyle& style, ui::Ui& ui, const ui::Painter& painter,
                       ui::Rect rect) {
  if (!style.session) return;
  const KeySectionText t = key_section_text(style.language, *style.session);
  display_hover_region(ui, rect, "key", tamblin_text(style.language, "oled.key"), t.summary);
  paint_display_label(style, painter, rect, "oled.key");
  const float w = paint_display_value(painter, rect, rect.max.y - 11.0f, t.value, value_font(rect),
                                      style.colours.of(t.tone));
  if (t.show_caption) paint_display_caption(style, painter, caption_rect(rect, w, 9.0f), t.shift);
}

void paint_tempo_section(const DisplayStyle& style, ui::Ui& ui, const ui::Painter& painter,
                         ui::Rect rect) {
  if (!style.session) return;
  const TempoSectionText t =
      tempo_section_text(style.language, *style.session, style.tempo_estimating);
  // The second line appears in the tooltip alone; the strip itself draws just the value and its
  // unit.
  const std::string summary = t.summary + "\n" + t.second_line;
  display_hover_region(ui, rect, "tempo", tamblin_text(style.language, "oled.tempo"), summary);
  paint_display_label(style, painter, rect, "oled.tempo");
  // The pending text is a phrase rather than a number, so it gets a smaller font than value_font
  // would give.
  const ui::FontId font = t.pending ? ui::FontId{12.0f, "proportional"} : value_font(rect);
  const float w = paint_display_value(painter, rect, rect.max.y - 11.0f, t.value, font,
                                      style.colours.of(t.tone));
  if (t.caption) paint_display_caption(style, painter, caption_rect(rect, w, 9.0f), *t.caption);
}

void paint_position_section(const DisplayStyle& style, ui::Ui& ui, const ui::Painter& painter,
                            ui::Rect rect) {
  if (!style.session) return;
  const PositionSectionText t =
      position_section_text(style.language, *style.session, style.host_transport);
  display_hover_region(ui, rect, "time", tamblin_text(style.language, "oled.timecode"), t.summary);
  const float label_width = paint_display_label(style, painter, rect, "oled.timecode");
  const float w = paint_display_value(painter, rect, rect.max.y - 11.0f, t.value,
                                      {17.5f, "proportional"}, style.colours.primary);
  paint_display_caption(style, painter, caption_rect(rect, w, 10.0f), t.caption);
  if (!t.badge) return;
  const ui::FontId badge_font{10.5f, "proportional"};
  // The badge shares the label's row and starts 12 after the label's drawn width, so the label has
  // to be painted first.
  const float x = rect.min.x + label_width + 12.0f;
  // A badge that would cross the right edge is skipped entirely, since a clipped loop range would
  // show a misleading time.
  if (x + ostrel::text_width(painter.ctx(), *t.badge, badge_font) > rect.max.x) return;
  paint_display_value(painter, {{x, rect.min.y}, rect.max}, rect.min.y + 7.0f, *t.badge, badge_font,
                      style.colours.of(t.badge_tone));
}

void paint_output_section(const DisplayStyle& style, ui::Ui& ui, ui::Rect rect) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Painter painter = ui.painter();
  const float peak = output_peak(style.peak_left, style.peak_right);
  const ui::Color32 peak_colour =
      ostrel::studio::zone_colour(ostrel::studio::peak_zone(peak), theme);
  const ui::FontId peak_font{11.0f, "proportional"};
  const std::string readout = fmt::format("{}  {}", tamblin_text(style.language, "oled.peak"),
                                          level_db_text(style.language, peak));
  // The readout is measured first because it is right-aligned, and its left edge decides how much
  // room the label has.
  const float readout_width = ostrel::text_width(painter.ctx(), readout, peak_font);
  const float readout_x = rect.max.x - readout_width;
  paint_display_value(painter, {{readout_x, rect.min.y}, rect.max}, rect.min.y + 7.0f, readout,
                      peak_font, peak_colour);
  const std::string_view long_label = tamblin_text(style.language, "oled.output");
  // The long label must end at least 7 before the readout; otherwise the short wording is used.
  const bool fits = rect.min.x + ostrel::text_width(painter.ctx(), long_label, style.label_font) <=
                    readout_x - 7.0f;
  paint_display_label(style, painter, rect, fits ? "oled.output" : "oled.output_short");
  ui::Rect meter = rect;
  // Leaves the top 15 to the label and readout row; the meter fills the rest.
  meter.min.y += 15.0f;
  const auto channels = ostrel::studio::stereo_meter_channels(style.level_left, style.level_right,
                                                              style.peak_left, style.peak_right);
  ostrel::studio::paint_stereo_meter(
      channels, ui, ui::Id::from("stereo-output"), meter,
      {tamblin_text(style.language, "unit.left"), tamblin_text(style.language, "unit.right")});
}

ui::Response status_bar_panel(ui::Ui& ui, std::string_view line) {
  return ostrel::StatusBar(ui::Id::from("tamblin-statusbar").value(), std::string(line)).show(ui);
}

}  // namespace tamblin::views
