#pragma once
// Stereo reads of two binary32 channels at fractional positions through the shared
// windowed-sinc table: one read, or four or eight side by side. A read's 64-sample
// window starts 31 samples before the position's integer part; inside the channels it
// is read in place, elsewhere it is gathered into stack scratch, looping the channels
// or clamping to their edge samples. Reads allocate nothing and keep no state.
//
// Channel contract: the left channel holds at least one sample and the right one at
// least as many (a mono source passes the same channel twice); the left length governs
// all addressing. A broken contract is a caller bug and aborts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "dsp/sample_sinc/sinc_table.h"

namespace dsp {

// One request of a batched read.
struct SincReadRequest {
  std::span<const float> left;
  std::span<const float> right;
  double position = 0.0;  // in samples of the channels
  double ratio = 1.0;     // playback rate ratio
};

// Where a read takes its taps and its window.
struct SincAddress {
  SincRowRef read;
  std::int64_t start = 0;  // first window sample (integer part - 31)
};

// 2 with AVX2 and AVX-512F, else 1 with AVX, else 0; from a given feature word
// (base/cpu_features.h) or from the process-wide one. [any thread]
int simd_level(std::uint32_t features) noexcept;
int simd_level() noexcept;

// index clamped to [0, upper]; a negative upper aborts. [any thread]
std::int64_t clamp_index(std::int64_t index, std::int64_t upper) noexcept;

class SincWindow {
 public:
  // A finite position of magnitude 2^63 or more brought back near the channel: with
  // wrap its remainder modulo the left length (made non-negative), else -64 below the
  // channel or length + 64 above it. Every other position is returned as it is.
  // [any thread]
  static double reduce_position(double position, std::size_t left_length, bool wrap) noexcept;

  // The table rows, weights and window start of a (reduced) position and ratio: phase
  // row from 512 x the fraction, bandwidth block from 32 x (ratio - 1) clamped to 0..1
  // (a NaN ratio counts as 1). A NaN or infinite position gives NaN weights. [any thread]
  static SincAddress locate(const SincTable& table, double position, double ratio) noexcept;

  // One stereo read; wrap loops the channels, else the edge samples repeat. [any thread]
  static SincSample address(const SincKernels& kernels, std::span<const float> left,
                            std::span<const float> right, double position, double ratio,
                            bool wrap) noexcept;

  // Four or eight reads, outputs in request order; each gives the bits `address` gives
  // with the same kernel set's batch sums. [any thread]
  static void read4(SincSample* out, const SincKernels& kernels,
                    std::span<const SincReadRequest, 4> requests, bool wrap) noexcept;
  static void read8(SincSample* out, const SincKernels& kernels,
                    std::span<const SincReadRequest, 8> requests, bool wrap) noexcept;

  // read4 and read8 for requests whose positions are already reduced and whose
  // addresses the caller has located (as `locate` gives them, request k at k), for a
  // caller that needs the addresses before the reads, to ask for the table rows early.
  // The same bits as read4 and read8. [any thread]
  static void read4_at(SincSample* out, const SincKernels& kernels,
                       std::span<const SincReadRequest, 4> requests, const SincAddress* addresses,
                       bool wrap) noexcept;
  static void read8_at(SincSample* out, const SincKernels& kernels,
                       std::span<const SincReadRequest, 8> requests, const SincAddress* addresses,
                       bool wrap) noexcept;

  // Fill `scratch` (128 samples: the left window, then the right one) for a window
  // start that does not lie inside the channels. gather_wrapped with wrap off clamps.
  static SincWindowPair gather_wrapped(std::span<const float> left, std::span<const float> right,
                                       std::int64_t start, bool wrap, float* scratch) noexcept;
  static SincWindowPair gather_clamped(std::span<const float> left, std::span<const float> right,
                                       std::int64_t start, float* scratch) noexcept;

  // The two in-place windows of one lane of an eight-read batch, or none when its
  // window does not lie inside both channels. A left channel long enough with a right
  // one that is not aborts.
  static std::optional<SincWindowPair> direct_window(std::span<const SincReadRequest, 8> requests,
                                                     const std::int64_t* starts,
                                                     std::size_t lane) noexcept;
};

// reduce_position applied to every request of a batch of four or eight; the other
// fields are left as they are. [any thread]
void normalise_reader_positions(std::span<SincReadRequest> requests, bool wrap) noexcept;

}  // namespace dsp
