/*
 * Turns keyboard audio into notes by running a piano model and then testing its notes against the
 * audio. For a separated stem, the audio is gated to its sounding passages, transcribed once, and
 * filtered by attack level, guitar likeness, fundamental strength and evidence. For a recording
 * with an isolated keyboard, up to two model runs are merged: passage marks decide whether a note
 * is taken from the recording or from the isolated keyboard. Inference comes in through the
 * callables of KeyboardModels, while cancellation and progress are passed along by the caller.
 */
#include "dovrel/service/piano_transcription.h"

#include <algorithm>
#include <cmath>

#include "dovrel/service/keyboard_evidence.h"
#include "pitch/transcription/piano.h"
#include "spectrum/feature_frames.h"

namespace dovrel {

namespace {

// -12 dBFS: a normal recording level, for which the gate's floors are written.
constexpr float kReferencePeak = 0.25f;
// -60 dBFS: a take peaking below it holds no playing, only the noise of the input.
constexpr float kSilentPeak = 0.001f;

// Centres sensitivity on zero, giving -0.5 to 0.5, so a setting of 0.5 leaves the thresholds at
// their base values.
float deviation(float sensitivity) {
  return std::clamp(sensitivity, 0.0f, 1.0f) - 0.5f;
}

double rms_of(std::span<const float> x) {
  if (x.empty()) return 0.0;
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

// Equal temperament from A4: pitch 69 is 440 Hz, pitch 81 is 880 Hz.
float frequency_of(std::uint8_t pitch) {
  return 440.0f * std::exp2((static_cast<float>(pitch) - 69.0f) / 12.0f);
}

// Rounds down, and may land past the end of the buffer, so callers compare it with the size before
// taking a subspan.
std::size_t sample_at(std::uint64_t ms, std::uint32_t rate) {
  return static_cast<std::size_t>(static_cast<double>(ms) * rate / 1000.0);
}

bool by_start_pitch(const pitch::TranscribedNote& a, const pitch::TranscribedNote& b) {
  return a.start_ms != b.start_ms ? a.start_ms < b.start_ms : a.pitch < b.pitch;
}

void report(AnalysisProgress* progress, float fraction) {
  if (progress != nullptr) progress->set(2, fraction);
}

// Maps one model run's 0..1 onto its slice of stage 2: with base 0.45 and span 0.4, half done
// reports 0.65. The sink holds the raw pointer, so `progress` has to outlive it.
pitch::ProgressSink stage_two(AnalysisProgress* progress, float base, float span) {
  return [progress, base, span](float x) { report(progress, base + span * x); };
}

std::expected<NoteList, std::string> run_piano(const KeyboardModels& models,
                                               const pcm::AudioBuffer& audio, float tau,
                                               const pitch::ProgressSink& sink) {
  auto notes = models.transcribe(audio, tau, sink);
  if (!notes) return std::unexpected(pitch::error_text(notes.error()));
  return std::move(*notes);
}

// The guitar stem explains the note better than the keyboard does.
bool guitar_explains(const pitch::TranscribedNote& note, std::span<const float> k,
                     std::span<const float> g, std::uint32_t rate) {
  const std::size_t m = sample_at(note.start_ms, rate);
  // Both stems are compared over the same samples, at most 2048 from the onset and no further than
  // the shorter stem. With 64 or fewer left there is too little to judge and the note stays.
  const std::size_t e = std::min({g.size(), k.size(), m + 2048});
  if (!(m + 64 < e)) return false;
  const double gr = rms_of(g.subspan(m, e - m));
  // A nearly silent guitar cannot explain a note, whatever the spectra say.
  if (!(gr >= 0.006)) return false;
  const double kr = rms_of(k.subspan(m, e - m));
  const float f0 = frequency_of(note.pitch);
  const float hk = harmonic_energy(spectrum::frame_magnitude_spectrum(k.subspan(m, e - m), 2048),
                                   f0, rate, 1, 4);
  const float hg = harmonic_energy(spectrum::frame_magnitude_spectrum(g.subspan(m, e - m), 2048),
                                   f0, rate, 1, 4);
  // The keyboard's part of the harmonic energy; the tiny term avoids 0/0. Energies of 3 for
  // keyboard and 7 for guitar give 0.3, and the note goes. A share of 0.5 removes it only if the
  // guitar is also over 15% louder and confidence is below 0.85.
  const float share = hk / (hg + hk + 1e-12f);
  return share < 0.38f || (gr > 1.15 * kr && share < 0.58f && note.confidence < 0.85f);
}

// A high note needs its fundamental to carry a share of the stem's spectrum.
bool high_note_sounds(const pitch::TranscribedNote& note, std::span<const float> k,
                      std::uint32_t rate) {
  if (note.pitch < 85) return true;
  const std::size_t n = sample_at(note.start_ms, rate);
  if (!(n + 64 < k.size())) return false;
  const auto x =
      spectrum::frame_magnitude_spectrum(k.subspan(n, std::min(k.size(), n + 2048) - n), 2048);
  // The nearest bin of a 2048-point frame: pitch 93 is 1760 Hz, which at 44100 Hz is 81.7, so bin
  // 82, and bins 81 to 83 are summed below.
  const float bin_real = std::round(frequency_of(note.pitch) * 2048.0f / static_cast<float>(rate));
  const std::size_t b = bin_real > 0.0f ? static_cast<std::size_t>(bin_real) : 0;
  float fundamental = 0.0f;
  // If those bins reach past the spectrum the fundamental stays zero and the note fails.
  if (b + 1 < x.size())
    for (std::size_t i = b >= 1 ? b - 1 : 0; i <= b + 1; ++i) fundamental += x[i] * x[i];
  float total = 0.0f;
  for (float v : x) total += v * v;
  return fundamental / (total + 1e-12f) >= 0.04f;
}

// A note starting at t ms lies in a passage when its mark is set.
bool in_passage(std::span<const std::uint8_t> marks, std::uint64_t start_ms) {
  // Marks are 480 ms apart and shifted by 240 ms: a start at 719 ms still uses mark 0, one at 720
  // ms uses mark 1. Starts beyond the last mark lie in no passage.
  const std::uint64_t index = (start_ms >= 240 ? start_ms - 240 : 0) / 480;
  return index < marks.size() && marks[index] == 1;
}

}  // namespace

KeyboardModels KeyboardModels::stored(const onnx::RuntimeIdentity& runtime,
                                      const pcm::CancelToken& cancel) {
  KeyboardModels models;
  // The lambdas capture copies of `runtime` and `cancel`, not references to the parameters.
  models.transcribe = [runtime, cancel](const pcm::AudioBuffer& audio, float tau,
                                        const pitch::ProgressSink& sink) {
    return pitch::PianoTranscriber::transcribe(audio, runtime, tau, cancel, sink);
  };
  models.detect_passages = [runtime, cancel](const pcm::AudioBuffer& audio) {
    return pitch::PianoPassageDetector::detect(audio, runtime, cancel);
  };
  // Set when either model has bytes, not only when both do.
  models.present = !pitch::configured_piano_model().bytes.empty() ||
                   !pitch::configured_sound_class_model().bytes.empty();
  return models;
}

float take_peak(std::span<const float> samples) noexcept {
  float peak = 0.0f;
  // Non-finite samples are skipped so that one infinity cannot become the peak.
  for (float v : samples)
    if (std::isfinite(v)) peak = std::max(peak, std::abs(v));
  return peak;
}

// Measures short-window RMS, marks the frames that hold playing, and multiplies the input by a
// gain that ramps between marked and unmarked stretches. The output is as long as the input.
// `level` is the opening threshold, and zero means nothing was found, which
// transcribe_keyboard_stem takes as its cue to stop.
GatedAudio gate_keyboard_audio(const pcm::AudioBuffer& audio, std::optional<float> reference_peak) {
  const std::span<const float> x = audio.samples;
  const std::size_t n = x.size();
  if (n == 0) return {audio, 0.0f};
  // The floors as written are for a take peaking at -12 dBFS or louder; below that
  // they follow its peak, and as every comparison below scales with the input, a take
  // recorded 30 dB lower keeps the same passages.
  const float peak = reference_peak ? *reference_peak : take_peak(x);
  // A peak of 0.025 gives 0.1 and lowers the floors tenfold; a peak above the reference leaves
  // them as written.
  const float scale = std::min(peak / kReferencePeak, 1.0f);
  const std::uint32_t rate = audio.sample_rate == 0 ? 1 : audio.sample_rate;
  // Windows of 50 ms that overlap by half; the minimum of 64 also keeps the step `h` above zero,
  // so the loop below advances.
  const std::size_t w = std::max<std::size_t>(rate / 20, 64);
  const std::size_t h = w / 2;
  std::vector<float> values;
  for (std::size_t start = 0; start < n; start += h)
    values.push_back(static_cast<float>(rms_of(x.subspan(start, std::min(start + w, n) - start))));
  const std::size_t frames = values.size();

  std::vector<float> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  // The 98th percentile stands for the loud level, so a few clicks do not raise the threshold.
  // With 101 frames it is the entry at index 98.
  const auto at = static_cast<std::size_t>(std::lround(static_cast<double>(frames - 1) * 0.98));
  const float q = sorted[std::min(at, frames - 1)];
  GatedAudio out{
      pcm::AudioBuffer(audio.layout, std::vector<float>(n, 0.0f), audio.sample_rate, audio.planar),
      0.0f};
  if (!(peak >= kSilentPeak) || q < 0.0045f * scale) return out;

  // With q = 0.2 and scale 1, m is 0.012. The gate then opens at 0.018, or at 0.012 if the next
  // frame reaches 0.0102, and stays open down to 0.0066.
  const float m = std::max(0.06f * q, 0.0065f * scale);
  std::vector<std::uint8_t> marks(frames, 0);
  int hold = 0;
  bool active = false;
  // Also marks the two frames before `k`, so a soft onset ahead of the threshold is not cut off.
  auto mark = [&](std::size_t k) {
    for (std::size_t i = k >= 2 ? k - 2 : 0; i <= k; ++i) marks[i] = 1;
    active = true;
  };
  for (std::size_t k = 0; k < frames; ++k) {
    const float u = values[k];
    const float v = k + 1 < frames ? values[k + 1] : 0.0f;
    if (u >= 1.5f * m || (u >= m && v >= 0.85f * m)) {
      // Twelve quiet frames, about 300 ms, are still let through before the gate closes.
      hold = 12;
      mark(k);
    } else if (!active) {
    } else if (u >= 0.55f * m) {
      // A middling frame keeps an open gate open but never opens a closed one. It sets the hold to
      // 6 even if more was left.
      hold = 6;
      mark(k);
    } else if (hold == 0) {
      active = false;
    } else {
      --hold;
      mark(k);
    }
  }

  // Linear steps that open the gain in 12 ms and close it in 80 ms, so that passage edges do not
  // click.
  const float rise = 1.0f / std::max(0.012f * static_cast<float>(rate), 1.0f);
  const float fall = 1.0f / std::max(0.08f * static_cast<float>(rate), 1.0f);
  float g = 0.0f;
  for (std::size_t j = 0; j < n; ++j) {
    const float target = marks[std::min(frames - 1, j / h)] ? 1.0f : 0.0f;
    if (g < target)
      g = std::min(g + rise, 1.0f);
    else
      g = std::max(g - fall, 0.0f);
    out.audio.samples[j] = g > 0.0001f ? x[j] * g : 0.0f;
  }
  out.level = m;
  return out;
}

// Measures from 15 ms before the start to 90 ms after it: a start at 100 ms covers 85 to 190 ms.
// Early starts are cut at zero, and a start past the audio is not loud.
bool attack_is_loud(const pcm::AudioBuffer& audio, std::uint64_t start_ms, float threshold) {
  const std::size_t n = audio.samples.size();
  const double rate = audio.sample_rate;
  const auto from = static_cast<std::size_t>(
      std::floor(static_cast<double>(start_ms >= 15 ? start_ms - 15 : 0) * rate / 1000.0));
  const auto to = std::min(
      n, static_cast<std::size_t>(std::floor(static_cast<double>(start_ms + 90) * rate / 1000.0)));
  if (from >= to) return false;
  return rms_of(std::span<const float>(audio.samples).subspan(from, to - from)) >= threshold;
}

// Drops doubtful notes 19 or 24 semitones, the third and fourth harmonics, above a much louder
// note starting within 35 ms. The sorted index serves the binary search only; the result keeps the
// input order.
NoteList remove_harmonic_ghosts(const NoteList& notes) {
  std::vector<std::size_t> order(notes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return notes[a].start_ms < notes[b].start_ms;
  });
  std::vector<std::uint64_t> starts(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) starts[i] = notes[order[i]].start_ms;

