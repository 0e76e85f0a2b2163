#pragma once
// What the panel search evaluates on every candidate panel of an integration interval:
// the 20-node cardinal trajectory over the panel (phase, frequency and two controls with
// their rates), the control channel readers and the control Taylor models.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "dsp/enclosure.h"
#include "synth/phase_reconstruction/integration/channel_products.h"
#include "synth/phase_reconstruction/source/history.h"

namespace synth {

// A panel of cell `cell` (of 32) over [begin, end] in cell-local units, with its Taylor
// step `scale` in cells.
struct PanelSpan {
  std::uint64_t cell = 0;
  double begin = 0.0;
  double end = 0.0;
  double scale = 1.0;
};

// T = clamp((cell + [begin, end]) / 32, [0, 1]). [audio thread]
dsp::Enclosure panel_time(std::uint64_t cell, double begin, double end) noexcept;

struct TrajectoryPanel {
  dsp::Enclosure phase_rate;  // cycles per interval
  dsp::Enclosure frequency_rate;
  dsp::Enclosure control_b_rate;
  dsp::Enclosure control_c_rate;
  dsp::Enclosure phase;  // cycles
  dsp::Enclosure frequency;
  dsp::Enclosure control_b;
  dsp::Enclosure control_c;
};

// The window's channels and their derivatives over the panel time T. [audio thread]
TrajectoryPanel trajectory_panel(const TrajectoryWindow& window, dsp::Enclosure t) noexcept;

// 80 coefficients, channel after channel, order k times H^k.
using ControlTaylorModel = std::array<std::array<dsp::Enclosure, 20>, 4>;
using ChannelSeries = std::array<dsp::Enclosure, 20>;

// Four channel views, channels 0 to 3. Readers give nothing for an invalid span (or, for
// those taking a span, an unusable scale) or a non-finite bound. [audio thread]
struct ControlView {
  std::array<ChannelView, 4> channels{};

  std::optional<dsp::Enclosure> read_channel1(std::uint64_t cell, double begin,
                                              double end) const noexcept;
  std::optional<std::pair<dsp::Enclosure, dsp::Enclosure>> read_channels_2_3(
      std::uint64_t cell, double begin, double end) const noexcept;
  std::optional<std::pair<dsp::Enclosure, dsp::Enclosure>> read_channels_0_1(
      const PanelSpan& span) const noexcept;
  std::optional<std::array<dsp::Enclosure, 4>> read_all(const PanelSpan& span) const noexcept;
  std::optional<std::pair<ChannelSeries, ChannelSeries>> taylor_0_1(
      const PanelSpan& span) const noexcept;
  std::optional<std::pair<ChannelSeries, ChannelSeries>> taylor_0_1_with(
      const PanelSpan& span, bool batched) const noexcept;
  std::optional<ControlTaylorModel> taylor_model(const PanelSpan& span,
                                                 bool batched) const noexcept;
};

}  // namespace synth
