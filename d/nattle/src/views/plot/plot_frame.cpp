/*
 * Maps frequencies and levels to points of the response plot and back, and picks the analysed
 * spectrum that counts as the current one. plot_frame sets the edges and the range flag from the
 * view's area, and each mapping then works from those fields alone. Nothing here keeps state
 * between calls, so a frame must be built anew when the area or the stage changes.
 */
#include <algorithm>
#include <cmath>

#include "nattle/service/spectrum/tonal_rules.h"
#include "views/plot/response_plot.h"
#include "views/plot/spectrum_source.h"

namespace nattle::views {
namespace {

constexpr float kLowestHz = 20.0f;
constexpr float kDecades = 3.0f;  // 20 Hz .. 20 kHz
constexpr float kWindowDb = 20.0f;
// The plot frame's insets in its area: room for the level labels on both sides, the
// overlay strip above and the frequency labels below.
constexpr float kInsetLeft = 42.0f;
constexpr float kInsetTop = 43.0f;
constexpr float kInsetRight = 37.0f;
constexpr float kInsetBottom = 27.0f;

}  // namespace

// One decade takes a third of the width: 200 Hz gives log10(10) / 3, so x is left + width / 3. hz
// must be above zero, and the result is not clamped to the frame.
float PlotFrame::x_of(float hz) const noexcept {
  return left + width() * std::log10(hz / kLowestHz) / kDecades;
}

float PlotFrame::hz_at(float x) const noexcept {
  return kLowestHz * std::pow(10.0f, kDecades * (x - left) / width());
}

float PlotFrame::y_of(float db) const noexcept {
  // In a frame 200 points high one dB takes 10 points, so 0 dB lies 100 points below the top for
  // Tone and 30 for Contour.
  return top + (height() / kWindowDb) * (top_db() - db);
}

float PlotFrame::spectrum_y(float db) const noexcept {
  float t = (db - spectrum_floor) / (spectrum_top - spectrum_floor);
  t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;  // NaN at the floor
  return bottom - height() * t;
}

PlotFrame plot_frame(ui::Rect area, bool contour) noexcept {
  return {.left = area.min.x + kInsetLeft,
          .top = area.min.y + kInsetTop,
          .right = area.max.x - kInsetRight,
          .bottom = area.max.y - kInsetBottom,
          .range = contour};
}

namespace plot {

bool plot_is_offline(const PlotModel& model) noexcept {
  return model.file != nullptr && !model.host_input && !model.live_input &&
         !model.meters_have_signal;
}

SpectrumChoice choose_spectrum(const PlotModel& model) noexcept {
  // plot_is_offline has already established that file is not null.
  if (plot_is_offline(model)) return {&model.file->spectrum, false};
  if (model.output && levels_above_floor(*model.output)) return {model.output, true};
  // The input is handed on even when it is null or silent, so the pointer in the result may be
  // null.
  return {model.input, false};
}

float spectrum_level_at(const PlotFrame& frame, std::span<const float, kCurvePoints> curve,
                        float x) noexcept {
  const ScaleBox box{frame.left,   frame.top,          frame.right,
                     frame.bottom, frame.spectrum_top, frame.spectrum_floor};
  return curve_value_at(box, curve, x);
}

}  // namespace plot
}  // namespace nattle::views
