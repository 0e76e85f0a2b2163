#pragma once
// The musical clock node: the host transport turned into a tempo-locked phase with a
// pulse of adjustable duty, quadrature sine and cosine, the quarter-note rate and a
// playing flag. It has no inputs.

#include <cstdint>
#include <span>

namespace synth {

// What the node reads of the frame's transport.
struct MusicalClockTransport {
  unsigned __int128 sample_offset = 0;  // samples since the musical position was taken
  double position_quarters = 0.0;       // musical position at that point
  double tempo_bpm = 120.0;
  double sample_rate = 48000.0;
  bool playing = false;
};

struct MusicalClockState {
  bool cache_valid = false;
  double cached_position = 0.0;
  double base_phase = 0.0;  // phase at `cached_position`, in [0, 1)
  float cached_cycles = 0.0f;
  double last_phase = 0.0;
  bool quadrature_used = false;  // sine and cosine are computed only when set
};

// Parameter order: cycles per quarter (0.015625..64, default 1), phase offset (0..1),
// pulse duty (0..1, default 0.5). Output order: phase, pulse, sine, cosine, quarter_hz,
// playing.
inline constexpr std::size_t kMusicalClockParameters = 3;
inline constexpr std::size_t kMusicalClockOutputs = 6;

// The phase in [0, 1). The exact base phase (a product with its rounding error) is
// computed again only when the position or the cycle count changes. [audio thread]
double musical_clock_phase(MusicalClockState& state, const MusicalClockTransport& transport,
                           float cycles_per_quarter, float phase_offset) noexcept;

struct MusicalClockNode {
  // Writes the outputs; sine and cosine only when the state asks for them. Fewer
  // parameters or output slots than the catalog's is a broken invariant. [audio thread]
  static void process_frame(MusicalClockState& state, const MusicalClockTransport& transport,
                            std::span<const float> parameters, std::span<float> outputs) noexcept;
};

}  // namespace synth
