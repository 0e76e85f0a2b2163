/*
 * Turns key, velocity and pedal events into voice starts and releases for a piano that uses a
 * sample bank when a valid one is given and modal synthesis otherwise. That choice is made at
 * construction and stays. key_down_ and pedal_ together decide when a note may be damped: its key
 * must be up and the pedal off. Voices come from the shared pool, and rendering goes through the
 * base class's level smoother.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/piano.h"

namespace synth {
namespace {

float guarded_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return rate < 8000.0f ? 8000.0f : rate;
}

// An invalid bank is treated like no bank, so the voices can rely on what valid() checks.
std::shared_ptr<const PianoBank> usable(std::shared_ptr<const PianoBank> bank) {
  return bank && bank->valid() ? bank : nullptr;
}

std::vector<PianoVoice> make_voices(float rate, std::uint64_t polyphony,
                                    const std::shared_ptr<const PianoBank>& bank,
                                    const PianoSettings& settings) {
  const std::uint64_t n = polyphony == 0 ? 32 : std::min<std::uint64_t>(polyphony, 64);
  std::vector<PianoVoice> voices;
  voices.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    voices.push_back(bank ? PianoVoice::create_sampled(rate, bank, settings)
                          : PianoVoice::create(rate, settings));
    // create() hands the settings to the modal part alone, so the outer voice's copy is filled in
    // here.
    voices.back().settings = settings;
  }
  return voices;
}

}  // namespace

// bank is read several times and moved last, when bank_ is initialised.
PianoInstrument::PianoInstrument(float sample_rate, std::uint64_t polyphony,
                                 std::shared_ptr<const PianoBank> bank,
                                 const PianoSettings& settings)
    : PooledModel(
          make_voices(guarded_rate(sample_rate), polyphony, usable(bank), settings.sanitized()),
          usable(bank) != nullptr,
          OnePoleSmoother::for_level(settings.sanitized().output_gain, guarded_rate(sample_rate))),
      bank_(usable(std::move(bank))),
      settings_(settings.sanitized()) {}

// Expects a note of at most 127, which both callers ensure. A repeated note-off does nothing, and
// with the pedal down the key is marked up while the voice rings on.
void PianoInstrument::release_note(std::uint8_t note) noexcept {
  if (!key_down_[note]) return;
  key_down_[note] = false;
  if (!pedal_) pool_.note_off_all(note, [](const PianoVoice& v) { return v.key_gated(); });
}

void PianoInstrument::note_on(std::uint8_t note, float detune_cents, float velocity) {
  const std::uint8_t n = std::min<std::uint8_t>(note, 127);
  // A velocity that maps to MIDI 0 counts as a note-off, as is usual in MIDI.
  if (midi_velocity(velocity) == 0) {
    release_note(n);
    return;
  }
  key_down_[n] = true;
  pool_.note_on(n, [&](PianoVoice& v) { v.start(n, detune_cents, velocity); });
}

void PianoInstrument::note_off(std::uint8_t note) {
  release_note(std::min<std::uint8_t>(note, 127));
}

void PianoInstrument::set_sustain(bool down) {
  if (down == pedal_) return;
  pedal_ = down;
  if (down) return;
  // Lifting the pedal releases the notes whose keys went up meanwhile; keys still held go on
  // sounding.
  for (int n = 0; n < 128; ++n) {
    if (!key_down_[n])
      pool_.note_off_all(static_cast<std::uint8_t>(n),
                         [](const PianoVoice& v) { return v.key_gated(); });
  }
}

// Drops the pedal directly, without the release pass of set_sustain, so callers deal with the
// sounding voices themselves.
void PianoInstrument::clear_keys() noexcept {
  key_down_.fill(false);
  pedal_ = false;
  pool_.clear_holds();
}

void PianoInstrument::release_all() {
  clear_keys();
  for (PianoVoice& v : pool_.voices()) {
    if (v.sounding() && !v.fading && !v.released()) v.release();
  }
}

void PianoInstrument::stop_all() {
  clear_keys();
  for (PianoVoice& v : pool_.voices()) {
    if (!v.sounding()) continue;
    // PianoVoice::render_add applies the fade and resets the voice once the gain falls below
    // 0.001, after about 3 ms.
    v.fading = true;
    v.fade_gain = 1.0f;
  }
}

void PianoInstrument::apply_spec(const InstrumentSpec& spec) {
  if (spec.kind != InstrumentKind::Piano) return;
  const PianoSettings* s = std::get_if<PianoSettings>(&spec.params);
  if (s == nullptr) return;
  settings_ = s->sanitized();
  level_.target = settings_.output_gain;
  for (PianoVoice& v : pool_.voices()) v.take_settings(settings_);
}

void PianoInstrument::render(std::span<float> left, std::span<float> right) {
  render_with_level(left, right);
}

bool PianoInstrument::is_note_active(std::uint8_t note) const {
  return pool_.is_note_active(std::min<std::uint8_t>(note, 127));
}

void PianoInstrument::reset() {
  key_down_.fill(false);
  pedal_ = false;
  restore_voices([](PianoVoice& v) {
    v.reset();
    if (v.modal) {
      // PianoVoice::reset leaves these modal fields as they are. Zeroing strike_count makes the
      // hammer noise seeds repeat from the first strike, and the phasors return to cosine 1, sine
      // 0.
      ModalPianoVoice& m = *v.modal;
      m.note = 60;
      m.strike_count = 0;
      m.burst.noise = 1;
      for (ModalPartial& p : m.partials) p.state = {1.0, 0.0, 1.0, 0.0};
    }
  });
  snap_level(settings_.output_gain);
}

}  // namespace synth
