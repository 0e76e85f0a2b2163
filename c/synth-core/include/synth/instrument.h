#pragma once
// The contract of every playable instrument: the fixed models and the modular host are
// all an owned, boxed `Instrument` with the same 30 operations, in the order below (the
// order is part of the contract). The fixed models implement the note, render and
// housekeeping operations and keep the defaults of the rest. Also here: the errors of a
// construction, the fault an instrument reports when rendering fails, and the sustain
// hold layer that gives every model the same pedal behaviour.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <variant>

#include "dsp/live_key_set.h"
#include "dsp/memory/resources.h"
#include "dsp/memory/shared.h"
#include "dsp/source_program_fault.h"
#include "synth/host_probe.h"
#include "synth/instrument_controls.h"
#include "synth/mapping_outcome.h"
#include "synth/performance_controls.h"
#include "synth/velocity.h"
#include "synth/work_estimate.h"

namespace synth {

enum class InstrumentKind : std::uint32_t {
  Modular = 0,
  Subtractive = 1,
  Additive = 2,
  Fm = 3,
  Pluck = 4,
  Guitar = 5,
  Sampler = 6,
  Piano = 7,
  GuitarString = 8,
};

struct SampleData;
struct PianoBank;
struct Program;

// The kind tag, that kind's parameter record and the requested polyphony (0 asks for the
// kind's default). A kind whose record is absent plays its model's default record. The
// sampler plays `sample`; the piano plays `piano_bank` when given one; the modular kind
// plays `program` (held through a pointer so that this header need not see the compiled
// program; the handle inside carries the program's own strong count).
struct InstrumentSpec {
  InstrumentKind kind = InstrumentKind::Subtractive;
  std::variant<std::monostate, SubtractiveParams, AdditiveParams, FmParams, SamplerSettings,
               PianoSettings, PluckSettings, GuitarSettings, GuitarStringParams>
      params;
  std::uint64_t polyphony = 0;
  std::shared_ptr<const SampleData> sample;
  std::shared_ptr<const PianoBank> piano_bank;
  std::shared_ptr<const dsp::SharedBacking<Program>> program;
};

// The factory's rate: 48000 Hz when not finite, else clamped to 8000..384000 and rounded
// to a whole number, halves away from zero (44100.5 gives 44101). [any thread]
float instrument_sample_rate(float requested) noexcept;
// The voices the factory builds for `spec`: the requested count limited to 64, 0 asking
// for the kind's default (16; 8 additive, 32 piano); one for the single string and for a
// program whose voice mode is monophonic, whatever was requested. [any thread]
std::uint64_t instrument_polyphony(const InstrumentSpec& spec) noexcept;

// Records of the operations only the modular host gives meaning to. They are the host's
// own records; the fixed models answer with the defaults.
//
// The staged block-render face (synth/staged_block.h), present once staged storage is.
class StagedRenderer;
// A probe names its voice in the request and what to read in up to eight selectors; the
// modular host reads live values, whatever the time. An observation carries the readings
// rounded to binary32, a probe result at full precision.
using ProbeRequest = ProbeVoiceSelector;
using ProbeSelectors = std::span<const ProbeEntry>;
using ProbeObservation = HostProbeResult;
using ProbeResult = HostProbeResult;
using ProbeError = HostProbeError;
// The program's work estimate.
using ProgramSummary = WorkEstimate;
// A mapping prepared off the audio thread for one modular instrument (synth/mapping_install.h);
// its installation swaps the outgoing objects into it.
struct HostControl;
template <class Control, class Settings>
struct ModularMapping;
using ControlMapping = ModularMapping<HostControl, PerformanceChange>;
struct MappingOptions {};
// A mapping outcome (synth/mapping_outcome.h).
struct MappingStatus {
  std::uint32_t code = kMappingNotApplicable;
  friend bool operator==(const MappingStatus&, const MappingStatus&) = default;
};
// An identified voice event: starts carry a velocity 0..1.
struct VoiceEvent {
  enum class Kind : std::uint8_t { Start, StartAtPitch, Release, Value, Global };
  Kind kind = Kind::Start;
  std::uint64_t voice_id = 0;
  float velocity = 0.0f;
  float value = 0.0f;
};
struct MusicalTransport {
  std::uint64_t frame = 0;
  double beat = 0.0;
  double tempo = 120.0;
  float sample_rate = 48000.0f;
  bool playing = false;
};

struct InstrumentBuildError;

// Created off the audio thread, then driven by one thread at a time (the audio thread
// during playback): no operation may allocate, block or take a lock.
class Instrument {
 public:
  virtual ~Instrument() = default;

