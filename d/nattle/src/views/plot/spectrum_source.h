#pragma once
// Which analysed spectrum the response plot and its marker read: the loaded file's
// while nothing plays live, else the engine's output when it carries signal, else its
// input; and the level of such a spectrum under a screen position.
//
// [ui thread]

#include <span>

#include "nattle/service/spectrum/spectrum_analysis.h"
#include "views/plot/response_plot.h"

namespace nattle::views::plot {

struct SpectrumChoice {
  const SpectrumAnalysis* analysis = nullptr;  // none when the model holds none
  bool processed = false;                      // the engine's output block
};
// The spectrum the Tone marker's dot reads.
SpectrumChoice choose_spectrum(const PlotModel& model) noexcept;
// True when the file's analysis stands for the engine: a file is analysed, there is no
// host or live input and the engine reports no signal.
bool plot_is_offline(const PlotModel& model) noexcept;
// The smoothed level (dB) of a 241-point spectrum under screen position x.
float spectrum_level_at(const PlotFrame& frame, std::span<const float, kCurvePoints> curve,
                        float x) noexcept;

}  // namespace nattle::views::plot
