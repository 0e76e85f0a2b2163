#pragma once
// Stereo plate reverb: pre-delay, four input diffusers and a tank of four
// modulated, damped delay lines joined by an orthogonal feedback matrix.

#include <array>
#include <cstdint>
#include <expected>
#include <string_view>

#include "fx/history_buffer.h"

namespace fx {

// Why a set of history lengths has no addressable storage layout.
enum class HistoryLayoutError : std::uint8_t { InvalidShape, CapacityOverflow };

// The variant's name: "InvalidShape", "CapacityOverflow".
std::string_view error_text(HistoryLayoutError e) noexcept;

// History lengths, LFO increments and modulation excursion for one rate.
struct ReverbLayout {
  float sample_rate = 48000.0f;
  std::size_t predelay = 0;
  std::array<std::size_t, 4> diffusers{};
  std::array<std::size_t, 4> tank_allpass_base{};
  std::array<std::size_t, 4> tank_delays{};
  std::array<std::size_t, 2> output_allpasses{};  // first, second (same for both sides)
  std::uint32_t excursion = 1;
  std::array<float, 4> lfo_increment{};

  // Rate: non-finite -> 48000, clamped to 8000..384000. Fails only when the
  // lengths' storage cannot be addressed (never within that range).
  static std::expected<ReverbLayout, HistoryLayoutError> for_rate(float sample_rate) noexcept;

  // Every capacity (a modulated all-pass holds base + excursion + 1), every
  // history's bytes and the byte totals of the history groups are representable.
  std::expected<void, HistoryLayoutError> check() const noexcept;
};

class DattorroReverb {
 public:
  // The only allocating operation. A layout without addressable storage is a
  // broken invariant and stops the process.
  explicit DattorroReverb(float sample_rate);

  // One stereo frame; expects finite input. [audio thread]
  void process(float& left, float& right) noexcept;
  void set_decay(float value) noexcept;    // 0..0.999; non-finite ignored
  void set_damping(float value) noexcept;  // 0..0.999; non-finite keeps the value
  void set_mix(float value) noexcept;      // 0..1; non-finite ignored
  void reset() noexcept;                   // clears the signal state, keeps settings

  const ReverbLayout& layout() const noexcept { return layout_; }
  float decay() const noexcept { return decay_; }
  float damping() const noexcept { return damping_; }
  float mix() const noexcept { return mix_; }
  float damping_coefficient() const noexcept { return damping_coefficient_; }
  // The tank all-passes' outputs of the last frame, lines 0 .. 3.
  const std::array<float, 4>& tank_outputs() const noexcept { return tank_out_; }

 private:
  ReverbLayout layout_;
  HistoryBuffer predelay_;
  std::array<HistoryBuffer, 4> diffusers_;
  std::array<HistoryBuffer, 4> tank_allpasses_;
  std::array<HistoryBuffer, 4> tank_delays_;
  std::array<HistoryBuffer, 2> left_out_;
  std::array<HistoryBuffer, 2> right_out_;
  std::array<float, 4> lfo_phase_{};
  std::array<float, 4> damping_state_{};
  std::array<float, 4> dc_state_{};
  std::array<float, 4> tank_out_{};
  float damping_coefficient_ = 0.0f;
  float dc_coefficient_ = 0.0f;
  float decay_ = 0.8f;
  float damping_ = 0.4f;
  float mix_ = 0.3f;
  float predelay_ms_ = 20.0f;
  std::size_t predelay_read_ = 0;  // the pre-delay in samples, below the history length
};

// The effects library's plate reverb is this reverb.
using PlateReverb = DattorroReverb;

}  // namespace fx
