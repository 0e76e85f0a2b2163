/*
 * Turns formant errors into text and settles which shift applies at a source position. A position
 * is first matched to a note's settings or the fallback, and net_shift then reduces those settings
 * to the one value that FormantPlan::apply collects for each analysis frame.
 */
#include "fx/formant/settings.h"

#include <algorithm>

namespace fx {

std::string error_text(const FormantError& e) {
  using Kind = FormantError::Kind;
  switch (e.kind) {
    case Kind::SampleRate:
      return "formant processing uses a sample rate between 8000 and 192000 Hz";
    case Kind::SourceFormat:
      return "formant processing requires complete mono or stereo frames at the prepared rate";
    case Kind::SignalAmplitude:
      return "sample is nonfinite or too large for the prepared transform";
    case Kind::Range:
      return "formant selection extends past the source PCM";
    case Kind::Settings:
      return "formant shift, preservation or source envelope movement is outside its supported "
             "range";
    case Kind::EnvelopeOptions:
      return "invalid formant frequency limits, cepstral smoothing or gain limit";
    case Kind::Capacity:
      return "formant result exceeds memory or integer position limits";
    case Kind::Cancelled:
      return "formant processing cancelled";
    case Kind::Transform:
      return fft::stft::error_text(e.transform);
  }
  // Reached only if the kind holds a value outside the cases above.
  return {};
}

std::ostream& operator<<(std::ostream& os, const FormantError& e) {
  return os << error_text(e);
}

namespace {
bool within(float value, float lo, float hi) noexcept {
  return value >= lo && value <= hi;  // false for NaN
}
}  // namespace

// Inputs are checked before clamping, so NaN is an error and never reaches std::clamp. A shift of
// 4 with preserve 0.5 and an envelope movement of 6 gives 4 - 3 = 1.
std::expected<float, FormantError> FormantSettings::net_shift() const noexcept {
  if (!within(shift_semitones, -12.0f, 12.0f) || !within(preserve, 0.0f, 1.0f) ||
      !within(pitch_envelope_shift_semitones, -24.0f, 24.0f)) {
    return std::unexpected(FormantError::of(FormantError::Kind::Settings));
  }
  return std::clamp(shift_semitones - preserve * pitch_envelope_shift_semitones, -12.0f, 12.0f);
}

// Spans must be ordered by end and must not overlap. The search finds the first span ending after
// the position, so with spans 0-100 and 150-200, position 100 finds the second, which has not
// started, and gets the fallback.
FormantSettings note_formant_at(std::span<const NoteFormantSpan> spans,
                                const FormantSettings& fallback, std::uint64_t position) noexcept {
  const auto it =
      std::upper_bound(spans.begin(), spans.end(), position,
                       [](std::uint64_t p, const NoteFormantSpan& span) { return p < span.end; });
  if (it != spans.end() && it->start <= position) return it->settings;
  return fallback;
}

}  // namespace fx
