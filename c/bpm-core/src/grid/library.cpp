// The tempo core's own run for the beat grid: the tempogram's choice and a
// beat tracker on the same onset novelty.

#include <algorithm>
#include <cmath>

#include "bpm/beat_grid.h"
#include "bpm/tempogram.h"
#include "fft/stft_spectrum.h"

namespace bpm::grid {

namespace {

constexpr std::size_t kFrame = 1024;
constexpr std::size_t kHop = 512;
// How strongly the tracker holds beats to the period against the novelty.
constexpr double kTightness = 100.0;

// Dynamic-programming beat tracking: every frame's best score adds its
// novelty to the best predecessor between half and twice the period, charged
// by the squared log of how far the step is from the period; the best path is
// traced back from the strongest frame of the last period.
std::vector<std::size_t> track_beats(std::span<const float> novelty, double period) {
  const std::size_t n = novelty.size();
  if (n == 0 || !(period >= 1.0)) return {};
  float peak = 0.0f;
  for (float v : novelty) peak = std::max(peak, v);
  const double scale = peak > 0.0f ? 1.0 / peak : 0.0;
  std::vector<double> score(n);
  std::vector<std::ptrdiff_t> back(n, -1);
  const auto lo = static_cast<std::size_t>(std::max(1.0, std::round(period / 2.0)));
  const auto hi = static_cast<std::size_t>(std::round(period * 2.0));
  for (std::size_t t = 0; t < n; ++t) {
    double best = 0.0;
    std::ptrdiff_t arg = -1;
    for (std::size_t step = lo; step <= hi && step <= t; ++step) {
      const double dev = std::log(static_cast<double>(step) / period);
      const double s = score[t - step] - kTightness * dev * dev;
      if (arg < 0 || s > best) {
        best = s;
        arg = static_cast<std::ptrdiff_t>(t - step);
      }
    }
    const double own = novelty[t] * scale;
    if (arg >= 0 && best > 0.0) {
      score[t] = own + best;
      back[t] = arg;
    } else {
      score[t] = own;
    }
  }
  const auto tail = static_cast<std::size_t>(std::min<double>(n, std::ceil(period)));
  std::size_t end = n - 1;
  for (std::size_t t = n - tail; t < n; ++t)
    if (score[t] > score[end]) end = t;
  std::vector<std::size_t> beats;
  for (std::ptrdiff_t t = static_cast<std::ptrdiff_t>(end); t >= 0; t = back[t])
    beats.push_back(static_cast<std::size_t>(t));
  std::reverse(beats.begin(), beats.end());
  return beats;
}

}  // namespace

std::expected<LibraryTempo, std::string> run_tempo_library(std::span<const float> mono,
                                                           std::uint32_t sample_rate) {
  if (sample_rate == 0) return std::unexpected(std::string("sample rate must be positive"));
  auto stft = fft::StftSpectrum::create(kFrame);
  if (!stft) return std::unexpected(fft::error_text(stft.error()));
  auto spectra = stft->analyze(mono, fft::FrameParams{kFrame, kHop, sample_rate});
  if (!spectra) return std::unexpected(fft::error_text(spectra.error()));
  std::vector<std::vector<float>> spectrogram;
  spectrogram.reserve(spectra->size());
  for (auto& s : *spectra) spectrogram.push_back(std::move(s.magnitudes));
  spectra->clear();

  TempogramParams params;
  params.sample_rate = sample_rate;
  params.hop = kHop;
  auto tempogram = responsive_tempogram(spectrogram, params);
  if (!tempogram) return std::unexpected(tempogram.error());
  const responsive::BpmRange range;
  const TempoChoice choice =
      select_tempo_candidate(tempogram->candidates, spectrogram, sample_rate,
                             tempogram->primary_bpm, tempogram->strength, range.min_bpm,
                             range.max_bpm);

  LibraryTempo out;
  out.bpm = choice.bpm;
  out.confidence = choice.confidence;
  out.candidates = std::move(tempogram->candidates);
  for (TempoCandidate& c : out.candidates) c.selected = c.bpm == choice.bpm;

  if (std::isfinite(choice.bpm) && choice.bpm > 0.0f) {
    const std::vector<float> novelty = onset_novelty(spectrogram);
    const double frames_per_second = static_cast<double>(sample_rate) / kHop;
    const double period = 60.0 / choice.bpm * frames_per_second;
    for (std::size_t f : track_beats(novelty, period))
      out.beats.push_back(static_cast<float>(static_cast<double>(f) / frames_per_second));
    std::vector<GridBeat> marks;
    for (std::size_t i = 0; i < out.beats.size(); ++i) marks.push_back({i, out.beats[i], 1.0f});
    out.stability = grid_regularity(marks, 60.0f / choice.bpm);
  }
  return out;
}

}  // namespace bpm::grid
