/*
 * Shifts the formants of one slice of audio by computing only the difference the shift makes and
 * adding it to the original samples, so untouched samples keep their exact bits. process_block
 * copies the slice into one list per channel and returns it as is when no frame has a shift. Mono
 * then runs through FormantHook inside the STFT. Stereo first collects the left magnitudes, turns
 * them into gains shared by both channels, and applies those to each channel. write_block_channels
 * finally copies the wanted part into the output.
 */
#include "formant/block.h"

#include <cmath>
#include <complex>
#include <limits>
#include <new>
#include <stdexcept>

namespace fx {

using fft::stft::StftError;

namespace {

std::size_t ceil_div(std::size_t a, std::size_t b) noexcept {
  // Adding b - 1 before dividing could overflow for a large a; the remainder test cannot.
  return a / b + (a % b != 0 ? 1 : 0);
}

std::size_t frame_count(std::size_t len, std::size_t hop) noexcept {
  // Frames start at multiples of hop until one starts at or after the last sample. With hop 256,
  // 1025 samples need 5 frames (last start 1024) and 1026 samples need 6.
  return len == 0 ? 0 : ceil_div(len - 1, hop) + 1;
}

bool all_finite(std::span<const float> x) noexcept {
  for (float v : x) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// |X| in double precision, stored as f32.
float magnitude(std::complex<float> bin) noexcept {
  // The squares of large or tiny floats would overflow or vanish in single precision but fit in
  // double.
  const double re = bin.real(), im = bin.imag();
  return static_cast<float>(std::sqrt(re * re + im * im));
}

// Adds d to x where d is not exactly zero (NaN counts as nonzero), so untouched
// samples keep their bits; then every sample of x must be finite.
std::expected<void, FormantError> add_difference(std::span<float> x, std::span<const float> d) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Even adding zero can change bits, since -0.0 + 0.0 is +0.0.
    if (d[i] != 0.0f || std::isnan(d[i])) x[i] = x[i] + d[i];
  }
  if (!all_finite(x)) return std::unexpected(FormantError::of(FormantError::Kind::SignalAmplitude));
  return {};
}

// The formant change of one mono frame: passes frames whose net shift is 0 and
// multiplies the others' bins by their warped gains minus one.
class FormantHook final : public fft::stft::FrameHook {
 public:
  // Keeps only views and references, so shifts, envelope, magnitudes and scratch must outlive the
  // hook. magnitudes needs one entry per bin.
  FormantHook(std::span<const float> shifts, const FormantEnvelope& envelope,
              std::span<float> magnitudes, EnvelopeScratch& scratch)
      : shifts_(shifts), envelope_(envelope), magnitudes_(magnitudes), scratch_(scratch) {}

  std::expected<bool, StftError> passes_unchanged(std::size_t frame) override {
    // modify indexes shifts_ without a check of its own and relies on the frame having been
    // accepted here.
    if (frame >= shifts_.size()) return std::unexpected(StftError::invalid_geometry());
    return shifts_[frame] == 0.0f;
  }

  std::expected<void, StftError> modify(std::size_t frame,
                                        std::span<std::complex<float>> spectrum) override {
    for (std::size_t k = 0; k < spectrum.size(); ++k) magnitudes_[k] = magnitude(spectrum[k]);
    // The order matters: estimate reads the magnitudes and leaves the envelope in scratch_, then
    // warp_gains reads that envelope and overwrites the same magnitudes with gains minus one.
    if (auto done = envelope_.estimate(scratch_, magnitudes_); !done) return done;
    if (auto done = envelope_.warp_gains(scratch_, shifts_[frame], magnitudes_); !done) return done;
    // A gain of 1.25 is stored as 0.25, so the bin becomes just the part to be added to the
    // original.
    for (std::size_t k = 0; k < spectrum.size(); ++k) spectrum[k] *= magnitudes_[k];
    return {};
  }

 private:
  std::span<const float> shifts_;
  const FormantEnvelope& envelope_;
  std::span<float> magnitudes_;
  EnvelopeScratch& scratch_;
};

FormantError transform_error(StftError e) {
  // Cancellation keeps its own kind so that callers can tell it from a failed transform.
  if (e.kind == StftError::Kind::Cancelled) return FormantError::of(FormantError::Kind::Cancelled);
  return FormantError::wrap(std::move(e));
}

}  // namespace

