/*
 * Describes correction settings as rows, with a name, an inclusive range and the matching members
 * of the settings and patch structs, and builds the range check and the patch merge as loops over
 * those rows. Merging does no checking of its own, so from_patch merges over the defaults and then
 * validates the result. The error half tags a failure with a kind and fills just the payload that
 * kind uses; the text is then picked by kind.
 */
#include "pitch/correction/correction_params.h"

namespace pitch {

// The array size must equal the number of rows: spare elements would hold null member pointers,
// which both loops would follow. Row order decides which setting is named when several are out of
// range.
const std::array<CorrectionField, 18> kCorrectionFields = {{
    {"center", 0.0f, 1.0f, &CorrectionParams::center, &ParameterPatch::center},
    {"modulation", 0.0f, 3.0f, &CorrectionParams::modulation, &ParameterPatch::modulation},
    {"drift", 0.0f, 1.0f, &CorrectionParams::drift, &ParameterPatch::drift},
    {"shift_semitones", -36.0f, 36.0f, &CorrectionParams::shift_semitones,
     &ParameterPatch::shift_semitones},
    {"fine_cents", -100.0f, 100.0f, &CorrectionParams::fine_cents, &ParameterPatch::fine_cents},
    {"retune_ms", 0.0f, 2000.0f, &CorrectionParams::retune_ms, &ParameterPatch::retune_ms},
    {"humanize", 0.0f, 1.0f, &CorrectionParams::humanize, &ParameterPatch::humanize},
    {"flex_cents", 0.0f, 150.0f, &CorrectionParams::flex_cents, &ParameterPatch::flex_cents},
    {"vibrato_depth_cents", 0.0f, 300.0f, &CorrectionParams::vibrato_depth_cents,
     &ParameterPatch::vibrato_depth_cents},
    {"vibrato_rate_hz", 0.0f, 20.0f, &CorrectionParams::vibrato_rate_hz,
     &ParameterPatch::vibrato_rate_hz},
    {"vibrato_preserve", 0.0f, 2.0f, &CorrectionParams::vibrato_preserve,
     &ParameterPatch::vibrato_preserve},
    {"vibrato_onset_ms", 0.0f, 5000.0f, &CorrectionParams::vibrato_onset_ms,
     &ParameterPatch::vibrato_onset_ms},
    {"transition_ms", 0.0f, 500.0f, &CorrectionParams::transition_ms,
     &ParameterPatch::transition_ms},
    {"tilt_cents", -1200.0f, 1200.0f, &CorrectionParams::tilt_cents, &ParameterPatch::tilt_cents},
    {"offset_cents", -2400.0f, 2400.0f, &CorrectionParams::offset_cents,
     &ParameterPatch::offset_cents},
    {"scale", 0.0f, 3.0f, &CorrectionParams::scale, &ParameterPatch::scale},
    {"limit_cents", 0.0f, 4800.0f, &CorrectionParams::limit_cents, &ParameterPatch::limit_cents},
    {"leveling", 0.0f, 1.0f, &CorrectionParams::leveling, &ParameterPatch::leveling},
}};

std::expected<void, CorrectionError> CorrectionParams::validate() const {
  for (const CorrectionField& f : kCorrectionFields) {
    const float v = this->*f.value;
    // NaN fails both comparisons, so it is rejected like a value outside the range.
    if (!(v >= f.lowest && v <= f.highest)) {
      return std::unexpected(CorrectionError::invalid(f.name));
    }
  }
  return {};
}

std::expected<CorrectionParams, CorrectionError> CorrectionParams::from_patch(
    const ParameterPatch& patch) {
  // Unset fields keep their defaults: a patch with just center 1.5 fails with the text "center",
  // while 0.5 passes.
  const CorrectionParams params = CorrectionParams{}.patched(patch);
  if (auto ok = params.validate(); !ok) return std::unexpected(ok.error());
  return params;
}

CorrectionParams CorrectionParams::patched(const ParameterPatch& patch) const noexcept {
  CorrectionParams out = *this;
  for (const CorrectionField& f : kCorrectionFields) {
    // Presence decides, not value: a patch field set to 0 still overrides, and an empty one leaves
    // the current setting.
    if (const std::optional<float>& v = patch.*f.patch) out.*f.value = *v;
  }
  return out;
}

CorrectionError CorrectionError::invalid(std::string_view text) {
  return {Kind::Invalid, std::string(text), {}, {}};
}
CorrectionError CorrectionError::from_notes(NoteAnalysisError error) {
  return {Kind::Notes, {}, std::move(error), {}};
}
CorrectionError CorrectionError::cancelled() {
  return {Kind::Cancelled, {}, {}, {}};
}
CorrectionError CorrectionError::from_pitch(PitchAnalysisError error) {
  return {Kind::Pitch, {}, {}, std::move(error)};
}

// Notes and Pitch errors hand over to the text of the wrapped error, as their own text field is
// left empty.
std::string error_text(const CorrectionError& e) {
  using Kind = CorrectionError::Kind;
  switch (e.kind) {
    case Kind::Invalid:
      return "invalid correction setting or edit: " + e.text;
    case Kind::Notes:
      return error_text(e.notes);
    case Kind::Cancelled:
      return "correction cancelled";
    case Kind::Pitch:
      return error_text(e.pitch);
  }
  return {};
}

std::string_view debug_name(CorrectionError::Kind kind) noexcept {
  using Kind = CorrectionError::Kind;
  switch (kind) {
    case Kind::Invalid:
      return "Invalid";
    case Kind::Notes:
      return "Notes";
    case Kind::Cancelled:
      return "Cancelled";
    case Kind::Pitch:
      return "Pitch";
  }
  return {};
}

std::ostream& operator<<(std::ostream& os, const CorrectionError& e) {
  return os << debug_name(e.kind) << ": " << error_text(e);
}

}  // namespace pitch
