#pragma once
// The mix-bus processor: one stereo frame at a time through Tone, Contour,
// Dynamics, Colour, Image and Limit under a target Patch, with control-rate
// parameter glides, Bypass and limiter fades, every path delayed by the
// limiter's 384 frames, listening modes with loudness-matched monitoring and
// the chain's meters. All state is fixed-size: build it once with `create`,
// and nothing it does per frame allocates, locks or waits.

#include <array>
#include <cstdint>
#include <memory>

#include "fx/loudness/k_weighting.h"
#include "fx/loudness/loudness_meter.h"
#include "fx/loudness/true_peak_meter.h"
#include "fx/mixbus/colour_stage.h"
#include "fx/mixbus/limiter.h"
#include "fx/mixbus/stereo_stages.h"
#include "fx/mixbus/tone_stage.h"

namespace fx::mixbus {

inline constexpr unsigned kChainLatency = kLimiterLatency;  // frames, at every rate

// What the monitored output plays; renders always hear Normal.
enum class ListenMode : std::uint8_t { Normal, Mono, Side, Difference };

// Indices of the 16 meter values.
enum MeterValue : unsigned {
  kInputPeakLeft,        // dBFS, floor -120 (the dry input, before Input gain)
  kInputPeakRight,       // dBFS
  kOutputPeakLeft,       // dBFS
  kOutputPeakRight,      // dBFS
  kTruePeak,             // dBTP, largest since the last meter reset
  kMomentary,            // LUFS, at least -120
  kShortTerm,            // LUFS
  kIntegrated,           // LUFS
  kCorrelation,          // -1..1
  kLevelMatch,           // dB
  kCompressorReduction,  // dB, positive = reduction
  kDetectorLevel,        // dBFS RMS, floor -120
  kLimiterReduction,     // dB
  kBassReduction,        // dB, Contour bands
  kLowMidReduction,      // dB
  kHarshnessReduction,   // dB
  kMeterValueCount,
};

struct MeterReading {
  std::array<float, kMeterValueCount> values{};
  float operator[](MeterValue v) const noexcept { return values[v]; }
};

// Linear gains behind the compressor and limiter readings (1 = no reduction).
struct GainReduction {
  float compressor = 1.0f;
  float limiter = 1.0f;
};

// The 39 values the stages hear, gliding toward a target at the control rate
// (every 8 frames) with a 9 ms one-pole that lands exactly on the target after
// 90 ms of ticks.
struct ParamSmoother {
  ParamValues current{};
  float coef = 0.0f;
  std::uint32_t remaining = 0;    // control ticks left in this glide
  std::uint32_t glide_ticks = 0;  // ceil(0.09 * rate / 8)
  Patch target{};

  // A patch equal to the target changes nothing; another starts a full glide.
  void set_target(const Patch& patch) noexcept;
};

class MixChain {
 public:
  // The one allocation of a chain. `rate` in Hz is clamped to 8000..384000
  // (NaN: 48000); an unclean patch is replaced by the default. [any thread]
  static std::unique_ptr<MixChain> create(double rate, const Patch& patch);
  MixChain(double rate, const Patch& patch) noexcept;

  // A new target: equal or unclean patches are ignored, others glide. [audio thread]
  void set_patch(const Patch& patch) noexcept;
  // What process_monitored plays; fades jump while the chain has not started. [audio thread]
  void set_listen(bool match_level, ListenMode mode) noexcept;
  // One frame through the chain, updating the meters when `metering`. [audio thread]
  StereoFrame process(StereoFrame in, bool metering) noexcept;
  // process with metering, then the listening mode and level match. [audio thread]
  StereoFrame process_monitored(StereoFrame in) noexcept;
  // Every stage, ring and meter rebuilt from the target patch, no glide; the
  // chain waits for sound again. [audio thread]
  void reset() noexcept;

  MeterReading meter_reading() const noexcept;    // [audio thread]
  GainReduction gain_reduction() const noexcept;  // [audio thread]
  // Flushes the true-peak interpolators (the end of a render) and reads. [audio thread]
  MeterReading finish_meters() noexcept;
  // Loudness, true peak, peaks and correlation start again. [audio thread]
  void reset_meters() noexcept;

  std::uint32_t rate() const noexcept { return rate_; }
  bool started() const noexcept { return started_; }
  const Patch& target_patch() const noexcept { return target_patch_; }
  const ParamSmoother& smoother() const noexcept { return smoother_; }
  const Limiter& limiter() const noexcept { return limiter_; }
  StereoFrame last_output() const noexcept { return last_output_; }
  // The dry input that left the delay with the last output (before Input gain).
  StereoFrame delayed_dry() const noexcept { return delayed_dry_; }
  // max(|L|, |R|) at the Colour stage's input in the last frame: the level the
  // saturation view places on its curve (0 while the chain waits for sound).
  float stage_level() const noexcept { return stage_level_; }

 private:
  // Stage values per frame for the meters, read 384 frames later with the audio.
  struct MeterRecord {
    float mixed_gain = 1.0f;
    float ms = 0.0f;
    std::array<float, 3> reductions{};
  };

  void apply_values() noexcept;
  void set_listen_fades_to_end() noexcept;
  void update_meters(StereoFrame out, StereoFrame dry) noexcept;
  void clear_meters() noexcept;
  float fade_toward(float fade, bool on) const noexcept;

  std::uint32_t rate_;
  float rate_f_;
  float fade_step_;
  ParamSmoother smoother_;
  Patch target_patch_;

  ToneStage tone_;
  ContourStage contour_;
  DynamicsStage dynamics_;
  ColourStage colour_;
  ImageStage image_;
  Limiter limiter_;
  float input_gain_ = 1.0f;

  std::array<StereoFrame, kChainLatency> dry_ring_{};
  std::array<StereoFrame, kChainLatency> processed_ring_{};
  std::array<MeterRecord, kChainLatency> meter_ring_{};
  unsigned ring_index_ = 0;
  StereoFrame delayed_dry_{};
  StereoFrame last_output_{};
  float stage_level_ = 0.0f;
  MeterRecord delayed_gr_{};

  float bypass_fade_ = 0.0f, limiter_fade_ = 0.0f;
  ListenMode listen_mode_ = ListenMode::Normal;
  bool match_level_ = false;
  float match_fade_ = 0.0f, mono_fade_ = 0.0f, side_fade_ = 0.0f, difference_fade_ = 0.0f;
  bool started_ = false;

  // Meters.
  loudness::LoudnessMeter loudness_;
  loudness::TruePeakMeter true_peak_left_, true_peak_right_;
  float true_peak_max_ = 0.0f;
  std::array<float, 4> peaks_{};  // input L, R, output L, R
  float peak_decay_;
  float out_ms_left_ = 0.0f, out_ms_right_ = 0.0f, out_lr_ = 0.0f;
  float correlation_coef_;
  std::array<loudness::KWeighting, 4> match_filters_;  // input L, R, output L, R
  double energy_in_ = 0.0, energy_out_ = 0.0;
  double energy_coef_;
  float level_match_ = 1.0f;
  float level_match_coef_;
};

}  // namespace fx::mixbus
