#pragma once
// Per-track channel stage: three-band EQ then a compressor, with gliding
// parameters (12 ms, stepped every 16 samples), a compressor mix and a stage
// bypass (8 ms, every sample). Audio-thread code; settings arrive through the
// track's command slot and are applied between blocks.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "fx/compressor.h"
#include "playback/eq_band.h"
#include "playback/smoothed_value.h"
#include "playback/stereo_frame.h"

namespace playback {

enum class StageMode : std::uint8_t { Active = 0, Bypassed = 1, NoStage = 2 };

struct ChannelStageSettings {
  std::uint32_t schema_version = 1;
  float low_shelf_gain_db = 0.0f;
  float middle_gain_db = 0.0f;
  float high_shelf_gain_db = 0.0f;
  fx::CompressorSettings compressor;
  bool compressor_enabled = false;
  StageMode stage_mode = StageMode::Active;

  friend bool operator==(const ChannelStageSettings&, const ChannelStageSettings&) = default;
};

// Name of the first offending compressor setting ("compressor threshold", …).
std::expected<void, std::string_view> validate_compressor_settings(
    const fx::CompressorSettings& settings) noexcept;

class ChannelStage {
 public:
  // Absent (with the offending setting's name) for invalid settings, a rate outside
  // 8000..384000 ("sample rate"), or stage mode NoStage (reported as "").
  static std::expected<ChannelStage, std::string_view> build(float sample_rate,
                                                             const ChannelStageSettings& settings);

  // Accepts new targets; an invalid record changes nothing. [audio thread]
  std::expected<void, std::string_view> apply(const ChannelStageSettings& settings) noexcept;
  // [audio thread]
  StereoFrame process(StereoFrame input) noexcept;
  // After a seek, a gate entry or a source reset: clear memories, jump to targets. [audio thread]
  void reset() noexcept;

  bool transparent() const noexcept { return transparent_; }
  const ChannelStageSettings& accepted() const noexcept { return accepted_; }
  const EqBand& band(int index) const noexcept { return bands_[index]; }
  // Band gains glide in double precision: in single precision the 16-step glide
  // stalls about 18 ulps short of its target, outside the snap distance.
  struct BandGlide {
    double current = 0.0, target = 0.0, coefficient = 1.0;
  };
  const BandGlide& band_gain(int index) const noexcept { return band_gains_[index]; }
  const SmoothedValue& stage_mix() const noexcept { return stage_mix_; }
  const SmoothedValue& compressor_mix() const noexcept { return compressor_mix_; }
  const fx::Compressor& compressor() const noexcept { return compressor_; }

 private:
  ChannelStage() = default;
  void glide_parameters() noexcept;
  void derive_compressor_from_current() noexcept;

  EqBand bands_[3];
  fx::Compressor compressor_;
  float sample_rate_ = 48000.0f;
  BandGlide band_gains_[3];
  std::array<SmoothedValue, 6> compressor_values_{};
  SmoothedValue compressor_mix_;
  SmoothedValue stage_mix_;
  std::uint64_t glide_countdown_ = 0;
  ChannelStageSettings accepted_;
  bool transparent_ = false;
};

}  // namespace playback
