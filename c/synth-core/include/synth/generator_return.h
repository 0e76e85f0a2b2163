#pragma once
// Returning a generator's 2× or 4× oversampled signal to the output rate: the
// filter plan (a 47-tap half-band whose 24 odd-offset taps are stored, and a
// 79-tap linear-phase lowpass at 0.435 of Nyquist, both Kaiser-windowed and
// designed in binary32), the binary64 decimator and the binary32 graph return
// stage. The summation orders fix the outputs' bits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace synth {

inline constexpr std::size_t kHalfbandTaps = 24;
inline constexpr std::size_t kReturnLowpassTaps = 79;

// Half-band taps at the odd offsets −23, −21, …, 23 (β = 8). [any thread]
std::array<float, kHalfbandTaps> design_halfband_taps();

// `length` lowpass taps at offsets n − 39 (β = 7; 79 taps span −39 … 39). No DC
// normalisation. Allocates. [worker]
std::vector<float> design_return_lowpass(std::size_t length = kReturnLowpassTaps);

// 103 binary64 values: the 24 half-band taps, then the 79 lowpass taps, each the
// exact widening of its binary32 design.
struct GeneratorReturnPlan {
  std::array<double, kHalfbandTaps + kReturnLowpassTaps> values;

  const double* halfband() const noexcept { return values.data(); }
  const double* lowpass() const noexcept { return values.data() + kHalfbandTaps; }

  // [worker]
  static GeneratorReturnPlan build();
};

// The binary64 decimator's rings, zeroed by the owner.
struct ReturnDecimatorState {
  double lowpass_ring[128];
  double halfband_ring[64];
  std::uint32_t halfband_position;
  std::uint32_t lowpass_position;
};

// One output sample from the inputs of one output period: mode 0 returns inputs[0]
// untouched, mode 1 decimates 2 inputs through the lowpass, any other mode 4
// inputs through the half-band and then the lowpass. [audio thread]
double return_decimate(ReturnDecimatorState& state, const GeneratorReturnPlan& plan,
                       std::uint8_t mode, const double* inputs) noexcept;

// The binary32 return of one output channel of a modular graph, with its own taps
// and rings. Allocates only at construction.
struct GraphReturnStage {
  std::vector<float> lowpass_taps;
  float lowpass_ring[128];
  std::uint64_t lowpass_position;
  std::array<float, kHalfbandTaps> halfband_taps;
  float halfband_ring[64];
  std::uint64_t halfband_position;
  std::uint8_t factor;  // 0 no decimation, 1 2:1, 2 4:1
  // The block lowpass's inputs split by slot parity (input 2 k + p at lowpass_split[p][k]),
  // kept from one block to the next so that a block splits only its new inputs: while
  // lowpass_split_kept and lowpass_split_position == lowpass_position, its first
  // taps - 1 slots are the ring's newest values. A frame on its own moves the position on.
  static constexpr std::size_t kSplitHalf = (127 + 2 * 32 + 1) / 2;
  bool lowpass_split_kept;
  std::uint64_t lowpass_split_position;
  float lowpass_split[2][kSplitHalf];

  // `length` lowpass taps of the return design; silent rings. [worker]
  GraphReturnStage(std::uint8_t factor, std::size_t length);

  // One output from 1, 2 or 4 inputs (factor 0, 1, other). [audio thread]
  float process(std::span<const float> inputs) noexcept;
  // The outputs of a.process(a_inputs) and b.process(b_inputs), bit for bit; stages of
  // the same factor and length run their running sums side by side (each sum keeps its
  // own order), so the two channels of a frame wait on one chain of additions instead
  // of two. [audio thread]
  static std::pair<float, float> process_pair(GraphReturnStage& a, std::span<const float> a_inputs,
                                              GraphReturnStage& b,
                                              std::span<const float> b_inputs) noexcept;
  // The outputs of `count` successive process() calls, frame k taking its inputs from
  // inputs[k * stride], bit for bit: each output keeps its own running sum in tap order,
  // but the sums of several frames run side by side instead of one after another.
  // Where `gains` is not null, output k is multiplied by gains[k] (one binary32 product).
  // At most kBlockFrames frames. [audio thread]
  static constexpr std::size_t kBlockFrames = 32;
  void process_block(const float* inputs, std::size_t stride, std::size_t count, float* outputs,
                     const float* gains = nullptr) noexcept;
  // a.process_block(a_inputs, ...) and b.process_block(b_inputs, ...) with one stride,
  // count and gains, bit for bit; stages of the same factor and length run both channels'
  // lowpass sums side by side. [audio thread]
  static void process_block_pair(GraphReturnStage& a, const float* a_inputs, GraphReturnStage& b,
                                 const float* b_inputs, std::size_t stride, std::size_t count,
                                 const float* gains, float* a_outputs, float* b_outputs) noexcept;
};

// The default lowpass length in taps and its size in bytes of binary32: (79, 316).
std::pair<std::size_t, std::size_t> graph_return_default_length() noexcept;

}  // namespace synth
