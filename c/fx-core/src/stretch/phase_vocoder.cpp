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
  omega_.resize(n_ / 2 + 1);
  for (std::size_t k = 0; k <= n_ / 2; ++k)
    omega_[k] = kTwoPi * static_cast<float>(k) / static_cast<float>(n_);
  re_.resize(n_);
  im_.resize(n_);
  magnitude_.resize(n_ / 2 + 1);
  phase_.resize(n_ / 2 + 1);
  peak_bins_.resize(n_ / 2 + 1);
  turn_.resize(n_ / 2 + 1);
  channel_phase_.resize(n_ / 2 + 1);
  if (channels_ > 1) mean_.resize(n_);
  reset();
}

PhaseVocoder::~PhaseVocoder() = default;
PhaseVocoder::PhaseVocoder(const PhaseVocoder&) = default;
PhaseVocoder& PhaseVocoder::operator=(const PhaseVocoder&) = default;

void PhaseVocoder::reset() {
  const std::size_t bins = n_ / 2 + 1;
  prev_phase_.assign(bins, 0.0f);
  synth_phase_.assign(bins, 0.0f);
  out_accum_.assign(channels_, std::vector<float>(n_, 0.0f));
  window_sum_.assign(n_, 0.0f);
  input_.assign(channels_, std::vector<float>(n_ / 2, 0.0f));
  frames_pushed_ = analysis_pos_ = last_out_pos_ = emitted_ = 0;
  first_frame_ = true;
}

