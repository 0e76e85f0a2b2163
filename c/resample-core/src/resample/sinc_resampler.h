#pragma once
// A sinc resampler over fixed-size input chunks that keeps its position and the
// last frames of history from chunk to chunk, so that the concatenated output equals
// one run over the whole source: output frame n sits at the position reached from
// −128.0 by n + 1 additions of the step, with zeros before the first input frame.
// Each call produces every frame whose kernel support lies inside the input so far.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "resample/resample_error.h"
#include "resample/sinc_kernel.h"

namespace resample::detail {

class SincResampler {
 public:
  // Refuses a ratio (target / source) that is not positive and finite, a chunk of 0
  // frames or 0 channels with `Processing`; failed buffers give `AllocationFailed`. [worker]
  static std::expected<SincResampler, ResampleError> create(double ratio, std::size_t chunk_frames,
                                                            std::size_t channels);

  std::size_t chunk_frames() const noexcept { return chunk_; }
  std::size_t channels() const noexcept { return buffers_.size(); }
  double ratio() const noexcept { return ratio_; }
  // Largest output of one chunk: floor(chunk × ratio × 2 + 10) frames.
  std::size_t output_frames_max() const noexcept { return output_max_; }

  // Where the next chunk of channel c is written before `process` (chunk_frames long).
  std::span<float> input(std::size_t channel) noexcept;

  // Consumes the chunk in `input`, writes at most `capacity` frames per channel to
  // out[c] and returns their count. A streaming caller passes output_frames_max();
  // frames beyond `capacity` are not produced. [worker]
  std::expected<std::size_t, ResampleError> process(std::span<float* const> out,
                                                    std::size_t capacity);

 private:
  SincResampler(SincKernel kernel) : kernel_(std::move(kernel)) {}

  // Frames of history kept before each chunk: every unproduced frame's support starts
  // at most 256 frames before the end of the input so far.
  static constexpr std::size_t kHistory = kSincTaps;

  SincKernel kernel_;
  double ratio_ = 1.0;
  double step_ = 1.0;
  double position_ = kFirstPosition;
  std::size_t chunk_ = 0;
  std::size_t output_max_ = 0;
  __int128 origin_ = -static_cast<__int128>(kHistory);  // source frame at buffer index 0
  std::vector<std::vector<float>> buffers_;             // history then chunk, per channel
};

}  // namespace resample::detail
