#pragma once
// The eighteen correction settings of a clip, track, note or selection, their
// ranges and defaults, and the patch that overrides some of them.

#include <array>
#include <expected>
#include <optional>
#include <string_view>

#include "pitch/correction/correction_error.h"

namespace pitch {

struct ParameterPatch;

// Fields in declaration order, which is also the order they are checked and
// written in. Ranges are inclusive; NaN is out of range.
struct CorrectionParams {
  float center = 0.0f;               // 0..=1, pull towards a tune target
  float modulation = 1.0f;           // 0..=3, factor on the residual modulation
  float drift = 0.0f;                // 0..=1, share of the drift line removed
  float shift_semitones = 0.0f;      // -36..=36
  float fine_cents = 0.0f;           // -100..=100
  float retune_ms = 0.0f;            // 0..=2000, approach time constant; 0 = at once
  float humanize = 0.0f;             // 0..=1, pull fading along long notes
  float flex_cents = 0.0f;           // 0..=150, target distance left alone
  float vibrato_depth_cents = 0.0f;  // 0..=300, added sine vibrato
  float vibrato_rate_hz = 0.0f;      // 0..=20; 0 = the note's own rate
  float vibrato_preserve = 1.0f;     // 0..=2, factor on the note's own vibrato
  float vibrato_onset_ms = 0.0f;     // 0..=5000
  float transition_ms = 0.0f;        // 0..=500, fade at both ends of a note
  float tilt_cents = 0.0f;           // -1200..=1200, linear tilt across a note
  float offset_cents = 0.0f;         // -2400..=2400
  float scale = 1.0f;                // 0..=3, factor on the deviation from the centre
  float limit_cents = 2400.0f;       // 0..=4800, bound on the total correction
  float leveling = 0.0f;             // 0..=1, carried and checked only

  // Invalid carrying the name of the first field outside its range. [any thread]
  std::expected<void, CorrectionError> validate() const;
  // The defaults with every present patch field in place, checked. [any thread]
  static std::expected<CorrectionParams, CorrectionError> from_patch(const ParameterPatch& patch);
  // This record with every present patch field in place; not checked. [any thread]
  CorrectionParams patched(const ParameterPatch& patch) const noexcept;

  friend bool operator==(const CorrectionParams&, const CorrectionParams&) = default;
};

// The same fields, each optional (absent = no change). Equal when every field is
// absent in both or present in both with equal values: NaN never equals, 0 equals -0.
struct ParameterPatch {
  std::optional<float> center{};
  std::optional<float> modulation{};
  std::optional<float> drift{};
  std::optional<float> shift_semitones{};
  std::optional<float> fine_cents{};
  std::optional<float> retune_ms{};
  std::optional<float> humanize{};
  std::optional<float> flex_cents{};
  std::optional<float> vibrato_depth_cents{};
  std::optional<float> vibrato_rate_hz{};
  std::optional<float> vibrato_preserve{};
  std::optional<float> vibrato_onset_ms{};
  std::optional<float> transition_ms{};
  std::optional<float> tilt_cents{};
  std::optional<float> offset_cents{};
  std::optional<float> scale{};
  std::optional<float> limit_cents{};
  std::optional<float> leveling{};

  friend bool operator==(const ParameterPatch&, const ParameterPatch&) = default;
};

// One field: its name, range and where it lives in both records.
struct CorrectionField {
  std::string_view name;
  float lowest;
  float highest;
  float CorrectionParams::*value;
  std::optional<float> ParameterPatch::*patch;
};

// All eighteen, in declaration order.
extern const std::array<CorrectionField, 18> kCorrectionFields;

}  // namespace pitch
