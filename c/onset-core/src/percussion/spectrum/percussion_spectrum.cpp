/*
 * Cuts samples into fixed-size frames one hop apart and measures each frame's spectrum for
 * percussion features: band levels, rises, log flux, centroid, flatness and a pitch peak.
 * compute_percussion_frames drives the work: it builds the window, FFT plan and band table once,
 * then refills one magnitude array per frame for the band functions to read. Bands are bin ranges
 * with both ends included. Frames must be taken in time order, since rises read the last stored
 * frame and the flux objects hold its logs.
 */
#include "onset/percussion_spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/saturate.h"

namespace onset {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTiny = 0x1p-23f;  // the float epsilon: below it a sum counts as nothing

struct BandEdges {
  float from_hz, to_hz;
};
// Row b becomes ranges[b] in make, so the rows must stay in the order of the band indices. Bands
// overlap, so their levels don't add up to a total. A row left out would still compile, as 0 to 0
// Hz, and end up as bin 1 alone.
constexpr std::array<BandEdges, PercussionBands::count> kEdges{{
    {35, 84},
    {84, 156},
    {156, 320},
    {1150, 3600},
    {2800, 6500},
    {7500, 16500},
    {35, 115},
    {100, 340},
    {5000, 16500},
    {40, 320},
    {11000, 16500},
    {16000, 20000},
}};

float sum_of_squares(std::span<const float> m, BinRange band) {
  // Negative zero is the float that changes nothing when added to; a band with hi below lo returns
  // it untouched.
  float sum = -0.0f;
  for (std::size_t k = band.lo; k <= band.hi; ++k) sum += m[k] * m[k];
  return sum;
}

// A fall counts as zero, so only growth since the previous frame shows.
float rise(float now, float before) {
  return std::max(0.0f, now - before);
}

}  // namespace

PercussionFft::PercussionFft() : window_(kPercussionFrameSize), plan_(kPercussionFftSize) {
  for (std::size_t n = 0; n < kPercussionFrameSize; ++n) {
    const float angle =
        2.0f * kPi * static_cast<float>(n) / static_cast<float>(kPercussionFrameSize);
    // A Hann window in its periodic form: dividing by the frame size, not one less, gives 0 at n =
    // 0 and 1 at the middle sample, with no second zero at the end.
    window_[n] = 0.5f * (1.0f - std::cos(angle));
  }
}

PercussionBands PercussionBands::make(std::uint32_t sample_rate) {
  PercussionBands bands;
  bands.bin_width_hz = static_cast<float>(sample_rate) * (1.0f / 2048.0f);
  const float bw = bands.bin_width_hz;
  constexpr std::size_t kTop = kPercussionBins - 1;
  for (std::size_t b = 0; b < count; ++b) {
    // Rounds to the nearest bin but never below 1, which keeps the DC bin out of every band. At
    // 44100 Hz a bin is about 21.53 Hz wide, so 35 to 84 Hz becomes bins 2 to 4.
    const float lo_bin = std::max(std::round(kEdges[b].from_hz / bw), 1.0f);
    const std::size_t lo_raw = base::saturating_cast<std::size_t>(lo_bin);
    const std::size_t lo = std::min(lo_raw, kTop);
    std::size_t hi = base::saturating_cast<std::size_t>(
        std::min(std::round(kEdges[b].to_hz / bw), static_cast<float>(kTop)));
    // Keeps lo <= hi <= kTop even when the band lies above the spectrum. At 8000 Hz the 16000 Hz
    // edge falls on bin 4096, so both ends collapse onto kTop and the band still has one bin to
    // read.
    hi = std::min(std::max(hi, lo_raw), kTop);
    bands.ranges[b] = BinRange{lo, hi};
  }
  return bands;
}

void frame_spectrum(const PercussionFft& plan, std::span<const float> frame, std::span<float> re,
                    std::span<float> im, std::span<float> magnitudes) {
  float sum = 0.0f;
  for (std::size_t n = 0; n < kPercussionFrameSize; ++n) sum += frame[n];
  // The mean goes before windowing; otherwise the window would spread a constant offset from bin 0
  // into the lowest bands.
  const float mean = sum * (1.0f / 1024.0f);
  const std::span<const float> window = plan.window();
  for (std::size_t n = 0; n < kPercussionFrameSize; ++n) re[n] = (frame[n] - mean) * window[n];
  std::fill(re.begin() + kPercussionFrameSize, re.begin() + kPercussionFftSize, 0.0f);
  // The transform works in place, so both buffers still hold the previous frame's result and must
  // be cleared wherever samples don't overwrite them.
  std::fill(im.begin(), im.begin() + kPercussionFftSize, 0.0f);
  // The plan's forward transform performs the table-driven butterflies of the
  // 2048-point decimation in time to the bit (a test holds it to them).
  plan.plan().transform(re.first(kPercussionFftSize), im.first(kPercussionFftSize), false);
  // A 1024-point Hann window sums to 512, so with this scale a sine of amplitude 1 centred on a
  // bin reads about 0.5.
  for (std::size_t k = 0; k < kPercussionBins; ++k)
    magnitudes[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) * (1.0f / 512.0f);
}

