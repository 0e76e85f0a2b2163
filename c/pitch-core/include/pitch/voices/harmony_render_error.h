#pragma once
// HarmonyRenderError: the one error of harmony voice planning and voice rendering.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "fx/formant/settings.h"
#include "harmony/harmony_error.h"
#include "mix/mixdown_error.h"
#include "pitch/correction/correction_error.h"
#include "pitch/notes/sequence/note_analysis_error.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/synthesis/synthesis_error.h"
#include "resample/stretch_error.h"

namespace pitch {

struct HarmonyRenderError {
  // In the documented order; the names are the debug names.
  enum class Kind : std::uint8_t {
    Invalid,    // "invalid harmony voice: {}"
    Target,     // "harmony note NoteId(n) has no eligible target in range"
    Cancelled,  // "harmony cancelled"
    Notes,      // the wrapped error's own text, here and below
    Theory,     // scale, chord and MIDI pitch errors
    Correction,
    Synthesis,
    Formant,
    Timing,
    Mix,
  };

  Kind kind = Kind::Cancelled;
  std::string_view message;  // Invalid: a static text
  NoteId note{};             // Target
  NoteAnalysisError notes;
  harmony::HarmonyError theory;
  CorrectionError correction;
  SynthesisError synthesis;
  fx::FormantError formant;
  resample::StretchError timing;
  mix::MixdownError mix = mix::MixdownError::InvalidStem;

  static HarmonyRenderError invalid(std::string_view text);
  static HarmonyRenderError no_target(NoteId note);
  static HarmonyRenderError cancelled();
  static HarmonyRenderError from(NoteAnalysisError e);
  static HarmonyRenderError from(harmony::HarmonyError e);
  static HarmonyRenderError from(CorrectionError e);
  static HarmonyRenderError from(SynthesisError e);
  static HarmonyRenderError from(fx::FormantError e);
  static HarmonyRenderError from(resample::StretchError e);
  static HarmonyRenderError from(mix::MixdownError e);

  friend bool operator==(const HarmonyRenderError&, const HarmonyRenderError&) = default;
};

// The display text. [any thread]
std::string error_text(const HarmonyRenderError& e);
// The variant name, and the payload's own debug form in parentheses:
// "Target(NoteId(4))", "Invalid(\"…\")", "Mix(InvalidStem)", "Cancelled". [any thread]
std::string debug_text(const HarmonyRenderError& e);
std::ostream& operator<<(std::ostream& os, const HarmonyRenderError& e);

}  // namespace pitch
