#include "tonality/spectral_frames.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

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

// The spectra of every frame, computed from one reused slice.
std::expected<std::vector<fft::SpectrumFrame>, fft::StftError> spectra_of(
    const fft::StftSpectrum& stft, std::span<const float> signal, const fft::FrameParams& params) {
  std::vector<fft::SpectrumFrame> spectra;
  const std::size_t count = frame_count(signal.size(), params.hop);
  spectra.reserve(count);
  fft::FrameSlice slice;
  for (std::size_t i = 0; i < count; ++i) {
    cut_slice(signal, params, i, slice);
    auto magnitudes = stft.magnitudes(slice.samples, params.frame_size);
    if (!magnitudes) return std::unexpected(std::move(magnitudes.error()));
    spectra.push_back(fft::SpectrumFrame{std::move(*magnitudes), slice.time});
  }
  return spectra;
}

float song_tuning(std::span<const fft::SpectrumFrame> spectra, const fft::FrameParams& params) {
  float numerator = 0.0f;
  float denominator = 0.0f;
  for (std::size_t i = 0; i < spectra.size(); i += 4) {
    float weight = 0.0f;
    for (float m : spectra[i].magnitudes) weight += m;
    weight = std::max(weight, 0.0f);
    if (!(weight > kEnergyFloor)) continue;
    if (auto t =
            estimate_frame_tuning(spectra[i].magnitudes, params.sample_rate, params.frame_size)) {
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
  const std::size_t n = rate < 32000 ? 8192 : 16384;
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

  auto mono = spectra_of(*stft, input.mono(), params);
  if (!mono) return std::unexpected(SpectralAnalysisError::from_stft(std::move(mono.error())));
  const float tuning = song_tuning(*mono, params);
  const float rate = static_cast<float>(params.sample_rate);
  const float size = static_cast<float>(params.frame_size);
  const std::size_t lo = base::saturating_floor<std::size_t>(40.0f * size / rate);
  const std::size_t hi = base::saturating_ceil<std::size_t>(5500.0f * size / rate);
  const auto mono_harmonic = harmonic_persistence(*mono, lo, hi);

  std::vector<fft::SpectrumFrame> side_spectra;
  std::vector<std::vector<float>> side_harmonic;
  const auto side = input.side();
  if (side) {
    auto s = spectra_of(*stft, *side, params);
    if (!s) return std::unexpected(SpectralAnalysisError::from_stft(std::move(s.error())));
    side_spectra = std::move(*s);
    side_harmonic = harmonic_persistence(side_spectra, lo, hi);
  }

  FrameAnalysisContext context;
  context.frame_size = params.frame_size;
  context.hop = params.hop;
  context.sample_rate = params.sample_rate;
  context.tuning_cents = tuning;
  context.duration = input.duration();
  context.min_rms = config.min_rms;
  const float half_frame = size / rate * 0.5f;

  // The frame pass reads a slice only for the energy around the frame's centre, so
  // each frame's slices are cut just before it is analysed and then reused.
  const std::size_t count = std::min({mono->size(), mono_harmonic.size()});
  std::vector<FrameAnalysis> frames;
  frames.reserve(count);
  fft::FrameSlice mono_slice;
  fft::FrameSlice side_slice;
  for (std::size_t i = 0; i < count; ++i) {
    const fft::SpectrumFrame& spectrum = (*mono)[i];
    if (!(spectrum.time + half_frame < context.duration)) continue;
    cut_slice(input.mono(), params, i, mono_slice);
    FrameAnalysisContext frame_context = context;
    if (side && i < side_spectra.size() && i < side_harmonic.size()) {
      cut_slice(*side, params, i, side_slice);
      // The side lists seen by this frame start at its own index.
      frame_context.side_spectra = std::span<const fft::SpectrumFrame>(side_spectra).subspan(i, 1);
      frame_context.side_harmonic =
          std::span<const std::vector<float>>(side_harmonic).subspan(i, 1);
      frame_context.side_slices = std::span<const fft::FrameSlice>(&side_slice, 1);
    }
    frames.push_back(analyze_frame(frame_context, 0, spectrum, mono_slice, mono_harmonic[i]));
  }
  smooth_evidence(frames, config.smoothing_seconds);
  return frames;
}

}  // namespace tonality
