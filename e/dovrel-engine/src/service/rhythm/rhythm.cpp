/*
 * Finds a steady pulse in transcribed note starts and places the notes on the project's clock.
 * refine_rhythm thins the starts to onsets, searches for their period in two passes, and replaces
 * the tempo if the fit is strong enough. place_notes converts times with whatever clock the
 * project then holds, so refinement has to run first for the notes to follow the new tempo.
 */
#include "dovrel/service/rhythm.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>

namespace dovrel {

namespace {

constexpr double kMinOnsetGap = 0.045;
constexpr std::size_t kMinOnsets = 16;
constexpr double kMinSpan = 8.0;
constexpr std::size_t kMostFitted = 1200;
constexpr double kStepShare = 0.00015;
constexpr double kAcceptScore = 0.62;
constexpr double kLatestOrigin = 1.5;
constexpr std::size_t kSoundWindows = 160;
// A mean square, not an amplitude: it equals an RMS level of 0.003.
constexpr double kSoundFloor = 9e-6;
constexpr double kSoundTolerance = 0.08;
// One above the project's limit, so an overlong list is cut short without being quietly trimmed to
// fit.
constexpr std::size_t kMostPlaced = Project::kMaxNotes + 1;

// The index of the first window of R / 100 samples that sounds, and the window length.
std::optional<std::pair<std::size_t, std::size_t>> first_sound(std::span<const float> x,
                                                               std::uint32_t rate) {
  // Windows last about 10 ms, so the scan covers roughly the first 1.6 s. The floor of one sample
  // keeps very low rates from giving an empty window.
  std::size_t w = rate / 100;
  if (w < 2) w = 1;
  for (std::size_t k = 0; k < kSoundWindows; ++k) {
    const std::size_t a = k * w;
    if (a >= x.size()) return std::nullopt;
    const std::size_t b = std::min(a + w, x.size());
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(x[i]) * x[i];
    if (sum > static_cast<double>(b - a) * kSoundFloor) return std::pair{k, w};
  }
  return std::nullopt;
}

}  // namespace

PeriodFit search_period(std::span<const double> onsets, std::size_t stride, double centre,
                        double step, int steps) {
  PeriodFit best;
  bool any = false;
  if (stride == 0) stride = 1;
  // Rounded up to match the onsets visited: 10 onsets at stride 3 visit 0, 3, 6 and 9, so n is 4.
  const std::size_t n = (onsets.size() + stride - 1) / stride;
  for (int k = -steps; k <= steps; ++k) {
    const double p = centre + k * step;
    double c = 0.0, s = 0.0;
    for (std::size_t i = 0; i < onsets.size(); i += stride) {
      // Each onset becomes an angle on a circle whose full turn is p. Onsets whole periods apart
      // point the same way and score 1; scattered ones cancel towards 0.
      const double angle = 2.0 * std::numbers::pi * onsets[i] / p;
      c += std::cos(angle);
      s += std::sin(angle);
    }
    const double score = n == 0 ? 0.0 : std::hypot(c, s) / static_cast<double>(n);
    // On equal scores the later candidate wins, which is the longer period for a positive step.
    if (!any || std::strong_order(score, best.score) >= 0) {
      // The phase is the mean angle turned back into seconds. It lies within half a period of zero
      // and can be negative.
      best = {p, score, std::atan2(s, c) * p / (2.0 * std::numbers::pi)};
      any = true;
    }
  }
  return best;
}

std::vector<double> rhythm_onsets(std::span<const pitch::TranscribedNote> notes) {
  std::vector<double> onsets;
  for (const auto& note : notes) {
    const double t = static_cast<double>(note.start_ms) * 0.001;
    // Measured from the last onset kept, not the previous note: starts at 0, 30 and 60 ms keep 0
    // and 60. The notes need to be in order of start.
    if (onsets.empty() || t - onsets.back() >= kMinOnsetGap) onsets.push_back(t);
  }
  return onsets;
}

void refine_rhythm(Project& project, std::span<const pitch::TranscribedNote> notes,
                   std::span<const float> signal, std::uint32_t sample_rate) {
  const std::vector<double> onsets = rhythm_onsets(notes);
  if (onsets.size() < kMinOnsets || onsets.back() - onsets.front() < kMinSpan) return;
  // Half a beat in seconds: 120 bpm gives 0.25.
  const double p0 = 30.0 / static_cast<double>(project.clock.bpm_at(0));
  // Rounded up, so at most kMostFitted onsets are used: 1200 give stride 1, 1201 give 2.
  const std::size_t stride = (onsets.size() + kMostFitted - 1) / kMostFitted;
  // Covers 1.2 per cent either side of p0; the fine pass then covers one coarse step each way in
  // twelfths.
  const PeriodFit coarse = search_period(onsets, stride, p0, kStepShare * p0, 80);
  const PeriodFit fine = search_period(onsets, stride, coarse.period_s, kStepShare * p0 / 12.0, 12);
  // Written as a negation so that a NaN score returns too. Up to here the project is unchanged.
  if (!(fine.score >= kAcceptScore)) return;

  // The end is carried over in seconds, since the same tick means another time under the new
  // tempo.
  const double end_s = project.clock.seconds_at_tick(project.end_tick);
  project.clock = Clock::with_tempo(static_cast<float>(30.0 / fine.period_s), 4, 4);
  const std::uint64_t end = project.clock.tick_at_seconds(end_s);
  // At least one tick, which the `end_tick - 1` below relies on.
  project.end_tick = end == 0 ? 1 : end;

  const double f = onsets.front();
  if (f > kLatestOrigin) return;
  const double p = fine.period_s;
  const double h = p / 2.0;
  // The added half period puts an onset that is exactly on the grid at r = h, so |r - h| is its
  // distance from the nearest line. With p = 0.25, an onset 0.01 s early gives r = 0.115, a
  // distance of 0.01.
  double r = std::fmod(f - fine.phase_s + h, p);
  if (r < 0.0) r += std::abs(p);
  if (std::abs(r - h) > std::min(0.18 * p, 0.035)) return;
  const auto sound = first_sound(signal, sample_rate);
  if (!sound || sample_rate == 0) return;
  const double sound_s = static_cast<double>(sound->first * sound->second) / sample_rate;
  // The origin moves only if the audio itself starts sounding within 80 ms of the first onset.
  if (std::abs(sound_s - f) <= kSoundTolerance)
    project.score_origin = std::min(project.end_tick - 1, project.clock.tick_at_seconds(f));
}

std::expected<void, std::string> place_notes(Project& project,
                                             std::span<const pitch::TranscribedNote> notes) {
  const std::size_t count = std::min(notes.size(), kMostPlaced);
  for (std::size_t i = 0; i < count; ++i) {
    const pitch::TranscribedNote& t = notes[i];
    const std::uint64_t s = project.clock.tick_at_seconds(static_cast<double>(t.start_ms) / 1000.0);
    std::uint64_t e = project.clock.tick_at_seconds(static_cast<double>(t.end_ms) / 1000.0);
    // A note gets at least one tick and is then cut at the project's end; one that starts at or
    // after the end is left with s >= e and skipped.
    e = std::min(std::max(e, s + 1), project.end_tick);
    if (s >= e) continue;
    Note note;
    note.start = s;
    note.end = e;
    note.pitch = t.pitch;
    note.velocity = std::clamp<std::uint8_t>(t.velocity, 1, 127);
    note.hand = t.pitch < project.split ? Hand::Left : Hand::Right;
    note.confidence = std::clamp(t.confidence, 0.0f, 1.0f);
    project.push_note(note);
  }
  // Validation judges the normalized project. On an error the project keeps the changes made here.
  project.normalize();
  if (auto valid = project.validate(); !valid)
    return std::unexpected(std::string(error_text(valid.error())));
  return {};
}

}  // namespace dovrel
