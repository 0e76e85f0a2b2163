#include "views/status_line.h"

#include <fmt/format.h>

#include <cmath>

#include "i18n/catalog.h"
#include "ostrel/i18n/catalog.h"

namespace tamblin::views {
namespace {

constexpr std::string_view kJoin = " \u00B7 ";

// Stem files the session plays: none while it has fallen back to the full mix.
std::size_t played_stems(const PracticeSession& session) {
  return session.stemsStale ? 0 : session.stemPaths.count_present();
}

}  // namespace

std::string sample_rate_text(base::Language language, std::uint32_t rate) {
  std::string number = ostrel::localize_decimal_separator(
      language, fmt::format("{:.1f}", static_cast<double>(rate) / 1000.0));
  return fmt::format("{} {}", number, tamblin_text(language, "unit.khz"));
}

std::string format_speed_factor(base::Language language, double speed) {
  if (!std::isfinite(speed)) speed = 1.0;
  return ostrel::localize_decimal_separator(language, fmt::format("{:.2f}", speed)) + "\u00D7";
}

const std::string& status_line_text(StatusLineCache& cache, const PracticeSession& session,
                                    base::Language language, std::uint32_t sample_rate,
                                    std::optional<std::string_view> custom) {
  StatusLineCache::Inputs inputs{
      language,
      session.currentAudioPath.has_value() || session.audioMetadata.has_value(),
      sample_rate,
      session.speedFactor,
      played_stems(session),
      custom ? std::optional<std::string>(*custom) : std::nullopt};
  if (cache.inputs && *cache.inputs == inputs) return cache.line;
  std::string middle;
  if (inputs.custom) {
    middle = *inputs.custom;
  } else if (inputs.stem_count > 0) {
    middle = fmt::format("{} {}", inputs.stem_count, tamblin_text(language, "status.tracks"));
  } else {
    middle = tamblin_text(language, inputs.has_audio ? "status.mix" : "oled.ready");
  }
  cache.line = fmt::format("{}{}{}{}{}", sample_rate_text(language, sample_rate), kJoin, middle,
                           kJoin, format_speed_factor(language, session.speedFactor));
  cache.inputs = std::move(inputs);
  return cache.line;
}

}  // namespace tamblin::views
