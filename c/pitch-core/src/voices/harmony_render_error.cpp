/*
 * Wraps the failures of harmony voices in one tagged record. A factory sets the kind and fills the
 * one payload field that belongs to it, or none for a cancelled run. The text functions then
 * switch on that kind and read only the matching field, so kind and payload have to be set
 * together. The sentence form passes wrapped errors on to their own text functions, while the
 * debug form prints the kind's name with a short payload in brackets. Stream output uses the
 * sentence form.
 */
#include "pitch/voices/harmony_render_error.h"

#include <fmt/format.h>

namespace pitch {

namespace {

using Kind = HarmonyRenderError::Kind;

// Sets the kind alone; the payload fields keep their default initialisation until a factory fills
// the one that fits.
HarmonyRenderError of(Kind kind) {
  HarmonyRenderError e;
  e.kind = kind;
  return e;
}

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a kind added without a name here.
std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Invalid:
      return "Invalid";
    case Kind::Target:
      return "Target";
    case Kind::Cancelled:
      return "Cancelled";
    case Kind::Notes:
      return "Notes";
    case Kind::Theory:
      return "Theory";
    case Kind::Correction:
      return "Correction";
    case Kind::Synthesis:
      return "Synthesis";
    case Kind::Formant:
      return "Formant";
    case Kind::Timing:
      return "Timing";
    case Kind::Mix:
      return "Mix";
  }
  // Reached only by a value that matches no enumerator, such as a cast integer, since each case
  // returns.
  return "Unknown";
}

// The wrapped errors' variant names, for the debug form.
std::string_view theory_name(harmony::HarmonyErrorKind kind) {
  using H = harmony::HarmonyErrorKind;
  switch (kind) {
    case H::InvalidRoot:
      return "InvalidRoot";
    case H::InvalidChordName:
      return "InvalidChordName";
    case H::UnsupportedChordQuality:
      return "UnsupportedChordQuality";
    case H::InvalidDegree:
      return "InvalidDegree";
    case H::InvalidScale:
      return "InvalidScale";
    case H::InvalidPitch:
      return "InvalidPitch";
    case H::InvalidTargets:
      return "InvalidTargets";
  }
  return "Unknown";
}

// The views returned by these name functions point at string literals, so they stay valid for the
// whole run and need no owner.
std::string_view synthesis_name(SynthesisError::Kind kind) {
  using S = SynthesisError::Kind;
  switch (kind) {
    case S::Pcm:
      return "Pcm";
    case S::InvalidInput:
      return "InvalidInput";
    case S::Cancelled:
      return "Cancelled";
    case S::TooLarge:
      return "TooLarge";
    case S::NonFinite:
      return "NonFinite";
  }
  return "Unknown";
}

std::string_view formant_name(fx::FormantError::Kind kind) {
  using F = fx::FormantError::Kind;
  switch (kind) {
    case F::SampleRate:
      return "SampleRate";
    case F::SourceFormat:
      return "SourceFormat";
    case F::SignalAmplitude:
      return "SignalAmplitude";
    case F::Range:
      return "Range";
    case F::Settings:
      return "Settings";
    case F::EnvelopeOptions:
      return "EnvelopeOptions";
    case F::Capacity:
      return "Capacity";
    case F::Cancelled:
      return "Cancelled";
    case F::Transform:
      return "Transform";
  }
  return "Unknown";
}

}  // namespace

