/*
 * Runs a signal range through analysis, a caller's hook and overlap-add. process_range checks its
 * input, picks the frames that reach the range and asks the hook about each one: an unchanged
 * frame adds only its window squares, while another is analysed, modified and resynthesised into
 * the accumulator. finish comes last and divides the sums. The plan's data is shared and only read
 * after creation; frame buffers and accumulator belong to a single call. An error in any frame
 * abandons the partial output.
 */
#include "fft/stft/invertible.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/saturate.h"
#include "stft/plan_data.h"

namespace fft::stft {

std::string error_text(const StftError& e) {
  switch (e.kind) {
    case StftError::Kind::InvalidGeometry:
      return "invalid STFT geometry";
    case StftError::Kind::NonFinite:
      return "STFT input contains a nonfinite value";
    case StftError::Kind::Cancelled:
      return "STFT cancelled";
    case StftError::Kind::Fft:
      return fmt::format("FFT failed: {}", e.message);
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const StftError& e) {
  return os << error_text(e);
}

// With centre 2, half 4 and end 100 the span is 0..6. A centre far beyond the end gives first
// above last, for example (16, 10) for centre 20, half 4 and end 10, so callers must loop with a
// less-than test.
std::pair<std::size_t, std::size_t> frame_span(std::size_t centre, std::size_t half,
                                               std::size_t end) noexcept {
  return {base::saturating_sub(centre, half), std::min(end, base::saturating_add(centre, half))};
}

namespace {

bool all_finite(std::span<const float> values) noexcept {
  return std::all_of(values.begin(), values.end(), [](float x) { return std::isfinite(x); });
}

// ceil(a / b) for b > 0.
std::size_t ceil_div(std::size_t a, std::size_t b) noexcept {
  // Adding the remainder test instead of b - 1 to a avoids overflow for large a.
  return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace

std::expected<StftPlan, StftError> StftPlan::create(std::size_t frame_size, std::size_t hop) {
  // A hop of at most N/2 keeps every position divisible later: the window is zero only at index 0,
  // and at the largest hop that sample is the centre of the previous frame, where the window is 1.
  if (frame_size % 2 != 0 || frame_size < 4 || frame_size > 65536 || hop < 1 ||
      hop > frame_size / 2) {
    return std::unexpected(StftError::invalid_geometry());
  }
  auto forward = RealForwardFft::plan(frame_size);
  if (!forward) return std::unexpected(StftError::fft(forward.error()));
  auto inverse = RealInverseFft::plan(frame_size);
  if (!inverse) return std::unexpected(StftError::fft(inverse.error()));
  auto data = std::make_shared<detail::StftPlanData>();
  data->frame_size = frame_size;
  data->hop = hop;
  data->window.resize(frame_size);
  // Dividing by N rather than N - 1 makes the window periodic: N = 4 gives 0, 0.707, 1, 0.707. At
  // hop N/2 the squares of overlapping frames then sum to 1.
  for (std::size_t n = 0; n < frame_size; ++n) {
    data->window[n] = static_cast<float>(
        std::sin(std::numbers::pi * static_cast<double>(n) / static_cast<double>(frame_size)));
  }
  data->forward = std::move(*forward);
  data->inverse = std::move(*inverse);
  return StftPlan(std::move(data));
}

std::size_t StftPlan::frame_size() const noexcept {
  return data_->frame_size;
}
std::size_t StftPlan::hop() const noexcept {
  return data_->hop;
}
std::span<const float> StftPlan::window() const noexcept {
  return data_->window;
}

StftFrameBuffers StftPlan::frame_buffers() const {
  return StftFrameBuffers(data_->frame_size);
}

std::expected<void, StftError> StftPlan::analyze_frame(StftFrameBuffers& buffers,
                                                       std::span<const float> signal,
                                                       std::size_t centre) const {
  const std::size_t n = data_->frame_size;
  const std::size_t half = n / 2;
  float* frame = buffers.frame_.data();
  // The buffer is reused between frames; clearing it keeps the previous frame from showing where
  // this one lies outside the signal.
  std::fill(frame, frame + n, 0.0f);
  const auto [first, last] = frame_span(centre, half, signal.size());
  const float* window = data_->window.data();
  // Window index of sample i is i - centre + half, never negative for i >= first.
  for (std::size_t i = first; i < last; ++i) {
    // half is added before centre is subtracted because i may be below centre: i = 0, half 4 and
    // centre 2 give index 2.
    const std::size_t v = i + half - centre;
    frame[v] = signal[i] * window[v];
  }
  data_->forward->execute(buffers.frame_, buffers.spectrum_);
  return {};
}

// end_ is raised to start when end is smaller, and the lengths of out_ and norm_ use it, so it
// must stay declared before them.
OverlapAdd::OverlapAdd(const StftPlan& plan, std::size_t start, std::size_t end)
    : plan_(plan.data_),
      time_(plan.data_->frame_size),
      scratch_(plan.data_->inverse->scratch_length()),
      start_(start),
      end_(std::max(start, end)),
      out_(end_ - start_, 0.0f),
      norm_(end_ - start_, 0.0f) {}

std::expected<void, StftError> OverlapAdd::add_frame(
    std::size_t centre, std::span<const std::complex<float>> spectrum) {
  // This check and the transform both come before the sums are touched, so a failing frame leaves
  // the accumulator as it was.
  for (const std::complex<float>& bin : spectrum) {
    if (!std::isfinite(bin.real()) || !std::isfinite(bin.imag())) {
      return std::unexpected(StftError::non_finite());
    }
  }
  if (auto done = plan_->inverse->execute(spectrum, time_, scratch_); !done) {
    return std::unexpected(StftError::fft(std::move(done.error())));
  }
  const std::size_t n = plan_->frame_size;
  const std::size_t half = n / 2;
  const auto [lower, upper] = frame_span(centre, half, end_);
  const float scale = 1.0f / static_cast<float>(n);
  const float* window = plan_->window.data();
  const float* y = time_.data();
  // Starting no lower than start_ keeps i - start_ from wrapping for frames that begin before the
  // range.
  for (std::size_t i = std::max(lower, start_); i < upper; ++i) {
    const std::size_t v = i + half - centre;
    // The window is applied a second time here, so an unmodified sample x adds x * w * w, matched
    // by w * w in norm_. With weights 0.6 and 0.8, x = 3 sums to 1.08 + 1.92 over 0.36 + 0.64,
    // again 3.
    out_[i - start_] += scale * y[v] * window[v];
    norm_[i - start_] += window[v] * window[v];
  }
  return {};
}

void OverlapAdd::add_unchanged_frame(std::size_t centre) noexcept {
  const std::size_t half = plan_->frame_size / 2;
  const auto [lower, upper] = frame_span(centre, half, end_);
  const float* window = plan_->window.data();
  for (std::size_t i = std::max(lower, start_); i < upper; ++i) {
    const std::size_t v = i + half - centre;
    // The weight counts although no samples are added: where two frames overlap with squares of
    // 0.5 each and one passes unchanged, the output is half of what the other alone would give.
    norm_[i - start_] += window[v] * window[v];
  }
}

std::vector<float> OverlapAdd::finish() && {
  // Each position needs at least one added frame with a nonzero weight there, otherwise this
  // divides zero by zero. The frame range chosen in process_range provides that.
  for (std::size_t i = 0; i < out_.size(); ++i) out_[i] = out_[i] / norm_[i];
  time_ = {};
  scratch_ = {};
  std::vector<float>().swap(norm_);
  return std::move(out_);
}

std::expected<std::vector<float>, StftError> StftPlan::process_range(std::span<const float> signal,
                                                                     std::size_t start,
                                                                     std::size_t end,
                                                                     const CancelProbe& cancelled,
                                                                     FrameHook& hook) const {
  const std::size_t len = signal.size();
  if (end < start || len < end) return std::unexpected(StftError::invalid_geometry());
  if (!all_finite(signal)) return std::unexpected(StftError::non_finite());
  if (start == end) return std::vector<float>();

  const std::size_t half = data_->frame_size / 2;
  const std::size_t hop = data_->hop;
  // The frames whose window reaches into start .. end, limited to the signal's own.
  const std::size_t j0 = start + 1 < half ? 0 : ceil_div(start + 1 - half, hop);
  // The last centre lies at or beyond the last sample: len 10 and hop 4 give ceil(9 / 4) + 1 = 4
  // frames, centred on 0, 4, 8 and 12.
  const std::size_t signal_frames = ceil_div(len - 1, hop) + 1;
  // j1 is exclusive. With end 12, half 4 and hop 2 it is at most 8: the frame centred on 14 starts
  // at sample 10, but the one on 16 starts at 12, past the range.
  const std::size_t j1 = std::min(signal_frames, ceil_div(base::saturating_add(end, half), hop));

  OverlapAdd accumulator(*this, start, end);
  StftFrameBuffers buffers = frame_buffers();
  for (std::size_t j = j0; j < j1; ++j) {
    // An empty probe means the run cannot be cancelled.
    if (cancelled && cancelled()) return std::unexpected(StftError::cancelled());
    const std::size_t centre = j * hop;
    auto unchanged = hook.passes_unchanged(j);
    if (!unchanged) return std::unexpected(std::move(unchanged.error()));
    if (*unchanged) {
      accumulator.add_unchanged_frame(centre);
      continue;
    }
    if (auto analysed = analyze_frame(buffers, signal, centre); !analysed) {
      return std::unexpected(std::move(analysed.error()));
    }
    std::span<std::complex<float>> spectrum = buffers.spectrum();
    if (auto modified = hook.modify(j, spectrum); !modified) {
      return std::unexpected(std::move(modified.error()));
    }
    // Bins 0 and N/2 of a real signal have no imaginary part, and add_frame fails if one is left
    // there. Clearing it lets a hook rotate the phase of all bins alike.
    spectrum.front().imag(0.0f);
    spectrum.back().imag(0.0f);
    if (auto added = accumulator.add_frame(centre, spectrum); !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  return std::move(accumulator).finish();
}

}  // namespace fft::stft
