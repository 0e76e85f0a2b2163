#pragma once
// The adapters of the modular filters and the coloured noise: the single-precision
// `Filter` (one response of the voice filter), the state-variable filter with all its
// responses in double precision (binary32 or binary64 ports), the fourteen-section
// filter bank and the coloured noise with its seeded generator. The ladder's adapter is
// LadderFilterNode (synth/ladder_node.h). Frames run on the owning voice's audio thread
// and allocate nothing.

#include <array>
#include <cstdint>
#include <span>

#include "filter/state_variable_filter.h"
#include "synth/node_conventions.h"
#include "synth/physical_noise.h"

namespace synth {

enum class FilterResponse : std::uint8_t { Lowpass = 0, Bandpass = 1, Highpass = 2 };

struct FilterAdapter {
  TuningCache key_tracking;
  filter::StateVariableFilter svf;

  FilterAdapter(float sample_rate, FilterResponse response) noexcept;
  // [audio thread] Controls: cutoff, resonance, key tracking; inputs: audio, cutoff
  // offset, resonance offset. Fewer than 3 of either is a broken invariant.
  float process_frame(std::span<const float> controls, std::span<const float> inputs,
                      float note) noexcept;
};

// The trapezoidal two-integrator filter in double precision, set by cutoff and Q.
struct PreciseSvf {
  double sample_rate = 48000.0;
  double cutoff = -1.0;  // none yet: the first update computes the tangent
  double k = 1.0;
  double g = 0.0;
  double a1 = 0.0, a2 = 0.0, a3 = 0.0;
  double s1 = 0.0, s2 = 0.0;

  // Cutoff 1000 Hz when not finite, clamped to 20..0.45 x rate; Q 1 when not finite,
  // clamped to 0.25..32; tan only when the clamped cutoff changes.
  void set_cutoff_q(double cutoff_hz, double q) noexcept;
  struct Responses {
    double low, band, high;
  };
  Responses step(double x) noexcept;
};

// 10^(dB / 20) with dB clamped to lo..hi (0 when not finite), cached on the bits.
struct ClampedDecibelCache64 {
  std::uint64_t bits = ~std::uint64_t{0};
  double gain = 1.0;
  double gain_of(double db, double lo, double hi) noexcept;
};

inline constexpr std::size_t kSvfOutputs = 7;  // mixed, low, band, high, notch, allpass, norm.

struct SvfAdapter {
  TuningCache key_tracking;
  ClampedDecibelCache64 input_gain;
  ClampedDecibelCache64 output_gain;
  PreciseSvf svf;

  explicit SvfAdapter(float sample_rate) noexcept;
  // [audio thread] 8 controls, 4 inputs and 7 outputs at least, else a broken invariant.
  void process_frame(std::span<const float> controls, std::span<const float> inputs, float note,
                     std::span<float> outputs) noexcept;
};

struct PreciseSvfAdapter {
  std::uint64_t semitone_bits = 0;  // +0.0
  double factor = 1.0;
  ClampedDecibelCache64 input_gain;
  ClampedDecibelCache64 output_gain;
  PreciseSvf svf;

  explicit PreciseSvfAdapter(double sample_rate) noexcept;
  void process_frame(std::span<const double> controls, std::span<const double> inputs, double note,
                     std::span<double> outputs) noexcept;
};

// The bank's seventeen settings: tuning shift (semitones), band-pass Q, log spacing
// around 1 kHz, low-pass and high-pass cutoffs, twelve band centres.
struct FilterBankSettings {
  double shift = 0.0;
  double q = 7.0;
  double spacing = 1.0;
  double lowpass = 100.0;
  double highpass = 7500.0;
  std::array<double, 12> centers{};
  friend bool operator==(const FilterBankSettings&, const FilterBankSettings&) = default;
};

// A low-pass, twelve band-passes and a high-pass, each a trapezoidal filter fed the
// same input. A band's centre moves to 1 kHz x (centre / 1 kHz)^spacing x 2^(shift /
// 12); every cutoff is then clamped to 20..0.45 x rate. The band-passes have unity
// peak gain; the two ends use Q 0.707107.
struct FilterBankKernel {
  static constexpr std::size_t kSections = 14;
  // The sections' coefficients and states as one array each, section by section, so that
  // four sections step in one vector with each lane doing the scalar step. The two lanes
  // past the sections hold zeros and are never read.
  static constexpr std::size_t kLanes = 16;
  struct Lanes {
    std::array<double, kLanes> a1{}, a2{}, a3{}, k{};
    std::array<double, kLanes> s1{}, s2{};
  };
  // A band's centre moved by the spacing, 1 kHz x (centre / 1 kHz)^spacing, kept with the
  // bits of the (sanitized, always finite) centre and spacing it came from.
  struct MovedCentre {
    std::uint64_t centre_bits = ~std::uint64_t{0};  // a NaN: no finite centre matches
    std::uint64_t spacing_bits = ~std::uint64_t{0};
    double moved = 0.0;
  };
  double sample_rate = 48000.0;
  bool configured = false;
  FilterBankSettings last;
  std::array<PreciseSvf, kSections> sections;  // the designs; the states live in `lanes`
  Lanes lanes;
  std::array<MovedCentre, kSections - 2> moved_centres;
  std::uint64_t shift_bits = ~std::uint64_t{0};  // of the clamped shift, always finite
  double shift_factor = 1.0;
  std::uint64_t designs = 0;  // how often the sections were computed (for tests)