// The text is printed as it stands in both forms; debug_text puts quotes around it but does not
// escape quotes inside it.
HarmonyRenderError HarmonyRenderError::invalid(std::string_view text) {
  HarmonyRenderError e = of(Kind::Invalid);
  e.message = text;
  return e;
}
// Keeps only the note's id. The planner uses this both when a shifted pitch is refused by PitchHz
// and when a target lies too far from the note's centre.
HarmonyRenderError HarmonyRenderError::no_target(NoteId note) {
  HarmonyRenderError e = of(Kind::Target);
  e.note = note;
  return e;
}
HarmonyRenderError HarmonyRenderError::cancelled() {
  return of(Kind::Cancelled);
}
// The from overloads choose the kind by the type of the wrapped error, so a caller cannot pair a
// payload with the wrong kind.
HarmonyRenderError HarmonyRenderError::from(NoteAnalysisError error) {
  HarmonyRenderError e = of(Kind::Notes);
  e.notes = std::move(error);
  return e;
}
HarmonyRenderError HarmonyRenderError::from(harmony::HarmonyError error) {
  HarmonyRenderError e = of(Kind::Theory);
  e.theory = std::move(error);
  return e;
}
HarmonyRenderError HarmonyRenderError::from(CorrectionError error) {
  HarmonyRenderError e = of(Kind::Correction);
  e.correction = std::move(error);
  return e;
}
HarmonyRenderError HarmonyRenderError::from(SynthesisError error) {
  HarmonyRenderError e = of(Kind::Synthesis);
  e.synthesis = error;
  return e;
}
HarmonyRenderError HarmonyRenderError::from(fx::FormantError error) {
  HarmonyRenderError e = of(Kind::Formant);
  e.formant = std::move(error);
  return e;
}
HarmonyRenderError HarmonyRenderError::from(resample::StretchError error) {
  HarmonyRenderError e = of(Kind::Timing);
  e.timing = error;
  return e;
}
HarmonyRenderError HarmonyRenderError::from(mix::MixdownError error) {
  HarmonyRenderError e = of(Kind::Mix);
  e.mix = error;
  return e;
}

// The unqualified error_text calls resolve by argument type to the wrapped error's own overload,
// so they do not come back to this function.
std::string error_text(const HarmonyRenderError& e) {
  switch (e.kind) {
    case Kind::Invalid:
      return fmt::format("invalid harmony voice: {}", e.message);
    case Kind::Target:
      return fmt::format("harmony note {} has no eligible target in range", debug_text(e.note));
    case Kind::Cancelled:
      return "harmony cancelled";
    case Kind::Notes:
      return error_text(e.notes);
    case Kind::Theory:
      return harmony::error_text(e.theory);
    case Kind::Correction:
      return error_text(e.correction);
    case Kind::Synthesis:
      return error_text(e.synthesis);
    case Kind::Formant:
      return fx::error_text(e.formant);
    case Kind::Timing:
      return resample::error_text(e.timing);
    case Kind::Mix:
      return std::string(mix::error_text(e.mix));
  }
  return "unknown harmony error";
}

// Shows only the wrapped error's variant name: a theory error of kind InvalidRoot gives
// Theory(InvalidRoot), and a cancelled run gives plain Cancelled. Anything more the wrapped error
// has to say is left to error_text.
std::string debug_text(const HarmonyRenderError& e) {
  const std::string_view name = kind_name(e.kind);
  switch (e.kind) {
    case Kind::Invalid:
      return fmt::format("{}(\"{}\")", name, e.message);
    case Kind::Target:
      return fmt::format("{}({})", name, debug_text(e.note));
    case Kind::Cancelled:
      return std::string(name);
    case Kind::Notes:
      return fmt::format("{}({})", name, debug_name(e.notes.kind));
    case Kind::Theory:
      return fmt::format("{}({})", name, theory_name(e.theory.kind));
    case Kind::Correction:
      return fmt::format("{}({})", name, debug_name(e.correction.kind));
    case Kind::Synthesis:
      return fmt::format("{}({})", name, synthesis_name(e.synthesis.kind));
    case Kind::Formant:
      return fmt::format("{}({})", name, formant_name(e.formant.kind));
    case Kind::Timing:
      return fmt::format("{}({})", name, resample::debug_name(e.timing.kind));
    case Kind::Mix:
      // The mixdown error is named directly, without reading a kind member as the cases above do.
      return fmt::format("{}({})", name, mix::debug_name(e.mix));
  }
  return std::string(name);
}

std::ostream& operator<<(std::ostream& os, const HarmonyRenderError& e) {
  return os << error_text(e);
}

}  // namespace pitch
