/*
 * Filters each channel through a low cut, a bass shelf, two bells and an air shelf in series, and
 * computes their combined magnitude curve. ToneStage::apply tunes the filters and derives the mix
 * factors, and process adds weighted filter outputs to the running signal. The curve function
 * applies a patch to a temporary ToneStage and reads back its tuning and mixes, so it follows the
 * parameter rules of the audio path.
 */
#include "fx/mixbus/tone_stage.h"

#include <cmath>
#include <numbers>

#include "mixbus/stage_math.h"

namespace fx::mixbus {

namespace {

constexpr float kButterworthQ = 0.70710677f;
// tone_response_db repeats this Q and the presence Q as the literals 0.82 and 0.97, so they must
// change together.
constexpr float kBodyQ = 0.82f;
constexpr float kPresenceQ = 0.97f;
constexpr float kAirHz = 8700.0f;

// Shelf band gain from a linear gain A: 1.4142135 (sqrt A - 1).
float shelf_band(float a) noexcept {
  // Added to the filter's own damping of 1.4142135, this makes the numerator's middle term
  // 1.4142135 sqrt A, midway between the flat and raised ends. A gain of 1 gives exactly 0.
  return 1.4142135f * (std::sqrt(a) - 1.0f);
}

}  // namespace

ToneStage::ToneStage(float rate) noexcept : filters_(detail::filters_at<10>(rate)) {}

void ToneStage::apply(const ParamValues& v) noexcept {
  const float s = v[kToneEnabled] * v[kAmount] * 0.01f;
  // The two channels of a band sit side by side: band 3 on channel 1 is index 7, which process
  // reaches as f[6] from &filters_[1].
  auto tune = [this](ToneBand band, float cutoff, float q) {
    for (unsigned c = 0; c < 2; ++c)
      filters_[static_cast<unsigned>(band) * 2 + c].set_cutoff_q(cutoff, q);
  };
  // Below 20 Hz the filter stays at 20 Hz and only its mix fades in.
  tune(ToneBand::LowCut, v[kLowCut], kButterworthQ);
  mix_.low_cut_mix = detail::at_most(s, 1.0f) * detail::at_most(v[kLowCut] / 20.0f, 1.0f);

  tune(ToneBand::Bass, v[kBassFrequency], kButterworthQ);
  // s is not capped here, so a 6 dB setting at Amount 150 becomes 9 dB, whereas the low-cut mix
  // stops at 1.
  const float bass = std::pow(10.0f, v[kBass] * s * 0.05f);
  mix_.bass_low = bass - 1.0f;
  mix_.bass_band = shelf_band(bass);

  tune(ToneBand::Body, v[kBodyFrequency], kBodyQ);
  // The band output peaks at Q, so dividing by Q makes the centre gain exactly the requested one:
  // 6 dB needs 0.995 / 0.82, about 1.21.
  mix_.body_band = (std::pow(10.0f, v[kBody] * s * 0.05f) - 1.0f) / kBodyQ;

  tune(ToneBand::Presence, v[kPresenceFrequency], kPresenceQ);
  mix_.presence_band = (std::pow(10.0f, v[kPresence] * s * 0.05f) - 1.0f) / kPresenceQ;

  tune(ToneBand::Air, kAirHz, kButterworthQ);
  const float air = std::pow(10.0f, v[kAir] * s * 0.05f);
  mix_.air_high = air - 1.0f;
  mix_.air_band = shelf_band(air);
}

float ToneStage::process(unsigned channel, float x) noexcept {
  detail::check_channel(channel);
  auto* f = &filters_[channel];
  const auto cut = f[0].tick(x);
  float y = x + (cut.high - x) * mix_.low_cut_mix;
  const auto bass = f[2].tick(y);
  y = y + mix_.bass_low * bass.low + mix_.bass_band * bass.band;
  const auto body = f[4].tick(y);
  y = y + mix_.body_band * body.band;
  const auto presence = f[6].tick(y);
  y = y + mix_.presence_band * presence.band;
  const auto air = f[8].tick(y);
  return y + mix_.air_high * air.high + mix_.air_band * air.band;
}

void tone_response_db(const Patch& patch, float rate, std::span<float> frequencies) noexcept {
  const double fs = detail::view_rate(rate);
  ToneStage stage(static_cast<float>(fs));
  stage.apply(patch.to_values());
  const ToneMix& m = stage.mix();
  constexpr double kShelfK = 1.4142135;
  // Channel 0 stands for both, since apply tunes them alike.
  auto g_of = [&](ToneBand band) { return double(stage.filter(band, 0).g); };
  const double g_cut = g_of(ToneBand::LowCut), g_bass = g_of(ToneBand::Bass),
               g_body = g_of(ToneBand::Body), g_presence = g_of(ToneBand::Presence),
               g_air = g_of(ToneBand::Air);
  auto denominator = [](double w2, double k, double w) {
    return (1.0 - w2) * (1.0 - w2) + (k * w) * (k * w);
  };
  auto square = [](double x) { return x * x; };
  auto bell = [&](double w, double k, double mix) {
    const double w2 = w * w;
    return (square(1.0 - w2) + square((k + mix) * w)) / denominator(w2, k, w);
  };
  for (float& f : frequencies) {
    const double w = std::tan(std::numbers::pi * detail::view_frequency(f, fs) / fs);
    double product = 1.0;
    {
      // Mix 0 makes numerator and denominator equal, a flat response; mix 1 leaves W to the fourth
      // power on top, the plain high-pass.
      const double W = w / g_cut, W2 = W * W, mix = m.low_cut_mix;
      product *= (square(1.0 - mix - W2) + square((1.0 - mix) * kShelfK * W)) /
                 denominator(W2, kShelfK, W);
    }
    {
      const double W = w / g_bass, W2 = W * W;
      product *= (square(1.0 + m.bass_low - W2) + square((kShelfK + m.bass_band) * W)) /
                 denominator(W2, kShelfK, W);
    }
    product *= bell(w / g_body, 1.0 / 0.82, m.body_band);
    product *= bell(w / g_presence, 1.0 / 0.97, m.presence_band);
    {
      const double W = w / g_air, W2 = W * W;
      product *= (square(1.0 - (1.0 + m.air_high) * W2) + square((kShelfK + m.air_band) * W)) /
                 denominator(W2, kShelfK, W);
    }
    // The product is a squared magnitude, hence 10 and not 20. With a full low cut it is 0 at 0
    // Hz, and the floor shows that as -120 dB.
    f = static_cast<float>(10.0 * std::log10(product > 1e-12 ? product : 1e-12));
  }
}

}  // namespace fx::mixbus