// Allocates its buffers on each call; the frame loop uses the overload above to reuse its own.
std::vector<float> frame_spectrum(const PercussionFft& plan, std::span<const float> frame) {
  std::vector<float> re(kPercussionFftSize), im(kPercussionFftSize), m(kPercussionBins);
  frame_spectrum(plan, frame, re, im, m);
  return m;
}

float band_magnitude(std::span<const float> m, BinRange band) {
  return std::sqrt(sum_of_squares(m, band));
}

float band_rms(std::span<const float> m, BinRange band) {
  // An inverted band sums to nothing, and the width of 1 makes the result zero.
  const std::size_t width = band.hi < band.lo ? 1 : band.width();
  return std::sqrt(sum_of_squares(m, band) / static_cast<float>(width));
}

float band_flatness(std::span<const float> m, BinRange band) {
  if (band.hi < band.lo) return 0.0f;
  double log_sum = 0.0, sum = 0.0;
  bool any = false;
  for (std::size_t k = band.lo; k <= band.hi; ++k) {
    const double v = m[k];
    const double c = v > 1e-8 ? v : 1e-8;
    // Without this flag a silent band, with each bin raised to the same floor, would score as
    // perfectly flat.
    any = any || v > 1e-8;
    log_sum += std::log(c);
    sum += c;
  }
  const double n = static_cast<double>(band.width());
  if (!any || !(sum > 1e-12)) return 0.0f;
  // Geometric mean over arithmetic mean: 1 for equal bins, near 0 for a lone peak. Magnitudes 1
  // and 4 give 2 / 2.5 = 0.8. The cap trims rounding above 1.
  return static_cast<float>(std::min(1.0, std::exp(log_sum / n) / (sum / n)));
}

BandPeak band_peak(std::span<const float> m, BinRange band, float bin_width_hz) {
  std::size_t best = band.lo;
  float largest = 0.0f;
  float sum = 0.0f;
  for (std::size_t k = band.lo; k <= band.hi; ++k) {
    // The strict test keeps the lowest bin on a tie. In a silent band best stays at band.lo, so
    // the frequency is that of the lower edge and the peakiness 0.
    if (m[k] > largest) {
      largest = m[k];
      best = k;
    }
    sum += m[k];
  }
  float bin = static_cast<float>(best);
  // Fits a parabola through the peak and its neighbours to place it between bins. With 1, 4, 2 the
  // curvature d is -5 and the shift 0.5 * (1 - 2) / -5 = 0.1 bin upward. A peak on a band edge is
  // left alone, as one neighbour lies outside the band.
  if (best > band.lo && best < band.hi) {
    const float p = m[best - 1];
    const float q = m[best + 1];
    const float d = p - 2.0f * m[best] + q;
    if (std::fabs(d) > 1e-9f) bin += std::clamp(0.5f * (p - q) / d, -0.5f, 0.5f);
  }
  const float mean = sum / static_cast<float>(band.width());
  return BandPeak{bin_width_hz * bin, mean <= kTiny ? 0.0f : largest / mean};
}

float spectral_centroid(std::span<const float> m, float bin_width_hz) {
  float weighted = 0.0f, total = 0.0f;
  for (std::size_t k = 0; k < kPercussionBins; ++k) {
    weighted += static_cast<float>(k) * bin_width_hz * m[k];
    total += m[k];
  }
  // Near silence there is no meaningful centre, and the division would blow up rounding noise, so
  // it reports 0 Hz.
  return total <= kTiny ? 0.0f : weighted / total;
}

float band_log_flux(std::span<const float> current, std::span<const float> previous, BinRange band,
                    float gamma) {
  float sum = -0.0f;
  for (std::size_t k = band.lo; k <= band.hi; ++k) {
    // The log makes a rise count by ratio once gamma * magnitude is well above 1, while gamma sets
    // how much quiet bins matter. The result is a sum over the band; BandLogFlux::next divides by
    // the width.
    sum +=
        std::max(0.0f, std::log(1.0f + gamma * current[k]) - std::log(1.0f + gamma * previous[k]));
  }
  return sum;
}

namespace {

// One band's log-compressed magnitudes, kept for the frame after: each bin's log is
// taken once, not again as the next frame's previous one. The flux is band_log_flux's
// to the bit (the same logs, summed in the same order).
class BandLogFlux {
 public:
  BandLogFlux(BinRange band, float gamma)
      : band_(band), gamma_(gamma), now_(count(band)), before_(count(band)) {}

