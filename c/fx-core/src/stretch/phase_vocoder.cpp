#include "fx/phase_vocoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/saturate.h"
#include "fft/radix2.h"
#include "stretch/phase_wrap.h"

namespace fx {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

std::uint64_t next_power_of_two(std::uint64_t v) {
  std::uint64_t n = 2;
  while (n < v) n <<= 1;
  return n;
}

// Nearest integer of position x ratio (halves away from zero); negative or
// non-finite results are 0.
std::uint64_t scaled_position(std::uint64_t position, float ratio) {
  const double v = std::round(static_cast<double>(position) * static_cast<double>(ratio));
  if (!(v > 0.0)) return 0;
  return base::saturating_cast<std::uint64_t>(v);
}

}  // namespace

PhaseVocoder::PhaseVocoder(float sample_rate, std::uint64_t fft_size)
    : PhaseVocoder(sample_rate, fft_size, 1) {}

PhaseVocoder::PhaseVocoder(float /*sample_rate*/, std::uint64_t fft_size, std::size_t channels)
    : n_(next_power_of_two(fft_size)),
      channels_(std::max<std::size_t>(1, channels)),
      hop_(n_ < 4 ? 1 : n_ / 4),
      analysis_hop_(hop_),
      plan_(std::make_shared<const fft::Radix2Plan>(n_)) {
  window_.resize(n_);
  const float denom = static_cast<float>(n_ - 1);
  for (std::uint64_t i = 0; i < n_; ++i)
    window_[i] = 0.5f - 0.5f * std::cos(kTwoPi * static_cast<float>(i) / denom);
  const std::size_t bins = n_ / 2 + 1;
  omega_.resize(bins);
  for (std::size_t k = 0; k < bins; ++k)
    omega_[k] = kTwoPi * static_cast<float>(k) / static_cast<float>(n_);
  re_.assign(channels_, std::vector<float>(n_));
  im_.assign(channels_, std::vector<float>(n_));
  power_.resize(bins);
  peak_bins_.resize(bins);
  turn_cos_.resize(bins);
  turn_sin_.resize(bins);
  reset();
}

PhaseVocoder::~PhaseVocoder() = default;
PhaseVocoder::PhaseVocoder(const PhaseVocoder&) = default;
PhaseVocoder& PhaseVocoder::operator=(const PhaseVocoder&) = default;

void PhaseVocoder::reset() {
  const std::size_t bins = n_ / 2 + 1;
  prev_re_.assign(channels_, std::vector<float>(bins, 0.0f));
  prev_im_.assign(channels_, std::vector<float>(bins, 0.0f));
  turn_.assign(bins, 0.0f);
  out_accum_.assign(channels_, std::vector<float>(n_, 0.0f));
  window_sum_.assign(n_, 0.0f);
  input_.assign(channels_, std::vector<float>(n_ / 2, 0.0f));
  frames_pushed_ = analysis_pos_ = last_out_pos_ = emitted_ = 0;
  first_frame_ = true;
}

void PhaseVocoder::process_frame(std::size_t offset, std::vector<std::vector<float>>& out) {
  const std::optional<double> attack = attack_centre(offset);
  analyse_channels(offset);
  const FrameSpan span = place_frame();
  turned_ = true;
  if (attack)
    place_attack(*attack, span.out_pos);
  else if (first_frame_)
    turned_ = false;
  else
    propagate_peaks(span.synthesis_hop);
  first_frame_ = false;
  synthesise_channels();
  analysis_pos_ += analysis_hop_;
  release_output(span.out_pos, out);
}

void PhaseVocoder::analyse_channels(std::size_t offset) {
  const std::size_t bins = n_ / 2 + 1;
  std::fill(power_.begin(), power_.end(), 0.0f);
  for (std::size_t c = 0; c < channels_; ++c) {
    std::vector<float>& re = re_[c];
    std::vector<float>& im = im_[c];
    const float* x = input_[c].data() + offset;
    for (std::size_t i = 0; i < n_; ++i) re[i] = x[i] * window_[i];
    std::fill(im.begin(), im.end(), 0.0f);
    plan_->transform(re, im, false);
    for (std::size_t k = 0; k < bins; ++k) power_[k] += re[k] * re[k] + im[k] * im[k];
  }
}

