/*
 * Turns an audio buffer into a tempo and a uniform beat grid. The samples are averaged down to a
 * mono signal of at most 24 kHz, its STFT feeds the tempogram, and the tempo chosen from the peaks
 * is laid out as beats from time zero. Songs longer than a minute are judged by three excerpts,
 * but the grid spans their full length. A step that cannot go on ends the analysis with an error
 * value whose text names the cause.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "bpm/responsive_tempo.h"
#include "bpm/tempogram.h"
#include "fft/stft_spectrum.h"

namespace bpm::responsive {

namespace {

constexpr std::uint64_t kMaxAnalysisRate = 24000;
constexpr std::uint64_t kLongSongSeconds = 60;
constexpr std::uint64_t kExcerptSeconds = 20;
constexpr std::size_t kMinSignal = 1024;
constexpr float kFlatness = 0.00001f;
constexpr std::size_t kFrame = 1024;
constexpr std::size_t kHop = 512;
// A header may claim any rate; outside this range the analysis refuses to start.
constexpr std::uint32_t kMinSongRate = 8000;
constexpr std::uint32_t kMaxSongRate = 192000;

std::unexpected<TempoAnalysisError> fail(std::string text) {
  return std::unexpected(TempoAnalysisError{std::move(text)});
}

// Sample (frame, channel) of an interleaved or planar buffer.
float sample_at(const pcm::AudioBuffer& audio, std::uint64_t frame, std::uint64_t channel,
                std::uint64_t frames, std::uint64_t channels) {
  // The frame count is the stride between planar channels, so it must be that of the whole buffer,
  // not of an excerpt. In stereo, frame 1 of channel 0 is index 1 when planar and index 2 when
  // interleaved.
  return audio.planar ? audio.samples[channel * frames + frame]
                      : audio.samples[frame * channels + channel];
}

}  // namespace

std::string error_text(const TempoAnalysisError& e) {
  return fmt::format("analysis failed: {}", e.text);
}

std::ostream& operator<<(std::ostream& os, const TempoAnalysisError& e) {
  return os << error_text(e);
}

std::expected<TempoAnalysis, TempoAnalysisError> analyze_tempo(const pcm::AudioBuffer& audio,
                                                               BpmRange preferred_bpm_range) {
  const std::uint64_t c = audio.channels();
  if (audio.sample_rate == 0 || c == 0) {
    return fail("tempo analysis requires a valid sample rate and channel layout");
  }
  if (audio.sample_rate < kMinSongRate || audio.sample_rate > kMaxSongRate) {
    return fail(fmt::format("tempo analysis supports sample rates of {} to {} Hz, not {} Hz",
                            kMinSongRate, kMaxSongRate, audio.sample_rate));
  }
  if (audio.samples.size() < c) return fail("cannot analyze tempo for empty audio");

  const std::uint64_t rate = audio.sample_rate;
  // Rounding up keeps the reduced rate at or under the limit: 44100 Hz gives a factor of 2 and
  // thus 22050 Hz, while 22050 Hz gives 1 and stays as it is.
  const std::uint64_t f =
      std::max<std::uint64_t>(1, (rate + kMaxAnalysisRate - 1) / kMaxAnalysisRate);
  const std::uint32_t analysis_rate = static_cast<std::uint32_t>(rate / f);
  const std::uint64_t n = audio.samples.size() / c;

  struct Window {
    std::uint64_t start, end;
  };
  std::vector<Window> windows;
  if (rate * kLongSongSeconds < n) {
    const std::uint64_t length = rate * kExcerptSeconds;
    // Centres at one, three and five sixths keep the excerpts apart, since a third of the song is
    // over 20 s here. A 70 s song gives roughly 1.7 to 21.7, 25 to 45 and 48.3 to 68.3 s. The
    // comparison keeps the unsigned subtraction from wrapping.
    for (std::uint64_t m : {n / 6, n / 2, 5 * n / 6}) {
      const std::uint64_t start = std::min(m > length / 2 ? m - length / 2 : 0, n - length);
      windows.push_back({start, start + length});
    }
  } else {
    windows.push_back({0, n});
  }

  std::vector<float> signal;
  for (const Window& w : windows) {
    for (std::uint64_t block = w.start; block < w.end; block += f) {
      const std::uint64_t stop = std::min(block + f, w.end);
      double sum = 0.0;
      for (std::uint64_t frame = block; frame < stop; ++frame) {
        for (std::uint64_t ch = 0; ch < c; ++ch) sum += sample_at(audio, frame, ch, n, c);
      }
      // The last block of a window can be shorter than the others, so the divisor is the number of
      // samples actually summed.
      signal.push_back(static_cast<float>(sum / static_cast<double>((stop - block) * c)));
    }
  }
  if (signal.size() < kMinSignal) return fail("not enough audio to analyze tempo");
  const float first = signal[0];
  // Comparing with the first sample rather than with zero refuses a constant offset as well as
  // silence.
  if (std::none_of(signal.begin(), signal.end(),
                   [&](float v) { return std::abs(v - first) >= kFlatness; })) {
    return fail("no variable signal for tempo analysis");
  }

  auto stft = fft::StftSpectrum::create(kFrame);
  if (!stft)
    return fail(fmt::format("responsive tempogram failed: {}", fft::error_text(stft.error())));
  auto spectra = stft->analyze(signal, fft::FrameParams{kFrame, kHop, analysis_rate});
  if (!spectra) {
    return fail(fmt::format("responsive tempogram failed: {}", fft::error_text(spectra.error())));
  }
  std::vector<std::vector<float>> spectrogram;
  spectrogram.reserve(spectra->size());
  for (auto& s : *spectra) spectrogram.push_back(std::move(s.magnitudes));
  spectra->clear();

  // Rate and hop must be those of the spectra, because the tempogram converts lags in frames to
  // BPM with them: 22050 / 512 is about 43 frames per second.
  TempogramParams params;
  params.sample_rate = analysis_rate;
  params.hop = kHop;
  auto tempogram = responsive_tempogram(spectrogram, params);
  if (!tempogram) return fail(fmt::format("responsive tempogram failed: {}", tempogram.error()));

  // Selection reads the candidates through a span, so the list may be moved into the result only
  // afterwards.
  const TempoChoice choice = select_tempo_candidate(
      tempogram->candidates, spectrogram, analysis_rate, tempogram->primary_bpm,
      tempogram->strength, preferred_bpm_range.min_bpm, preferred_bpm_range.max_bpm);
  TempoAnalysis out;
  out.candidates = std::move(tempogram->candidates);
  if (choice.metrical_correction)
    metrical_correction(out.candidates, choice.bpm, choice.confidence);

  const float m = choice.bpm;
  const float q = std::isnan(choice.confidence) ? 0.0f : std::clamp(choice.confidence, 0.0f, 1.0f);
  const float duration = static_cast<float>(n) / static_cast<float>(rate);
  if (std::isfinite(m) && m > 0.0f) {
    const float period = 60.0f / m;
    float t = 0.0f;
    // The end is inclusive: 30 s at 120 BPM gives 61 beats, the last at 30.0 s.
    for (std::uint64_t k = 0; t <= duration; ++k) {
      out.beats.push_back({k, t, q});
      const float next = t + period;
      if (!(next > t)) break;  // a step too small to advance would never end
      t = next;
    }
  }
  out.algorithm = "responsive-tempogram-v1";
  out.grid = "responsive_uniform_grid";
  out.mode = choice.metrical_correction ? "metrical_correction" : "bounded_interactive_analysis";
  out.beat_period = m > 0.0f ? 60.0f / m : 0.0f;
  out.bpm = m;
  out.confidence = q;
  return out;
}

}  // namespace bpm::responsive
