/*
 * Measures audio around detected notes and turns those notes into finished MIDI notes. The level
 * and periodicity functions judge how clearly a pitch sounds within a span. attach_bends then adds
 * a pitch curve to each note, and finish_notes drops invalid notes and converts the rest. Times
 * are whole milliseconds and bends are cents up to that last step, which changes them to seconds
 * and semitones.
 */
#include "brisquel/service/refinement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "brisquel/domain/score_rules.h"
#include "service/refine_common.h"
#include "spectrum/total_order.h"

namespace brisquel {

using detail::pitch_hz;

std::uint64_t sample_at_ms(const pcm::AudioBuffer& audio, std::uint64_t t_ms) {
  // The product can exceed 64 bits for a large time, hence the wider type. 1500 ms at 44100 Hz
  // gives sample 66150, and a time past the end gives the buffer's length.
  const unsigned __int128 s = static_cast<unsigned __int128>(t_ms) * audio.sample_rate / 1000u;
  const std::uint64_t len = audio.samples.size();
  return s >= len ? len : static_cast<std::uint64_t>(s);
}

float rms(const pcm::AudioBuffer& audio, std::uint64_t t_ms, std::uint64_t length_ms) {
  // ~t_ms is the room left above t_ms, so a length that would overflow is cut to the largest time.
  const std::uint64_t end_ms = length_ms > ~t_ms ? ~std::uint64_t{0} : t_ms + length_ms;
  return static_cast<float>(std::sqrt(detail::mean_square_ms(audio, t_ms, end_ms)));
}

// Compares a window with copies of itself shifted by about one period and returns the smallest
// normalised difference: near 0 for a steady tone at this pitch, higher for anything else. Returns
// nullopt when the window does not fit or is nearly silent.
std::optional<float> periodicity(const pcm::AudioBuffer& audio, std::uint64_t t_ms,
                                 std::uint8_t pitch) {
  const double r = audio.sample_rate;
  if (r <= 0.0) return std::nullopt;
  const double f0 = pitch_hz(pitch);
  // The lags span 5 percent either side of the period. Pitch 69 at 48000 Hz is 440 Hz, so lags 104
  // to 115 are tried over a window of 1152 samples.
  const std::int64_t l1 = std::max<std::int64_t>(std::llround(r / (1.05 * f0)), 2);
  const std::int64_t l2 = std::llround(r * 1.05 / f0);
  const std::int64_t w = std::llround(std::min(std::max(1.5 * r / f0, 0.024 * r), 0.05 * r));
  if (l1 >= l2) return std::nullopt;
  const unsigned __int128 s128 = static_cast<unsigned __int128>(t_ms) * audio.sample_rate / 1000u;
  const std::uint64_t len = audio.samples.size();
  // The furthest sample read is l2 + w - 1 past the start, so this check keeps every access below
  // inside the buffer.
  if (s128 + static_cast<unsigned __int128>(l2 + w + 1) > len) return std::nullopt;
  const std::size_t s = static_cast<std::size_t>(s128);
  const float* x = audio.samples.data() + s;

  double e = 0.0;
  for (std::int64_t i = 0; i < w; i += 2) e += static_cast<double>(x[i]) * x[i];
  if (e <= 1e-10) return std::nullopt;

  double best = std::numeric_limits<double>::infinity();
  for (std::int64_t k = l1; k <= l2; ++k) {
    double diff = 0.0;
    double lagged = 0.0;
    for (std::int64_t i = 0; i < w; i += 2) {
      const double a = x[i];
      const double b = x[i + k];
      diff += (a - b) * (a - b);
      lagged += b * b;
    }
    // An exact repeat gives 0 and an exact inversion gives 2, the largest possible value. A NaN
    // fails the comparison below and leaves best infinite, which ends in nullopt.
    const double d = diff / (lagged + e + 1e-12);
    if (d < best) best = d;
  }
  if (!std::isfinite(best)) return std::nullopt;
  return static_cast<float>(std::min(best, 2.0));
}

// Takes the median over five points spread across the note, away from its edges. For 100 to 300 ms
// the margin is 20 and the points are 120, 160, 200, 240 and 280. Quiet points are skipped; with
// an even count the upper middle value is returned.
std::optional<float> median_periodicity(const pcm::AudioBuffer& audio, std::uint64_t a_ms,
                                        std::uint64_t b_ms, std::uint8_t pitch) {
  if (b_ms < a_ms || b_ms - a_ms < 30) return std::nullopt;
  const std::uint64_t span = b_ms - a_ms;
  const std::uint64_t m = span < 160 ? span / 8 : 20;
  const std::uint64_t inner_lo = a_ms + m;
  const std::uint64_t inner_hi = b_ms - m;
  const std::uint64_t e = inner_hi > inner_lo ? inner_hi - inner_lo : 0;
  std::vector<float> values;
  for (std::uint64_t i = 0; i <= 4; ++i) {
    const std::uint64_t t = inner_lo + i * e / 4;
    if (rms(audio, t, 15) < 0.004f) continue;
    if (const auto v = periodicity(audio, t, pitch)) values.push_back(*v);
  }
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end(),
            [](float a, float b) { return spectrum::total_order_less(a, b); });
  return values[values.size() / 2];
}

