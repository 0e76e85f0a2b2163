/*
 * Measures how much the shape of the sound's spectrum changes from one pitched frame to the next,
 * giving one flux value per frame. The source rate fixes a decimation and a window length, then
 * each pitched frame has a window of the mono mix cut around it, transformed, scaled to a unit sum
 * and compared with the magnitudes kept from the frame before. Unpitched frames get 0 and clear
 * that history, so frames must be visited in order. The whole-track form stores the flux with the
 * voicing, rates and hop it belongs to, which lets a later user check the match.
 */
#include <algorithm>
#include <bit>
#include <cstdint>

#include "fft/spectral_flux.h"
#include "fft/stft_spectrum.h"
#include "pitch/notes/analysis/note_spectrum.h"

namespace pitch {

namespace {

constexpr std::uint32_t kDecimatedRateCeiling = 48000;  // Hz
constexpr std::size_t kMinWindow = 256;
constexpr std::size_t kMaxWindow = 2048;
// A spectrum whose magnitudes sum below this is divided by it instead, so a
// silent window stays near zero rather than blowing up.
constexpr float kNormFloor = 1.1920929e-7f;

// Reads the mono mix of source frames, 0 outside the buffer.
class MonoReader {
 public:
  // Keeps a raw pointer into the buffer's samples, so the buffer must outlive the reader and not
  // be resized.
  explicit MonoReader(const pcm::AudioBuffer& audio)
      : samples_(audio.samples.data()),
        frames_(static_cast<std::int64_t>(audio.frames())),
        stereo_(audio.layout.is_stereo()),
        planar_(audio.planar) {}

  float at(std::int64_t frame) const noexcept {
    // Windows near either end of the source reach outside it, and this pads them with silence.
    if (frame < 0 || frame >= frames_) return 0.0f;
    if (!stereo_) return samples_[frame];
    // Planar data holds the whole left channel and then the right, so the right sample lies
    // frames_ further on; interleaved data alternates the two.
    const float left = planar_ ? samples_[frame] : samples_[2 * frame];
    const float right = planar_ ? samples_[frames_ + frame] : samples_[2 * frame + 1];
    return (left + right) / 2.0f;
  }

 private:
  const float* samples_;
  std::int64_t frames_;
  bool stereo_;
  bool planar_;
};

}  // namespace

// At 44100 Hz the decimation is 1 and 980 rounds up to a window of 1024. At 96000 Hz it is 2, and
// 48000 / 45 = 1066 gives 2048.
SpectrumGeometry spectrum_geometry(std::uint32_t source_rate) noexcept {
  SpectrumGeometry g;
  // This is a division rounded up, so 48001 Hz already gives 2. The minimum of 1 keeps the next
  // division defined for a rate of 0.
  g.decimation = std::max<std::uint32_t>(
      1, source_rate / kDecimatedRateCeiling + (source_rate % kDecimatedRateCeiling != 0));
  g.effective_rate = source_rate / g.decimation;
  // About 45 windows a second of the decimated signal.
  g.window = g.effective_rate < 90 ? kMinWindow
                                   : std::clamp(std::bit_ceil<std::size_t>(g.effective_rate / 45),
                                                kMinWindow, kMaxWindow);
  return g;
}

std::expected<std::vector<float>, NoteAnalysisError> note_onset_flux(
    const PitchTrack& track, const pcm::AudioBuffer& audio, std::span<const PitchFrame> frames,
    const pcm::CancelToken& cancel) {
  if (!audio.validate()) {
    return std::unexpected(NoteAnalysisError::invalid("invalid PCM for note spectrum"));
  }
  if (audio.sample_rate != track.source_rate || audio.frames() != track.source_frames) {
    return std::unexpected(
        NoteAnalysisError::invalid("note spectrum source differs from pitch analysis"));
  }
  const SpectrumGeometry geometry = spectrum_geometry(track.source_rate);
  auto plan = fft::StftSpectrum::create(geometry.window);
  if (!plan) return std::unexpected(NoteAnalysisError::spectrum(fft::error_text(plan.error())));

  const MonoReader mono(audio);
  const std::int64_t step = geometry.decimation;
  // Places the frame's position at index window / 2. The lead is in source frames, hence the
  // factor of step.
  const std::int64_t lead = static_cast<std::int64_t>(geometry.window / 2) * step;
  std::vector<float> window(geometry.window);
  std::vector<float> previous(geometry.window / 2 + 1, 0.0f);
  std::vector<float> flux(frames.size(), 0.0f);
  for (std::size_t t = 0; t < frames.size(); ++t) {
    if (cancel.is_cancelled()) return std::unexpected(NoteAnalysisError::cancelled());
    if (!frames[t].pitch) {
      // The first pitched frame after a gap is compared with an empty spectrum, just like the
      // first frame of the list.
      std::fill(previous.begin(), previous.end(), 0.0f);
      continue;
    }
    // A valid position lies below the source length, which the buffer holds; the
    // cap only keeps the index arithmetic of a broken track defined.
    const std::int64_t position = static_cast<std::int64_t>(
        std::min<std::uint64_t>(frames[t].source_position, track.source_frames));
    const std::int64_t start = position - lead;
    for (std::size_t j = 0; j < window.size(); ++j) {
      window[j] = mono.at(start + static_cast<std::int64_t>(j) * step);
    }
    auto current = plan->magnitudes(window, window.size());
    if (!current) {
      return std::unexpected(NoteAnalysisError::spectrum(fft::error_text(current.error())));
    }
    float total = 0.0f;
    for (float m : *current) total += m;
    // Scaling to a unit sum removes loudness, so a sound that only gets louder keeps the same
    // spectrum here.
    const float divisor = total < kNormFloor ? kNormFloor : total;
    for (float& m : *current) m /= divisor;
    flux[t] = fft::spectral_flux(previous, *current) * static_cast<float>(current->size());
    previous = std::move(*current);
  }
  return flux;
}

std::expected<NoteSpectrum, NoteAnalysisError> NoteSpectrum::analyze(
    const PitchTrack& track, const pcm::AudioBuffer& audio, const pcm::CancelToken& cancel) {
  if (!track.validate()) {
    return std::unexpected(NoteAnalysisError::invalid("invalid pitch track for spectrum"));
  }
  // Passing all frames keeps flux and voiced the same length, with index k meaning track frame k
  // in both.
  auto flux = note_onset_flux(track, audio, track.frames, cancel);
  if (!flux) return std::unexpected(std::move(flux.error()));
  NoteSpectrum spectrum;
  spectrum.voiced.reserve(track.frames.size());
  for (const PitchFrame& f : track.frames) spectrum.voiced.push_back(f.pitch.has_value());
  spectrum.flux = std::move(*flux);
  spectrum.source_frames = track.source_frames;
  spectrum.source_rate = track.source_rate;
  spectrum.analysis_rate = track.analysis_rate;
  spectrum.analysis_hop = track.analysis_hop;
  return spectrum;
}

}  // namespace pitch
