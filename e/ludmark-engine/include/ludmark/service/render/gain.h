#pragma once
// The gain curve of one clip render: a span per note whose gain differs from
// unity (the user's per-note gain plus an automatic leveling offset towards the
// median note level) and a silent span over every stretch where the analysis
// found a note the edited list no longer covers, so deleted notes fall silent.
// Frames outside every span keep gain 1. Pure functions of their inputs, so any
// render worker may call them. [any thread]

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/correction/correction_params.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace ludmark {

// One stretch [start, end) of source frames with constant linear gain (0 = silence).
struct GainSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  float gain = 1.0f;

  friend bool operator==(const GainSpan&, const GainSpan&) = default;
};

using FrameRange = std::pair<std::uint64_t, std::uint64_t>;

// Spans sorted by start, stably. Note spans never overlap one another and the
// silenced regions lie outside the edited notes.
struct GainCurve {
  std::vector<GainSpan> spans;

  // The gain of the span holding `frame`, else 1. A span's end lies outside it.
  float gain_at(std::uint64_t frame) const noexcept;
  // Imposes the curve on `buffer`, whose first frame is source frame `first_frame`,
  // with 6 ms raised-cosine ramps at span edges so the gain never jumps. A product
  // that is not finite is stored as 0.
  void apply(pcm::AudioBuffer& buffer, std::uint64_t first_frame,
             std::uint32_t sample_rate) const;
  // Same spans with equal bounds and gains compared as floats (NaN never equal).
  bool eq(const GainCurve& other) const noexcept;
};

// What a clip render's gain needs. `params` are already the effective ones (the
// project's settings patched with the track's); only `leveling` is read.
struct ClipGainInputs {
  const pitch::NoteSequence* edited = nullptr;    // absent until the user first edits notes
  const pitch::NoteSequence* analysed = nullptr;  // absent before the asset's analysis
  std::span<const pitch::NoteEdit> edits;
  pitch::CorrectionParams params;
  const pcm::AudioBuffer* source = nullptr;  // the clip's decoded source audio
};

// What the per-note lookup reads: the clip's note edits and the leveling offsets.
struct GainContext {
  std::span<const pitch::NoteEdit> edits;
  std::span<const float> offsets;
};

// RMS over frames [start, end) of every channel, accumulated in 64-bit floats;
// 0 for an empty buffer or range.
float rms_range(const pcm::AudioBuffer& buffer, std::uint64_t start, std::uint64_t end) noexcept;

// One offset in dB per note pulling it towards the median note level, bounded by
// a limit that grows with `leveling`; all 0 when leveling is below 0.01.
std::vector<float> leveling_offsets(std::span<const pitch::Note> notes,
                                    const pcm::AudioBuffer& source, float leveling);

// The note's span when its edit gain plus offset is at least 0.02 dB away from 0.
std::optional<GainSpan> note_gain_lookup(const GainContext& context, std::size_t index,
                                         const pitch::Note& note) noexcept;

// The stretches of analysed notes no edited note covers, at least 10 ms long
// (never under 64 frames), with near neighbours merged. Empty when either list
// is absent.
std::vector<FrameRange> removed_note_regions(const pitch::NoteSequence* edited,
                                             const pitch::NoteSequence* analysed,
                                             std::uint32_t sample_rate);

GainCurve build_gain_curve(const ClipGainInputs& inputs);
// Only the silenced regions of `build_gain_curve`.
GainCurve removed_region_curve(const ClipGainInputs& inputs);

// The spans between consecutive boundaries of either curve where the gains
// differ by more than 1e-4, in order and unmerged; empty for equal curves.
std::vector<FrameRange> changed_gain_spans(const GainCurve& old_curve, const GainCurve& new_curve);
std::optional<FrameRange> gain_change_span(const GainCurve& old_curve, const GainCurve& new_curve,
                                           std::uint64_t b0, std::uint64_t b1);

}  // namespace ludmark
