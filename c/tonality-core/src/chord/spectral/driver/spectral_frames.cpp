#include "tonality/spectral_frames.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/saturate.h"
#include "tonality/evidence_smoothing.h"
#include "tonality/harmonic_persistence.h"

namespace tonality {

namespace {

using spectrum::kEnergyFloor;

// Copies frame `index` of the signal (zero-padded past its end) into `slice`,
// reusing its storage: the driver never holds more than one slice per signal.
void cut_slice(std::span<const float> signal, const fft::FrameParams& params, std::size_t index,
               fft::FrameSlice& slice) {
  const std::size_t start = index * params.hop;
  slice.samples.assign(params.frame_size, 0.0f);
  if (start < signal.size()) {
    const std::size_t count = std::min(params.frame_size, signal.size() - start);
    std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(start), count, slice.samples.begin());
  }
  slice.index = index;
  slice.start = start;
  slice.time = static_cast<float>(start) / static_cast<float>(params.sample_rate);
}

std::size_t frame_count(std::size_t len, std::size_t hop) {
  return len == 0 ? 0 : (len - 1) / hop + 1;
}

// The spectra of one signal, made frame by frame from one reused slice and kept
// only while the harmonic persistence of a frame still reads them (three frames
// either side), so that memory does not grow with the song.
class SpectrumStream {
 public:
  SpectrumStream(const fft::StftSpectrum& stft, std::span<const float> signal,
                 const fft::FrameParams& params)
      : stft_(stft),
        signal_(signal),
        params_(params),
        count_(frame_count(signal.size(), params.hop)) {
    window_.reserve(2 * kPersistenceReach + 1);
  }

  std::size_t count() const noexcept { return count_; }

  // Frame t and its neighbours are held from here on; frames before them are dropped.
  std::expected<void, fft::StftError> advance_to(std::size_t t) {
    const std::size_t wanted = std::min(t + kPersistenceReach + 1, count_);
    while (next_ < wanted) {
      cut_slice(signal_, params_, next_, slice_);
      auto magnitudes = stft_.magnitudes(slice_.samples, params_.frame_size);
      if (!magnitudes) return std::unexpected(std::move(magnitudes.error()));
      window_.push_back(fft::SpectrumFrame{std::move(*magnitudes), slice_.time});
      ++next_;
    }
    const std::size_t keep_from = t >= kPersistenceReach ? t - kPersistenceReach : 0;
    if (keep_from > first_) {
      const std::size_t drop = std::min(keep_from - first_, window_.size());
      window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(drop));
      first_ += drop;
    }
    return {};
  }

  // Valid for the frame last advanced to.
  const fft::SpectrumFrame& spectrum(std::size_t t) const { return window_[t - first_]; }
  std::vector<float> harmonic(std::size_t t, std::size_t lo, std::size_t hi) const {
    return harmonic_persistence_frame(window_, t - first_, lo, hi);
  }

 private:
  const fft::StftSpectrum& stft_;
  std::span<const float> signal_;
  fft::FrameParams params_;
  std::size_t count_;
  std::vector<fft::SpectrumFrame> window_;  // frames first_ .. next_ - 1
  std::size_t first_ = 0;
  std::size_t next_ = 0;
  fft::FrameSlice slice_;
};

// The song's tuning from every fourth mono spectrum, weighted by its magnitude sum.
std::expected<float, fft::StftError> song_tuning(const fft::StftSpectrum& stft,
                                                 std::span<const float> mono,
                                                 const fft::FrameParams& params) {
  float numerator = 0.0f;
  float denominator = 0.0f;
  fft::FrameSlice slice;
  const std::size_t count = frame_count(mono.size(), params.hop);
  for (std::size_t i = 0; i < count; i += 4) {
    cut_slice(mono, params, i, slice);
    auto magnitudes = stft.magnitudes(slice.samples, params.frame_size);
    if (!magnitudes) return std::unexpected(std::move(magnitudes.error()));
    float weight = 0.0f;
    for (float m : *magnitudes) weight += m;
    weight = std::max(weight, 0.0f);
    if (!(weight > kEnergyFloor)) continue;
    if (auto t = estimate_frame_tuning(*magnitudes, params.sample_rate, params.frame_size)) {
      numerator += *t * weight;
      denominator += weight;
    }
  }
  if (!(denominator > kEnergyFloor)) return 0.0f;
  return std::clamp(numerator / denominator, -50.0f, 50.0f);
}

}  // namespace

std::string error_text(const SpectralAnalysisError& e) {
  if (e.kind == SpectralAnalysisErrorKind::UnsupportedSampleRate) {
    return fmt::format("unsupported sample rate for chord analysis: {} Hz ({} to {} Hz)",
                       e.sample_rate, kMinAnalysisRate, kMaxAnalysisRate);
  }
  return fft::error_text(e.stft);
}

std::ostream& operator<<(std::ostream& os, const SpectralAnalysisError& e) {
  return os << error_text(e);
}

