/*
 * Turns one spectrum frame into the pitch evidence, loudness and clarity that chord scoring reads.
 * Peak evidence from the mono signal is the base, and a side signal with a clear harmony of its
 * own is blended into chroma and overtone. Clarity is computed last, so that it describes the
 * blended chroma. The batch function runs the same analysis over parallel lists and leaves out
 * frames centred past the end of the song.
 */
#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "fft/rms.h"
#include "spectrum/peak_evidence.h"
#include "spectrum/total_order.h"
#include "tonality/frame_analysis.h"

namespace tonality {

namespace {

using spectrum::kEnergyFloor;

float frame_centre(const FrameAnalysisContext& context, float start_time) {
  const float half_frame =
      static_cast<float>(context.frame_size) / static_cast<float>(context.sample_rate) * 0.5f;
  return start_time + half_frame;
}

// An empty range, such as one wholly past the samples, counts as silence and gives 0.
float window_rms(std::span<const float> samples, std::size_t lo, std::size_t hi) {
  hi = std::min(hi, samples.size());
  if (lo >= hi) return 0.0f;
  return fft::rms(samples.subspan(lo, hi - lo));
}

}  // namespace

// Compares the three strongest classes with the rest: three of 0.3 and a remainder of 0.1 give
// (0.9 - 0.045) / 0.9 = 0.95, while a flat profile gives 0. Too little energy or an empty chroma
// also gives 0.
float chroma_clarity(const PitchProfile& chroma, float energy) noexcept {
  float sum = 0.0f;
  for (float v : chroma) sum += v;
  if (!(energy > kEnergyFloor) || !(sum > kEnergyFloor)) return 0.0f;
  PitchProfile sorted = chroma;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](float a, float b) { return spectrum::total_order_less(b, a); });
  const float top = sorted[0] + sorted[1] + sorted[2];
  float rest = 0.0f;
  for (std::size_t i = 3; i < sorted.size(); ++i) rest += sorted[i];
  return std::clamp(std::fmax(top - 0.45f * rest, 0.0f) / std::fmax(top, kEnergyFloor), 0.0f, 1.0f);
}

// The index selects only from the side lists in the context; spectrum, slice and harmonic already
// belong to the frame. A caller whose side lists hold just this frame therefore passes 0.
FrameAnalysis analyze_frame(const FrameAnalysisContext& context, std::size_t index,
                            const fft::SpectrumFrame& spectrum, const fft::FrameSlice& slice,
                            std::span<const float> harmonic) {
  const float start = spectrum.time;
  const float centre = frame_centre(context, start);
  const float rate = static_cast<float>(context.sample_rate);
  const auto mono = spectrum::peak_evidence(harmonic, spectrum.magnitudes, context.sample_rate,
                                            context.frame_size, context.tuning_cents);

  // Energy window of one hop around the centre, clipped to the song's end.
  const std::size_t c = base::saturating_round<std::size_t>((centre - start) * rate);
  const std::size_t real = base::saturating_round<std::size_t>((context.duration - start) * rate);
  // Zero padding after the song's end must not count, or the last frames would read quieter than
  // they sound.
  const std::size_t limit = std::min(slice.samples.size(), real);
  const std::size_t half = context.hop / 2;
  // With 16384 samples at 44.1 kHz and a hop of 4410, c is 8192 and the window runs from 5987 up
  // to, but not including, 10397.
  const std::size_t lo = std::min(limit, base::saturating_sub(c, half));
  const std::size_t hi = std::min(limit, base::saturating_add(c, half));
  const float rms = window_rms(slice.samples, lo, hi);

  FrameAnalysis out;
  out.chroma = mono.chroma;
  out.bass = mono.bass;
  out.single_note = mono.single_note;
  out.overtone = mono.overtone;

  const bool has_side = context.side_harmonic && context.side_slices && context.side_spectra &&
                        context.side_harmonic->size() > index &&
                        context.side_slices->size() > index && context.side_spectra->size() > index;
  if (has_side) {
    const float side_rms = window_rms((*context.side_slices)[index].samples, lo, hi);
    const auto side = spectrum::peak_evidence(
        (*context.side_harmonic)[index], (*context.side_spectra)[index].magnitudes,
        context.sample_rate, context.frame_size, context.tuning_cents);
    // The side must reach above 2% of the mono level and above min_rms, and be more than a lone
    // note, before it may alter the frame.
    if (side_rms > 0.02f * rms && !side.single_note && side_rms > context.min_rms) {
      const float clarity = chroma_clarity(side.chroma, side_rms);
      // The weight rises from 0 at clarity 0.45 to 0.85 at 0.8; a clarity of 0.625 gives 0.425.
      // With harmony in the mono frame and equal levels, that halves to about 0.21.
      float w = 0.85f * std::clamp((clarity - 0.45f) / 0.35f, 0.0f, 1.0f);
      // Where the mono frame holds harmony of its own, the side is mostly a part of
      // that same mix (a panned instrument, the reverb's width): it weighs only
      // with its share of the energy, so a stereo file reads as its mono and
      // dual-mono copies. The full weight is left for a lone mono note whose chord
      // sits on the side.
      if (!mono.single_note) w *= side_rms * side_rms / (side_rms * side_rms + rms * rms);
      if (w > 0.0f) {
        float total = 0.0f;
        // Bass is not blended: it stays the mono estimate, as does the rms.
        for (std::size_t p = 0; p < out.chroma.size(); ++p) {
          out.chroma[p] = w * side.chroma[p] + (1.0f - w) * out.chroma[p];
          out.overtone[p] = w * side.overtone[p] + (1.0f - w) * out.overtone[p];
          total += out.chroma[p];
        }
        // Overtone is divided by the chroma's total before the chroma is normalized, since
        // afterwards that total is lost and the two would no longer share a scale.
        if (total > kEnergyFloor) {
          for (float& v : out.overtone) v /= total;
        }
        normalize_pitch_profile(out.chroma);
        out.single_note = false;
      }
    }
  }

  out.time = centre;
  out.end_time = std::fmin(context.duration, centre + 0.1f);  // NaN centre: the duration
  out.rms = rms;
  out.clarity = chroma_clarity(out.chroma, rms);
  return out;
}

std::vector<FrameAnalysis> analyze_frames(const FrameAnalysisContext& context,
                                          std::span<const fft::SpectrumFrame> spectra,
                                          std::span<const fft::FrameSlice> slices,
                                          std::span<const std::vector<float>> harmonic) {
  const std::size_t count = std::min({spectra.size(), slices.size(), harmonic.size()});
  std::vector<FrameAnalysis> frames;
  frames.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The result can be shorter than the inputs, so positions in it need not match theirs; i stays
    // the input position, which the side lists need. The negated test also drops a NaN centre.
    if (!(frame_centre(context, spectra[i].time) < context.duration)) continue;
    frames.push_back(analyze_frame(context, i, spectra[i], slices[i], harmonic[i]));
  }
  return frames;
}

}  // namespace tonality
