/*
 * Builds a complete patch from a mix report, a kind and an input level. tailor_sound starts from
 * the default patch, takes over the report's style figures when its state is Suggested, and
 * reduces the report's levels to two terms, g and t, that steer the kind's settings. The kind's
 * tone changes go in next, and tone_gain_db then measures what the whole tone does to loudness.
 * That order matters, because the threshold and the output gain are both corrected by the measured
 * value and would be off if the tone changed afterwards.
 */
#include "nattle/api/mix_assist.h"

#include <array>
#include <cmath>

#include "fx/mixbus/tone_stage.h"
#include "service/clamped.h"

namespace nattle {
namespace {

namespace mb = fx::mixbus;

// min and max that answer the other operand when one of them is NaN.
float min_of(float a, float b) noexcept {
  // Two NaN operands still give NaN.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}
float max_of(float a, float b) noexcept {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}

// The kind's dynamics and output figures; t is the typical-peak term 0..5 and g how
// dynamic the material is, 0..1.
struct KindSettings {
  float offset;  // threshold offset
  float ratio, attack, release, compression_mix;
  float shape;                           // r
  float crest, crest_offset, crest_cap;  // c1, c2, c3
  float slope, level;                    // B, A
};

// The braces fill KindSettings by position, so the order of the figures must follow the order of
// its fields. The offset depends on neither g nor t, which lets tailor_sound read it before t is
// known.
KindSettings kind_settings(MixAssistKind kind, float g, float t) noexcept {
  switch (kind) {
    case MixAssistKind::Balanced:
      return {-12.5f, 1.6f, 32.0f, 165.0f, 38.0f * g, 0.42f * g,
              0.65f,  5.0f, 9.0f,  0.08f,  0.25f * t};
    case MixAssistKind::Warm:
      return {-12.0f, 1.85f, 16.0f, 205.0f, 34.0f + 22.0f * g, 0.9f,
              0.75f,  5.5f,  9.5f,  0.14f,  0.3f + 0.1f * t};
    case MixAssistKind::Punchy:
      // Punchy shares the return below with any value outside the enumerators.
      break;
  }
  return {-10.5f,
          2.2f,
          30.0f + 6.0f * t / 5.0f,
          95.0f - 32.0f * t / 5.0f,
          37.0f + 23.0f * g - 11.0f * t / 5.0f,
          0.85f,
          0.85f,
          6.0f,
          10.0f,
          0.25f,
          0.2f + 0.12f * t};
}

// Works on the value already in the patch, so a kind's change adds to the suggested style.
void add_to(mb::Patch& patch, unsigned id, float delta) noexcept {
  patch.set_param(id, patch.param(id) + delta);
}

// The kind's own tone and colour changes, made before the tone gain is measured.
void apply_kind_tone(mb::Patch& patch, MixAssistKind kind, float v, float m, float g,
                     float t) noexcept {
  switch (kind) {
    case MixAssistKind::Balanced:
      return;
    case MixAssistKind::Warm:
      add_to(patch, mb::kBody, 0.9f);
      add_to(patch, mb::kAir, -1.5f);
      add_to(patch, mb::kBass, 0.65f);
      // A quieter signal gets more drive: v 0 and m -5 give 8 + 3 = 11. The limits 6 and 18 are
      // reached at v + m of about 3.3 and -16.7.
      patch.set_param(mb::kDrive, clamped(8.0f - 0.6f * (v + m), 6.0f, 18.0f));
      patch.set_param(mb::kAsymmetry, 68.0f);
      patch.set_param(mb::kSaturationMix, 44.0f);
      return;
    case MixAssistKind::Punchy:
      add_to(patch, mb::kBody, -1.0f);
      add_to(patch, mb::kPresence, 1.15f);
      add_to(patch, mb::kAir, 1.1f);
      // As t runs from 0 to 5, limiter release falls from 68 to 36 and hold from 3 to 1.
      patch.set_param(mb::kTransients, 16.0f + 22.0f * g + 17.0f * t / 5.0f);
      patch.set_param(mb::kBassControl, 22.0f);
      patch.set_param(mb::kLimiterRelease, 68.0f - 32.0f * t / 5.0f);
      patch.set_param(mb::kHold, 3.0f - 2.0f * t / 5.0f);
      return;
  }
}

// The loudness change (dB, -5..5) the patch's tone makes on the report's spectrum,
// weighted towards the ear's sensitive range and with the side scaled by Width.
float tone_gain_db(const mb::Patch& patch, const MixReport& report) noexcept {
  std::array<float, kSpectrumBands> response{};
  for (std::size_t i = 0; i < response.size(); ++i) {
    response[i] = static_cast<float>(20.0 * std::pow(1000.0, (i + 0.5) / 48.0));
  }
  // tone_response_db replaces the frequencies in response with decibels, so the centres are copied
  // first for the weighting below.
  const std::array<float, kSpectrumBands> centre = response;
  mb::tone_response_db(patch, static_cast<float>(report.rate), response);
  const double width = patch.param(mb::kWidth) / 100.0;
  double s0 = 0.0;
  double s1 = 0.0;
  for (std::size_t i = 0; i < centre.size(); ++i) {
    const double f2 = static_cast<double>(centre[i]) * centre[i];
    const double low = f2 / (f2 + 38.0 * 38.0);
    const double w = (1.0 + 1.5 * f2 / (f2 + 1700.0 * 1700.0)) * low * low;
    const MidSide& b = report.profile[i];
    s0 += w * (b.mid + b.side);
    s1 += w * (b.mid + b.side * width * width) * std::pow(10.0, response[i] / 10.0);
  }
  // The two floors keep the division and the logarithm finite for an empty spectrum.
  const double ratio = std::max(s1 / std::max(s0, 1e-15), 1e-10);
  return clamped(static_cast<float>(10.0 * std::log10(ratio)), -5.0f, 5.0f);
}

}  // namespace

mb::Patch tailor_sound(const MixReport& report, MixAssistKind kind, float input_db) noexcept {
  mb::Patch patch = mb::Patch::default_patch();
  if (report.state == MixReportState::Suggested) {
    patch.set_param(mb::kBass, report.style[0]);
    patch.set_param(mb::kBody, report.style[1]);
    patch.set_param(mb::kPresence, report.style[2]);
    patch.set_param(mb::kAir, report.style[3]);
    patch.set_param(mb::kWidth, 100.0f * std::pow(10.0f, report.style[4] / 20.0f));
    patch.set_param(mb::kLimiterEnabled, 0.0f);
  }

  // An input level that is not finite counts as 0 dB.
  const float v = std::isfinite(input_db) ? clamped(input_db, -24.0f, 24.0f) : 0.0f;
  const float u = report.loudness;
  const float m = report.peak;
  const float p = report.typical_peak;
  // Peak minus loudness of 5 dB or less gives 0, and 14 dB or more gives 1. With m -5 and u -20
  // the difference is 15, so g is 1.
  const float g = clamped((clamped(m - u, 0.0f, 32.0f) - 5.0f) / 9.0f, 0.0f, 1.0f);
  // The threshold offsets differ per kind, and t depends on the offset.
  const float offset = kind_settings(kind, g, 0.0f).offset;
  // Continuing for Balanced with p -6: -6 - 12.5 + 20 + 1.25 = 2.75.
  const float t = clamped(p + offset - u + 1.25f, 0.0f, 5.0f);
  const KindSettings k = kind_settings(kind, g, t);

  apply_kind_tone(patch, kind, v, m, g, t);
  const float tone = tone_gain_db(patch, report);

  const float q = std::max(0.0f, (-20.0f - u) / 5.0f);
  // With v and tone at 0 this is 0.42 - 12.5 + 20 + 0.22 + 0.5 = 8.64, the level term being held
  // to 0.5.
  const float knee = max_of(-4.0f - max_of(v, 0.0f), k.shape + k.offset - (v + u + tone) +
                                                         t * k.slope + min_of(k.level, 0.5f));
  // The peak side gives 0.65 * 1 + 5 - 1.25 + 5 = 9.4, so the knee's 8.64 is the tighter bound and
  // becomes the gain. A tone that lowers loudness earns no extra room here.
  const float headroom = min_of(
      min_of(k.crest * (m - p) + k.crest_offset, k.crest_cap) - 1.25f - m - v - max_of(tone, 0.0f),
      knee);
  // Without a negative input level the cap grows from 12 at u -20 to 17 at u -25, stays there down
  // to -35 and is back at 12 by -42.
  const float cap =
      v < 0.0f ? 12.0f
               : 12.0f + min_of(1.0f, max_of(0.0f, (u + 42.0f) / 7.0f)) * 5.0f * min_of(1.0f, q);
  const float gain = min_of(cap, headroom);

  patch.set_param(mb::kInput, v);
  patch.set_param(mb::kThreshold, v + u + tone - 4.0f);
  patch.set_param(mb::kRatio, k.ratio);
  patch.set_param(mb::kAttack, k.attack);
  patch.set_param(mb::kRelease, k.release);
  patch.set_param(mb::kCompressionMix, k.compression_mix);
  patch.set_param(mb::kLimiterEnabled, 1.0f);
  patch.set_param(mb::kCeiling, -1.0f);
  patch.set_param(mb::kGain, gain);
  return patch;
}

}  // namespace nattle
