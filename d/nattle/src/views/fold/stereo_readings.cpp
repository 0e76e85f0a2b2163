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
  const float l = std::sqrt(std::max(band.power_left, 0.0f));
  const float r = std::sqrt(std::max(band.power_right, 0.0f));
  const float sum = band.power_left + band.power_right;
  StereoBandReading out;
  const float balance = (r - l) / std::max(l + r, kBalanceGuard);
  out.balance = std::isnan(balance) ? 0.0f : std::clamp(balance, -1.0f, 1.0f);
  out.level_db = amplitude_db(std::sqrt(std::max(sum, 0.0f) / 2.0f));
  if (sum >= kSilentPower) {
    const float share = band.cross / sum;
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