std::expected<pcm::AudioBuffer, FormantError> silent_buffer_like(const pcm::AudioBuffer& like,
                                                                 std::uint64_t frames) {
  std::uint64_t samples = 0;
  // Both the sample count and its size in bytes must fit, so the product is checked first and then
  // compared with the largest float count a size_t can address.
  if (__builtin_mul_overflow(frames, like.channels(), &samples) ||
      samples > std::numeric_limits<std::size_t>::max() / sizeof(float)) {
    return std::unexpected(FormantError::of(FormantError::Kind::Capacity));
  }
  try {
    return pcm::AudioBuffer(like.layout, std::vector<float>(samples, 0.0f), like.sample_rate,
                            like.planar);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return std::unexpected(FormantError::of(FormantError::Kind::Capacity));
}

std::expected<std::vector<float>, StftError> process_mono_range(
    std::span<const float> channel, std::size_t o0, std::size_t o1, std::span<const float> shifts,
    const FormantPlan& plan, std::span<float> magnitudes, EnvelopeScratch& scratch,
    const pcm::CancelToken& cancel) {
  FormantHook hook(shifts, plan.estimator(), magnitudes, scratch);
  // The probe holds cancel by reference, which is fine because it is used only during this call.
  const fft::stft::CancelProbe probe = [&cancel] { return cancel.is_cancelled(); };
  return plan.stft().process_range(channel, o0, o1, probe, hook);
}

// Entry i of the result belongs to the frame that starts at sample i * hop and holds one magnitude
// per bin.
std::expected<std::vector<std::vector<float>>, StftError> stereo_frame_magnitudes(
    std::span<const float> left, const FormantPlan& plan) {
  if (!all_finite(left)) return std::unexpected(StftError::non_finite());
  const fft::stft::StftPlan& stft = plan.stft();
  fft::stft::StftFrameBuffers buffers = stft.frame_buffers();
  std::vector<std::vector<float>> lists(frame_count(left.size(), stft.hop()));
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (auto done = stft.analyze_frame(buffers, left, i * stft.hop()); !done) {
      return std::unexpected(std::move(done.error()));
    }
    lists[i].resize(stft.bins());
    // The buffers are reused for the next frame, so the magnitudes are copied out now.
    for (std::size_t k = 0; k < stft.bins(); ++k) lists[i][k] = magnitude(buffers.spectrum()[k]);
  }
  return lists;
}

// Works in place: each list enters holding the left channel's magnitudes and leaves holding gains
// minus one. A right channel with more frames than lists or shifts is reported as invalid
// geometry.
std::expected<void, StftError> stereo_frame_gains(std::span<const float> right,
                                                  std::vector<std::vector<float>>& lists,
                                                  std::span<const float> shifts,
                                                  const FormantPlan& plan,
                                                  EnvelopeScratch& scratch) {
  if (!all_finite(right)) return std::unexpected(StftError::non_finite());
  const fft::stft::StftPlan& stft = plan.stft();
  fft::stft::StftFrameBuffers buffers = stft.frame_buffers();
  const std::size_t frames = frame_count(right.size(), stft.hop());
  for (std::size_t i = 0; i < frames; ++i) {
    if (auto done = stft.analyze_frame(buffers, right, i * stft.hop()); !done) return done;
    if (i >= lists.size() || i >= shifts.size()) {
      return std::unexpected(StftError::invalid_geometry());
    }
    std::vector<float>& list = lists[i];
    if (shifts[i] == 0.0f) {
      // Zero means a gain of 1, so the frame adds nothing to the difference. The left magnitudes
      // must not remain here, or they would be applied as gains.
      std::fill(list.begin(), list.end(), 0.0f);
      continue;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
      const double r = magnitude(buffers.spectrum()[k]);
      const double l = list[k];
      // Magnitudes of 3 and 4 combine to 5. One envelope for both channels gives them the same
      // gains and so keeps their balance within each bin.
      list[k] = static_cast<float>(std::sqrt(r * r + l * l));
    }
    if (auto done = plan.estimator().estimate(scratch, list); !done) return done;
    if (auto done = plan.estimator().warp_gains(scratch, shifts[i], list); !done) return done;
  }
  return {};
}

