#pragma once
// The Dod Ederez report card: what the second version was tuned to, an excerpt to
// audition, both versions side by side with their loudness, and how the assisted
// version's tone differs at equal loudness. [ui thread]

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "nattle/api/comparison.h"
#include "ui/geometry.h"
#include "views/commands/command_frame.h"

namespace ui {
class Ui;
}

namespace nattle::views {

enum class ExcerptState : std::uint8_t { None = 0, Ready = 1, Unavailable = 2 };

struct ReportFrame {
  CommandFrame frame;          // source modes, Bypass, playback, passage, preview side
  std::uint8_t character = 0;  // 0 Balanced, 1 Warm, any other Punchy
  bool tone_applied = false;   // the assisted version changes tone too
  ExcerptState excerpt = ExcerptState::None;
  Passage excerpt_range;  // fractions of the source, as a held passage
  float excerpt_seconds = 0.0f;
  SharedComparison comparison;  // none until both versions are measured
  bool comparison_failed = false;
  float preview_blend = 0.0f;
  std::string preview_sound;  // the name of the preview program in use
  std::string source_title;
};

// Points. Below either bound the card takes its narrow layout.
inline constexpr float kReportNarrowHeight = 315.0f;
inline constexpr float kReportNarrowWidth = 600.0f;
bool report_narrow(ui::Vec2 available);

// "+4.7 dB", "0.0 dB" below 0.05 in magnitude, "—" for a band that has no value.
std::string tone_delta_text(ostrel::Language language, std::optional<float> delta_db);
// Signed bar length from the column centre: the delta held to ±4 dB, a tenth of the
// column per dB.
float tone_bar_length(float delta_db, float column_width);
// "01:05.3": minutes, seconds and tenths with the language's decimal mark.
std::string excerpt_clock(ostrel::Language language, float seconds);

// Draws the card into the available rectangle; false when nothing is shown.
bool draw_report(ui::Ui& ui, const ReportFrame& report, const UiFlags& flags, ActionList& actions);
// A notice icon above its text, centred in the rectangle.
void report_placeholder(ui::Ui& ui, ui::Rect rect, std::string_view text, bool dark);

}  // namespace nattle::views