void PhaseVocoder::mean_frame(std::size_t offset) {
  // In double the sum of the channels is exact for two, so their mean is rounded
  // once, and channels that are equal give themselves back to the bit.
  const double count = static_cast<double>(channels_);
  for (std::size_t i = 0; i < n_; ++i) {
    double sum = 0.0;
    for (const auto& channel : input_) sum += static_cast<double>(channel[offset + i]);
    mean_[i] = static_cast<float>(sum / count);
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

void PhaseVocoder::process_frame(std::size_t offset, std::vector<std::vector<float>>& out) {
  const std::size_t n = n_;
  const bool mono = channels_ == 1;
  std::vector<float>& re = re_;
  std::vector<float>& im = im_;
  if (!mono) mean_frame(offset);
  const std::span<const float> frame =
      mono ? std::span<const float>(input_[0]).subspan(offset, n) : std::span<const float>(mean_);
  const std::optional<double> attack = attack_centre(frame);
  for (std::size_t i = 0; i < n; ++i) re[i] = frame[i] * window_[i];
  std::fill(im.begin(), im.end(), 0.0f);
  plan_->transform(re, im, false);

  const std::uint64_t out_pos = scaled_position(analysis_pos_, ratio_);
  const std::uint64_t hs = out_pos > last_out_pos_ ? out_pos - last_out_pos_ : 0;
  last_out_pos_ = out_pos;
  const float ha = static_cast<float>(analysis_hop_);
  const float synthesis_hop = static_cast<float>(hs);
  const std::size_t bins = n / 2 + 1;
  float* magnitude = magnitude_.data();
  float* phase = phase_.data();
  for (std::size_t k = 0; k < bins; ++k) {
    magnitude[k] = std::hypot(re[k], im[k]);
    phase[k] = std::atan2(im[k], re[k]);
  }
  copy_phases_ = false;
  if (attack) {
    place_attack(*attack, out_pos, phase);
  } else if (first_frame_) {
    std::copy_n(phase, bins, synth_phase_.begin());
    copy_phases_ = true;
  } else {
    // Each bin's own frequency estimate is only unambiguous within two bins of
    // a partial (a phase step of ±π per hop of N/4); the side lobes further out
    // would turn at aliased speeds and come back as distortion (−40 dB on a
    // steady tone at 1.25×, a level ripple at the synthesis hop at 2×). So only
    // the peaks turn by their measured frequency, and every other bin keeps its
    // analysis phase relative to the peak whose region it lies in (regions end
    // at the smallest bin between two peaks).
    std::size_t peaks = 0;
    for (std::size_t k = 0; k < bins; ++k) {
      const float m = magnitude[k];
      const bool peak = (k < 1 || m > magnitude[k - 1]) && (k < 2 || m > magnitude[k - 2]) &&
                        (k + 1 >= bins || m >= magnitude[k + 1]) &&
                        (k + 2 >= bins || m >= magnitude[k + 2]);
      if (peak) peak_bins_[peaks++] = k;
    }
    if (peaks == 0) peak_bins_[peaks++] = 0;  // silence: one region
    std::size_t start = 0;
    for (std::size_t p = 0; p < peaks; ++p) {
      const std::size_t k = peak_bins_[p];
      const float omega = omega_[k];
      const float d = wrap_phase(phase[k] - prev_phase_[k] - omega * ha);
      const float f = d / ha + omega;
      const float turned = wrap_phase(synth_phase_[k] + f * synthesis_hop);
      std::size_t end = bins;
      if (p + 1 < peaks) {
        std::size_t lowest = k + 1;
        for (std::size_t j = k + 1; j < peak_bins_[p + 1]; ++j)
          if (magnitude[j] < magnitude[lowest]) lowest = j;
        end = lowest + 1;
      }
      const float rotation = turned - phase[k];
      for (std::size_t j = start; j < end; ++j) {
        synth_phase_[j] = wrap_phase(phase[j] + rotation);
        turn_[j] = rotation;
      }
      start = end;
    }
  }
  std::copy_n(phase, bins, prev_phase_.begin());
  first_frame_ = false;
  for (std::size_t i = 0; i < n; ++i) window_sum_[i] += window_[i] * window_[i];

  if (mono) {
    for (std::size_t k = 0; k < bins; ++k) {
      re[k] = magnitude[k] * std::cos(synth_phase_[k]);
      im[k] = magnitude[k] * std::sin(synth_phase_[k]);
    }
    synthesise(*plan_, re, im, window_, out_accum_[0]);
  } else {
    // Every channel's bins turn as the mean's did: what lay between the channels
    // (a pan, a delay, a centred source) lies there still.
    for (std::size_t c = 0; c < channels_; ++c) {
      const float* x = input_[c].data() + offset;
      for (std::size_t i = 0; i < n; ++i) re[i] = x[i] * window_[i];
      std::fill(im.begin(), im.end(), 0.0f);
      plan_->transform(re, im, false);
      for (std::size_t k = 0; k < bins; ++k) {
        const float m = std::hypot(re[k], im[k]);
        const float own = std::atan2(im[k], re[k]);
        const float turned = copy_phases_ ? own : wrap_phase(own + turn_[k]);
        re[k] = m * std::cos(turned);
        im[k] = m * std::sin(turned);
      }
      synthesise(*plan_, re, im, window_, out_accum_[c]);
    }
  }

  analysis_pos_ += analysis_hop_;
  const std::uint64_t next_pos = scaled_position(analysis_pos_, ratio_);
  const std::uint64_t advance = next_pos > out_pos ? next_pos - out_pos : 0;
  const std::size_t u = static_cast<std::size_t>(std::min<std::uint64_t>(n, advance));
  const std::uint64_t limit = scaled_position(frames_pushed_, ratio_);
  for (std::size_t j = 0; j < u; ++j) {
    if (out_pos + j < n / 2 || emitted_ >= limit) continue;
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
// index weighted by the energy (of the samples themselves, not windowed) is
// under N / 16, and three of them from the centre stay N / 16 clear of both
// ends. A steady sound spreads over the frame (N / 3.5), and one that starts or
// stops inside the frame reaches its end, so neither ever counts: their frames
// keep the propagated phases bit for bit.
std::optional<double> PhaseVocoder::attack_centre(std::span<const float> frame) const {
  double energy = 0.0, first = 0.0, second = 0.0;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const double e = static_cast<double>(frame[i]) * frame[i];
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
void PhaseVocoder::place_attack(double centre, std::uint64_t out_pos, const float* phase) {
  const double half = static_cast<double>(n_ / 2);
  const double input_time = static_cast<double>(analysis_pos_) + centre - half;
  const double wanted =
      input_time * static_cast<double>(ratio_) - static_cast<double>(out_pos) + half;
  const double landing = std::clamp(wanted, 0.0, static_cast<double>(n_ - 1));
  const double shift = landing - centre;  // samples later in the frame
  const double n = static_cast<double>(n_);
  for (std::size_t k = 0; k <= n_ / 2; ++k) {
    // The turn 2πk·shift/N, reduced to whole turns first in double precision.
    const double turns = static_cast<double>(k) * shift / n;
    const double turn = turns - std::floor(turns);
    const float angle = static_cast<float>(turn * 2.0 * std::numbers::pi);
    synth_phase_[k] = wrap_phase(phase[k] - angle);
    turn_[k] = -angle;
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