std::expected<std::vector<float>, StftError> apply_frame_gains(
    std::span<const float> channel, const std::vector<std::vector<float>>& gains,
    const FormantPlan& plan) {
  const fft::stft::StftPlan& stft = plan.stft();
  fft::stft::OverlapAdd sums(stft, 0, channel.size());
  if (!all_finite(channel)) return std::unexpected(StftError::non_finite());
  fft::stft::StftFrameBuffers buffers = stft.frame_buffers();
  const std::size_t frames = frame_count(channel.size(), stft.hop());
  for (std::size_t k = 0; k < frames; ++k) {
    if (auto done = stft.analyze_frame(buffers, channel, k * stft.hop()); !done) {
      return std::unexpected(std::move(done.error()));
    }
    if (k >= gains.size()) return std::unexpected(StftError::invalid_geometry());
    const std::vector<float>& gain = gains[k];
    std::span<std::complex<float>> spectrum = buffers.spectrum();
    for (std::size_t b = 0; b < std::min(gain.size(), spectrum.size()); ++b) spectrum[b] *= gain[b];
    // The first and last bins of a real signal's spectrum, 0 Hz and half the rate, have no
    // imaginary part, so any residue is cleared before the frame is added.
    spectrum.front().imag(0.0f);
    spectrum.back().imag(0.0f);
    if (auto done = sums.add_frame(k * stft.hop(), spectrum); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  // finish is called on an rvalue, so sums must not be used afterwards.
  return std::move(sums).finish();
}

// The caller must pass s0 <= s1 within the buffer, o0 <= o1 within the slice, and a source with
// one or two channels: the count is used as a divisor, and the stereo path reads channels 0 and 1.
std::expected<BlockChannels, FormantError> process_block(
    const pcm::AudioBuffer& source, std::size_t s0, std::size_t s1, std::size_t o0, std::size_t o1,
    std::span<const float> shifts, const FormantPlan& plan, const pcm::CancelToken& cancel) {
  const std::size_t channels = static_cast<std::size_t>(source.channels());
  const std::size_t frames = source.samples.size() / channels;
  const std::size_t len = s1 - s0;
  // Samples this large could overflow the unscaled transforms of a frame.
  const float largest =
      std::numeric_limits<float>::max() / (256.0f * static_cast<float>(plan.frame_size()));
  BlockChannels block;
  block.channels.resize(channels);
  for (std::size_t c = 0; c < channels; ++c) {
    std::vector<float>& list = block.channels[c];
    list.resize(len);
    for (std::size_t f = 0; f < len; ++f) {
      // For channel 1 of frame 10 in stereo, planar data is read at frames + 10 and interleaved
      // data at 21.
      const float x = source.planar ? source.samples[c * frames + s0 + f]
                                    : source.samples[(s0 + f) * channels + c];
      // With a frame size of 2048 the limit is about 6.5e32.
      if (!std::isfinite(x) || std::fabs(x) > largest) {
        return std::unexpected(FormantError::of(FormantError::Kind::SignalAmplitude));
      }
      list[f] = x;
    }
  }
  // An empty shifts list also counts as unchanged.
  if (std::all_of(shifts.begin(), shifts.end(), [](float s) { return s == 0.0f; })) return block;

  EnvelopeScratch scratch = plan.estimator().scratch();
  if (channels == 1) {
    std::vector<float> magnitudes(plan.stft().bins(), 0.0f);
    auto difference =
        process_mono_range(block.channels[0], o0, o1, shifts, plan, magnitudes, scratch, cancel);
    if (!difference) return std::unexpected(transform_error(std::move(difference.error())));
    // The mono difference covers only o0 to o1, so it is added to that part of the slice.
    if (auto added = add_difference(std::span(block.channels[0]).subspan(o0, o1 - o0), *difference);
        !added) {
      return std::unexpected(added.error());
    }
    return block;
  }

  auto lists = stereo_frame_magnitudes(block.channels[0], plan);
  if (!lists) return std::unexpected(FormantError::wrap(std::move(lists.error())));
  if (auto done = stereo_frame_gains(block.channels[1], *lists, shifts, plan, scratch); !done) {
    return std::unexpected(FormantError::wrap(std::move(done.error())));
  }
  // The gains were fixed from both original channels before this loop, so changing the left
  // channel here does not affect the right one. Each difference spans the whole slice.
  for (std::vector<float>& channel : block.channels) {
    auto difference = apply_frame_gains(channel, *lists, plan);
    if (!difference) return std::unexpected(FormantError::wrap(std::move(difference.error())));
    if (auto added = add_difference(channel, *difference); !added) {
      return std::unexpected(added.error());
    }
  }
  return block;
}

void write_block_channels(pcm::AudioBuffer& output, const BlockChannels& block, std::uint64_t start,
                          std::uint64_t end, std::uint64_t out_start, std::uint64_t out_end,
                          std::uint64_t slice_start) {
  const std::size_t channels = block.channels.size();
  // output is expected to hold exactly the frames start to end, since total is also the distance
  // between planar channels.
  const std::size_t total = static_cast<std::size_t>(end - start);
  for (std::size_t c = 0; c < channels; ++c) {
    const std::vector<float>& list = block.channels[c];
    for (std::uint64_t p = out_start; p < out_end; ++p) {
      // Two origins are in play: with start 1000 and slice_start 3000, position 5000 goes from
      // list entry 2000 to output frame 4000. out_start must not lie before either origin, or the
      // unsigned subtraction wraps.
      const std::size_t f = static_cast<std::size_t>(p - start);
      const float x = list[static_cast<std::size_t>(p - slice_start)];
      if (output.planar) {
        output.samples[c * total + f] = x;
      } else {
        output.samples[f * channels + c] = x;
      }
    }
  }
}

}  // namespace fx
