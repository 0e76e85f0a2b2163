#pragma once
// The user's correction edits of one clip: the global settings, a track patch,
// per-note edits (target, overrides, offsets, a drawn offset curve) and patches
// over selected source ranges.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pitch/contour/pitch_hz.h"
#include "pitch/correction/correction_error.h"
#include "pitch/correction/correction_params.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace pitch {

// What a note is corrected towards.
struct NoteTarget {
  enum class Kind : std::uint8_t {
    Keep,    // no pull: the sung centre stays; shaping still applies
    Bypass,  // no correction at all: the output is the source pitch
    Tune,    // pull the centre towards `pitch`
  };
  Kind kind = Kind::Keep;
  std::optional<PitchHz> pitch;  // Tune only

  static NoteTarget keep() noexcept { return {}; }
  static NoteTarget bypass() noexcept { return {Kind::Bypass, std::nullopt}; }
  static NoteTarget tune(PitchHz hz) noexcept { return {Kind::Tune, hz}; }

  friend bool operator==(const NoteTarget&, const NoteTarget&) = default;
};

// One point of a drawn offset curve.
struct DrawnPoint {
  std::uint64_t position = 0;  // source sample
  float offset_cents = 0.0f;

  friend bool operator==(const DrawnPoint&, const DrawnPoint&) = default;
};

struct NoteEdit {
  NoteId id{};                         // a note of the sequence, at most one edit each
  std::optional<NoteTarget> target{};  // absent: the automatic target, else keep
  ParameterPatch parameters{};         // overrides inside the note
  float manual_cents = 0.0f;           // -4800..=4800, constant offset inside the note
  float gain_db = 0.0f;                // -24..=12, for rendering; the curve ignores it
  std::vector<DrawnPoint> curve{};     // inside the note, strictly increasing; |offset| <= 4800

  friend bool operator==(const NoteEdit&, const NoteEdit&) = default;
};

// A patch over every source position of `range`.
struct SelectionEdit {
  SampleSpan range;
  ParameterPatch parameters;

  friend bool operator==(const SelectionEdit&, const SelectionEdit&) = default;
};

struct CorrectionEdits {
  CorrectionParams global;
  ParameterPatch track;
  std::vector<NoteEdit> notes;
  std::vector<SelectionEdit> selections;

  // Global settings, track patch, the sequence (as Notes), each note edit, each
  // selection; the first failure wins. [any thread]
  std::expected<void, CorrectionError> validate(const NoteSequence& sequence) const;

  friend bool operator==(const CorrectionEdits&, const CorrectionEdits&) = default;
};

// The drawn offset (cents) at `position`: the first offset before the first
// point, the last after the last, linear in position between two points; 0 for
// an empty curve. Points must be in increasing order. [any thread]
double drawn_offset_at(std::span<const DrawnPoint> curve, std::uint64_t position) noexcept;

}  // namespace pitch
