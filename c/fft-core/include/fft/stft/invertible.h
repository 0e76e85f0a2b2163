#pragma once
// An analysis–modification–resynthesis STFT: frames centred on multiples of the
// hop, weighted by a periodic sine window, transformed with a real FFT, changed
// by a caller's per-frame hook, transformed back and recombined by weighted
// overlap-add normalised by the summed window squares, so that an unchanged
// signal comes back as it went in.
//
// Frame j of a signal is centred on sample j * H and covers samples
// j * H - N/2 .. j * H + N/2 - 1; samples outside the signal count as zero.

#include <complex>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "fft/aligned_buffer.h"
#include "fft/stft/stft_error.h"

namespace fft {
class RealForwardFft;
class RealInverseFft;
}  // namespace fft

namespace fft::stft {

namespace detail {
struct StftPlanData;
}

// The samples a frame centred on `centre` with half-width `half` can touch,
// clipped at `end`: (centre - half clamped at 0, min(end, centre + half)), the
// addition saturating. [any thread]
std::pair<std::size_t, std::size_t> frame_span(std::size_t centre, std::size_t half,
                                               std::size_t end) noexcept;

// Per-call buffers of one running analysis (never shared between threads).
class StftFrameBuffers {
 public:
  std::span<float> frame() noexcept { return frame_.span(); }                      // N samples
  std::span<std::complex<float>> spectrum() noexcept { return spectrum_.span(); }  // N/2 + 1 bins
  std::span<const std::complex<float>> spectrum() const noexcept { return spectrum_.span(); }

 private:
  friend class StftPlan;
  explicit StftFrameBuffers(std::size_t n) : frame_(n), spectrum_(n / 2 + 1) {}
  AlignedBuffer<float> frame_;
  AlignedBuffer<std::complex<float>> spectrum_;
};

// What a process_range caller does to each frame.
class FrameHook {
 public:
  virtual ~FrameHook() = default;
  // Whether frame j passes unchanged: such a frame costs no transform and counts
  // as a frame whose modified spectrum is zero.
  virtual std::expected<bool, StftError> passes_unchanged(std::size_t frame) = 0;
  // Modifies frame j's N/2 + 1 bins in place.
  virtual std::expected<void, StftError> modify(std::size_t frame,
                                                std::span<std::complex<float>> spectrum) = 0;
};

// Answers true when the work is to stop; asked before every frame.
using CancelProbe = std::function<bool()>;

// Frame size N (even, 4 ..= 65536, any factorisation) and hop H (1 ..= N/2), with
// the window and both real transforms planned once. Immutable; copies share the
// same plans, and any number of threads may use one plan at once.
class StftPlan {
 public:
  // InvalidGeometry for a size or hop out of range; Fft when a transform cannot be
  // planned. [any thread]
  static std::expected<StftPlan, StftError> create(std::size_t frame_size, std::size_t hop);

  std::size_t frame_size() const noexcept;
  std::size_t hop() const noexcept;
  std::size_t bins() const noexcept { return frame_size() / 2 + 1; }
  // w[n] = sin(pi n / N), computed in double and stored as f32: w[0] = 0, w[N/2] = 1.
  std::span<const float> window() const noexcept;

  // Fresh buffers for analyze_frame. [any thread]
  StftFrameBuffers frame_buffers() const;

  // The N/2 + 1 bins of the frame centred on `centre` of `signal`, into
  // buffers.spectrum(). [any thread]
  std::expected<void, StftError> analyze_frame(StftFrameBuffers& buffers,
                                               std::span<const float> signal,
                                               std::size_t centre) const;

  // Output samples start .. end of `signal` after every frame reaching them went
  // through `hook`. InvalidGeometry when end < start or the signal is shorter than
  // end; NonFinite when any sample of the signal is not finite (also for an
  // empty range); Cancelled when `cancelled` answers true before a frame. With a
  // hook that returns each spectrum unchanged, the range comes back within
  // rounding; with one that passes every frame, it comes back as zeros. [worker]
  std::expected<std::vector<float>, StftError> process_range(std::span<const float> signal,
                                                             std::size_t start, std::size_t end,
                                                             const CancelProbe& cancelled,
                                                             FrameHook& hook) const;

 private:
  friend class OverlapAdd;
  explicit StftPlan(std::shared_ptr<const detail::StftPlanData> data) : data_(std::move(data)) {}
  std::shared_ptr<const detail::StftPlanData> data_;
};

// The weighted overlap-add of one output range start .. end: window-weighted
// resynthesised samples and the window squares of every frame that covered each
// position, divided at the end.
class OverlapAdd {
 public:
  // Zeroed sums over end - start positions (none when end < start). [any thread]
  OverlapAdd(const StftPlan& plan, std::size_t start, std::size_t end);

  // Adds the frame centred on `centre` from its modified N/2 + 1 bins. NonFinite
  // (before transforming) when a bin is not finite; Fft when the bins are not
  // N/2 + 1 or bin 0 or N/2 has an imaginary part. [any thread]
  std::expected<void, StftError> add_frame(std::size_t centre,
                                           std::span<const std::complex<float>> spectrum);
  // Window squares only, for a frame that passes unchanged.
  void add_unchanged_frame(std::size_t centre) noexcept;

  // The output samples; the accumulator is spent. [any thread]
  std::vector<float> finish() &&;

 private:
  std::shared_ptr<const detail::StftPlanData> plan_;
  AlignedBuffer<float> time_;
  AlignedBuffer<std::complex<float>> scratch_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::vector<float> out_;
  std::vector<float> norm_;
};

}  // namespace fft::stft
