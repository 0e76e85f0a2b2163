#include "brisquel/service/pluginconvert/melody_road.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "held_note_join.h"

namespace brisquel {
namespace {

constexpr float kNoLevel = 0.0045f;
// The gate's fixed floors (its 0.0055 threshold, the 0.0045 "no level", the
// tracker's 0.015 voicing floor) are set for a take whose 98th-percentile frame
// level reaches this: where 0.045 x the level meets the 0.0055 floor. A quieter
// take is raised to it first, so the notes found do not depend on the
// recording level; a louder one is left as it is.
constexpr float kReferenceLevel = 0.0055f / 0.045f;
// At most +60 dB: a take still below the "no level" mark after that holds
// nothing but the background.
constexpr float kMaxLevelGain = 1000.0f;
constexpr double kPeakShare = 0.9;

std::string cancelled() {
  return "Cancelled";
}

float rms(std::span<const float> x) {
  if (x.empty()) return 0.0f;
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size())));
}

}  // namespace

std::vector<std::uint8_t> gate_mask(std::span<const float> levels, float threshold) {
  std::vector<std::uint8_t> mask(levels.size(), 0);
  int hold = 0;
  bool open = false;
  for (std::size_t f = 0; f < levels.size(); ++f) {
    const float level = levels[f];
    bool frame_open = false;
    if (level >= threshold) {
      hold = 10;
      frame_open = true;
    } else if (!open) {
      frame_open = false;
    } else if (level >= 0.55f * threshold) {
      hold = 5;
      frame_open = true;
    } else if (hold == 0) {
      open = false;
    } else {
      --hold;
      frame_open = true;
    }
    if (frame_open) {
      for (std::size_t k = f >= 2 ? f - 2 : 0; k <= f; ++k) mask[k] = 1;
      open = true;
    }
  }

  return mask;
}

std::expected<std::optional<GatedSignal>, std::string> noise_gate(std::span<const float> audio,
                                                                  std::uint32_t rate,
                                                                  const pcm::CancelToken& cancel) {
  const std::size_t n = audio.size();
  const std::size_t w = std::max<std::size_t>(rate / 20, 64);
  const std::size_t h = w / 2;
  std::vector<float> levels;
  levels.reserve(n / h + 1);
  for (std::size_t start = 0, f = 0; start < n; start += h, ++f) {
    if (f % 256 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
    levels.push_back(rms(audio.subspan(start, std::min(start + w, n) - start)));
  }
  if (levels.empty()) return std::optional<GatedSignal>{};
  std::vector<float> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  const auto at =
      static_cast<std::size_t>(std::round(static_cast<double>(sorted.size() - 1) * 0.98));
  const float measured = sorted[at];
  const float level_gain =
      measured > 0.0f ? std::clamp(kReferenceLevel / measured, 1.0f, kMaxLevelGain) : 1.0f;
  for (float& l : levels) l *= level_gain;
  const float p98 = measured * level_gain;
  if (p98 < kNoLevel) return std::optional<GatedSignal>{};

  GatedSignal out;
  out.level_gain = level_gain;
  out.gate_threshold = std::max(0.045f * p98, 0.0055f);
  const float threshold = out.gate_threshold;
  const std::vector<std::uint8_t> mask = gate_mask(levels, threshold);

  const double attack = 1.0 / std::max(0.01 * rate, 1.0);
  const double release = 1.0 / std::max(0.07 * rate, 1.0);
  out.samples.resize(n);
  double gain = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 65'536 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
    const bool target = mask[std::min(i / h, levels.size() - 1)] != 0;
    gain = target ? std::min(gain + attack, 1.0) : std::max(gain - release, 0.0);
    out.samples[i] = gain > 0.0001 ? static_cast<float>(audio[i] * level_gain * gain) : 0.0f;
  }
  return std::optional<GatedSignal>(std::move(out));
}

