#pragma once
// The instrument that plays a compiled modular program: one monophonic voice with its
// held-note state, or a pool of voices, a musical transport clock, the host-side values
// of every node parameter and of the eight macros, and the instrument settings
// (envelope and gain, tuning, play mode). The factory builds it for the modular kind and
// boxes it behind the `Instrument` contract. Construction plans and allocates everything;
// every other operation runs on the audio thread without allocating.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

#include "dsp/memory/resources.h"
#include "synth/control_law.h"
#include "synth/instrument.h"
#include "synth/mapping_install.h"
#include "synth/modular_voice.h"
#include "synth/parameter_matrix.h"
#include "synth/performance_controls.h"
#include "synth/prepared_resources.h"
#include "synth/staged_block.h"
#include "synth/voice_bank.h"

namespace synth {

// The instrument's musical position: beats + frames x tempo / (60 x rate). Folding adds
// the frames to the beats and restarts them at 0.
struct TransportClock {
  unsigned __int128 frames = 0;
  double beats = 0.0;
  double tempo_bpm = 120.0;
  double sample_rate = 48000.0;
  bool running = true;
  friend bool operator==(const TransportClock&, const TransportClock&) = default;
};

// Attack, decay, release in ms; sustain, velocity amount and gain linear: the patch's
// voice settings, which the host keeps sanitized and broadcasts to the voices.
using VoiceEnvelopeSettings = PatchVoiceSettings;

struct TuningSettings {
  bool reference_override = false;
  double override_hz = 440.0;
  float master_transpose = 0.0f;  // semitones
  float master_fine_tune = 0.0f;  // cents
};

// What the owner changes on a playing instrument; the variant order is the tag order.
struct HostControl {
  struct Parameter32 {
    float value;
    ParameterAddress address;
  };
  struct Parameter64 {
    double value;
    ParameterAddress address;
  };
  struct Macro32 {
    std::uint32_t id;
    float value;
  };
  struct Macro64 {
    double value;
    std::uint32_t id;
  };
  struct Envelope {
    VoiceEnvelopeSettings settings;
  };
  struct Performance {
    std::array<float, 4> values;
  };
  struct Tuning {
    std::uint32_t override_on;  // 1: the override frequency replaces the reference
    double override_hz;
    float transpose;
    float fine_tune;
  };
  struct Glide {
    MonoControls controls;
  };
  struct Setting {
    double value;
    std::uint8_t index;  // the settings table order, 0..19
  };
  struct Snapshot {
    PerformanceControls settings;
  };
  std::variant<Parameter32, Parameter64, Macro32, Macro64, Envelope, Performance, Tuning, Glide,
               Setting, Snapshot>
      control;
};

// A mapping prepared for this instrument: host controls, and a settings change merged
// into the instrument's settings record. The contract's mapping record is this one.
using InstrumentMapping = ModularMapping<HostControl, PerformanceChange>;
static_assert(std::is_same_v<InstrumentMapping, ControlMapping>);

// Through the contract the instrument is also its own staged block-render face, handed
// out once it has staged storage.
class ModularInstrument final : public Instrument, public StagedRenderer {
 public:
  // Without a resource limit; a program the planner refuses is a broken invariant.
  // [worker]
  static std::unique_ptr<ModularInstrument> build(SharedProgram program, float sample_rate,
                                                  std::uint64_t polyphony);
  // Under `pool`: the planner's Layout error or the pool's refusal, with nothing
  // allocated. `prepare_staged` creates the staged storage at once, as a program that can
  // fail mid-frame always has it. [worker]
  static std::expected<std::unique_ptr<ModularInstrument>, InstrumentBuildError> build_within(
      SharedProgram program, float sample_rate, std::uint64_t polyphony,
      const dsp::ResourcePool& pool, bool prepare_staged);

  ~ModularInstrument() override;

  // --- host parameters, macros and settings [audio thread] ---
  bool write_parameter(const ParameterAddress& address, ParameterValue value) noexcept;
  bool write_macro(std::uint32_t id, ParameterValue value) noexcept;
  void refresh_effective_value(std::size_t row, std::size_t index) noexcept;
  bool apply_host_control(const HostControl& control) noexcept;
  bool apply_settings_snapshot(const PerformanceControls& snapshot) noexcept;
  bool set_performance_controls(const std::array<float, 4>& values) noexcept;
  PerformanceControls settings_snapshot() const noexcept;
  std::expected<HostProbeResult, HostProbeError> probe_values(
      const HostProbeRequest& request) noexcept;
  // With every reading rounded to binary32.
  std::expected<HostProbeResult, HostProbeError> probe_values_narrow(
      const HostProbeRequest& request) noexcept;
  void set_transport_clock(TransportClock clock) noexcept;

  // Readings.
  const TransportClock& clock() const noexcept { return clock_; }
  const std::array<float, 4>& performance() const noexcept { return performance_; }
  const VoiceEnvelopeSettings& envelope_settings() const noexcept { return envelope_; }
  const TuningSettings& tuning() const noexcept { return tuning_; }
  const MacroValues& macros() const noexcept { return macros_; }
  const ParameterMatrix& parameter_values() const noexcept { return parameter_values_; }
  const ParameterMatrix& effective_values() const noexcept { return effective_values_; }
  VoiceBank<ModularVoice>& bank() noexcept { return *bank_; }
  const VoiceBank<ModularVoice>& bank() const noexcept { return *bank_; }
  const Program& program() const noexcept { return *program_; }
  // The clock's rate: the build rate within 8000..384000, whole, or 48000 when not finite.
  double clamped_rate() const noexcept { return clamped_rate_; }
  // The staged storage once admitted; its `last_outcome` tells how the last render went,
  // since the contract's render has no result.
  const StagedBlockState<ModularVoice>* staged_state() const noexcept { return staged_.get(); }
  const std::optional<dsp::SynthesisReservation>& claim() const noexcept { return claim_; }
  const std::optional<dsp::SynthesisReservation>& staged_credit() const noexcept {
    return staged_credit_;
  }

