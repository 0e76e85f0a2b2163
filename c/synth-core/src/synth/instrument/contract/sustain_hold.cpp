/*
 * Wraps an instrument and holds back its releases while the sustain pedal is down, then sends them
 * when the pedal comes up. Releases by note wait in 128 flags and releases by voice identity in a
 * live key set. Both stores hang on sustain_, which is false whenever releases pass straight
 * through. A model that handles sustain itself sets bypass_, and notes, events and pedal moves
 * then go to it undelayed. The remaining methods forward to the model.
 */
#include <cmath>

#include "base/saturate.h"
#include "synth/instrument.h"

namespace synth {
namespace {

// Keeps the note a valid index into the 128 deferred flags: 200 becomes 127.
std::uint8_t clamp_note(std::uint8_t note) noexcept {
  return note > 127 ? 127 : note;
}

bool is_start(const VoiceEvent& e) noexcept {
  return e.kind == VoiceEvent::Kind::Start || e.kind == VoiceEvent::Kind::StartAtPitch;
}

// The model decides which held identities still sound.
struct SoundingVoices {
  const Instrument& model;
  bool admits_key() const { return model.supports_voice_events(); }
  bool key_is_live(std::uint64_t identity) const { return model.is_voice_active(identity); }
};

}  // namespace

// A non-finite velocity counts as 0. Small positive values can also round to 0 and then act as a
// release: 0.003 * 127 = 0.381 gives 0.
std::uint8_t midi_velocity(float velocity) noexcept {
  float v = std::isfinite(velocity) ? velocity : 0.0f;
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return base::saturating_round<std::uint8_t>(v * 127.0f);
}

// bypass_ reads model_ because the parameter has already been moved from. This needs model_
// declared before bypass_, and a model that is not null.
SustainHold::SustainHold(std::unique_ptr<Instrument> model)
    : model_(std::move(model)), bypass_(model_->handles_sustain()) {}

// Drops the held releases without sending them and counts the pedal as up. The model's own pedal
// state is not touched here, and the next set_sustain(true) is again seen as a change and
// forwarded.
void SustainHold::clear_deferred() noexcept {
  sustain_ = false;
  deferred_notes_.fill(false);
  deferred_voices_.clear();
}

void SustainHold::note_on(std::uint8_t note, float detune_cents, float velocity) {
  note = clamp_note(note);
  if (midi_velocity(velocity) != 0) {
    // Cancels a release held from an earlier strike of this key. Otherwise lifting the pedal would
    // end the new note.
    deferred_notes_[note] = false;
    model_->note_on(note, detune_cents, velocity);
  } else if (bypass_ || !sustain_) {
    model_->note_off(note);
  } else {
    // A velocity that rounds to 0 is a note-off, so it waits for the pedal just as note_off does.
    deferred_notes_[note] = true;
  }
}

void SustainHold::note_off(std::uint8_t note) {
  note = clamp_note(note);
  if (bypass_ || !sustain_) {
    model_->note_off(note);
  } else {
    deferred_notes_[note] = true;
  }
}

void SustainHold::set_sustain(bool down) {
  if (bypass_) {
    model_->set_sustain(down);
    return;
  }
  // A repeated pedal position does nothing, so held releases go out once per lift.
  if (down == sustain_) return;
  if (down) {
    sustain_ = true;
    model_->set_sustain(true);
    return;
  }
  // Held notes go first, in rising order, then held voices. Only after both does the model hear
  // that the pedal is up.
  for (int n = 0; n < 128; ++n) {
    if (deferred_notes_[n]) {
      deferred_notes_[n] = false;
      model_->note_off(static_cast<std::uint8_t>(n));
    }
  }
  // The loop walks a copy, so the member set is already empty when the model receives the
  // releases.
  const dsp::LiveKeySet held = deferred_voices_;
  deferred_voices_.clear();
  for (int slot = 0; slot < dsp::LiveKeySet::kSlots; ++slot) {
    const std::optional<std::uint64_t> identity = held.key_at(slot);
    if (!identity) continue;
    // Only the identity was kept, so the release is built afresh, with 0 for both extra arguments.
    VoiceEvent release;
    release.kind = VoiceEvent::Kind::Release;
    release.voice_id = *identity;
    model_->handle_voice_event(release, 0, 0);
  }
  sustain_ = false;
  model_->set_sustain(false);
}

bool SustainHold::handle_voice_event(const VoiceEvent& event, std::uint32_t a, std::uint32_t b) {
  if (bypass_) return model_->handle_voice_event(event, a, b);
  VoiceEvent release = event;
  if (is_start(event)) {
    if (midi_velocity(event.velocity) != 0) {
      // The model is asked first. If it refuses the start, an earlier held release of this
      // identity stays in place.
      if (!model_->handle_voice_event(event, a, b)) return false;
      // A new start cancels the identity's held release.
      deferred_voices_.erase(event.voice_id);
      return true;
    }
    // A start whose velocity rounds to 0 becomes a release that keeps the event's other fields.
    release.kind = VoiceEvent::Kind::Release;
  } else if (event.kind != VoiceEvent::Kind::Release) {
    return model_->handle_voice_event(event, a, b);
  }
  // The set can ask the model, through SoundingVoices, which identities are still live. The caller
  // gets the result of the insert, since the model has not seen the release yet.
  if (sustain_) return deferred_voices_.insert(release.voice_id, SoundingVoices{*model_});
  return model_->handle_voice_event(release, a, b);
}

void SustainHold::release_all() {
  clear_deferred();
  model_->release_all();
}
void SustainHold::stop_all() {
  clear_deferred();
  model_->stop_all();
}
void SustainHold::reset() {
  clear_deferred();
  model_->reset();
}

std::optional<PerformanceControls> SustainHold::performance_controls() const {
  return model_->performance_controls();
}
bool SustainHold::enable_staged_rendering(const dsp::ResourcePool& pool) {
  return model_->enable_staged_rendering(pool);
}
std::expected<bool, dsp::ResourceError> SustainHold::try_enable_staged_rendering(
    const dsp::ResourcePool& pool) {
  return model_->try_enable_staged_rendering(pool);
}
StagedRenderer* SustainHold::staged_renderer() {
  return model_->staged_renderer();
}
std::expected<ProbeObservation, ProbeError> SustainHold::observe(const ProbeRequest& r,
                                                                 ProbeSelectors s, double t) {
  return model_->observe(r, s, t);
}
std::expected<ProbeResult, ProbeError> SustainHold::probe(const ProbeRequest& r, ProbeSelectors s,
                                                           double t) {
  return model_->probe(r, s, t);
}
std::optional<ProgramSummary> SustainHold::program_summary() const {
  return model_->program_summary();
}
MappingStatus SustainHold::check_mapping(const ControlMapping& m, const MappingOptions& o) const {
  return model_->check_mapping(m, o);
}
MappingStatus SustainHold::apply_mapping(ControlMapping& m, const MappingOptions& o) {
  return model_->apply_mapping(m, o);
}
bool SustainHold::supports_expression() const {
  return model_->supports_expression();
}
bool SustainHold::set_expression(float a, float b, float c, float d) {
  return model_->set_expression(a, b, c, d);
}
bool SustainHold::supports_voice_events() const {
  return model_->supports_voice_events();
}
bool SustainHold::is_voice_active(std::uint64_t id) const {
  return model_->is_voice_active(id);
}
float SustainHold::latency_samples() const {
  return model_->latency_samples();
}
bool SustainHold::mono_voice_sounding() const {
  return model_->mono_voice_sounding();
}
void SustainHold::apply_spec(const InstrumentSpec& spec) {
  model_->apply_spec(spec);
}
void SustainHold::render(std::span<float> left, std::span<float> right) {
  model_->render(left, right);
}
void SustainHold::set_transport(const MusicalTransport& t) {
  model_->set_transport(t);
}
bool SustainHold::is_idle() const {
  return model_->is_idle();
}
std::uint32_t SustainHold::active_voice_count() const {
  return model_->active_voice_count();
}
bool SustainHold::is_note_active(std::uint8_t note) const {
  return model_->is_note_active(note);
}
bool SustainHold::one_voice_per_note() const {
  return model_->one_voice_per_note();
}

}  // namespace synth
