/*
 * Converts CREPE activations into a pitch, a confidence and a loudness every 10 ms, and derives
 * medians, note levels and velocities from them. crepe_window_mask() comes before the CREPE run
 * and marks the 10 ms slots worth evaluating; decode_crepe_frames() comes after it and reads the
 * activations together with the take. Its frames are the input of the median and level functions.
 * The functions share no state, only the 10 ms grid.
 */
#include "grumbolt/service/transcribe/crepe/crepe_frames.h"

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "grumbolt/service/transcribe/postprocess/velocities.h"
#include "pitch/transcription/basic_pitch_decode.h"

namespace grumbolt {

namespace {

bool bin_in_range(std::size_t bin, std::uint8_t lowest, std::uint8_t highest) noexcept {
  if (bin >= kCrepeBins) return false;
  // Half a semitone of margin keeps the bins that round to the outermost pitches. A range of 28 to
  // 60 accepts 27.5 to 60.5, which is bins 21 to 185.
  const double p = crepe_bin_to_midi(bin);
  return lowest - 0.5 <= p && p <= highest + 0.5;
}

// Covers [from, to). The caller has to keep to within the mask's size; a from at or past to marks
// nothing.
void mark(std::vector<std::uint8_t>& mask, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t s = from; s < to; ++s) mask[s] = 1;
}

}  // namespace

double crepe_bin_to_midi(std::size_t bin) noexcept {
  // Bins are 20 cents apart, counted from a 10 Hz reference. Bin 0 lies at about MIDI 23.46 and
  // each further bin adds 0.2.
  const double cents = 20.0 * static_cast<double>(bin) + 1997.379408437619;
  const double hz = 10.0 * std::exp2(cents / 1200.0);
  return 12.0 * std::log2(hz / 440.0) + 69.0;
}

std::vector<std::uint8_t> crepe_window_mask(std::uint64_t duration_ms,
                                            const pitch::BasicPitchOutput& activations,
                                            std::span<const DetectedNote> notes,
                                            std::uint8_t lowest, std::uint8_t highest) {
  std::vector<std::uint8_t> mask(duration_ms / 10 + 4, 0);
  const std::uint64_t slots = mask.size();
  for (const DetectedNote& n : notes) {
    // Widens the note by 30 ms on both sides: 100 to 200 ms marks slots 7 to 23. The saturating
    // subtraction stops at 0, where a plain unsigned one would wrap for a note starting before 30
    // ms.
    const std::uint64_t from = base::saturating_sub(n.start_ms, std::uint64_t{30}) / 10;
    const std::uint64_t to =
        std::min(base::saturating_add(n.end_ms, std::uint64_t{30}) / 10 + 1, slots);
    mark(mask, from, to);
  }
  // A reversed range keeps the windows of the notes but adds none from the activations.
  if (lowest > highest) return mask;
  const std::uint64_t frames = activations.notes.size() / pitch::kPianoKeys;
  for (std::uint64_t i = 0; i < frames; ++i) {
    bool strong = false;
    // The counter is wider than uint8_t, which would wrap and never pass a highest of 255.
    for (unsigned p = lowest; p <= highest && !strong; ++p) {
      const auto value = activations.note_at(i, static_cast<std::uint8_t>(p));
      strong = value && *value >= 0.16f;
    }
    if (!strong) continue;
    const std::uint64_t t = pitch::basic_pitch_frame_ms(i);
    mark(mask, base::saturating_sub(t, std::uint64_t{20}) / 10, std::min((t + 20) / 10 + 1, slots));
  }
  return mask;
}