  // [audio thread] Computes the sections again only when a setting changed, and of
  // those only what their own settings changed.
  void configure(const FilterBankSettings& settings) noexcept;
  // [audio thread] One sample: the fourteen section outputs, low-pass first.
  std::array<double, kSections> process(double x) noexcept;
  // [audio thread] Silences every section, keeping the designs.
  void clear_states() noexcept;
};

inline constexpr std::size_t kFilterBankControls = 34;
inline constexpr std::size_t kFilterBankInputs = 18;
inline constexpr std::size_t kFilterBankOutputs = 15;

struct FilterBankAdapter {
  // The binary32 values the settings are made of: tuning shift, Q, spacing, low-pass and
  // high-pass cutoffs, twelve centres. While their bits stay, the settings stay.
  static constexpr std::size_t kSettingInputs = 17;
  FilterBankKernel bank;
  DecibelCache output_gain;
  std::array<float, kSettingInputs> setting_inputs{};

  explicit FilterBankAdapter(float sample_rate) noexcept;
  // [audio thread] 34 controls, 18 inputs, 15 outputs at least, else a broken invariant.
  void process_frame(std::span<const float> controls, std::span<const float> inputs, float note,
                     std::span<float> outputs) noexcept;
  // [audio thread] The same frame from binary64 inputs, each rounded to binary32 first, into
  // binary64 outputs, each the binary32 output widened: what the binary32 frame gives
  // between a binary64 graph's narrowing and widening.
  void process_frame_wide(std::span<const float> controls, std::span<const double> inputs,
                          float note, std::span<double> outputs) noexcept;
};

struct NoiseControls {
  // Controls: level, slope, range start, range end, reference; inputs: reset, slope
  // offset and the three shifts (semitones, clamped to +-192). 5 of each at least.
  static SpectrumGeometry read(std::span<const float> controls,
                               std::span<const float> inputs) noexcept;
};

class ColoredNoiseAdapter {
 public:
  // [worker] Shifts 0 at construction; seeded from "Note-start seed" and the
  // salt; the physical spectrum law when `section_count` is not 0, else the tilt
  // shelves. 8 controls at least, else a broken invariant.
  ColoredNoiseAdapter(float sample_rate, std::uint8_t section_count, std::uint32_t seed_salt,
                      std::span<const float> controls) noexcept;

  // [audio thread] 6 inputs, 8 controls and 3 outputs (audio, raw, white) at least.
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<float> outputs) noexcept;
  // [audio thread] With "Restart history on note" set: reseed and clear the reset level.
  void restart_on_note(std::span<const float> controls) noexcept;
  // [audio thread] The spectrum built again from the controls (the shifts 0), then
  // reseeded, whatever "Restart history on note" says.
  void reset(std::span<const float> controls) noexcept;
  void copy_from_checkpoint(const ColoredNoiseAdapter& other) noexcept;

  // X = seed + salt x 2^32 with the seed saturated to an unsigned 32-bit value.
  static std::uint64_t seed_of(float seed_control, std::uint32_t salt) noexcept;
  const NoiseSpectrum& spectrum() const noexcept { return spectrum_; }

 private:
  void reseed(std::span<const float> controls) noexcept;

  NoiseSpectrum spectrum_;
  float sample_rate_ = 48000.0f;  // as the spectrum was built
  std::uint8_t sections_ = 0;
  std::uint32_t salt_ = 0;
  bool reset_level_ = false;
};

// The plain white noise node: a 32-bit xorshift, output in [-1, 1) x control 0.
struct WhiteNoiseAdapter {
  std::uint32_t state = 0x9E3779B9u;
  float process_frame(float level) noexcept {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (static_cast<float>(state >> 8) * 0x1p-23f - 1.0f) * level;
  }
};

}  // namespace synth