PhaseVocoder::FrameSpan PhaseVocoder::place_frame() {
  const std::uint64_t out_pos = scaled_position(analysis_pos_, ratio_);
  const std::uint64_t hop = out_pos > last_out_pos_ ? out_pos - last_out_pos_ : 0;
  last_out_pos_ = out_pos;
  return FrameSpan{.out_pos = out_pos, .synthesis_hop = hop};
}

// Local maxima of the summed power (at least two bins each side, ties to the
// lower bin), ascending; silence gives bin 0 alone, one region.
std::size_t PhaseVocoder::find_peaks() {
  const std::size_t bins = n_ / 2 + 1;
  const float* p = power_.data();
  std::size_t peaks = 0;
  for (std::size_t k = 0; k < bins; ++k) {
    const float m = p[k];
    const bool peak = (k < 1 || m > p[k - 1]) && (k < 2 || m > p[k - 2]) &&
                      (k + 1 >= bins || m >= p[k + 1]) && (k + 2 >= bins || m >= p[k + 2]);
    if (peak) peak_bins_[peaks++] = k;
  }
  if (peaks == 0) peak_bins_[peaks++] = 0;
  return peaks;
}

float PhaseVocoder::peak_advance(std::size_t k) const {
  std::size_t loudest = 0;
  float most = -1.0f;
  for (std::size_t c = 0; c < channels_; ++c) {
    const float p = re_[c][k] * re_[c][k] + im_[c][k] * im_[c][k];
    if (p > most) most = p, loudest = c;
  }
  // arg(X · conj(previous X)): the turn since the previous frame, in (-π, π].
  const float re = re_[loudest][k], im = im_[loudest][k];
  const float pre = prev_re_[loudest][k], pim = prev_im_[loudest][k];
  return std::atan2(im * pre - re * pim, re * pre + im * pim);
}

// Each bin's own frequency estimate is only unambiguous within two bins of a
// partial (a phase step of ±π per hop of N/4); the side lobes further out would
// turn at aliased speeds and come back as distortion (−40 dB on a steady tone at
// 1.25×, a level ripple at the synthesis hop at 2×). So only the peaks turn by
// their measured frequency f, and every other bin turns with the peak whose region
// it lies in (regions end at the quietest bin between two peaks). Carried on by the
// synthesis hop while the analysis moved on by the analysis hop, a peak's turn
// grows by f x (synthesis hop - analysis hop).
void PhaseVocoder::propagate_peaks(std::uint64_t synthesis_hop) {
  const std::size_t bins = n_ / 2 + 1;
  const std::size_t peaks = find_peaks();
  const float ha = static_cast<float>(analysis_hop_);
  const float extra = static_cast<float>(synthesis_hop) - ha;
  std::size_t start = 0;
  for (std::size_t p = 0; p < peaks; ++p) {
    const std::size_t k = peak_bins_[p];
    const float f = wrap_phase(peak_advance(k) - omega_[k] * ha) / ha + omega_[k];
    const float turn = wrap_phase(turn_[k] + f * extra);
    std::size_t end = bins;
    if (p + 1 < peaks) {
      std::size_t lowest = k + 1;
      for (std::size_t j = k + 1; j < peak_bins_[p + 1]; ++j)
        if (power_[j] < power_[lowest]) lowest = j;
      end = lowest + 1;
    }
    const float c = std::cos(turn), s = std::sin(turn);
    std::fill(turn_.begin() + static_cast<std::ptrdiff_t>(start),
              turn_.begin() + static_cast<std::ptrdiff_t>(end), turn);
    std::fill(turn_cos_.begin() + static_cast<std::ptrdiff_t>(start),
              turn_cos_.begin() + static_cast<std::ptrdiff_t>(end), c);
    std::fill(turn_sin_.begin() + static_cast<std::ptrdiff_t>(start),
              turn_sin_.begin() + static_cast<std::ptrdiff_t>(end), s);
    start = end;
  }
}

