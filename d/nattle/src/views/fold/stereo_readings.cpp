/*
 * Turns each band's left, right and cross power into a balance, a level, the side and mono shares
 * and a warning. stereo_band_readings applies stereo_band_reading to the bands in order, so input
 * and reading share an index. No state is kept between calls, and a band too weak to judge keeps
 * the default shares of StereoBandReading.
 */
#include "nattle/views/stereo_readings.h"

#include <algorithm>
#include <cmath>

namespace nattle::views {
namespace {

constexpr float kSilentPower = 1e-16f;    // below this sum a band has no direction
constexpr float kAmplitudeFloor = 1e-6f;  // -120 dB
constexpr float kBalanceGuard = 1e-10f;
constexpr float kAudibleDb = -60.0f;
constexpr float kMonoLossDb = -6.0f;

float amplitude_db(float amplitude) {
  return 20.0f * std::log10(std::max(amplitude, kAmplitudeFloor));
}

}  // namespace

StereoBandReading stereo_band_reading(const StereoBandInput& band) noexcept {
  // A power below 0 or NaN reads as silence, a NaN cross product as none.
  auto power = [](float p) { return p > 0.0f ? p : 0.0f; };
  const float left = power(band.power_left);
  const float right = power(band.power_right);
  const float cross = std::isnan(band.cross) ? 0.0f : band.cross;
  const float l = std::sqrt(left);
  const float r = std::sqrt(right);
  const float sum = left + right;
  StereoBandReading out;
  const float balance = (r - l) / std::max(l + r, kBalanceGuard);
  out.balance = std::isnan(balance) ? 0.0f : std::clamp(balance, -1.0f, 1.0f);
  out.level_db = amplitude_db(std::sqrt(sum / 2.0f));
  if (sum >= kSilentPower) {
    // Equal channels of power 1 with cross 1 give a share of 0.5: side 0, mono 0 dB. With one
    // channel silent and cross 0 the share is 0 and mono about -3 dB.
    const float share = cross / sum;
    out.side = std::sqrt(std::clamp(0.5f - share, 0.0f, 1.0f));
    out.mid_db = amplitude_db(std::sqrt(std::clamp(share + 0.5f, 0.0f, 1.0f)));
  }
  out.warning = out.level_db > kAudibleDb && out.mid_db < kMonoLossDb;
  return out;
}

std::array<StereoBandReading, kStereoBands> stereo_band_readings(
    std::span<const StereoBandInput, kStereoBands> bands) noexcept {
  std::array<StereoBandReading, kStereoBands> out;
  std::transform(bands.begin(), bands.end(), out.begin(), stereo_band_reading);
  return out;
}

}  // namespace nattle::views
