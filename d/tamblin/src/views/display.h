#pragma once
// The display strip above the transport, in the manner of a small device screen: five
// sections (current chord, key, tempo, position, stereo output), each a label, a value
// and a caption, plus the status bar panel at the bottom of the editor. What each
// section says is worked out by a pure function (tested without drawing); the painters
// lay those texts out in the section's rectangle.
//
// [ui thread] The text functions are pure and run anywhere.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/language.h"
#include "tamblin/practice_session.h"
#include "ui/geometry.h"
#include "ui/text.h"

namespace ui {
class Ui;
class Painter;
struct Response;
}  // namespace ui
namespace ostrel {
struct Theme;
}

namespace tamblin::views {

// "01:23.4": minutes (at least two digits, never limited), seconds, tenths.
std::string clock_text(std::uint64_t ms);
// "-3.2 dB", "+0.4 dB" (the sign from 0.05 up), "−∞ dB" for levels that are not
// positive and finite; the language's decimal separator.
std::string level_db_text(base::Language language, float level);

// The colour a section text takes.
enum class DisplayTone : std::uint8_t { Primary, Secondary, Accent, Warning, Loop };

// ---- what the sections say ----

struct ChordMarker {
  std::string name;
  std::string second_text;  // the degree text of the hover line
  std::uint64_t position_ms = 0;
  std::uint16_t notes = 0;  // pitch classes lit on the mini keyboard
  bool current = false;     // shown as the current chord (else as the next one)
};

struct ChordSectionText {
  std::string value;  // the chord name, or "—"
  DisplayTone tone = DisplayTone::Secondary;
  std::optional<std::string> degree;   // "Degree 6m7"
  std::optional<std::string> caption;  // "Next  F", or "END" at the last chord
  bool caption_is_end = false;
  std::string hover;
  std::optional<std::uint16_t> notes;  // of the current chord
};
ChordSectionText chord_section_text(base::Language language, std::span<const ChordMarker> markers,
                                    std::uint64_t position_ms);

struct KeySectionText {
  std::string value;  // the transposed key, or "—"
  DisplayTone tone = DisplayTone::Secondary;
  std::string shift;  // "+2 st", "-3 st" or "Original"
  bool show_caption = false;
  std::optional<std::string> summary;
};
KeySectionText key_section_text(base::Language language, const PracticeSession& session);

struct TempoSectionText {
  std::string value;  // "180", "118.3", "Estimating…" or "—"
  DisplayTone tone = DisplayTone::Secondary;
  bool known = false;
  bool pending = false;                // estimating: the value is drawn at 12 px
  std::optional<std::string> caption;  // "BPM"
  std::string summary;
  std::string second_line;  // "Original · 120 BPM" or the tempo tip
};
// `estimating`: the tempo analysis of the song still runs; once it has ended without a
// tempo the section shows "—".
TempoSectionText tempo_section_text(base::Language language, const PracticeSession& session,
                                    bool estimating = true);

struct PositionSectionText {
  std::string value;    // "01:01.2"
  std::string caption;  // "/  03:30.0"
  std::optional<std::string> badge;
  DisplayTone badge_tone = DisplayTone::Primary;
  std::string summary;
};
// `host_transport`: a host transport is present (the DAW-sync badge needs one).
PositionSectionText position_section_text(base::Language language, const PracticeSession& session,
                                          bool host_transport);

// The larger of the two peaks (the right one when the left is NaN).
float output_peak(float left, float right) noexcept;

// ---- painting ----

struct DisplayColours {
  ui::Color32 primary, secondary, accent, warning, loop;
  ui::Color32 of(DisplayTone tone) const noexcept;
};

// What the views hand the section painters each pass.
struct DisplayStyle {
  ui::FontId label_font{10.5f, "proportional"};
  base::Language language;
  const PracticeSession* session = nullptr;
  float peak_left = 0.0f;
  float peak_right = 0.0f;
  float level_left = 0.0f;
  float level_right = 0.0f;
  bool host_transport = false;
  bool tempo_estimating = true;  // the tempo analysis of the song still runs
  DisplayColours colours;
  bool accent_keys = false;  // the chord keyboard's accent flag
  bool dark = false;
};
// The strip's colours from the theme: values in text, labels in text_muted, the accent,
// bypass in warning, the loop in accent_text.
DisplayColours display_colours(const ostrel::Theme& theme);

float paint_display_label(const DisplayStyle& style, const ui::Painter& painter, ui::Rect rect,
                          std::string_view key);
float paint_display_value(const ui::Painter& painter, ui::Rect rect, float centre_y,
                          std::string_view text, const ui::FontId& font, ui::Color32 colour);
float paint_display_caption(const DisplayStyle& style, const ui::Painter& painter, ui::Rect rect,
                            std::string_view text);
void display_hover_region(ui::Ui& ui, ui::Rect rect, std::string_view section,
                          std::string_view label, std::optional<std::string_view> summary);

void paint_chord_section(const DisplayStyle& style, ui::Ui& ui, const ui::Painter& painter,
                         ui::Rect rect, std::span<const ChordMarker> markers);
void paint_key_section(const DisplayStyle& style, ui::Ui& ui, const ui::Painter& painter,
                       ui::Rect rect);
void paint_tempo_section(const DisplayStyle& style, ui::Ui& ui, const ui::Painter& painter,
                         ui::Rect rect);
void paint_position_section(const DisplayStyle& style, ui::Ui& ui, const ui::Painter& painter,
                            ui::Rect rect);
void paint_output_section(const DisplayStyle& style, ui::Ui& ui, ui::Rect rect);

// The status bar at the bottom of the editor: the kit's status-bar panel under the id
// "tamblin-statusbar" around `content`, with the line as its message.
ui::Response status_bar_panel(ui::Ui& ui, std::string_view line);

}  // namespace tamblin::views