  // This frame's flux over the frame before, per bin of the band (read from
  // `magnitudes`); nothing on the first frame.
  float next(std::span<const float> magnitudes, bool first) {
    // On entry now_ holds the previous frame's logs; the swap moves them to before_ and frees the
    // older buffer for overwriting. Call this exactly once per frame.
    std::swap(now_, before_);
    for (std::size_t j = 0; j < now_.size(); ++j)
      now_[j] = std::log(1.0f + gamma_ * magnitudes[band_.lo + j]);
    // Returns only after now_ is filled, so the second frame has real logs to compare with instead
    // of the initial zeros.
    if (first) return 0.0f;
    float sum = -0.0f;
    for (std::size_t j = 0; j < now_.size(); ++j) sum += std::max(0.0f, now_[j] - before_[j]);
    return sum / static_cast<float>(band_.width());
  }

 private:
  static std::size_t count(BinRange band) { return band.hi < band.lo ? 0 : band.width(); }
  BinRange band_;
  float gamma_;
  std::vector<float> now_, before_;
};

}  // namespace

std::vector<PercussionFrame> compute_percussion_frames(std::span<const float> samples,
                                                       std::uint32_t sample_rate) {
  std::vector<PercussionFrame> frames;
  if (samples.size() < kPercussionFrameSize || sample_rate == 0) return frames;
  // The check above keeps this unsigned subtraction from wrapping. Exactly one frame's worth of
  // samples gives 1, and a tail too short for another full frame is dropped.
  const std::size_t count = (samples.size() - kPercussionFrameSize) / kPercussionHop + 1;
  frames.reserve(count);
  const PercussionFft plan;
  const PercussionBands bands = PercussionBands::make(sample_rate);
  using B = PercussionBands;
  std::vector<float> re(kPercussionFftSize), im(kPercussionFftSize);
  std::vector<float> m(kPercussionBins);
  BandLogFlux kick_flux(bands[B::kick_flux], 12.0f), upper_mid_flux(bands[B::upper_mid], 16.0f),
      body_flux(bands[B::body_flux], 18.0f), sizzle_flux(bands[B::sizzle_flux], 85.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<const float> frame = samples.subspan(i * kPercussionHop, kPercussionFrameSize);
    frame_spectrum(plan, frame, re, im, m);
    PercussionFrame f;
    f.deep_mag = band_magnitude(m, bands[B::deep]);
    f.low_mag = band_magnitude(m, bands[B::low]);
    f.low_mid_mag = band_magnitude(m, bands[B::low_mid]);
    f.upper_mid_mag = band_magnitude(m, bands[B::upper_mid]);
    f.presence_mag = band_magnitude(m, bands[B::presence]);
    f.air_mag = band_magnitude(m, bands[B::air]);
    f.top_air_mag = band_magnitude(m, bands[B::top_air]);
    f.sheen_mag = band_magnitude(m, bands[B::sheen]);
    f.low_mid_rms = band_rms(m, bands[B::low_mid]);
    f.upper_mid_rms = band_rms(m, bands[B::upper_mid]);
    f.presence_rms = band_rms(m, bands[B::presence]);
    f.air_rms = band_rms(m, bands[B::air]);
    float energy = 0.0f;
    // Uses the raw samples, without window or mean removal, so a constant offset counts here
    // though not in the band levels.
    for (float x : frame) energy += x * x;
    f.frame_rms = std::sqrt(energy / static_cast<float>(kPercussionFrameSize));
    if (i > 0) {
      // f is pushed only at the end of the loop, so back() is still the previous frame.
      const PercussionFrame& p = frames.back();
      f.deep_rise = rise(f.deep_mag, p.deep_mag);
      f.low_rise = rise(f.low_mag, p.low_mag);
      f.low_mid_rise = rise(f.low_mid_mag, p.low_mid_mag);
      f.upper_mid_rise = rise(f.upper_mid_mag, p.upper_mid_mag);
      f.presence_rise = rise(f.presence_mag, p.presence_mag);
      f.air_rise = rise(f.air_mag, p.air_mag);
      f.low_mid_rms_rise = rise(f.low_mid_rms, p.low_mid_rms);
      f.upper_mid_rms_rise = rise(f.upper_mid_rms, p.upper_mid_rms);
      f.air_rms_rise = rise(f.air_rms, p.air_rms);
    }
    const bool first = i == 0;
    f.kick_flux = kick_flux.next(m, first);
    // Both run on the first frame too, outside the test below, because the call also stores the
    // logs. Later, fluxes of 0.2 and 0.4 blend to 0.07 + 0.26 = 0.33.
    const float upper_mid = upper_mid_flux.next(m, first);
    const float body = body_flux.next(m, first);
    if (!first) f.snare_flux = 0.35f * upper_mid + 0.65f * body;
    f.hat_flux = sizzle_flux.next(m, first);
    f.centroid_hz = spectral_centroid(m, bands.bin_width_hz);
    f.upper_mid_flatness = band_flatness(m, bands[B::upper_mid]);
    f.presence_flatness = band_flatness(m, bands[B::presence]);
    const BandPeak peak = band_peak(m, bands[B::pitch], bands.bin_width_hz);
    f.pitch_hz = peak.frequency_hz;
    f.pitch_peakiness = peak.peakiness;
    frames.push_back(f);
  }
  return frames;
}

}  // namespace onset