namespace {

// Mirrors the lower half into the conjugate upper half, transforms back and adds
// the windowed frame into `accum`.
void synthesise(const fft::Radix2Plan& plan, std::vector<float>& re, std::vector<float>& im,
                const std::vector<float>& window, std::vector<float>& accum) {
  const std::size_t n = re.size();
  im[0] = 0.0f;
  im[n / 2] = 0.0f;
  for (std::size_t k = 1; k < n / 2; ++k) {
    re[n - k] = re[k];
    im[n - k] = -im[k];
  }
  plan.transform(re, im, true);
  const float scale = static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) accum[i] += re[i] * window[i] / scale;
}

}  // namespace

void PhaseVocoder::synthesise_channels() {
  const std::size_t bins = n_ / 2 + 1;
  for (std::size_t c = 0; c < channels_; ++c) {
    float* re = re_[c].data();
    float* im = im_[c].data();
    // The analysis spectrum is the next frame's reference: kept before it turns.
    std::copy_n(re, bins, prev_re_[c].begin());
    std::copy_n(im, bins, prev_im_[c].begin());
    if (turned_)
      for (std::size_t k = 0; k < bins; ++k) {
        const float x = re[k], y = im[k];
        re[k] = x * turn_cos_[k] - y * turn_sin_[k];
        im[k] = x * turn_sin_[k] + y * turn_cos_[k];
      }
    synthesise(*plan_, re_[c], im_[c], window_, out_accum_[c]);
  }
  for (std::size_t i = 0; i < n_; ++i) window_sum_[i] += window_[i] * window_[i];
}

void PhaseVocoder::release_output(std::uint64_t out_pos, std::vector<std::vector<float>>& out) {
  const std::uint64_t next_pos = scaled_position(analysis_pos_, ratio_);
  const std::uint64_t advance = next_pos > out_pos ? next_pos - out_pos : 0;
  const std::size_t u = static_cast<std::size_t>(std::min<std::uint64_t>(n_, advance));
  const std::uint64_t limit = scaled_position(frames_pushed_, ratio_);
  for (std::size_t j = 0; j < u; ++j) {
    if (out_pos + j < n_ / 2 || emitted_ >= limit) continue;
    for (std::size_t c = 0; c < channels_; ++c)
      out[c].push_back(window_sum_[j] > 1e-8f ? out_accum_[c][j] / window_sum_[j] : 0.0f);
    ++emitted_;
  }
  const auto shift = [u](std::vector<float>& v) {
    std::copy(v.begin() + static_cast<std::ptrdiff_t>(u), v.end(), v.begin());
    std::fill(v.end() - static_cast<std::ptrdiff_t>(u), v.end(), 0.0f);
  };
  for (auto& accum : out_accum_) shift(accum);
  shift(window_sum_);
}

// A frame holds a lone attack (a click, a hit out of silence) when its energy
// sits in a few samples well inside it: the standard deviation of the sample
// index weighted by the energy (of the samples themselves, not windowed, summed
// over the channels so that none can cancel another) is under N / 16, and three of
// them from the centre stay N / 16 clear of both ends. A steady sound spreads over
// the frame (N / 3.5), and one that starts or stops inside the frame reaches its
// end, so neither ever counts: their frames keep the propagated phases.
std::optional<double> PhaseVocoder::attack_centre(std::size_t offset) const {
  double energy = 0.0, first = 0.0, second = 0.0;
  for (std::size_t i = 0; i < n_; ++i) {
    double e = 0.0;
    for (const auto& channel : input_) {
      const double x = channel[offset + i];
      e += x * x;
    }
    const double at = static_cast<double>(i);
    energy += e;
    first += e * at;
    second += e * at * at;
  }
  if (!(energy > 1e-20)) return std::nullopt;
  const double centre = first / energy;
  const double spread = std::sqrt(std::max(0.0, second / energy - centre * centre));
  const double margin = static_cast<double>(n_) / 16.0;
  if (!(spread < margin) || centre - 3.0 * spread < margin ||
      centre + 3.0 * spread > static_cast<double>(n_) - margin)
    return std::nullopt;
  return centre;
}