bool onset_has_energy(std::span<const float> gated, std::uint32_t rate, double start_s,
                      float level) {
  const double r = static_cast<double>(rate);
  const double from = std::floor(std::max(start_s - 0.015, 0.0) * r);
  const double to =
      std::min(std::ceil(std::max(start_s + 0.09, 0.0) * r), static_cast<double>(gated.size()));
  if (!(from < static_cast<double>(gated.size())) || !(from < to)) return false;
  const auto a = static_cast<std::size_t>(from);
  const auto b = static_cast<std::size_t>(to);
  double sum = 0.0;
  for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(gated[i]) * gated[i];
  return level <= std::sqrt(sum / static_cast<double>(b - a));
}

std::vector<MidiNote> keep_notes_with_onset(std::vector<MidiNote> notes, const GatedSignal& gated,
                                            std::uint32_t rate) {
  const float level = 0.65f * gated.gate_threshold;
  std::erase_if(notes, [&](const MidiNote& n) {
    return !onset_has_energy(gated.samples, rate, n.startS, level);
  });
  return notes;
}

namespace {

// Two notes of one pitch that touch are one sung note when the sound does not
// begin again where they meet: a vibrato swing or a level ripple splits a
// note without a dip or a new rise, a re-attack shows one of them.
constexpr double kJoinFrameSeconds = 0.01;
constexpr float kReattackDip = 0.5f;
constexpr float kReattackRecovery = 2.0f;  // x the dip's level
constexpr float kReattackRise = 1.5f;
constexpr std::size_t kJoinFrames = 11;
constexpr std::size_t kDipFrames = 6;
constexpr std::size_t kDipFramesBefore = 3;
// A held note younger than this (seconds) whose level is still at the highest
// it has reached is in its own attack where the next one begins (the model
// often ends a note found at an onset after its shortest length, 70 ms): the
// rise that follows is that attack going on, not a new one.
constexpr double kAttackSeconds = 0.15;
constexpr float kStillRising = 0.95f;

float level_between(std::span<const float> x, double r, double from_s, double to_s) {
  const auto a =
      static_cast<std::size_t>(std::clamp(from_s * r, 0.0, static_cast<double>(x.size())));
  const auto b = static_cast<std::size_t>(std::clamp(to_s * r, 0.0, static_cast<double>(x.size())));
  return b > a ? rms(x.subspan(a, b - a)) : 0.0f;
}

bool still_rising(std::span<const float> x, double r, double held_start_s, double at_s) {
  if (at_s - held_start_s >= kAttackSeconds) return false;
  const double last = at_s - 2.0 * kJoinFrameSeconds;
  float highest = 0.0f;
  for (double t = held_start_s; t + kJoinFrameSeconds <= last; t += kJoinFrameSeconds)
    highest = std::max(highest, level_between(x, r, t, t + kJoinFrameSeconds));
  return level_between(x, r, last, at_s) >= kStillRising * highest;
}

bool sounds_again(std::span<const float> x, double r, double held_start_s, double at_s) {
  const bool rising = still_rising(x, r, held_start_s, at_s);
  const float before =
      level_between(x, r, std::max(at_s - 0.06, rising ? held_start_s : 0.0), at_s - 0.02);
  if (before <= 0.0f) return !rising;
  // 10 ms frames from 30 ms before the meeting point to 80 ms after it; a dip is
  // looked for in the first six.
  std::array<float, kJoinFrames> level{};
  for (std::size_t i = 0; i < kJoinFrames; ++i) {
    const double t = at_s + kJoinFrameSeconds * (static_cast<double>(i) - kDipFramesBefore);
    level[i] = level_between(x, r, t, t + kJoinFrameSeconds);
  }
  const auto dip = std::min_element(level.begin(), level.begin() + kDipFrames);
  const float lowest = *dip;
  const float after_dip = *std::max_element(dip, level.end());
  // A dip the level does not come back from is the held note's release.
  const bool dip_and_back =
      lowest < kReattackDip * before && after_dip > kReattackRecovery * lowest;
  const float highest = *std::max_element(level.begin() + kDipFramesBefore, level.end());
  return dip_and_back || (!rising && highest > kReattackRise * before);
}

}  // namespace

