#include <cmath>

#include "synth/instrument.h"

namespace synth {
namespace {

std::uint8_t clamp_note(std::uint8_t note) noexcept {
  return note > 127 ? 127 : note;
}

bool is_start(const VoiceEvent& e) noexcept {
  return e.kind == VoiceEvent::Kind::Start || e.kind == VoiceEvent::Kind::StartAtPitch;
}

}  // namespace

std::uint8_t midi_velocity(float velocity) noexcept {
  float v = std::isfinite(velocity) ? velocity : 0.0f;
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<std::uint8_t>(std::round(v * 127.0f));
}

SustainHold::SustainHold(std::unique_ptr<Instrument> model)
    : model_(std::move(model)), bypass_(model_->handles_sustain()) {}

void SustainHold::clear_deferred() noexcept {
  sustain_ = false;
  deferred_notes_.fill(false);
  deferred_voices_ = dsp::LiveKeySet{};
}

void SustainHold::note_on(std::uint8_t note, float detune_cents, float velocity) {
  note = clamp_note(note);
  if (midi_velocity(velocity) != 0) {
    deferred_notes_[note] = false;
    model_->note_on(note, detune_cents, velocity);
  } else if (bypass_ || !sustain_) {
    model_->note_off(note);
  } else {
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
  if (down == sustain_) return;
  if (down) {
    sustain_ = true;
    model_->set_sustain(true);
    return;
  }
  for (int n = 0; n < 128; ++n) {
    if (deferred_notes_[n]) {
      deferred_notes_[n] = false;
      model_->note_off(static_cast<std::uint8_t>(n));
    }
  }
  deferred_voices_ = dsp::LiveKeySet{};
  sustain_ = false;
  model_->set_sustain(false);
}

bool SustainHold::handle_voice_event(const VoiceEvent& event, std::uint32_t a, std::uint32_t b) {
  if (!bypass_ && is_start(event) && midi_velocity(event.velocity) == 0) {
    VoiceEvent release = event;
    release.kind = VoiceEvent::Kind::Release;
    return model_->handle_voice_event(release, a, b);
  }
  // Identified releases are not held yet: the slot set has no way to read back the
  // identities it keeps, so a held release could never be replayed.
  return model_->handle_voice_event(event, a, b);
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
std::expected<ProbeReading, ProbeError> SustainHold::probe(const ProbeRequest& r, ProbeSelectors s,
                                                           double t) {
  return model_->probe(r, s, t);
}
std::optional<ProgramSummary> SustainHold::program_summary() const {
  return model_->program_summary();
}
MappingStatus SustainHold::check_mapping(const ControlMapping& m, const MappingOptions& o) const {
  return model_->check_mapping(m, o);
}
MappingStatus SustainHold::apply_mapping(const ControlMapping& m, const MappingOptions& o) {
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
