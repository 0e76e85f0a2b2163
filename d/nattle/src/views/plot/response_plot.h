#pragma once
// The plot view in the middle of the editor: by the open stage it hands the area to a
// section display or draws the response plot (grids, analysed spectra, the Depth
// waterfall, the reference and the Tone curve) with its layers on top: the four Tone
// nodes and their readout, the Contour cuts with their handles, and the overlay strip
// with the legend and the reference buttons. Views change nothing but their own flags;
// every edit leaves as an action.
//
// [ui thread]

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "fx/mixbus/patch.h"
#include "nattle/service/spectrum/spectrum_analysis.h"
#include "nattle/views/scale.h"
#include "nattle/views/trails.h"
#include "ostrel/i18n/catalog.h"
#include "ui/geometry.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}  // namespace ui

namespace nattle::views {

// The parameter id that stands for "none" (the A/B blend's id, never a node's gain).
inline constexpr std::uint32_t kNoParameter = 39;

// The loaded source file's analysis: its spectrum and its waterfall frames, oldest first.
struct FileAnalysis {
  SpectrumAnalysis spectrum;
  std::vector<SpectrumCurve> waterfall;
};
// The reference track's analysis and its display name.
struct ReferenceAnalysis {
  SpectrumAnalysis spectrum;
  std::string name;
};

// What the plot reads of the editor's frame each frame; the pointers may be null.
struct PlotModel {
  fx::mixbus::Patch patch = fx::mixbus::Patch::default_patch();
  fx::mixbus::Patch version_a = patch;
  fx::mixbus::Patch version_b = patch;
  float blend = 0.0f;  // 0 version A .. 1 version B
  float sample_rate = 48000.0f;
  ostrel::Language language = ostrel::Language::English;
  bool host_input = true;
  bool live_input = false;
  bool enabled = true;                        // the editor takes input
  fx::mixbus::MeterReading meters;            // the latest snapshot (live contour cuts)
  bool meters_have_signal = false;            // the engine reports signal
  const SpectrumAnalysis* input = nullptr;    // the engine's input analysis block
  const SpectrumAnalysis* output = nullptr;   // the engine's output analysis block
  std::span<const AgedCurve> live_waterfall;  // oldest first
  const FileAnalysis* file = nullptr;
  const ReferenceAnalysis* reference = nullptr;
};

// The response plot's frame (points) and axes: 20 Hz .. 20 kHz logarithmically across,
// 20 dB down from +3 dB (range flag, Contour) or +10 dB, spectra from the floor at the
// bottom to the top level at the top.
struct PlotFrame {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  float spectrum_top = -3.0f;     // dB
  float spectrum_floor = -88.0f;  // dB
  bool range = false;

  float width() const noexcept { return right - left; }
  float height() const noexcept { return bottom - top; }
  float top_db() const noexcept { return range ? 3.0f : 10.0f; }
  float x_of(float hz) const noexcept;
  float hz_at(float x) const noexcept;
  float y_of(float db) const noexcept;
  float spectrum_y(float db) const noexcept;  // clamped to the frame
  ui::Rect rect() const noexcept { return {{left, top}, {right, bottom}}; }
  ResponseBox response_box() const noexcept { return {left, top, right, bottom, range}; }
  SpectrumPlot spectrum_plot() const noexcept { return {rect(), spectrum_floor, spectrum_top}; }
};
// The plot frame inside a plot view area.
PlotFrame plot_frame(ui::Rect area, bool contour) noexcept;

// A Tone node as placed this frame: its true and its displayed position.
struct ToneNode {
  std::uint32_t gain_param = 0;
  std::uint32_t frequency_param = kNoParameter;
  float frequency = 0.0f;  // Hz
  float x = 0.0f, y = 0.0f;
  float x2 = 0.0f, y2 = 0.0f;
};
inline constexpr std::size_t kToneNodes = 4;  // Bass, Body, Presence, Air

// Where the Tone node's marker sits and what it reads.
struct ToneReadout {
  static constexpr std::uint32_t kNoDot = 0, kDot = 1, kNoMarker = 2;
  std::uint32_t spectrum_flag = kNoMarker;
  float spectrum_level = 0.0f;  // dB
  std::uint32_t gain_param = kNoParameter;
  float frequency = 0.0f;    // Hz
  float response_db = 0.0f;  // the Tone response at the marker
  ui::Color32 colour;
};

// Node `index` at its frequency and the Tone response there (held at +-9.5 dB).
ToneNode place_tone_node(const PlotModel& model, const PlotFrame& frame, std::size_t index);
// All four, each later node that lands on an earlier one moved 26 points towards the
// frame's vertical centre.
std::array<ToneNode, kToneNodes> tone_nodes(const PlotModel& model, const PlotFrame& frame);
// Draws and edits the nodes, the marker and the isolated band; answers the readout.
ToneReadout draw_tone_nodes(ui::Ui& ui, const PlotModel& model, UiFlags& flags,
                            const PlotFrame& frame, ui::Color32 curve_colour,
                            std::vector<EditorAction>& actions);
// One line of readout texts in `band`; answers the x after the last text drawn.
float draw_tone_readout(ui::Ui& ui, const ToneReadout& readout, const PlotModel& model,
                        ui::Rect band);

// The Contour cuts asked for and applied, with a handle per band.
void draw_contour_display(ui::Ui& ui, const PlotModel& model, const PlotFrame& frame,
                          std::vector<EditorAction>& actions);

// The strip over the top of the plot view `area`: legend or readout, reference buttons.
void draw_plot_overlay(ui::Ui& ui, const PlotModel& model, ui::Rect area, bool output_signal,
                       UiFlags& flags, std::vector<EditorAction>& actions,
                       const std::optional<ToneReadout>& readout);

// The section displays the plot view hands its area to (Dynamics and Limit, Colour,
// Image); an empty one draws nothing.
using SectionDisplay = std::function<void(ui::Ui&, const PlotModel&, std::vector<EditorAction>&)>;
struct SectionDisplays {
  SectionDisplay dynamics;
  SectionDisplay colour;
  SectionDisplay image;
};

// The plot view over the whole of `ui`'s area.
void draw_plot_view(ui::Ui& ui, const PlotModel& model, UiFlags& flags,
                    std::vector<EditorAction>& actions, const SectionDisplays& sections = {});

}  // namespace nattle::views
