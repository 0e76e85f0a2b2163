#pragma once
// The meters panel of the mix-bus editor, top to bottom: a glass block with the
// loudness source's title, the loudness trace and the integrated-loudness and
// true-peak rows; a brass faceplate with the Input and Output level meters; the stereo
// block with the phase display and the correlation scale. It reads the frame model and
// returns the user's actions; only the stereo block's stage switch is written into the
// view flags. Between frames it keeps only the phase display's state.
//
// [ui thread]

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nattle/views/frame_model.h"
#include "ostrel/studio/analysis/stereo_angle.h"
#include "ui/geometry.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

using EditorActions = std::vector<EditorAction>;

// The panel's fixed colours, independent of the theme.
inline constexpr std::size_t kMeterPaletteSlots = 12;
const std::array<ui::Color32, kMeterPaletteSlots>& meter_palette();

// Points of the live loudness trace (6 s of 10 ms entries).
inline constexpr std::size_t kLiveTracePoints = 600;
// The memory id of the phase display's state.
inline constexpr std::string_view kPhaseMemoryId = "ntl.phase";
// The loudness targets of the level adjustment menu, LUFS.
inline constexpr std::array<float, 4> kLoudnessTargets = {-18.0f, -14.0f, -12.0f, -9.0f};

enum class LoudnessSourceKind : std::uint8_t { Measured, Original, Integrated };

// Where this frame's headline values and trace come from.
struct LoudnessSource {
  LoudnessSourceKind kind = LoudnessSourceKind::Integrated;
  float true_peak = kSilentDb;
  float integrated = kSilentDb;
  std::vector<LoudnessEntry> trace;
};
LoudnessSource loudness_source(const FrameModel& model);
// The catalog key of a source's header title ("Measured", "Original", "Integrated" in
// English).
std::string_view loudness_source_title(LoudnessSourceKind kind);
// Exactly 600 points: the newest history entries at the end, empty slots at -120.
std::vector<LoudnessEntry> live_trace(std::span<const LoudnessEntry> history);

// Whether the loudness row and the trace offer the level adjustment.
bool adjust_level_available(const FrameModel& model);
// The true-peak readout's colour: red-orange above 0 dBTP, amber above -1, else grey.
ui::Color32 true_peak_colour(float true_peak);
// The text of the loudness or true-peak readout: the value, or "—" at or below -100
// and when not finite.
std::string meter_value_text(ostrel::Language language, float level);

// The trace's hover text: momentary and short-term loudness (live, or of the hovered
// point), the hovered point's time and the adjustment hint.
std::string trace_hover_text(const FrameModel& model, const LoudnessSource& source,
                             std::optional<std::size_t> hovered);
// The stereo block's source label and its signal: "Original" with the analysis, else
// "Output".
struct StereoSource {
  bool original = false;
  bool signal = false;
  float correlation = 0.0f;
};
StereoSource stereo_source(const FrameModel& model);

// One readout row: the unit at the right edge, the value left of it in a space as wide
// as "-00.0". Returns the free rectangle left of the readout (at least 12 points wide).
ui::Rect readout_row(ui::Ui& ui, ui::Rect row, std::string_view value, std::string_view unit,
                     ui::Color32 value_colour);
// The body of the loudness target menu: four rows that append MeasureLevel.
void loudness_target_menu(ui::Ui& ui, const FrameModel& model, EditorActions& actions);
// The phase display's state kept under "ntl.phase", fed with the meter frame's scope
// buffers whenever its processed-sample count moves; reset when the count is 0 or
// goes back. Answers a copy.
ostrel::studio::StereoAngleState phase_accumulator(ui::Ui& ui, const MeterFrame& meters);

// The whole panel in the ui's rectangle.
EditorActions show_meters(ui::Ui& ui, const FrameModel& model, UiFlags& flags);

}  // namespace nattle::views