std::vector<MidiNote> join_split_notes(std::vector<MidiNote> notes, std::span<const float> audio,
                                       std::uint32_t rate) {
  const double r = static_cast<double>(rate);
  return join_into_held_notes(
      std::move(notes),
      // The note of the same pitch that ends last before this one starts.
      [](const MidiNote& kept, const MidiNote& n) { return kept.midiPitch == n.midiPitch; },
      [&](MidiNote& held, const MidiNote& n) {
        const bool touching =
            n.startS >= held.startS && n.startS - held.endS <= kTouchingNoteSeconds;
        if (!touching || sounds_again(audio, r, held.startS, n.startS)) return false;
        held.endS = std::max(held.endS, n.endS);
        held.velocity = std::max(held.velocity, n.velocity);
        // The later part's bend, moved onto the held pitch's time line.
        held.bend.insert(held.bend.end(), n.bend.begin(), n.bend.end());
        return true;
      });
}

namespace {

// A note whose pitch is an overtone of a sounding note and that is this much
// softer than it carries no energy of its own: the model heard the louder
// note's partial. A real second voice an overtone apart is rarely this much
// softer in a melody.
constexpr double kOvertoneShare = 0.7;
constexpr double kOvertoneOverlap = 0.55;  // of the softer note's length
// Both notes are names of what sounds, each rounded to a semitone: a partial of
// a note sung half a semitone off its name can be named up to a semitone from
// where the name's own partial lies (C4's 11th partial, 4151 cents up, sounds
// as F7, 4100, when C4 is sung a little flat).
constexpr double kOvertoneCents = 100.0;
constexpr int kHighestPartial = 16;
// The model often names a partial as the note begins, before the note itself:
// the lower note counts as sounding from this long (seconds) before its start.
constexpr double kOvertoneLead = 0.08;

bool overtone_of(int high, int low) {
  if (high - low < 12) return false;
  for (int k = 2; k <= kHighestPartial; ++k) {
    if (std::fabs(100.0 * (high - low) - 1200.0 * std::log2(k)) < kOvertoneCents) return true;
  }
  return false;
}

bool louder_note_begins(std::span<const MidiNote> notes, const MidiNote& note) {
  return std::ranges::any_of(notes, [&](const MidiNote& other) {
    return other.velocity > note.velocity && std::fabs(other.startS - note.startS) <= kOvertoneLead;
  });
}

}  // namespace

std::vector<MidiNote> drop_overtone_notes(std::vector<MidiNote> notes, std::span<const float> audio,
                                          std::uint32_t rate) {
  const double r = static_cast<double>(rate);
  std::vector<bool> ghost(notes.size(), false);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const MidiNote& high = notes[i];
    const double length = high.endS - high.startS;
    for (const MidiNote& low : notes) {
      const double overlap =
          std::min(high.endS, low.endS) - std::max(high.startS, low.startS - kOvertoneLead);
      if (!overtone_of(high.midiPitch, low.midiPitch) || overlap < kOvertoneOverlap * length ||
          high.velocity > kOvertoneShare * low.velocity)
        continue;
      // Begun well into the sounding note with an attack of its own, it is a
      // second voice (a tune over a held bass), not a partial of that note; an
      // attack where a louder note begins too is that note's.
      if (!audio.empty() && high.startS > low.startS + kOvertoneLead &&
          !louder_note_begins(notes, high) && sounds_again(audio, r, low.startS, high.startS))
        continue;
      ghost[i] = true;
      break;
    }
  }
  std::vector<MidiNote> kept;
  kept.reserve(notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i)
    if (!ghost[i]) kept.push_back(std::move(notes[i]));
  return kept;
}

