/*
 * Checks one voice's settings and harmony mode, and reports the first failure as a
 * HarmonyRenderError. The mix comes first, then the numeric settings, then the mode, where a
 * stateless visitor picks the rule for the active alternative. Chord and MIDI modes share one walk
 * over their spans, so both report a broken order with the same message. Nothing is clamped or
 * changed.
 */
#include "pitch/voices/voice_spec.h"

#include <cmath>

namespace pitch {

namespace {

constexpr std::string_view kSpanOrder =
    "chords and MIDI guide notes need ordered nonoverlapping spans";

// Spans walked in order against a running previous end from 0: each non-empty and
// starting at or after the previous end.
template <class Items, class SpanOf>
bool ordered_spans(const Items& items, SpanOf span_of) {
  std::uint64_t previous_end = 0;
  for (const auto& item : items) {
    const SampleSpan span = span_of(item);
    // Touching spans pass: [0, 100) then [100, 200) is accepted, while a second span starting at
    // 99 is refused. An empty list also passes.
    if (span.start < previous_end || span.end == span.start) return false;
    previous_end = span.end;
  }
  return true;
}

struct ModeRules {
  std::expected<void, HarmonyRenderError> operator()(const VoiceMode::Fixed& m) const {
    if (m.semitones < -24 || m.semitones > 24)
      return std::unexpected(
          HarmonyRenderError::invalid("fixed harmony needs -24 to 24 semitones"));
    return {};
  }
  std::expected<void, HarmonyRenderError> operator()(const VoiceMode::Diatonic& m) const {
    // Zero needs its own test because it lies inside -14 to 14; the fixed mode, by contrast,
    // accepts 0 semitones.
    if (m.degrees == 0 || m.degrees < -14 || m.degrees > 14)
      return std::unexpected(HarmonyRenderError::invalid(
          "diatonic harmony needs a nonzero displacement within 14 scale degrees"));
    return {};
  }
  std::expected<void, HarmonyRenderError> operator()(const VoiceMode::Chord& m) const {
    if (m.preferred_semitones == 0 || m.preferred_semitones < -24 || m.preferred_semitones > 24)
      return std::unexpected(HarmonyRenderError::invalid(
          "chord harmony needs a nonzero register interval within 24 semitones"));
    // Order is judged before chord contents, so a progression that breaks both rules reports the
    // span message.
    if (!ordered_spans(m.progression, [](const harmony::ChordRegion& r) { return r.span; }))
      return std::unexpected(HarmonyRenderError::invalid(kSpanOrder));
    for (const harmony::ChordRegion& region : m.progression)
      if (region.chord.intervals.empty())
        return std::unexpected(HarmonyRenderError::invalid("a chord must have at least one note"));
    return {};
  }
  std::expected<void, HarmonyRenderError> operator()(const VoiceMode::Midi& m) const {
    if (!ordered_spans(m.notes, [](const MidiGuideNote& n) { return n.span; }))
      return std::unexpected(HarmonyRenderError::invalid(kSpanOrder));
    return {};
  }
  // Has nothing to check, but std::visit needs an overload for each alternative.
  std::expected<void, HarmonyRenderError> operator()(const VoiceMode::Contrary&) const {
    return {};
  }
  std::expected<void, HarmonyRenderError> operator()(const VoiceMode::DoubleTrack&) const {
    return {};
  }
};

}  // namespace

std::expected<void, HarmonyRenderError> VoiceSpec::validate() const {
  if (auto mix = settings.mix.validate(); !mix)
    return std::unexpected(HarmonyRenderError::from(mix.error()));
  const VoiceSettings& s = settings;
  // Written so that a NaN fails each comparison.
  if (!(std::fabs(s.fine_cents) <= 100.0f && s.pitch_jitter_cents >= 0.0f &&
        s.pitch_jitter_cents <= 100.0f && std::fabs(s.formant_semitones) <= 12.0f))
    return std::unexpected(HarmonyRenderError::invalid(
        "detune, pitch variation or formant shift outside supported range"));
  // Reached only once the settings have passed, so a settings error hides a mode error.
  return std::visit(ModeRules{}, mode.rule);
}

}  // namespace pitch
