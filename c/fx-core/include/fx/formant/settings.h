#pragma once
// What the formant shifter is asked to do: the user's settings and their net
// shift, the settings in effect at each source position, and the one error of
// every formant operation.

#include <cstdint>
#include <expected>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fft/stft/stft_error.h"

namespace fx {

struct FormantError {
  // In the documented order.
  enum class Kind : std::uint8_t {
    SampleRate,       // "formant processing uses a sample rate between 8000 and 192000 Hz"
    SourceFormat,     // "... requires complete mono or stereo frames at the prepared rate"
    SignalAmplitude,  // "sample is nonfinite or too large for the prepared transform"
    Range,            // "formant selection extends past the source PCM"
    Settings,         // "formant shift, preservation or source envelope movement ..."
    EnvelopeOptions,  // "invalid formant frequency limits, cepstral smoothing or gain limit"
    Capacity,         // "formant result exceeds memory or integer position limits"
    Cancelled,        // "formant processing cancelled"
    Transform,        // the wrapped STFT error's own text
  };

  Kind kind = Kind::Cancelled;
  fft::stft::StftError transform;  // Transform

  static FormantError of(Kind kind) { return {kind, {}}; }
  static FormantError wrap(fft::stft::StftError e) { return {Kind::Transform, std::move(e)}; }

  friend bool operator==(const FormantError&, const FormantError&) = default;
};

// The display text. [any thread]
std::string error_text(const FormantError& e);
std::ostream& operator<<(std::ostream& os, const FormantError& e);

// The user-facing record (the project document keeps these field names).
struct FormantSettings {
  float shift_semitones = 0.0f;                 // -12 ..= 12, the requested shift
  float preserve = 0.0f;                        // 0 ..= 1, share of the source movement undone
  float pitch_envelope_shift_semitones = 0.0f;  // -24 ..= 24, movement by earlier pitch work

  // clamp(shift - preserve * pitch_envelope_shift, -12, 12) semitones; Settings when
  // a field is outside its range (NaN is outside every range). [any thread]
  std::expected<float, FormantError> net_shift() const noexcept;

  friend bool operator==(const FormantSettings&, const FormantSettings&) = default;
};

// One note's settings over source frames start .. end.
struct NoteFormantSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  FormantSettings settings;
};

// The settings of the span with start <= position < end, found by a binary search
// for the first span whose end exceeds the position (spans ordered by position),
// else `fallback`. [any thread]
FormantSettings note_formant_at(std::span<const NoteFormantSpan> spans,
                                const FormantSettings& fallback, std::uint64_t position) noexcept;

// The settings in effect at each source frame: one constant record, or per-note
// spans with a default for positions outside every note.
class FormantSettingsSource {
 public:
  static FormantSettingsSource constant(FormantSettings settings) {
    return FormantSettingsSource(settings, {});
  }
  static FormantSettingsSource per_note(std::vector<NoteFormantSpan> spans,
                                        FormantSettings fallback) {
    return FormantSettingsSource(fallback, std::move(spans));
  }

  // [any thread]
  FormantSettings at(std::uint64_t position) const noexcept {
    return note_formant_at(spans_, fallback_, position);
  }
  // The per-note spans (none for the constant form) and the settings outside them.
  std::span<const NoteFormantSpan> spans() const noexcept { return spans_; }
  const FormantSettings& fallback() const noexcept { return fallback_; }

 private:
  FormantSettingsSource(FormantSettings fallback, std::vector<NoteFormantSpan> spans)
      : fallback_(fallback), spans_(std::move(spans)) {}
  FormantSettings fallback_;
  std::vector<NoteFormantSpan> spans_;  // empty for the constant form
};

}  // namespace fx