namespace {

// A pitch away from the held note for less than this is vibrato or a glitch:
// sung vibrato runs at 5 to 7 Hz, so one swing to either side lasts up to about
// 100 ms, and a real change of note is held longer than that.
constexpr double kPitchHoldSeconds = 0.1;
// How far (semitones) a frame may stray from the held note and still count as
// it: a ±25-cent vibrato around a note sung up to a quarter tone off its centre.
constexpr double kHeldTolerance = 0.7;
// Frames of level but no clear pitch (a breath in the tone, a vibrato turn that
// blurs the correlation) that a note bridges.
constexpr int kBridgedFrames = 2;
// The fine level frames that place an onset, and where the rise begins.
constexpr double kLevelFrameSeconds = 0.005;
constexpr float kOnsetShare = 0.1f;
constexpr double kOnsetLookBack = 0.15;
// A note starts after silence when nothing sounded this long before it; the
// level's peak is looked for this long into it.
constexpr double kAfterSilenceSeconds = 0.03;
constexpr double kOnsetWindowSeconds = 0.05;

bool octave_apart(int a, int b) {
  const int d = std::abs(a - b);
  return (d >= 11 && d <= 13) || (d >= 23 && d <= 25);
}

// The time where the level rise that carries a note begins: from the loudest
// level frame within the note's first window (and 50 ms past it), back while
// the level stays above a tenth of that peak and, below half of it, keeps
// falling (the rise read backwards; a 5 % ripple allowed), but not before `floor_s` nor more than
// 150 ms before the first voiced window. Level frames are 10 ms long, 5 ms apart.
double level_onset(std::span<const float> s, double r, double start_s, double window_s,
                   double floor_s) {
  const auto step = static_cast<std::size_t>(std::max(std::round(kLevelFrameSeconds * r), 1.0));
  const std::size_t length = 2 * step;
  if (s.size() < length) return start_s;
  const std::size_t frames = (s.size() - length) / step + 1;
  const auto frame_at = [&](double t) {
    return static_cast<std::size_t>(std::max(t, 0.0) * r) / step;
  };
  const std::size_t lowest = frame_at(std::max(floor_s, start_s - kOnsetLookBack));
  const std::size_t last = std::min(frame_at(start_s + window_s + 0.05), frames - 1);
  const std::size_t first = std::min(frame_at(start_s), last);
  const auto level = [&](std::size_t f) { return rms(s.subspan(f * step, length)); };
  std::size_t peak_frame = first;
  float peak = 0.0f;
  for (std::size_t f = first; f <= last; ++f) {
    const float l = level(f);
    if (l > peak) {
      peak = l;
      peak_frame = f;
    }
  }
  if (peak <= 0.0f) return start_s;
  std::size_t f = peak_frame;
  float current = peak;
  while (f > lowest) {
    const float before = level(f - 1);
    // Near the peak the level ripples with the waveform; below half of it a
    // level that grows again going back is the end of something earlier.
    if (before < kOnsetShare * peak || (before < 0.5f * peak && before > 1.05f * current)) break;
    --f;
    current = before;
  }
  return static_cast<double>(f * step) / r;
}

}  // namespace

std::vector<MidiNote> start_notes_at_level_rise(std::vector<MidiNote> notes,
                                                std::span<const float> audio, std::uint32_t rate) {
  const double r = static_cast<double>(rate);
  std::stable_sort(notes.begin(), notes.end(),
                   [](const MidiNote& a, const MidiNote& b) { return a.startS < b.startS; });
  double last_end = 0.0;  // where the notes before this one stop sounding
  for (MidiNote& n : notes) {
    if (n.startS - last_end >= kAfterSilenceSeconds) {
      const double onset = level_onset(audio, r, n.startS, kOnsetWindowSeconds, last_end);
      // Only a rise out of quiet places the onset: a rise cut short by the
      // note before or by the look-back limit says nothing about it.
      const bool out_of_quiet =
          level_between(audio, r, onset - 0.02, onset) <
          kOnsetShare * level_between(audio, r, n.startS, n.startS + kOnsetWindowSeconds);
      if (out_of_quiet && onset < n.startS && onset < n.endS - kMinNoteSeconds) n.startS = onset;
    }
    last_end = std::max(last_end, n.endS);
  }
  return notes;
}

