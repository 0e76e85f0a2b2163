#pragma once
// The controls of a phase-reconstructed source's last 20 output samples and the 20-node
// window around record 9 that each sample is rendered from (so output lags the newest
// control by 10 samples).

#include <array>
#include <cstdint>

namespace synth {

// One sample's controls as the source node hands them in.
struct ControlRecord {
  double control_a = 0.0;  // phase modulation, radians
  float frequency = 0.0f;  // Hz
  float control_b = 0.0f;  // level
  float control_c = 0.0f;  // further control in [0, 1]
};

// The same controls in binary64, for the binary64 FM source.
struct ControlRecord64 {
  double frequency = 0.0;  // Hz
  double control_a = 0.0;
  double control_b = 0.0;
  double control_c = 0.0;
};

struct HistoryRecord {
  double control_a = 0.0;  // clamped to +-64000000, non-finite 0
  double control_b = 0.0;  // clamped to [0, 4], non-finite 1
  double control_c = 0.0;  // clamped to [0, 1], non-finite 0
  double frequency = 0.0;  // Hz, within +-0.45 x rate
  double phase = 0.0;      // cycles, at the start of the sample
  double step = 0.0;       // cycles per sample
};

struct ControlHistory {
  double phase = 0.0;                       // cycles, [0, 1)
  std::array<HistoryRecord, 20> records{};  // oldest first
  bool filled = false;

  // [audio thread] Appends one sample's record and advances the phase; the first call
  // after a reset fills all 20 records with a constant-control past. Returns the step.
  // A negative or NaN rate aborts (sources are built with sanitised rates).
  static double advance(ControlHistory& history, float rate, const ControlRecord& record) noexcept;
  // The same law with the frequency limits in binary64 (0.45 x the widened rate).
  static double advance_binary64(ControlHistory& history, float rate,
                                 const ControlRecord64& record) noexcept;
};

struct TrajectoryNode {
  double time = 0.0;  // unwrapped cycles
  double control_a = 0.0;
  double control_b = 0.0;
  double control_c = 0.0;
  double frequency = 0.0;
};

struct TrajectoryWindow {
  std::uint64_t uniform = 0;  // 1 when all 20 records share the current step
  double step = 0.0;
  std::array<TrajectoryNode, 20> nodes{};

  // [audio thread] Advances the history, then builds the window with times unwrapped
  // from record 9's phase by each record's own step.
  static TrajectoryWindow build(ControlHistory& history, float rate,
                                const ControlRecord& record) noexcept;
};

// Times unwrapped around record 9: back by each earlier record's step, forward by each
// later one's. [audio thread]
std::array<double, 20> unwrapped_history_times(const ControlHistory& history) noexcept;

}  // namespace synth
