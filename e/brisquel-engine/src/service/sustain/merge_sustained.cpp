// A note the model reported again although the tone simply went on: across the
// seam the level stays even, the pitch stays on the note and the timbre (the
// energy profile over six bands) does not change, so the two are one note. A
// one-semitone ornament between two such halves goes when the tone runs through it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "base/saturate.h"
#include "brisquel/service/refinement.h"
#include "fft/hann.h"
#include "fft/prepared_fft.h"
#include "service/refine_common.h"

namespace brisquel {

namespace {

constexpr std::size_t kBands = 6;
using BandProfile = std::array<double, kBands>;

// The frame analysis shared by every seam of one pass.
struct SpectrumFrames {
  // Length of one analysis frame; the transform itself is longer, because its size is the next
  // power of two.
  std::size_t frame = 0;  // F samples, 32 ms
  std::vector<float> window;
  std::optional<fft::PreparedFft> plan;
  std::array<std::size_t, kBands + 1> edges{};
  // Scratch for the transform, mutable so that profile() can stay const. Two threads must not call
  // profile() on one object at the same time.
  mutable std::vector<float> re, im;

  explicit SpectrumFrames(std::uint32_t r) {
    // At 22050 Hz the frame is 705 samples and n becomes 1024; at 44100 Hz they are 1411 and 2048.
    // The floor of 2 keeps very low rates from giving an empty frame.
    frame = std::max<std::size_t>(static_cast<std::size_t>(r) * 32 / 1000, 2);
    std::size_t n = 2;
    while (n < frame) n *= 2;
    window = fft::hann_window(frame);
    plan.emplace(n);
    re.resize(n);
    im.resize(n);
    constexpr std::array<float, kBands + 1> kEdgesHz = {50, 250, 500, 1000, 2000, 4000, 8000};
    for (std::size_t k = 0; k <= kBands; ++k) {
      const float bin = std::round(kEdgesHz[k] * static_cast<float>(n) / static_cast<float>(r));
      // Band k covers the bins from edges[k] up to, not including, edges[k + 1]. The cap is one
      // past the Nyquist bin: at 8000 Hz n is 256, so the 8 kHz edge would be bin 256 and is held
      // at 129.
      edges[k] = std::min(base::saturating_cast<std::size_t>(bin), n / 2 + 1);
    }
  }