namespace {

// A run of frames: the held note, or frames of another pitch while a note is
// held (the change is taken only once they last kPitchHoldSeconds). The mean
// of the frames' pitches names the note, so a vibrato swing does not.
struct Run {
  double start = 0.0, end = 0.0;
  double midi_sum = 0.0;
  int frames = 0;
  std::uint8_t velocity = 0;
  bool after_silence = true;  // began after no note, not at a change of pitch
  double mean() const { return midi_sum / std::max(frames, 1); }
  int pitch() const { return static_cast<int>(std::round(mean())); }
  void add(double time, double hop_s, double midi, std::uint8_t v) {
    end = time + hop_s;
    midi_sum += midi;
    ++frames;
    velocity = std::max(velocity, v);
  }
};

// One frame's pitch by normalised autocorrelation over the lags lo..hi (65 Hz up to
// 1200 Hz); unvoiced when no lag correlates above 0.55.
struct FramePitch {
  bool voiced = false;
  double midi = 0.0;
  std::uint8_t velocity = 0;
};

FramePitch frame_pitch(std::span<const float> x, float level, std::size_t lo, std::size_t hi,
                       double r, std::vector<double>& correlation) {
  const std::size_t m = x.size();
  FramePitch out;
  double best = 0.0;
  std::size_t best_lag = 0;
  for (std::size_t lag = lo; lag <= hi; ++lag) {
    // Normalised by both parts' energies: measured against the earlier part
    // alone, a swelling tone correlates best at the longest lags and a soft
    // attack reads as a note far below.
    double num = 0.0, energy = 0.0, later = 0.0;
    for (std::size_t k = 0; k + lag < m; ++k) {
      num += static_cast<double>(x[k]) * x[k + lag];
      energy += static_cast<double>(x[k]) * x[k];
      later += static_cast<double>(x[k + lag]) * x[k + lag];
    }
    const double norm = std::sqrt(energy * later);
    const double corr = energy <= 0.000001 || norm <= 0.0 ? 0.0 : num / norm;
    correlation[lag] = corr;
    if (corr > best) {
      best = corr;
      best_lag = lag;
    }
  }
  // Every multiple of the period correlates almost as well as the period
  // itself, and a rising note even better: take the first peak that comes
  // close to the best one, so a note is not read octaves too low.
  if (best_lag != 0) {
    for (std::size_t lag = lo; lag < best_lag; ++lag) {
      if (correlation[lag] >= best * kPeakShare) {
        while (lag < best_lag && correlation[lag + 1] > correlation[lag]) ++lag;
        best = correlation[lag];
        best_lag = lag;
        break;
      }
    }
  }
  if (best_lag != 0 && best > 0.55) {
    out.voiced = true;
    // A whole-sample lag is a third of a semitone coarse at 440 Hz, enough
    // to flip a vibrato's swing into the next note: refine it on the parabola
    // through the peak and its neighbours.
    double lag = static_cast<double>(best_lag);
    if (best_lag > lo && best_lag < hi) {
      const double a = correlation[best_lag - 1], b = correlation[best_lag],
                   c = correlation[best_lag + 1];
      const double curve = a - 2.0 * b + c;
      if (curve < -1e-9) lag += std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
    }
    out.midi = std::clamp(12.0 * std::log2(r / lag / 440.0) + 69.0, 24.0, 108.0);
    out.velocity = static_cast<std::uint8_t>(
        std::clamp(std::round(static_cast<double>(level) * 240.0), 48.0, 122.0));
  }
  return out;
}

// The note a run held long enough names, numbered `id`.
MidiNote note_of(const Run& run, std::size_t id, std::span<const float> s, double r,
                 double window_time, double last_end) {
  MidiNote n;
  n.id = id;
  n.startS = run.start;
  n.endS = run.end;
  n.midiPitch = static_cast<std::uint8_t>(run.pitch());
  n.velocity = run.velocity;
  if (run.after_silence) {
    // The correlation needs a steady tone and so starts late on a soft
    // attack (and up to half a window early on a hard one): the level rise
    // places the onset instead.
    const double onset = level_onset(s, r, n.startS, window_time, last_end);
    if (onset < n.endS - kMinNoteSeconds) n.startS = onset;
  }
  return n;
}

}  // namespace

