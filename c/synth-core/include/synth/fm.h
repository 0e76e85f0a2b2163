#pragma once
// The FM instrument: a pool of four-operator voices on one of six routings, mixed,
// scaled by a smoothed output level and added equally to both channels.

#include <array>
#include <cstdint>
#include <span>

#include "synth/fm_voice.h"
#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/voice_pool.h"

namespace synth {

class FmModel final : public Instrument {
 public:
  static constexpr std::size_t kPiece = 256;

  // A non-finite rate plays at 48000 Hz, one below 8000 at 8000; polyphony 0 gives one
  // voice, more than 64 gives 64. Allocates every voice and buffer. [any thread]
  FmModel(float sample_rate, std::uint64_t polyphony, const FmParams& params);

  void note_on(std::uint8_t note, float detune_cents, float velocity) override;
  void note_off(std::uint8_t note) override;
  void release_all() override;
  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  bool is_idle() const override;
  std::uint32_t active_voice_count() const override;
  bool is_note_active(std::uint8_t note) const override;
  void reset() override;

  const FmParams& params() const noexcept { return params_; }
  const OnePoleSmoother& level() const noexcept { return level_; }
  const VoicePool<FmVoice>& pool() const noexcept { return pool_; }

 private:
  float sample_rate_;
  FmParams params_;
  VoicePool<FmVoice> pool_;
  OnePoleSmoother level_;
  std::array<float, kPiece> scratch_left_{};
  std::array<float, kPiece> scratch_right_{};
};

}  // namespace synth