fft::FrameParams spectral_geometry(std::uint32_t sample_rate) noexcept {
  const std::uint32_t rate = std::max<std::uint32_t>(sample_rate, 1);
  // 8192 samples below 32 kHz and 16384 from there span the same time (about
  // 0.37 s, 2.7 Hz bins) at 22.05 and 44.1 kHz. The frame keeps doubling at 64
  // and 128 kHz, so that a 96 kHz copy is analysed as its 48 kHz original
  // rather than with half the resolution and, at 192 kHz, a hop cut short.
  std::size_t n = 8192;
  for (std::uint32_t edge = 32000; rate >= edge && edge <= 128000; edge *= 2) n *= 2;
  const std::size_t hop = std::clamp<std::size_t>(
      base::saturating_round<std::size_t>(static_cast<float>(rate) / 10.0f), 256, n);
  return {n, hop, rate};
}

std::optional<float> estimate_frame_tuning(std::span<const float> magnitudes,
                                           std::uint32_t sample_rate, std::size_t fft_size) {
  if (sample_rate == 0 || magnitudes.empty() || fft_size == 0) return std::nullopt;
  float sum = 0.0f;
  float weights = 0.0f;
  const float rate = static_cast<float>(sample_rate);
  const float n = static_cast<float>(fft_size);
  for (std::size_t i = 1; i < magnitudes.size(); ++i) {
    const float f = static_cast<float>(i) * rate / n;
    if (f < 50.0f) continue;
    if (f > 5000.0f) break;
    const float m = 12.0f * std::log2(f / 440.0f) + 69.0f;
    const float deviation = (m - std::round(m)) * 100.0f;
    const float w = std::max(magnitudes[i], 0.0f);
    sum += deviation * w;
    weights += w;
  }
  if (!(weights > kEnergyFloor)) return std::nullopt;
  return std::clamp(sum / weights, -50.0f, 50.0f);
}

std::expected<std::vector<FrameAnalysis>, SpectralAnalysisError> spectral_frames(
    const TonalSpectralInput& input, const SpectralChordConfig& config) {
  if (input.sample_rate() < kMinAnalysisRate || input.sample_rate() > kMaxAnalysisRate) {
    return std::unexpected(SpectralAnalysisError::unsupported_sample_rate(input.sample_rate()));
  }
  if (!(input.duration() > 0.0f) || input.mono().empty()) return std::vector<FrameAnalysis>{};
  const fft::FrameParams params = spectral_geometry(input.sample_rate());
  auto stft = fft::StftSpectrum::create(params.frame_size);
  if (!stft) return std::unexpected(SpectralAnalysisError::from_stft(std::move(stft.error())));

  auto tuning = song_tuning(*stft, input.mono(), params);
  if (!tuning) return std::unexpected(SpectralAnalysisError::from_stft(std::move(tuning.error())));
  const float rate = static_cast<float>(params.sample_rate);
  const float size = static_cast<float>(params.frame_size);
  const std::size_t lo = base::saturating_floor<std::size_t>(40.0f * size / rate);
  const std::size_t hi = base::saturating_ceil<std::size_t>(5500.0f * size / rate);

  FrameAnalysisContext context;
  context.frame_size = params.frame_size;
  context.hop = params.hop;
  context.sample_rate = params.sample_rate;
  context.tuning_cents = *tuning;
  context.duration = input.duration();
  context.min_rms = config.min_rms;
  const float half_frame = size / rate * 0.5f;

  // Spectra, harmonic spectra and slices are made for each frame just before it
  // is analysed and dropped once no later frame reads them.
  SpectrumStream mono(*stft, input.mono(), params);
  std::optional<SpectrumStream> side;
  if (input.side()) side.emplace(*stft, *input.side(), params);
  std::vector<FrameAnalysis> frames;
  frames.reserve(mono.count());
  fft::FrameSlice mono_slice;
  fft::FrameSlice side_slice;
  for (std::size_t i = 0; i < mono.count(); ++i) {
    if (auto r = mono.advance_to(i); !r) {
      return std::unexpected(SpectralAnalysisError::from_stft(std::move(r.error())));
    }
    if (side && i < side->count()) {
      if (auto r = side->advance_to(i); !r) {
        return std::unexpected(SpectralAnalysisError::from_stft(std::move(r.error())));
      }
    }
    const fft::SpectrumFrame& spectrum = mono.spectrum(i);
    if (!(spectrum.time + half_frame < context.duration)) continue;
    cut_slice(input.mono(), params, i, mono_slice);
    FrameAnalysisContext frame_context = context;
    std::vector<float> side_harmonic;
    if (side && i < side->count()) {
      cut_slice(*input.side(), params, i, side_slice);
      side_harmonic = side->harmonic(i, lo, hi);
      // The side lists seen by this frame start at its own index.
      frame_context.side_spectra = std::span<const fft::SpectrumFrame>(&side->spectrum(i), 1);
      frame_context.side_harmonic = std::span<const std::vector<float>>(&side_harmonic, 1);
      frame_context.side_slices = std::span<const fft::FrameSlice>(&side_slice, 1);
    }
    const std::vector<float> mono_harmonic = mono.harmonic(i, lo, hi);
    frames.push_back(analyze_frame(frame_context, 0, spectrum, mono_slice, mono_harmonic));
  }
  smooth_evidence(frames, config.smoothing_seconds);
  return frames;
}

}  // namespace tonality