std::vector<CrepeFrame> decode_crepe_frames(std::span<const float> activations,
                                            const pcm::AudioBuffer& take, std::uint8_t lowest,
                                            std::uint8_t highest) {
  const pcm::AudioBuffer audio = take.to_interleaved();
  const std::uint64_t channels = std::max<std::uint64_t>(audio.channels(), 1);
  const std::uint64_t take_frames = audio.samples.size() / channels;
  // Half of the 10 ms RMS window, 240 frames at 48 kHz; at least 1 so that very low rates still
  // get a window.
  const std::uint64_t half = std::max<std::uint64_t>(
      base::saturating_round<std::uint64_t>(0.005 * static_cast<double>(audio.sample_rate)), 1);
  std::vector<std::size_t> in_range;
  for (std::size_t b = 0; b < kCrepeBins; ++b)
    if (bin_in_range(b, lowest, highest)) in_range.push_back(b);

  const std::size_t count = activations.size() / kCrepeBins;
  std::vector<CrepeFrame> frames;
  frames.reserve(count);
  for (std::size_t h = 0; h < count; ++h) {
    const std::span<const float> row = activations.subspan(h * kCrepeBins, kCrepeBins);
    CrepeFrame f;
    f.time = 10 * static_cast<std::uint64_t>(h);
    std::size_t best = 0;
    bool found = false;
    for (std::size_t b : in_range)
      if (!found || row[b] >= row[best]) {  // equal activations: the higher bin
        best = b;
        found = true;
      }
    f.confidence = found && !std::isnan(row[best]) ? std::clamp(row[best], 0.0f, 1.0f) : 0.0f;
    double weighted = 0.0, weights = 0.0;
    if (found) {
      // Refines the pitch with the bins up to 80 cents around the peak, weighted by squared
      // activation. With 0.8 at the peak and 0.4 one bin above, the weights are 0.64 and 0.16 and
      // the pitch moves up by 0.04 semitones.
      for (std::size_t b = best >= 4 ? best - 4 : 0; b <= std::min<std::size_t>(best + 4, 359);
           ++b) {
        if (!bin_in_range(b, lowest, highest)) continue;
        const double a = std::max(static_cast<double>(row[b]), 0.0);
        weighted += a * a * crepe_bin_to_midi(b);
        weights += a * a;
      }
    }
    // With next to no weight the pitch of the peak bin is used, which avoids a division by zero.
    // If no bin is in range, that is bin 0 at confidence 0.
    f.pitch =
        static_cast<float>(weights > 1.1920929e-7 ? weighted / weights : crepe_bin_to_midi(best));
    const std::uint64_t centre = static_cast<std::uint64_t>(
        static_cast<unsigned __int128>(audio.sample_rate) * f.time / 1000);
    // The window is clipped to the take. A frame wholly past its end has to <= from, so its rms is
    // 0 and it is unvoiced.
    const std::uint64_t from = base::saturating_sub(centre, half);
    const std::uint64_t to = std::min(base::saturating_add(centre, half), take_frames);
    double squares = 0.0;
    for (std::uint64_t i = from * channels; i < to * channels; ++i) {
      const double x = audio.samples[i];
      if (std::isfinite(x)) squares += x * x;
    }
    f.rms =
        to > from
            ? static_cast<float>(std::sqrt(squares / static_cast<double>((to - from) * channels)))
            : 0.0f;
    f.voiced = f.rms > 1e-7f;
    frames.push_back(f);
  }
  return frames;
}

std::vector<PitchMedian> crepe_pitch_median(std::span<const CrepeFrame> frames, std::uint8_t lowest,
                                            std::uint8_t highest) {
  std::vector<PitchMedian> out(frames.size());
  std::vector<std::uint8_t> values;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Only a confident frame gets a median, but its neighbours need just 0.35 to contribute.
    // Written as !(x >= t), the tests also reject NaN.
    if (!(frames[i].confidence >= 0.75f) || !frames[i].voiced) continue;
    values.clear();
    const std::size_t last = std::min(i + 2, frames.size() - 1);
    for (std::size_t j = i >= 2 ? i - 2 : 0; j <= last; ++j) {
      const CrepeFrame& f = frames[j];
      if (!f.voiced || !(f.confidence >= 0.35f)) continue;
      values.push_back(
          static_cast<std::uint8_t>(std::clamp(base::saturating_round<int>(f.pitch), 0, 127)));
    }
    if (values.empty()) continue;
    std::ranges::sort(values);
    // An even count takes the upper of the two middle values: 28 and 40 give 40. Five values 28,
    // 28, 28, 29, 40 give 28, so a single octave jump is ignored.
    const std::uint8_t median = values[values.size() / 2];
    out[i] = {lowest <= median && median <= highest, median};
  }
  return out;
}

// Mixes the loudest frame of the first 130 ms with the RMS over the whole note, so the attack
// counts most. An early peak of 0.1 and a mean of 0.05 give 0.0825, about -21.7 dB. A note without
// frames gets the floor of -100 dB.
float note_level_db(const DetectedNote& note, std::span<const CrepeFrame> frames) noexcept {
  std::uint64_t k = 0;
  double squares = 0.0;
  float early_peak = 0.0f;
  const std::uint64_t early_end = base::saturating_add(note.start_ms, std::uint64_t{130});
  for (const CrepeFrame& f : frames) {
    if (f.time < note.start_ms || f.time > note.end_ms) continue;
    ++k;
    squares += static_cast<double>(f.rms) * f.rms;
    if (f.time <= early_end) early_peak = std::max(early_peak, f.rms);
  }
  const float mean = k == 0 ? 0.0f : static_cast<float>(std::sqrt(squares / k));
  const float level = 0.65f * early_peak + 0.35f * mean;
  return 20.0f * std::log10(std::max(level, 1e-5f));
}

void assign_note_velocities(std::span<DetectedNote> notes, std::span<const CrepeFrame> frames) {
  // Without frames each note would sit at the -100 dB floor, so the existing velocities are left
  // alone.
  if (notes.empty() || frames.empty()) return;
  std::vector<float> levels;
  levels.reserve(notes.size());
  for (const DetectedNote& n : notes) levels.push_back(note_level_db(n, frames));
  map_levels_to_velocities(notes, levels);
}

}  // namespace grumbolt