  NoteList kept;
  kept.reserve(notes.size());
  for (const pitch::TranscribedNote& q : notes) {
    bool ghost = false;
    if (q.confidence < 0.48f) {
      const std::uint64_t lo = q.start_ms >= 35 ? q.start_ms - 35 : 0;
      auto it = std::lower_bound(starts.begin(), starts.end(), lo);
      for (; it != starts.end() && *it <= q.start_ms + 35 && !ghost; ++it) {
        // Looks in the full input, not in `kept`, so a note that is itself dropped can still
        // expose another ghost.
        const pitch::TranscribedNote& p = notes[order[it - starts.begin()]];
        const int interval = static_cast<int>(q.pitch) - static_cast<int>(p.pitch);
        // A note of velocity 50 needs one of at least 86 below it to count as a ghost.
        const int needed = std::min(static_cast<int>(q.velocity) + 36, 255);
        ghost = (interval == 24 || interval == 19) && static_cast<int>(p.velocity) >= needed;
      }
    }
    if (!ghost) kept.push_back(q);
  }
  return kept;
}

// `reference` has to be sorted by start, as the binary search relies on it. The tolerance includes
// both ends.
bool has_matching_note(std::span<const pitch::TranscribedNote> reference,
                       const pitch::TranscribedNote& note, std::uint64_t tolerance_ms,
                       float min_confidence) {
  const std::uint64_t lo = note.start_ms >= tolerance_ms ? note.start_ms - tolerance_ms : 0;
  auto it = std::partition_point(reference.begin(), reference.end(),
                                 [lo](const pitch::TranscribedNote& r) { return r.start_ms < lo; });
  for (; it != reference.end() && it->start_ms <= note.start_ms + tolerance_ms; ++it)
    if (it->pitch == note.pitch && it->confidence >= min_confidence) return true;
  return false;
}

std::expected<NoteList, std::string> transcribe_keyboard_stem(
    const pcm::AudioBuffer& keyboard, const pcm::AudioBuffer& accompaniment,
    const std::optional<pcm::AudioBuffer>& guitar, const KeyboardModels& models, float sensitivity,
    const pcm::CancelToken& cancel, AnalysisProgress* progress) {
  const float e = deviation(sensitivity);
  // Stems come from a mastered song, not a recording: the floors stay at full scale,
  // so a keyboard stem far below its accompaniment still holds no part.
  const GatedAudio gated = gate_keyboard_audio(keyboard, kReferencePeak);
  // An empty list is a success that means no keyboard part; errors come from the model or from
  // cancellation.
  if (!(gated.level > 0.0f)) return NoteList{};
  const std::span<const float> k = keyboard.samples;
  std::vector<float> mix(k.begin(), k.end());
  // The mix is as long as the keyboard stem: a longer accompaniment is cut, a shorter one adds
  // nothing past its end.
  for (std::size_t i = 0; i < mix.size() && i < accompaniment.samples.size(); ++i)
    mix[i] += accompaniment.samples[i];
  const KeyboardEvidence evidence(mix, k, keyboard.sample_rate);
  if (!evidence.any_flag()) return NoteList{};

  // More sensitivity lowers the threshold: 0.71 at 0, 0.56 at 0.5 and 0.41 at 1.
  const float tau = std::clamp(0.56f - 0.3f * e, 0.28f, 0.74f);
  auto notes = run_piano(models, gated.audio, tau, stage_two(progress, 0.45f, 0.4f));
  if (!notes) return std::unexpected(notes.error());

  NoteList kept;
  for (std::size_t i = 0; i < notes->size(); ++i) {
    if (i % 32 == 0)
      if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
    const pitch::TranscribedNote& note = (*notes)[i];
    // Measured on the gated audio, so notes in muted stretches drop out here. The tests after it
    // use the ungated stem.
    if (!attack_is_loud(gated.audio, note.start_ms, 0.65f * gated.level)) continue;
    if (guitar && guitar_explains(note, k, guitar->samples, keyboard.sample_rate)) continue;
    if (!high_note_sounds(note, k, keyboard.sample_rate)) continue;
    const EvidenceVerdict verdict = evidence.classify(note, tau);
    if (verdict == EvidenceVerdict::Reject) continue;
    // There is no second run to confirm against here, so high confidence takes its place.
    if (verdict == EvidenceVerdict::Confirm && !(note.confidence >= 0.78f)) continue;
    kept.push_back(note);
  }
  std::sort(kept.begin(), kept.end(), by_start_pitch);
  return remove_harmonic_ghosts(kept);
}

std::expected<NoteList, std::string> transcribe_isolated_keyboard(const pcm::AudioBuffer& recording,
                                                                  const pcm::AudioBuffer& keyboard,
                                                                  const KeyboardModels& models,
                                                                  float sensitivity,
                                                                  const pcm::CancelToken& cancel,
                                                                  AnalysisProgress* progress) {
  const float e = deviation(sensitivity);
  auto marks = models.detect_passages(recording);
  if (!marks) return std::unexpected(pitch::error_text(marks.error()));
  const KeyboardEvidence evidence(recording.samples, keyboard.samples, keyboard.sample_rate);

  NoteList kept, to_confirm;
  if (evidence.any_flag()) {
    const float tau_stem = 0.6f - 0.36f * e;
    auto notes = run_piano(models, keyboard, tau_stem, stage_two(progress, 0.45f, 0.18f));
    if (!notes) return std::unexpected(notes.error());
    for (std::size_t i = 0; i < notes->size(); ++i) {
      if (i % 32 == 0)
        if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
      const pitch::TranscribedNote& note = (*notes)[i];
      // Marked passages are left to the run on the full recording further down.
      if (in_passage(*marks, note.start_ms)) continue;
      switch (evidence.classify(note, tau_stem)) {
        case EvidenceVerdict::Keep:
          kept.push_back(note);
          break;
        case EvidenceVerdict::Confirm:
          to_confirm.push_back(note);
          break;
        case EvidenceVerdict::Reject:
          break;
      }
    }
  }
  // With no passage to fill and nothing to confirm, the second run would add nothing.
  if (!pitch::any_flag_set(*marks) && to_confirm.empty()) return kept;

  const float tau_mix = 0.45f - 0.3f * e;
  auto mixed = run_piano(models, recording, tau_mix, stage_two(progress, 0.64f, 0.18f));
  if (!mixed) return std::unexpected(mixed.error());
  NoteList x = std::move(*mixed);
  // has_matching_note searches `x` by start time, so the sort has to come first.
  std::sort(x.begin(), x.end(), by_start_pitch);
  for (const auto& note : to_confirm)
    if (has_matching_note(x, note, 35, 0.82f)) kept.push_back(note);
  NoteList result;
  for (const auto& note : x)
    if (in_passage(*marks, note.start_ms)) result.push_back(note);
  // A separate copy, because `result` grows in the loop below and its appended notes would break
  // the sorted order the search needs.
  const NoteList in_passages = result;
  // The 40 ms check stops doubles at passage edges. If a passage begins at 720 ms, a stem note at
  // 715 ms is dropped when the recording has the same pitch at 725 ms.
  for (const auto& note : kept)
    if (!in_passage(*marks, note.start_ms) && !has_matching_note(in_passages, note, 40, 0.0f))
      result.push_back(note);
  std::stable_sort(result.begin(), result.end(), by_start_pitch);
  return result;
}

}  // namespace dovrel
