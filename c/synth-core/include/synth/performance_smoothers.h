#pragma once
// A modular voice's block of performance smoothers: four global-expression smoothers
// with a latched copy of each input, and two value sets of four lanes (the voice values
// and the per-note expression), each lane a current value and a target. How a voice
// start sets them up decides whether a legato takeover glides from the latched inputs
// or jumps. [audio thread]

#include <array>
#include <cmath>
#include <optional>

namespace synth {

struct SmoothedLane {
  double current = 0.0;
  double target = 0.0;
  void jump(double v) noexcept { current = target = v; }
};

struct PerformanceSmoothers {
  std::array<SmoothedLane, 4> global{};
  std::array<double, 4> latched{};
  std::array<double, 4> inputs{};  // the latest global expression inputs
  std::array<SmoothedLane, 4> first{};
  std::array<SmoothedLane, 4> second{};
  bool set_up = false;  // the first value set came with the start
  bool per_start = false;
  bool hold = false;
  bool expression_present = false;

  // A non-finite input never overwrites the latest one.
  void set_input(std::size_t lane, double v) noexcept {
    if (std::isfinite(v)) inputs[lane] = v;
  }

  void begin_voice_values(bool retain, const std::optional<std::array<float, 4>>& start) noexcept {
    for (SmoothedLane& l : second) l = {};
    per_start = false;
    if (!start) {
      for (SmoothedLane& l : first) l = {};
      set_up = false;
      if (!retain) latch_and_jump();
      return;
    }
    if (retain) {
      if (!set_up && !hold) {
        for (std::size_t i = 0; i < 4; ++i) {
          if (std::isfinite(latched[i])) global[i].current = latched[i];
          if (std::isfinite(inputs[i])) global[i].target = inputs[i];
        }
      }
    } else {
      latch_and_jump();
    }
    set_up = true;
    for (std::size_t i = 0; i < 4; ++i) {
      if (std::isfinite((*start)[i])) first[i].jump((*start)[i]);
    }
  }

  // The second value set at once: current and target, lane by lane where finite.
  void set_expression_now(const std::array<float, 4>& e) noexcept {
    bool any = false;
    for (std::size_t i = 0; i < 4; ++i) {
      if (std::isfinite(e[i])) second[i].jump(e[i]);
      any = any || e[i] != 0.0f;
    }
    expression_present = any;
  }

 private:
  void latch_and_jump() noexcept {
    for (std::size_t i = 0; i < 4; ++i) {
      if (!std::isfinite(inputs[i])) continue;
      latched[i] = inputs[i];
      global[i].jump(inputs[i]);
    }
  }
};

}  // namespace synth
