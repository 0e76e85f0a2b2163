/*
 * Keeps the last twenty control records of an oscillator together with its running phase, and
 * turns them into a window of trajectory nodes. Both advance functions bound the frequency, derive
 * a step in cycles per sample and pass it to one shared append, which moves the phase and shifts
 * the records. The window is built only after that advance, so its newest node, at index 19,
 * belongs to the sample being made.
 */
#include "synth/phase_reconstruction/source/history.h"

#include <algorithm>
#include <cmath>

#include "dsp/invariant.h"

namespace synth {

namespace {

// fmod keeps the sign of its argument, so negative remainders are lifted by one turn: -1.25 gives
// -0.25 and then 0.75.
double wrap_remainder(double x) noexcept {
  const double r = std::fmod(x, 1.0);
  return r < 0.0 ? r + 1.0 : r;
}

double clean(double x, double lo, double hi, double otherwise) noexcept {
  if (!std::isfinite(x)) return otherwise;
  return std::min(hi, std::max(lo, x));
}

}  // namespace

namespace {

// Advances the phase by `step` and appends the cleaned controls (or fills the constant
// past after a reset).
void append(ControlHistory& history, double frequency, double step, double control_a,
            double control_b, double control_c) noexcept {
  // The record stores the phase before the step, while the history keeps the phase after it for
  // the next sample.
  const double p0 = history.phase;
  double p = p0 + step;
  // The callers hold the step to about 0.45 either way, so a phase in [0, 1) needs at most one
  // turn added or removed; fmod serves the remaining cases.
  if (p >= 0.0 && p < 1.0) {
  } else if (p >= 1.0 && p < 2.0) {
    p = p - 1.0;
  } else if (p > -1.0 && p < 0.0) {
    p = p + 1.0;
  } else {
    p = wrap_remainder(p);
  }
  history.phase = p;

  HistoryRecord next;
  next.control_a = clean(control_a, -64000000.0, 64000000.0, 0.0);
  next.control_b = clean(control_b, 0.0, 4.0, 1.0);
  next.control_c = clean(control_c, 0.0, 1.0, 0.0);
  next.frequency = frequency;
  next.step = step;
  if (history.filled) {
    std::copy(history.records.begin() + 1, history.records.end(), history.records.begin());
    next.phase = p0;
    history.records[19] = next;
  } else {
    // With no past yet, the first record is repeated backwards at its own step: p0 = 0 and step
    // 0.25 give record 18 the phase 0.75 and record 17 the phase 0.5. Record 19 keeps p0 itself.
    for (std::size_t i = 0; i < 20; ++i) {
      history.records[i] = next;
      history.records[i].phase = wrap_remainder(p0 + (static_cast<double>(i) - 19.0) * step);
    }
    history.filled = true;
  }
}

}  // namespace

double ControlHistory::advance(ControlHistory& history, float rate,
                               const ControlRecord& record) noexcept {
  const float lo = -0.45f * rate;
  const float hi = 0.45f * rate;
  // Written as a negated comparison so that a NaN rate fails here as well as a negative one.
  if (!(hi >= lo)) dsp::invariant_failure("min > max, or either was NaN");
  float f = std::isfinite(record.frequency) ? record.frequency : 440.0f;
  // At a rate of 48000, a frequency of 30000 is cut to about 21600, a step of about 0.45.
  f = std::min(hi, std::max(lo, f));
  const double step = static_cast<double>(f) / static_cast<double>(rate);
  append(history, static_cast<double>(f), step, record.control_a,
         static_cast<double>(record.control_b), static_cast<double>(record.control_c));
  return step;
}

double ControlHistory::advance_binary64(ControlHistory& history, float rate,
                                        const ControlRecord64& record) noexcept {
  const double r = static_cast<double>(rate);
  const double hi = 0.45 * r;
  const double lo = -hi;
  if (!(hi >= lo)) dsp::invariant_failure("min > max, or either was NaN");
  double f = std::isfinite(record.frequency) ? record.frequency : 440.0;
  f = std::min(hi, std::max(lo, f));
  const double step = f / r;
  append(history, f, step, record.control_a, record.control_b, record.control_c);
  return step;
}

std::array<double, 20> unwrapped_history_times(const ControlHistory& history) noexcept {
  std::array<double, 20> time{};
  const auto& r = history.records;
  time[9] = r[9].phase;
  // Record i's step leads from record i to i + 1, so it is subtracted going back and added going
  // forward from anchor 9. A phase of 0.9 with steps of 0.2 gives 1.1 at index 10, not 0.1.
  for (std::size_t i = 9; i-- > 0;) time[i] = time[i + 1] - r[i].step;
  for (std::size_t i = 10; i < 20; ++i) time[i] = time[i - 1] + r[i - 1].step;
  return time;
}

TrajectoryWindow TrajectoryWindow::build(ControlHistory& history, float rate,
                                         const ControlRecord& record) noexcept {
  TrajectoryWindow window;
  window.step = ControlHistory::advance(history, rate, record);
  const std::array<double, 20> time = unwrapped_history_times(history);
  bool uniform = true;
  for (std::size_t i = 0; i < 20; ++i) {
    const HistoryRecord& r = history.records[i];
    window.nodes[i] = {time[i], r.control_a, r.control_b, r.control_c, r.frequency};
    // The comparison is exact: one differing step among the twenty makes the window non-uniform.
    uniform = uniform && r.step == window.step;
  }
  window.uniform = uniform ? 1 : 0;
  return window;
}

}  // namespace synth