// Propagated phases would put every frame's copy of an attack where the frame
// that first saw it did, and bring back the copies that fall outside a frame
// at the other end of it: at twice the duration a click spreads over 20 to 40
// ms. A frame holding an attack is therefore resynthesised from its own analysis
// phases, shifted so that the attack lands at the output time the time map
// gives its input time; every frame that holds it puts it at that one place.
// Where that place lies outside the frame, the attack goes to the frame's edge,
// where the synthesis window silences it. Later frames propagate from here.
void PhaseVocoder::place_attack(double centre, std::uint64_t out_pos) {
  const double half = static_cast<double>(n_ / 2);
  const double input_time = static_cast<double>(analysis_pos_) + centre - half;
  const double wanted =
      input_time * static_cast<double>(ratio_) - static_cast<double>(out_pos) + half;
  const double landing = std::clamp(wanted, 0.0, static_cast<double>(n_ - 1));
  const double shift = landing - centre;  // samples later in the frame
  const double n = static_cast<double>(n_);
  for (std::size_t k = 0; k <= n_ / 2; ++k) {
    // The turn -2πk·shift/N, reduced to whole turns first in double precision.
    const double turns = static_cast<double>(k) * shift / n;
    const double turn = turns - std::floor(turns);
    const float angle = static_cast<float>(turn * 2.0 * std::numbers::pi);
    turn_[k] = wrap_phase(-angle);
    turn_cos_[k] = std::cos(angle);
    turn_sin_[k] = -std::sin(angle);
  }
}

void PhaseVocoder::drain_frames(std::vector<std::vector<float>>& out) {
  std::size_t offset = 0;
  while (offset + n_ <= input_[0].size()) {
    process_frame(offset, out);
    offset += analysis_hop_;
  }
  for (auto& channel : input_)
    channel.erase(channel.begin(),
                  channel.begin() + static_cast<std::ptrdiff_t>(std::min(offset, channel.size())));
}

std::vector<float> PhaseVocoder::push(std::span<const float> samples) {
  const std::span<const float> one[] = {samples};
  auto out = push_channels(std::span<const std::span<const float>>(one, channels_ == 1 ? 1 : 0));
  return out.empty() ? std::vector<float>{} : std::move(out[0]);
}

std::vector<float> PhaseVocoder::finish() {
  auto out = finish_channels();
  return out.empty() ? std::vector<float>{} : std::move(out[0]);
}

std::vector<std::vector<float>> PhaseVocoder::push_channels(
    std::span<const std::span<const float>> channels) {
  std::vector<std::vector<float>> out(channels_);
  if (channels.size() != channels_) return out;
  const std::size_t length = channels[0].size();
  for (const auto& channel : channels)
    if (channel.size() != length) return out;
  for (std::size_t c = 0; c < channels_; ++c)
    input_[c].insert(input_[c].end(), channels[c].begin(), channels[c].end());
  frames_pushed_ += length;
  drain_frames(out);
  return out;
}

std::vector<std::vector<float>> PhaseVocoder::finish_channels() {
  std::vector<std::vector<float>> out(channels_);
  const std::uint64_t target = scaled_position(frames_pushed_, ratio_);
  while (emitted_ < target) {
    for (auto& channel : input_)
      if (channel.size() < n_) channel.resize(n_, 0.0f);
    process_frame(0, out);
    for (auto& channel : input_)
      channel.erase(channel.begin(),
                    channel.begin() + static_cast<std::ptrdiff_t>(
                                          std::min<std::uint64_t>(analysis_hop_, channel.size())));
  }
  reset();
  return out;
}

std::vector<float> resample_linear(std::span<const float> source, double step, std::size_t last,
                                   std::size_t start, std::size_t end) {
  std::vector<float> out;
  if (end > start) out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    const double p = static_cast<double>(i) * step;
    const std::size_t k = std::min(base::saturating_floor<std::size_t>(p), last);
    const std::size_t k2 = std::min(k + 1, last);
    const float frac = static_cast<float>(std::clamp(p - static_cast<double>(k), 0.0, 1.0));
    out.push_back(frac * source[k2] + (1.0f - frac) * source[k]);
  }
  return out;
}

}  // namespace fx
