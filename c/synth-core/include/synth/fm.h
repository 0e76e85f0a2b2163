#pragma once
// The FM instrument: a pool of four-operator voices on one of six routings, mixed,
// scaled by a smoothed output level and added equally to both channels.

#include <array>
#include <cstdint>
#include <span>

#include "synth/fm_voice.h"
#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/pooled_model.h"

namespace synth {

class FmModel final : public PooledModel<FmVoice> {
 public:
  // A non-finite rate plays at 48000 Hz, one below 8000 at 8000; polyphony 0 gives one
  // voice, more than 64 gives 64. Allocates every voice and buffer. [any thread]
  FmModel(float sample_rate, std::uint64_t polyphony, const FmParams& params);

  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const FmParams& params() const noexcept { return params_; }

 private:
  float sample_rate_;
  FmParams params_;
};

}  // namespace synth