  // --- mappings [audio thread] ---
  // 10 ready, else the refusal; nothing changes.
  std::uint32_t preflight(const InstrumentMapping& m) const noexcept;
  // 10 installed, else the preflight's refusal with nothing changed.
  std::uint32_t install(InstrumentMapping& m) noexcept;

  // What the mapping installation sees of this instrument.
  MappingSide mapping_side() const noexcept;
  std::optional<MappingSide> mapping_twin() const noexcept;
  MappingClaims mapping_claims() const noexcept;
  bool check_mapping_control(const HostControl& c, const Program& next) const noexcept;
  bool check_mapping_settings(const PerformanceChange& delta) const noexcept;
  bool apply_mapping_control(const HostControl& c) noexcept { return apply_host_control(c); }
  bool apply_mapping_settings(const PerformanceChange& delta) noexcept;
  void refresh_mapped_values() noexcept;

  // --- the contract ---
  std::optional<PerformanceControls> performance_controls() const override;
  bool enable_staged_rendering(const dsp::ResourcePool& pool) override;
  std::expected<bool, dsp::ResourceError> try_enable_staged_rendering(
      const dsp::ResourcePool& pool) override;
  StagedRenderer* staged_renderer() override;
  // The probes of `probe_values_narrow` and `probe_values` with the selector and at most
  // eight entries (a ninth is code 2 at position 8); the time is not read.
  std::expected<ProbeObservation, ProbeError> observe(const ProbeRequest& r, ProbeSelectors s,
                                                      double t) override;
  std::expected<ProbeResult, ProbeError> probe(const ProbeRequest& r, ProbeSelectors s,
                                               double t) override;
  std::optional<ProgramSummary> program_summary() const override;
  // `preflight` and `install`; no option changes them.
  MappingStatus check_mapping(const ControlMapping& m, const MappingOptions& o) const override;
  MappingStatus apply_mapping(ControlMapping& m, const MappingOptions& o) override;
  bool supports_expression() const override { return true; }
  bool set_expression(float a, float b, float c, float d) override;
  bool supports_voice_events() const override { return true; }
  bool handle_voice_event(const VoiceEvent& event, std::uint32_t a, std::uint32_t b) override;
  bool is_voice_active(std::uint64_t id) const override;
  float latency_samples() const override;
  void note_on(std::uint8_t note, float detune_cents, float velocity) override;
  void note_off(std::uint8_t note) override;
  void set_sustain(bool down) override;
  bool handles_sustain() const override { return true; }
  bool mono_voice_sounding() const override;
  void release_all() override;
  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  void set_transport(const MusicalTransport& t) override;
  bool is_idle() const override { return active_voice_count() == 0; }
  std::uint32_t active_voice_count() const override;
  bool is_note_active(std::uint8_t note) const override;
  bool one_voice_per_note() const override { return true; }
  void reset() override;

  // --- the staged block-render face [audio thread; stops with "cold staged storage"
  // without staged storage] ---
  bool begin_block(const TransportRecord& clock, std::size_t frames) noexcept override;
  StagedOutcome attempt_frame() noexcept override;
  StagedBlockFrames& commit_frame() noexcept override;
  void discard_frame() noexcept override;
  FinishedBlock finish_block() noexcept override;

 private:
  explicit ModularInstrument(SharedProgram program) : program_(std::move(program)) {}
  static std::unique_ptr<ModularInstrument> assemble(SharedProgram program, float sample_rate,
                                                     std::uint64_t polyphony,
                                                     const HostSelection& selection, HostPlan plan,
                                                     dsp::ResourceCredit credit,
                                                     bool prepare_staged);
  // A cold bank built like the instrument's, in its voices' state. [worker]
  VoiceBank<ModularVoice> build_twin(const BankSpec& spec, const VoiceStoragePlan& plan) const;
  void apply_envelope(const VoiceEnvelopeSettings& settings) noexcept;
  void apply_tuning(const TuningSettings& tuning) noexcept;
  TransportClock initial_clock() const noexcept;
  void render_plain(std::span<float> left, std::span<float> right) noexcept;
  // The staged operations over the bank, with `clock` standing for the host clock.
  StagedBlockRender<ModularVoice> staged_render(TransportRecord& clock) noexcept;
  // The current settings record with `delta` merged in, when the record accepts it.
  std::optional<PerformanceControls> merged_settings(const PerformanceChange& delta) const noexcept;

  SharedProgram program_;
  std::unique_ptr<PreparedResources> resources_;
  std::unique_ptr<VoiceBank<ModularVoice>> bank_;
  std::optional<dsp::SynthesisReservation> claim_;
  std::unique_ptr<StagedBlockState<ModularVoice>> staged_;
  std::optional<dsp::SynthesisReservation> staged_credit_;
  // The twin bank's own program reference, which a mapping swaps like the instrument's.
  std::optional<SharedProgram> twin_program_;
  MatrixLayout layout_;
  ParameterMatrix parameter_values_;
  ParameterMatrix effective_values_;
  MacroValues macros_;
  std::array<float, 4> performance_{};
  TransportClock clock_;
  VoiceEnvelopeSettings envelope_;
  TuningSettings tuning_;
  // The play-mode group of the last accepted record (stored controls, rates, reference).
  PerformanceControls play_mode_;
  float sample_rate_ = 48000.0f;
  float internal_rate_ = 48000.0f;
  double clamped_rate_ = 48000.0;
  bool follows_clock_ = false;
};

}  // namespace synth