  virtual std::optional<PerformanceControls> performance_controls() const { return std::nullopt; }
  virtual bool enable_staged_rendering(const dsp::ResourcePool&) { return false; }
  virtual std::expected<bool, dsp::ResourceError> try_enable_staged_rendering(
      const dsp::ResourcePool&) {
    return false;
  }
  virtual StagedRenderer* staged_renderer() { return nullptr; }
  virtual std::expected<ProbeObservation, ProbeError> observe(const ProbeRequest&, ProbeSelectors,
                                                              double) {
    return std::unexpected(ProbeError::of(HostProbeFailure::NotProbed));
  }
  virtual std::expected<ProbeResult, ProbeError> probe(const ProbeRequest&, ProbeSelectors,
                                                       double) {
    return std::unexpected(ProbeError::of(HostProbeFailure::NotProbed));
  }
  virtual std::optional<ProgramSummary> program_summary() const { return std::nullopt; }
  virtual MappingStatus check_mapping(const ControlMapping&, const MappingOptions&) const {
    return {};
  }
  virtual MappingStatus apply_mapping(ControlMapping&, const MappingOptions&) { return {}; }
  virtual bool supports_expression() const { return false; }
  virtual bool set_expression(float, float, float, float) { return false; }
  virtual bool supports_voice_events() const { return false; }
  // The two further arguments are passed through unchanged by every layer.
  virtual bool handle_voice_event(const VoiceEvent&, std::uint32_t, std::uint32_t) { return false; }
  virtual bool is_voice_active(std::uint64_t) const { return false; }
  virtual float latency_samples() const { return 0.0f; }
  virtual void note_on(std::uint8_t note, float detune_cents, float velocity) = 0;
  virtual void note_off(std::uint8_t note) = 0;
  virtual void set_sustain(bool) {}
  virtual bool handles_sustain() const { return false; }
  virtual bool mono_voice_sounding() const { return false; }
  virtual void release_all() = 0;
  virtual void stop_all() = 0;
  virtual void apply_spec(const InstrumentSpec& spec) = 0;
  // Adds the next min(left, right) frames into both buffers.
  virtual void render(std::span<float> left, std::span<float> right) = 0;
  virtual void set_transport(const MusicalTransport&) {}
  virtual bool is_idle() const = 0;
  virtual std::uint32_t active_voice_count() const = 0;
  virtual bool is_note_active(std::uint8_t note) const = 0;
  virtual bool one_voice_per_note() const { return true; }
  virtual void reset() = 0;

  // The instrument factory: the model of the InstrumentSpec's kind at instrument_sample_rate and
  // instrument_polyphony, inside the sustain layer (the piano, which keeps its own pedal,
  // comes bare). Only the modular kind can be built under a pool, which it then pays
  // from; `staged` asks it also for its staged block-rendering storage. Any other kind
  // with a pool is UnsupportedInstrument and nothing is built. [worker]
  static std::expected<std::unique_ptr<Instrument>, InstrumentBuildError> build(
      float sample_rate, const InstrumentSpec& spec, const dsp::ResourcePool* pool, bool staged);
  // Construction without a budget (the preview synthesizer's); cannot fail.
  static std::unique_ptr<Instrument> build_ordinary(float sample_rate, const InstrumentSpec& spec);
};

// Why a budgeted construction failed.
struct InstrumentBuildError {
  enum class Kind : std::uint8_t {
    Layout,
    LimitExceeded,
    UnsupportedInstrument,  // only the modular host can be built under a budget
    UnadmittedAssets,
    UnadmittedPreparation,
  };
  Kind kind = Kind::UnsupportedInstrument;
  dsp::ResourceError resource;  // Layout and LimitExceeded

