#pragma once
// Windowed re-rendering of a long conversion: any range of output frames (a
// selection) is converted on its own from only the source frames it depends on and
// equals, bit for bit, those frames of `resample_to_rate` over the whole source.
// The reverse question — which output frames a changed source range affects — is
// answered by `resampling_impact`.

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "resample/resample_error.h"
#include "resample/sinc_kernel.h"

namespace resample {

// x advanced by n successive additions of `step` (> 0), bit for bit as the loop would
// give, in a few operations per binade instead of one per addition. [any thread]
double advance_position(double x, std::uint64_t n, double step) noexcept;

// The source support and start position of a selection of output frames.
struct ResampleWindowPlan {
  __int128 start = 0;  // first source frame of the first output's support (may be negative)
  __int128 end = 0;    // exclusive end of the last output's support
  std::uint64_t input_start = 0;    // start held to [0, source_frames]
  std::uint64_t input_end = 0;      // end held to [0, source_frames]
  std::uint64_t source_frames = 0;  // frames of the whole source
  std::uint64_t output_frames = 0;  // frames in the selection
  double start_position = 0.0;      // position of the frame before the selection (−128.0 at 0)
  double ratio = 1.0;               // target rate / source rate
  std::uint32_t source_rate = 0;    // Hz, never 0
  std::uint32_t target_rate = 0;    // Hz, never 0

  friend bool operator==(const ResampleWindowPlan&, const ResampleWindowPlan&) = default;
};

// Reusable working memory of one renderer: the two channel inputs and the kernel of
// the last ratio. One call at a time; keep one per worker.
struct ResampleWindowScratch {
  struct KernelCache {
    double ratio;
    SincKernel kernel;
  };
  std::vector<float> channels[2];
  std::optional<KernelCache> kernel;
};

// `Resample` wraps a ResampleError (and shows its text); `Cancelled` follows its five
// variants as discriminant 5.
struct ResampleWindowError {
  enum class Kind : std::uint8_t { Resample, Cancelled };
  Kind kind = Kind::Resample;
  ResampleError resample;

  ResampleWindowError() = default;
  ResampleWindowError(ResampleError e) : kind(Kind::Resample), resample(std::move(e)) {}
  static ResampleWindowError cancelled() {
    ResampleWindowError e;
    e.kind = Kind::Cancelled;
    return e;
  }
  // 0..4 for the wrapped ResampleError variants, 5 for Cancelled.
  std::uint32_t discriminant() const noexcept {
    return kind == Kind::Cancelled ? 5u : static_cast<std::uint32_t>(resample.kind);
  }
  friend bool operator==(const ResampleWindowError&, const ResampleWindowError&) = default;
};

std::string error_text(const ResampleWindowError& e);
std::ostream& operator<<(std::ostream& os, const ResampleWindowError& e);

// Plans output frames [selection_start, selection_end) of the conversion of
// `source_frames` frames from `source_rate` to `target_rate` (Hz). [worker]
std::expected<ResampleWindowPlan, ResampleError> resample_selection(std::uint32_t source_rate,
                                                                    std::uint64_t source_frames,
                                                                    std::uint32_t target_rate,
                                                                    std::uint64_t selection_start,
                                                                    std::uint64_t selection_end);

// Renders `plan` from `source`, whose first frame is source frame `offset` and which
// must cover [input_start, input_end). Interleaved output at the target rate; the
// token is polled every 1024 output frames. [worker]
std::expected<pcm::AudioBuffer, ResampleWindowError> render_finite_window(
    const ResampleWindowPlan& plan, const pcm::AudioBuffer& source, std::uint64_t offset,
    ResampleWindowScratch& scratch, const pcm::CancelToken& token);

// The same with a scratch made for the call. [worker]
std::expected<pcm::AudioBuffer, ResampleWindowError> render_finite_window_default(
    const ResampleWindowPlan& plan, const pcm::AudioBuffer& source, std::uint64_t offset,
    const pcm::CancelToken& token);

// Half-open range of output frames.
struct OutputFrameRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const OutputFrameRange&, const OutputFrameRange&) = default;
};

// Output frames whose samples depend on source frames [changed_start, changed_end).
// [any thread]
std::expected<OutputFrameRange, ResampleError> resampling_impact(std::uint32_t source_rate,
                                                                 std::uint64_t source_frames,
                                                                 std::uint32_t target_rate,
                                                                 std::uint64_t changed_start,
                                                                 std::uint64_t changed_end);

}  // namespace resample
