// A run of short notes a semitone or two apart that is one tone sung or played
// with vibrato: the pitch track over the run swings evenly around one note and
// never jumps, so the run becomes that note.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/saturate.h"
#include "brisquel/service/refinement.h"
#include "service/refine_common.h"

namespace brisquel {

namespace {

// A run of neighbouring notes, [first, end). end_ms is the latest end of any member, which need
// not be the last one's, and lo and hi are the lowest and highest pitch so far.
struct Group {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the last member
  std::uint64_t end_ms = 0;
  std::uint8_t lo = 0;
  std::uint8_t hi = 0;
};

// Sample index of a time mapped in double and truncated, clamped to the buffer.
std::size_t sample_at_ms_f64(const pcm::AudioBuffer& audio, std::uint64_t t_ms) {
  const double s = std::trunc(static_cast<double>(t_ms) * audio.sample_rate / 1000.0);
  return std::min<std::size_t>(base::saturating_cast<std::size_t>(s), audio.samples.size());
}

// Whether the swing of the pitch values around `centre` is a vibrato: bounded,
// never held far off the centre, and reversing at a half-period of 40 to 200 ms.
bool oscillates(const std::vector<double>& values, double centre) {
  // Counts are in analysis windows, which analyse spaces about 10 ms apart, so the limits of 4 and
  // 20 windows give the 40 to 200 ms half-period.
  int reversals = 0;
  int far_run = 0;
  int last_sign = 0;
  std::size_t last_change = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double d = values[i] - centre;
    if (std::abs(d) > 1.05) return false;
    // Nine windows in a row at 0.65 semitones or more from the centre pass; a tenth means a held
    // neighbouring note, not a swing.
    far_run = std::abs(d) >= 0.65 ? far_run + 1 : 0;
    if (far_run > 9) return false;
    // Values within 0.3 of the centre have no side and leave last_sign alone, so jitter around the
    // centre makes no reversals. The half-period runs from the first value on one side to the
    // first on the other: +0.5 at index 3 and -0.5 at index 10 give 7 windows.
    const int sign = d > 0.3 ? 1 : d < -0.3 ? -1 : 0;
    if (sign == 0) continue;
    if (last_sign == 0) {
      last_sign = sign;
      last_change = i;
      continue;
    }
    if (sign != last_sign) {
      const std::size_t since = i - last_change;
      if (since < 4 || since > 20) return false;
      ++reversals;
      last_sign = sign;
      last_change = i;
    }
  }
  // At least four reversals are needed, so a single bend up and back does not pass.
  return reversals > 3;
}

enum class Analysis { Keep, Consolidate, Cancelled };

// Tracks the pitch across the group's span and gives Keep at the first sign of separate notes: an
// attack, a window without pitch, a jump or an uneven swing. centre_out is written only with
// Consolidate.
Analysis analyse(const std::vector<DetectedNote>& notes, const Group& g,
                 const pcm::AudioBuffer& audio, const pcm::CancelToken& cancel,
                 const PitchDetector& detector, std::uint8_t& centre_out) {
  const std::uint32_t r = audio.sample_rate;
  const double f_lo = detail::pitch_hz(static_cast<double>(g.lo) - 1.0);
  const double f_hi = detail::pitch_hz(static_cast<double>(g.hi) + 1.0);
  // The window holds four periods of the lowest pitch searched, and at least 25 ms. At 44100 Hz
  // with f_lo at 100 Hz, four periods take 1764 samples, more than the 1102 of 25 ms.
  const std::size_t n =
      std::max<std::size_t>(std::max(base::saturating_ceil<std::size_t>(4.0 * r / f_lo),
                                     base::saturating_cast<std::size_t>(0.025 * r)),
                            1);
  // The floor of 1 keeps the loop moving when the rate is below 100.
  const std::size_t hop = std::max<std::size_t>(r / 100, 1);
  const DetectorSettings settings{f_lo, f_hi, 1e-8, 0.96};
  const std::size_t a = sample_at_ms_f64(audio, notes[g.first].start_ms);
  const std::size_t b = std::max(a, sample_at_ms_f64(audio, g.end_ms));
  const std::span<const float> span(audio.samples.data() + a, b - a);

  std::vector<double> values;
  double prev_energy = 0.0;
  std::size_t window = 0;
  for (std::size_t pos = 0; pos + n <= span.size(); pos += hop, ++window) {
    if (window % 64 == 0 && cancel.is_cancelled()) return Analysis::Cancelled;
    const std::span<const float> w = span.subspan(pos, n);
    double energy = 0.0;
    for (float x : w) energy += static_cast<double>(x) * x;
    // Energy more than four times the previous window's, which is twice the amplitude, counts as a
    // new strike. The first four windows are exempt because the run's own attack falls there.
    const bool attack = window >= 4 && !values.empty() && energy > 4.0 * prev_energy;
    prev_energy = energy;
    if (attack) return Analysis::Keep;
    const std::optional<double> f = detector ? detector(w, r, settings) : std::nullopt;
    if (!f || !(*f > 0.0)) return Analysis::Keep;
    const double v = 69.0 + 12.0 * std::log2(*f / 440.0);
    // A vibrato glides, so neighbouring windows may differ by up to 0.48 semitones; a bigger step
    // is a change of note.
    if (!values.empty() && std::abs(v - values.back()) > 0.48) return Analysis::Keep;
    values.push_back(v);
  }
  if (values.empty()) return Analysis::Keep;
  double sum = 0.0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(values.size());
  const double centre = std::round(mean);
  // The average must sit near a whole semitone: 60.15 is taken as 60, while 60.3 leaves the notes
  // as they are.
  if (std::abs(mean - centre) > 0.22) return Analysis::Keep;
  if (!oscillates(values, centre)) return Analysis::Keep;
  centre_out = static_cast<std::uint8_t>(std::clamp(centre, 0.0, 255.0));
  return Analysis::Consolidate;
}

}  // namespace

