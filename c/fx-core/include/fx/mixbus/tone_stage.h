#pragma once
// The first stage of the mix-bus chain: a fading low cut, a bass shelf, body and
// presence bells and a fixed air shelf, all scaled by Amount and faded out by the
// Tone switch, on state-variable filters that run every sample whatever the gains.

#include <array>
#include <span>

#include "filter/state_variable_filter.h"
#include "fx/mixbus/patch.h"

namespace fx::mixbus {

enum class ToneBand : unsigned { LowCut, Bass, Body, Presence, Air };

// The gains that mix each filter's outputs into the signal.
struct ToneMix {
  float low_cut_mix = 0.0f;
  float bass_low = 0.0f;
  float bass_band = 0.0f;
  float body_band = 0.0f;
  float presence_band = 0.0f;
  float air_high = 0.0f;
  float air_band = 0.0f;
};

class ToneStage {
 public:
  // Every filter at `rate` (Hz), every gain 0: transparent until apply. [any thread]
  explicit ToneStage(float rate) noexcept;

  // Retunes the filters and sets the gains from the 39 values. [audio thread]
  void apply(const ParamValues& values) noexcept;
  // One sample of channel 0 or 1; a larger channel is a broken invariant. [audio thread]
  float process(unsigned channel, float x) noexcept;

  const ToneMix& mix() const noexcept { return mix_; }
  const filter::StateVariableFilter& filter(ToneBand band, unsigned channel) const noexcept {
    return filters_[static_cast<unsigned>(band) * 2 + (channel & 1u)];
  }

 private:
  std::array<filter::StateVariableFilter, 10> filters_;  // per band, channel 0 then 1
  ToneMix mix_;
};

// Overwrites each frequency (Hz) with the stage's magnitude response there (dB)
// for `patch` at `rate`, evaluated exactly from the filters' analogue prototypes.
// [any thread]
void tone_response_db(const Patch& patch, float rate, std::span<float> frequencies) noexcept;

}  // namespace fx::mixbus