  static InstrumentBuildError of(const dsp::ResourceError& e) {
    return {e.kind == dsp::ResourceError::Kind::Layout ? Kind::Layout : Kind::LimitExceeded, e};
  }
  friend bool operator==(const InstrumentBuildError&, const InstrumentBuildError&) = default;
};
std::string debug_text(const InstrumentBuildError& e);
std::ostream& operator<<(std::ostream& os, const InstrumentBuildError& e);

// The admission of an instrument's storage for staged rendering fails with the same
// values as a budgeted construction, and a reservation with the pool's own error.
using AdmissionError = InstrumentBuildError;
using ReservationError = dsp::ResourceError;

// The factory entry build_ordinary goes through.
using InstrumentBuilder = std::expected<std::unique_ptr<Instrument>, InstrumentBuildError> (*)(
    float, const InstrumentSpec&, const dsp::ResourcePool*, bool);
// build_ordinary over a given factory: no pool, budget off; an error aborts with
// "ordinary instrument construction has no resource limit" and its debug text.
std::unique_ptr<Instrument> build_ordinary_with(InstrumentBuilder builder, float sample_rate,
                                                const InstrumentSpec& spec);

// The underlying failure of a render fault. Phase and WavetablePreparation carry the code
// of the failing stage's error, SourceProgram the offending program value.
struct InstrumentRenderCause {
  enum class Kind : std::uint8_t {
    Phase,
    WavetablePreparation,
    NonfiniteSample,
    WorkOverflow,
    SourceRejected,
    SourceProgram,
  };
  Kind kind = Kind::NonfiniteSample;
  std::uint32_t code = 0;
  dsp::SourceProgramFault program = dsp::SourceProgramFault::EventCapacity;
  friend bool operator==(const InstrumentRenderCause&, const InstrumentRenderCause&) = default;
};

// Where and why rendering failed.
struct InstrumentRenderFault {
  std::optional<std::uint8_t> voice;
  std::optional<std::uint32_t> node;
  std::optional<std::uint8_t> lane;
  InstrumentRenderCause cause;
  friend bool operator==(const InstrumentRenderFault&, const InstrumentRenderFault&) = default;
};
// "InstrumentRenderFault { voice: None, node: Some(3), lane: None, cause: NonfiniteSample }".
std::string debug_text(const InstrumentRenderCause& c);
std::string debug_text(const InstrumentRenderFault& f);
std::ostream& operator<<(std::ostream& os, const InstrumentRenderFault& f);

// The sustain pedal for models that do not handle it: while the pedal is down, note
// releases and releases of identified voices are held; when it goes up the notes are
// released in ascending order, then the identities in slot order. A model that handles
// the pedal itself (bypass) sees every call unchanged. Fixed size, no allocation after
// construction, so pedal events are safe on the audio thread.
class SustainHold final : public Instrument {
 public:
  explicit SustainHold(std::unique_ptr<Instrument> model);

  std::optional<PerformanceControls> performance_controls() const override;
  bool enable_staged_rendering(const dsp::ResourcePool& pool) override;
  std::expected<bool, dsp::ResourceError> try_enable_staged_rendering(
      const dsp::ResourcePool& pool) override;
  StagedRenderer* staged_renderer() override;
  std::expected<ProbeObservation, ProbeError> observe(const ProbeRequest& r, ProbeSelectors s,
                                                      double t) override;
  std::expected<ProbeResult, ProbeError> probe(const ProbeRequest& r, ProbeSelectors s,
                                               double t) override;
  std::optional<ProgramSummary> program_summary() const override;
  MappingStatus check_mapping(const ControlMapping& m, const MappingOptions& o) const override;
  MappingStatus apply_mapping(ControlMapping& m, const MappingOptions& o) override;
  bool supports_expression() const override;
  bool set_expression(float a, float b, float c, float d) override;
  bool supports_voice_events() const override;
  bool handle_voice_event(const VoiceEvent& event, std::uint32_t a, std::uint32_t b) override;
  bool is_voice_active(std::uint64_t id) const override;
  float latency_samples() const override;
  void note_on(std::uint8_t note, float detune_cents, float velocity) override;
  void note_off(std::uint8_t note) override;
  void set_sustain(bool down) override;
  bool handles_sustain() const override { return bypass_; }
  bool mono_voice_sounding() const override;
  void release_all() override;
  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  void set_transport(const MusicalTransport& t) override;
  bool is_idle() const override;
  std::uint32_t active_voice_count() const override;
  bool is_note_active(std::uint8_t note) const override;
  bool one_voice_per_note() const override;
  void reset() override;

  bool sustain() const noexcept { return sustain_; }
  bool note_held(std::uint8_t note) const noexcept {
    return deferred_notes_[note > 127 ? 127 : note];
  }
  // The identities whose releases are held, in the order they are released.
  const dsp::LiveKeySet& deferred_voices() const noexcept { return deferred_voices_; }
  Instrument& model() noexcept { return *model_; }

 private:
  void clear_deferred() noexcept;

  // Holds a release while the model knows identities and this one still sounds; held
  // identities that no longer sound give their slots up when all 64 are taken.
  dsp::LiveKeySet deferred_voices_{};
  std::array<bool, 128> deferred_notes_{};
  std::unique_ptr<Instrument> model_;
  bool bypass_ = false;
  bool sustain_ = false;
};

}  // namespace synth