std::expected<std::vector<MidiNote>, std::string> direct_pitch_notes(
    std::span<const float> s, std::uint32_t rate, const pcm::CancelToken& cancel) {
  const double r = std::max<double>(rate, 8000.0);
  const auto lo = static_cast<std::size_t>(std::round(r / 1200.0));
  const std::size_t m = std::clamp<std::size_t>(rate / 20, 256, 2048);
  const std::size_t hi =
      std::min<std::size_t>(m - 1, static_cast<std::size_t>(std::round(r / 65.0)));
  const std::size_t hop = m / 2;
  std::vector<MidiNote> notes;
  if (s.size() < m || lo >= hi) return notes;

  const double hop_time = static_cast<double>(hop) / r;
  const double window_time = static_cast<double>(m) / r;
  std::optional<Run> running;
  std::optional<Run> pending;
  int bridged = 0;
  double last_end = 0.0;  // where the last emitted note ended
  std::vector<double> correlation(hi + 1, 0.0);
  auto emit = [&] {
    if (running && running->end - running->start >= kMinNoteSeconds) {
      notes.push_back(note_of(*running, notes.size() + 1, s, r, window_time, last_end));
      last_end = notes.back().endS;
    }
    running.reset();
    pending.reset();
    bridged = 0;
  };

  for (std::size_t start = 0, f = 0; start + m <= s.size(); start += hop, ++f) {
    if (f % 32 == 0 && cancel.is_cancelled()) return std::unexpected(cancelled());
    const std::span<const float> x = s.subspan(start, m);
    const float level = rms(x);
    const FramePitch p =
        level >= 0.015f ? frame_pitch(x, level, lo, hi, r, correlation) : FramePitch{};
    const bool voiced = p.voiced;
    const double midi = p.midi;
    const std::uint8_t velocity = p.velocity;
    const double time = static_cast<double>(start) / r;
    if (!voiced) {
      // Sound without a clear pitch for a frame or two does not end the note.
      if (running && level >= 0.015f && bridged < kBridgedFrames) {
        ++bridged;
        continue;
      }
      emit();
      continue;
    }
    bridged = 0;
    if (!running) {
      running = Run{time, time, 0.0, 0, 0, true};
      running->add(time, hop_time, midi, velocity);
      continue;
    }
    if (std::fabs(midi - running->mean()) <= kHeldTolerance) {
      // Back on the held note: a shorter excursion was vibrato and stays in it.
      running->add(time, hop_time, midi, velocity);
      if (pending) running->velocity = std::max(running->velocity, pending->velocity);
      pending.reset();
      continue;
    }
    // The new pitch swings with its vibrato too: frames near the run's mean
    // continue it.
    if (!pending || std::fabs(midi - pending->mean()) > kHeldTolerance) {
      if (pending) {
        // An excursion that moves on to yet another pitch stays in the held note.
        running->end = pending->end;
        running->velocity = std::max(running->velocity, pending->velocity);
      }
      pending = Run{time, time, 0.0, 0, 0, false};
    }
    pending->add(time, hop_time, midi, velocity);
    if (static_cast<double>(pending->frames) * hop_time < kPitchHoldSeconds - 1e-9) continue;
    // The change is held: the new note starts where its pitch began. A note not
    // yet held long itself is not a note when it lies an octave off the new one
    // (the tracker slipping an octave at the boundary) or a semitone (a scoop
    // into the note, or its vibrato caught at a swing): it joins the new note.
    Run next = *pending;
    const int step = std::abs(running->pitch() - next.pitch());
    if (running->end - running->start < kPitchHoldSeconds - 1e-9 &&
        (step <= 1 || octave_apart(running->pitch(), next.pitch()))) {
      next.start = running->start;
      next.after_silence = running->after_silence;
      next.velocity = std::max(next.velocity, running->velocity);
      running.reset();
    } else {
      running->end = pending->start;
      emit();
    }
    running = next;
    pending.reset();
  }
  if (running && pending) {
    running->end = pending->end;  // a last excursion too short to be a note
    running->velocity = std::max(running->velocity, pending->velocity);
  }
  emit();
  return notes;
}

std::string source_fingerprint(double duration_s) {
  char text[64];
  std::snprintf(text, sizeof text, "plugin-%.3f", duration_s);
  return text;
}

}  // namespace brisquel
