#pragma once
// The piano instrument: sampled velocity layers of a bank, or modal strings without one
// (chosen once, at construction). Unlike the other fixed models it keeps its own key
// table and sustain pedal, and with a bank a repeated note takes another voice so both
// strikes ring.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "synth/instrument.h"
#include "synth/modal_piano.h"
#include "synth/pooled_model.h"

namespace synth {

class PianoInstrument final : public PooledModel<PianoVoice> {
 public:
  // A non-finite rate plays at 48000 Hz, one below 8000 at 8000; polyphony 0 gives 32
  // voices, more than 64 gives 64. A bank that is not valid builds modal voices.
  // [any thread]
  PianoInstrument(float sample_rate, std::uint64_t polyphony, std::shared_ptr<const PianoBank> bank,
                  const PianoSettings& settings);

  void note_on(std::uint8_t note, float detune_cents, float velocity) override;
  void note_off(std::uint8_t note) override;
  void set_sustain(bool down) override;
  void release_all() override;
  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  bool is_note_active(std::uint8_t note) const override;
  bool one_voice_per_note() const override { return bank_ == nullptr; }
  void reset() override;

  bool sampled() const noexcept { return bank_ != nullptr; }
  bool pedal() const noexcept { return pedal_; }
  bool key_down(std::uint8_t note) const noexcept { return key_down_[note & 127]; }
  const PianoSettings& settings() const noexcept { return settings_; }
  using PooledModel::pool;
  VoicePool<PianoVoice>& pool() noexcept { return pool_; }

 private:
  void release_note(std::uint8_t note) noexcept;
  void clear_keys() noexcept;

  std::array<bool, 128> key_down_{};
  std::shared_ptr<const PianoBank> bank_;
  PianoSettings settings_;
  bool pedal_ = false;
};

}  // namespace synth