// Walks the notes in the order given, gathers the longest run from each position and asks analyse
// about it. Groups never overlap, and each note goes out either unchanged or as part of one merged
// note.
RefineResult consolidate_vibrato(std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio,
                                 const pcm::CancelToken& cancel, const PitchDetector& detector) {
  if (!detail::pass_applies(notes, audio, 3)) return notes;
  std::vector<DetectedNote> out;
  out.reserve(notes.size());
  std::size_t i = 0;
  while (i < notes.size()) {
    if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
    Group g{i, i + 1, notes[i].end_ms, notes[i].pitch, notes[i].pitch};
    while (g.end < notes.size()) {
      if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
      const DetectedNote& next = notes[g.end];
      const std::uint8_t lo = std::min(g.lo, next.pitch);
      const std::uint8_t hi = std::max(g.hi, next.pitch);
      // The gap is measured from the latest end so far, and the spread over the whole group: 60,
      // 61, 62 stay together, but a following 59 would make it 3 and ends the run.
      if (next.start_ms > g.end_ms + 30 || hi - lo > 2) break;
      g.lo = lo;
      g.hi = hi;
      g.end_ms = std::max(g.end_ms, next.end_ms);
      ++g.end;
    }
    const std::uint64_t first_start = notes[g.first].start_ms;
    const bool long_run =
        g.end - g.first >= 3 && g.end_ms >= first_start && g.end_ms - first_start >= 360;
    std::uint8_t centre = 0;
    const Analysis verdict =
        long_run ? analyse(notes, g, audio, cancel, detector, centre) : Analysis::Keep;
    if (verdict == Analysis::Cancelled) return std::unexpected(RefineError::Cancelled);
    if (verdict == Analysis::Consolidate) {
      // The merged note keeps the first member's start and other fields; only its pitch and end
      // change.
      DetectedNote one = std::move(notes[g.first]);
      one.pitch = centre;
      one.end_ms = g.end_ms;
      out.push_back(std::move(one));
    } else {
      for (std::size_t k = g.first; k < g.end; ++k) out.push_back(std::move(notes[k]));
    }
    // The walk resumes after the whole group even when it was kept, so no run is tried again from
    // its second note.
    i = g.end;
  }
  return out;
}

}  // namespace brisquel