namespace {

// Frequency of salience bin j, in Hz.
double salience_bin_hz(std::size_t j) {
  return 10.0 * std::exp2((20.0 * static_cast<double>(j) + 1997.379408437619) / 1200.0);
}

// Yields one bend point per 10 ms frame: the salience-weighted mean pitch of the bins within two
// semitones of the note, as cents from it. Frames without such a bin give no point, so the curve
// can have gaps.
std::vector<BendPointMs> salience_bend(const SalienceView& view, const DetectedNote& n) {
  std::vector<BendPointMs> out;
  const std::size_t frames = view.values.size() / kSalienceBins;
  // The default range rounds the start up and includes the end's frame: 95 to 130 ms gives frames
  // 10 to 13.
  FrameRange range = view.frames_for_span ? view.frames_for_span(n.start_ms, n.end_ms)
                                          : FrameRange{(n.start_ms + 9) / 10, n.end_ms / 10 + 1};
  range.end = std::min(range.end, frames);
  const double p = n.pitch;
  for (std::size_t f = range.first; f < range.end; ++f) {
    const float* row = view.values.data() + f * kSalienceBins;
    double weight = 0.0;
    double weighted = 0.0;
    for (std::size_t j = 0; j < kSalienceBins; ++j) {
      const double s = row[j];
      if (!(s > 0.02)) continue;
      const double bin_pitch = 69.0 + 12.0 * std::log2(salience_bin_hz(j) / 440.0);
      if (std::abs(bin_pitch - p) > 2.0) continue;
      weight += s;
      weighted += s * bin_pitch;
    }
    if (!(weight > 0.0)) continue;
    const double cents = (weighted / weight - p) * 100.0;
    if (!std::isfinite(cents)) continue;
    out.push_back({static_cast<std::uint64_t>(f) * 10, static_cast<float>(cents)});
  }
  return out;
}

}  // namespace

// Salience takes precedence over the contour. A note without length keeps its place here but gets
// no bend.
std::vector<TranscribedNote> attach_bends(std::vector<DetectedNote> notes,
                                          const PitchEvidence& evidence) {
  std::vector<TranscribedNote> out;
  out.reserve(notes.size());
  for (DetectedNote& n : notes) {
    TranscribedNote t;
    t.start_ms = n.start_ms;
    t.end_ms = n.end_ms;
    t.pitch = n.pitch;
    t.velocity = n.velocity;
    if (n.start_ms < n.end_ms) {
      if (evidence.salience) {
        t.bend = salience_bend(*evidence.salience, n);
      } else if (evidence.contour) {
        for (const auto& [time, semis] : evidence.contour(n.pitch, n.start_ms, n.end_ms))
          t.bend.push_back({time, std::clamp(semis, -2.0f, 2.0f) * 100.0f});
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

// An id is the note's position in the input, so dropped notes leave gaps: losing the second of
// three leaves 0 and 2. Sorting does not renumber them.
std::vector<MidiNote> finish_notes(std::vector<TranscribedNote> notes) {
  std::vector<MidiNote> out;
  out.reserve(notes.size());
  std::uint64_t n = 0;
  for (TranscribedNote& t : notes) {
    const std::uint64_t id = n++;
    if (t.pitch >= 128 || t.start_ms >= t.end_ms) continue;
    MidiNote m;
    m.id = id;
    m.midiPitch = t.pitch;
    // Velocity 0 is raised to 1, since in MIDI a note-on with velocity 0 means note-off.
    m.velocity = std::clamp<std::uint8_t>(t.velocity, 1, 127);
    m.startS = static_cast<double>(t.start_ms) / 1000.0;
    m.endS = static_cast<double>(t.end_ms) / 1000.0;
    for (const BendPointMs& b : t.bend) {
      if (!std::isfinite(b.cents)) continue;
      m.bend.push_back({static_cast<double>(b.time_ms) / 1000.0, b.cents / 100.0f});
    }
    out.push_back(std::move(m));
  }
  sort_notes(out);
  return out;
}

std::optional<std::filesystem::path> find_basic_pitch_model(
    std::span<const std::filesystem::path> folders, const BasicPitchLocator& locator) {
  if (!locator) return std::nullopt;
  return locator(folders);
}

}  // namespace brisquel