  // The band profile of the frame starting at sample `a`; none without energy.
  std::optional<BandProfile> profile(std::span<const float> samples, std::size_t a) const {
    // Both arrays still hold the last transform's output. The part of re behind the frame must be
    // zero as padding, and im must be zero because the input is real.
    std::fill(re.begin(), re.end(), 0.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    for (std::size_t i = 0; i < frame; ++i) re[i] = samples[a + i] * window[i];
    plan->forward(re, im);
    BandProfile e{};
    double total = 0.0;
    for (std::size_t k = 0; k < kBands; ++k) {
      for (std::size_t i = edges[k]; i < edges[k + 1]; ++i)
        e[k] += static_cast<double>(re[i]) * re[i] + static_cast<double>(im[i]) * im[i];
      total += e[k];
    }
    if (!(total > 0.0)) return std::nullopt;
    // The squares of a profile sum to 1, so loudness drops out and a plain decay leaves the
    // profile as it was.
    for (double& v : e) v = std::sqrt(v / total);
    return e;
  }
};

// Whether the tone of `prev` runs on unchanged through `note`'s start.
enum class Seam { Continues, Breaks };

Seam tone_continues(const pcm::AudioBuffer& audio, const SpectrumFrames& spectra,
                    const PitchDetector& detector, const DetectedNote& prev,
                    const DetectedNote& note, bool bridged) {
  const std::uint32_t r = audio.sample_rate;
  const std::span<const float> samples = audio.samples;
  const double p = note.pitch;
  const double f0 = detail::pitch_hz(p);
  const double f_lo = f0 / 1.0999973;
  const double f_hi = f0 * 1.0999973;
  // The window holds four periods of the lowest frequency searched, and at least 24 ms. At 22050
  // Hz pitch 69 gets 530 samples from the 24 ms rule, while pitch 45 needs 882 for its four
  // periods near 100 Hz.
  const std::int64_t w = base::saturating_ceil<std::int64_t>(std::max(4.0 * r / f_lo, 0.024 * r));
  const std::int64_t half = w / 2;
  const std::int64_t h = base::saturating_ceil<std::int64_t>(static_cast<double>(w) * 500.0 / r);
  const DetectorSettings settings{f_lo, f_hi, 1e-8, 0.88};
  const auto prev_end = static_cast<std::int64_t>(prev.end_ms);
  const auto note_start = static_cast<std::int64_t>(note.start_ms);
  const std::int64_t last = static_cast<std::int64_t>(note.end_ms) + 40;
  const auto len = static_cast<std::int64_t>(samples.size());
  const auto frame = static_cast<std::int64_t>(spectra.frame);

  std::optional<double> min_energy;
  double prev_energy = 0.0;
  int on_pitch_run = 0;
  std::vector<BandProfile> profiles;
  // Starts 40 ms before the seam, but late enough for the first window to lie inside `prev`, and
  // no later than its end. With h = 13, a `prev` of 100 to 300 ms starts at 260, one of 280 to 300
  // ms at 293.
  std::int64_t t =
      std::min(prev_end, std::max(prev_end - 40, static_cast<std::int64_t>(prev.start_ms) + h));
  for (std::size_t step = 0; t <= last; t += 8, ++step) {
    if (t < 0) return Seam::Breaks;
    // The wide product cannot overflow. The cast to unsigned relies on the check for negative t
    // just above.
    const auto c = static_cast<std::int64_t>(static_cast<unsigned __int128>(t) * r / 1000u);
    const std::int64_t a = c - half;
    if (a < 0 || a + w > len) return Seam::Breaks;
    const std::span<const float> win =
        samples.subspan(static_cast<std::size_t>(a), static_cast<std::size_t>(w));
    double e = 0.0;
    for (float x : win) e += static_cast<double>(x) * x;
    e /= static_cast<double>(w);
    // A decay passes, a new attack does not: the level may rise about 4 dB above the quietest
    // window so far, and 3 dB from one step to the next.
    if (min_energy && e > 2.51 * *min_energy) return Seam::Breaks;
    if (step > 0 && e > 2.0 * prev_energy) return Seam::Breaks;
    min_energy = min_energy ? std::min(*min_energy, e) : e;
    prev_energy = e;
    const std::optional<double> f = detector ? detector(win, r, settings) : std::nullopt;
    if (!f || !(*f > 0.0)) return Seam::Breaks;
    if (bridged && prev_end <= t && t <= note_start) {
      const double v = 69.0 + 12.0 * std::log2(*f / 440.0);
      on_pitch_run = std::abs(v - p) <= 0.2 ? on_pitch_run + 1 : 0;
      if (on_pitch_run > 4) return Seam::Breaks;
    }
    const std::int64_t fa = c - frame / 2;
    if (fa < 0 || fa + frame > len) return Seam::Breaks;
    const auto prof = spectra.profile(samples, static_cast<std::size_t>(fa));
    if (!prof) return Seam::Breaks;
    if (profiles.size() >= 3) {
      // The profile three steps, or 24 ms, earlier. A slow drift of timbre passes, a sudden change
      // does not.
      const BandProfile& old = profiles[profiles.size() - 3];
      double d = 0.0;
      for (std::size_t k = 0; k < kBands; ++k) d += ((*prof)[k] - old[k]) * ((*prof)[k] - old[k]);
      if (d > 0.09) return Seam::Breaks;
    }
    profiles.push_back(*prof);
  }
  return Seam::Continues;
}

}  // namespace

RefineResult merge_sustained(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                             const pcm::CancelToken& cancel, const PitchDetector& detector) {
  if (!detail::pass_applies(notes, audio, 2)) return notes;
  const SpectrumFrames spectra(audio.sample_rate);
  std::vector<DetectedNote> out;
  out.reserve(notes.size());
  // For each pitch, the index in `out` of its latest kept note. Indices must be kept in step with
  // every removal from `out`.
  std::array<std::optional<std::size_t>, 256> last_of_pitch{};
  for (DetectedNote& note : notes) {
    if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
    const std::optional<std::size_t> remembered = last_of_pitch[note.pitch];
    const auto keep = [&] {
      last_of_pitch[note.pitch] = out.size();
      out.push_back(std::move(note));
    };
    if (!remembered) {
      keep();
      continue;
    }
    DetectedNote& prev = out[*remembered];
    const DetectedNote& last = out.back();
    const auto gap =
        static_cast<std::int64_t>(note.start_ms) - static_cast<std::int64_t>(prev.end_ms);
    // The gap is filled exactly by one neighbouring semitone, as in 60 until 500 ms, 61 from 500
    // to 560, 60 again from 560.
    const bool bridged = *remembered + 2 == out.size() &&
                         (last.pitch + 1 == note.pitch || note.pitch + 1 == last.pitch) &&
                         last.start_ms == prev.end_ms && last.end_ms == note.start_ms && gap < 121;
    // With other notes kept in between, as in a chord, the two must touch exactly; a gap of up to
    // 35 ms counts only directly after `prev`. Overlapping notes do not qualify.
    const bool adjacent = gap == 0 || (*remembered + 1 == out.size() && gap >= 0 && gap < 36);
    if (!adjacent && !bridged) {
      keep();
      continue;
    }
    const Seam seam = tone_continues(audio, spectra, detector, prev, note, bridged);
    if (seam == Seam::Breaks) {
      keep();
      continue;
    }
    if (bridged) {
      const std::uint8_t ornament = out.back().pitch;
      // The entry would otherwise point at the element about to be removed.
      if (last_of_pitch[ornament] == out.size() - 1) last_of_pitch[ornament].reset();
      out.pop_back();
    }
    // The earlier note keeps its start and velocity and stays the remembered one, so a third
    // report of the same tone can be merged into it too.
    out[*remembered].end_ms = note.end_ms;
  }
  return out;
}

}  // namespace brisquel
