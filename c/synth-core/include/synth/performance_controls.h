#pragma once
// The modular instrument's performance state: voice envelope and level, play mode with
// the monophonic controls, the glide rates remembered per glide law, master tuning and
// the reference frequency. The same state reads and writes as 20 numbered signals.
// Every change is made on a copy, validated as a whole and only then committed; a
// refused change answers false and leaves the record as it was.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace synth {

// The glide laws, as MonoControls stores them: the number of the glide law parameter.
enum class GlideLaw : std::uint32_t {
  Off = 0,
  Linear = 1,       // rise and fall rates in semitones a second
  Exponential = 2,  // rise and fall time constants in ms
  Polyphonic = 3,   // no glide: the instrument plays polyphonically
};

// The four bytes default to legato on, keep the first note's velocity, glide on
// overlapping notes only, last played priority.
struct MonoControls {
  GlideLaw glide_law = GlideLaw::Off;  // a stored number beyond the named laws is kept
  float rise = 0.0f;
  float fall = 0.0f;
  std::uint8_t legato = 1;             // 0 off, 1 on
  std::uint8_t legato_velocity = 0;    // 0 keep first note, 1 follow each note
  std::uint8_t glide_application = 1;  // 0 every note, 1 overlapping notes only
  std::uint8_t note_priority = 0;      // 0 last played, 1 highest key, 2 lowest key
};

// The controls of an instrument that plays polyphonically: law Polyphonic, the default
// bytes, no rates.
inline constexpr MonoControls kPolyphonicControls{.glide_law = GlideLaw::Polyphonic};
// Equal law and bytes, rise and fall equal bit for bit.
bool same_controls(const MonoControls& a, const MonoControls& b) noexcept;
// Rise and fall usable by the linear glide law (finite, 0..1e9) and by the exponential
// one (finite, 0.01..60000; the rates are binary32, so 0.01 is its nearest binary32).
bool linear_glide_rates_valid(float rise, float fall) noexcept;
bool exponential_glide_rates_valid(float rise, float fall) noexcept;

// Rise and fall of one glide law.
struct RatePair {
  float rise = 0.0f;
  float fall = 0.0f;
};
bool same_rates(const RatePair& a, const RatePair& b) noexcept;

// The patch's remembered master controls; a patch may carry none (an empty optional).
struct GlobalControlMemory {
  std::optional<double> reference_override;   // Hz
  MonoControls mono;                          // glide law 3: no remembered controls
  std::optional<RatePair> linear_rates;       // st/s
  std::optional<RatePair> exponential_rates;  // ms

  // Laws and rates within their ranges, the reference within 0.000001..1000000 Hz.
  bool is_valid() const noexcept;

  // What a remembered memory says about performance signal 7..19: an override value,
  // and the remembered state with whether it applies.
  struct SignalSource {
    std::optional<double> override_value;
    bool state_applies = false;
    double state_value = 0.0;
  };
  static SignalSource signal_source(std::uint32_t signal,
                                    const std::optional<GlobalControlMemory>& memory) noexcept;

  // Three-way merge that keeps local changes unless the incoming program changed the
  // same value.
  static std::optional<GlobalControlMemory> merge(
      const std::optional<GlobalControlMemory>& base,
      const std::optional<GlobalControlMemory>& current,
      const std::optional<GlobalControlMemory>& incoming);
};
bool same_memory(const GlobalControlMemory& a, const GlobalControlMemory& b) noexcept;

// The patch's voice settings: envelope ms, ms, level, ms; velocity amount 0..1; gain 0..4.
struct PatchVoiceSettings {
  float attack_ms = 5.0f;
  float decay_ms = 150.0f;
  float sustain = 0.7f;
  float release_ms = 250.0f;
  float velocity_amount = 1.0f;
  float voice_gain = 0.5f;
  // Non-finite values take the defaults above, then every value is clamped to its range.
  static PatchVoiceSettings sanitized(PatchVoiceSettings s) noexcept;
  friend bool operator==(const PatchVoiceSettings&, const PatchVoiceSettings&) = default;
};

// Reference override and master tuning (semitones, cents).
struct TuningBlock {
  bool override_reference = false;
  double override_frequency = 440.0;
  float master_transpose = 0.0f;
  float master_fine_tune = 0.0f;
};

struct PerformanceChange;

struct PerformanceControls {
  // Bits of `present`; a further bit counts only together with kPatchSettings.
  static constexpr std::uint8_t kPatchSettings = 1;
  static constexpr std::uint8_t kStoredMono = 2;
  static constexpr std::uint8_t kLinearRates = 4;
  static constexpr std::uint8_t kExponentialRates = 8;
  static constexpr std::uint8_t kStoredReference = 16;
  static constexpr std::uint32_t kSignalCount = 20;

  bool override_reference = false;
  double override_frequency = 440.0;
  float master_transpose = 0.0f;
  float master_fine_tune = 0.0f;
  MonoControls stored_mono;
  RatePair linear_rates{24.0f, 36.0f};
  RatePair exponential_rates{80.0f, 120.0f};
  double stored_reference = 440.0;
  std::uint8_t present = 0;
  MonoControls active_mono = kPolyphonicControls;
  float attack = 5.0f;
  float decay = 150.0f;
  float sustain = 0.7f;
  float release = 250.0f;
  float velocity_amount = 1.0f;
  float voice_gain = 0.5f;
  double default_reference = 440.0;

  // The record the host builds from its compiled patch. [worker]
  static PerformanceControls from_settings(const PatchVoiceSettings& envelope,
                                           const MonoControls& active, const TuningBlock& tuning,
                                           const std::optional<GlobalControlMemory>& settings,
                                           double default_reference) noexcept;

  bool has(std::uint8_t bit) const noexcept {
    return (present & kPatchSettings) != 0 && (present & bit) != 0;
  }
  bool monophonic() const noexcept { return active_mono.glide_law != GlideLaw::Polyphonic; }
  // The controls in force: the active ones, else the stored ones, else law off.
  MonoControls effective_mono() const noexcept;
  // The patch settings part as the memory it is.
  GlobalControlMemory settings_memory() const noexcept;
  RatePair linear_rates_in_force() const noexcept;
  RatePair exponential_rates_in_force() const noexcept;

  bool validate() const noexcept;
  // Signal 0..19 as binary64; an index past 19 reads NaN.
  double signal(std::uint32_t index) const noexcept;

  // [audio thread] Each answers whether the change was committed.
  bool set_signal(std::uint32_t index, double value) noexcept;
  bool apply_mono_controls(const MonoControls& controls) noexcept;
  bool apply_change(const PerformanceChange& change) noexcept;
};

// The ranges of the signals: name, bounds, whether only integral values are allowed.
struct PerformanceSignalSpec {
  const char* name;
  double minimum;
  double maximum;
  double default_value;
  bool integral;
};
const std::array<PerformanceSignalSpec, PerformanceControls::kSignalCount>&
performance_signals() noexcept;

// What the host passes to change the performance state.
struct PerformanceChange {
  struct Replace {
    PerformanceControls controls;
  };
  struct Envelope {
    float attack, decay, sustain, release, velocity_amount, voice_gain;
  };
  struct Unsupported {};
  struct Tuning {
    float transpose;
    float fine_tune;
    std::optional<double> overriding_reference;
  };
  struct Mono {
    MonoControls controls;
  };
  struct Signal {
    std::uint32_t index;
    double value;
  };
  std::variant<Replace, Envelope, Unsupported, Tuning, Mono, Signal> kind;
};

}  // namespace synth
