#include <algorithm>
#include <cmath>

#include "brisquel/service/pluginconvert/melody_road.h"
#include "held_note_join.h"
#include "pitch/backends/simple_pitch.h"

namespace brisquel {
namespace {

// The pitch is read every 10 ms, from windows of three periods of the lowest pitch
// searched (at least 30 ms): short enough to follow a 5 to 7 Hz vibrato's swing,
// long enough for a clear autocorrelation peak.
constexpr double kContourHopSeconds = 0.01;
constexpr double kContourPeriods = 3.0;
constexpr double kContourWindowSeconds = 0.03;
// The search reaches this far (semitones) past the two notes' pitches: a ±50-cent
// swing around a note sung off its centre stays inside, an octave never does.
constexpr double kSearchMargin = 1.5;
constexpr float kClarity = 0.8f;
constexpr float kMinMeanPower = 1e-8f;
// A note needs this many voiced readings to be judged at all.
constexpr std::size_t kMinReadings = 3;
// Two notes a semitone apart are one held tone when the pitch sung during each is
// less than this far (semitones, medians) from the other's: a real step of a
// semitone moves the sung pitch by about one, a vibrato swing that crossed into the
// neighbouring semitone by half of that or less, however deep.
constexpr double kSameTone = 0.7;

double hz_of(double midi) {
  return 440.0 * std::exp2((midi - 69.0) / 12.0);
}

// The sung pitch (fractional MIDI) at a time.
struct Reading {
  double time_s = 0.0;
  double midi = 0.0;
};

// The sung pitch every 10 ms over [from_s, to_s), read in [low_midi, high_midi];
// unvoiced readings are left out.
std::vector<Reading> sung_pitches(std::span<const float> x, double r, double from_s, double to_s,
                                  double low_midi, double high_midi) {
  const double low_hz = hz_of(low_midi);
  const auto window = static_cast<std::size_t>(
      std::ceil(std::max(kContourPeriods * r / low_hz, kContourWindowSeconds * r)));
  const pitch::SimplePitchSettings settings{.lowest_hz = static_cast<float>(low_hz),
                                            .highest_hz = static_cast<float>(hz_of(high_midi)),
                                            .min_mean_power = kMinMeanPower,
                                            .clarity_threshold = kClarity};
  std::vector<Reading> out;
  if (x.size() < window) return out;
  for (double t = from_s; t < to_s; t += kContourHopSeconds) {
    const double centre = std::clamp(t * r, 0.0, static_cast<double>(x.size()));
    const auto start = static_cast<std::size_t>(std::clamp(
        centre - 0.5 * static_cast<double>(window), 0.0, static_cast<double>(x.size() - window)));
    const auto estimate =
        pitch::estimate_pitch(x.subspan(start, window), static_cast<std::uint32_t>(r), settings);
    if (estimate) out.push_back({t, 69.0 + 12.0 * std::log2(estimate->frequency / 440.0)});
  }
  return out;
}

// The median sung pitch of the readings in [from_s, to_s); none with too few.
std::optional<double> median_between(std::span<const Reading> readings, double from_s,
                                     double to_s) {
  std::vector<double> values;
  for (const Reading& reading : readings)
    if (reading.time_s >= from_s && reading.time_s < to_s) values.push_back(reading.midi);
  if (values.size() < kMinReadings) return std::nullopt;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// `later` taken into `held`: one note over both spans, named by the semitone
// nearer to what was sung over them, its bends kept on the new name.
void absorb(MidiNote& held, const MidiNote& later, std::uint8_t pitch) {
  const auto shift = [&](std::vector<PitchPoint>& bend, std::uint8_t from) {
    for (PitchPoint& p : bend) p.semitones += static_cast<float>(from - pitch);
  };
  shift(held.bend, held.midiPitch);
  MidiNote moved = later;
  shift(moved.bend, later.midiPitch);
  held.bend.insert(held.bend.end(), moved.bend.begin(), moved.bend.end());
  std::stable_sort(held.bend.begin(), held.bend.end(),
                   [](const PitchPoint& a, const PitchPoint& b) { return a.timeS < b.timeS; });
  held.startS = std::min(held.startS, later.startS);
  held.endS = std::max(held.endS, later.endS);
  held.velocity = std::max(held.velocity, later.velocity);
  held.midiPitch = pitch;
}

// Two notes a semitone apart where one sung tone holds through both: `later`
// taken into `held`, true; else false, and both stay as they are.
bool joined_as_one_tone(MidiNote& held, const MidiNote& later, std::span<const float> x, double r) {
  const int low = std::min(held.midiPitch, later.midiPitch);
  const int high = std::max(held.midiPitch, later.midiPitch);
  const double from_s = std::min(held.startS, later.startS);
  const double to_s = std::max(held.endS, later.endS);
  const std::vector<Reading> readings =
      sung_pitches(x, r, from_s, to_s, low - kSearchMargin, high + kSearchMargin);
  const auto first = median_between(readings, held.startS, held.endS);
  const auto second = median_between(readings, later.startS, later.endS);
  if (!first || !second) return false;
  if (std::fabs(*first - *second) >= kSameTone) return false;
  const double sung = median_between(readings, from_s, to_s).value_or(0.5 * (*first + *second));
  absorb(held, later, static_cast<std::uint8_t>(sung - low < high - sung ? low : high));
  return true;
}

}  // namespace

std::vector<MidiNote> join_vibrato_swings(std::vector<MidiNote> notes, std::span<const float> audio,
                                          std::uint32_t rate) {
  const double r = static_cast<double>(rate);
  return join_into_held_notes(
      std::move(notes),
      // The latest note a semitone away that still sounds where this one begins.
      [](const MidiNote& kept, const MidiNote& n) {
        return std::abs(kept.midiPitch - n.midiPitch) == 1 &&
               n.startS <= kept.endS + kTouchingNoteSeconds;
      },
      [&](MidiNote& held, const MidiNote& n) { return joined_as_one_tone(held, n, audio, r); });
}

}  // namespace brisquel
