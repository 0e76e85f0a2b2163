/*
 * Reads and writes note edits, drawn curve points and selection edits as JSON. The records go
 * through field tables, while NoteTarget has its own codec because only a tune target carries a
 * value. The NoteEdit table uses the target and point codecs for its nested members, so a change
 * to either also changes how whole edits are stored.
 */
#include "ludmark/domain/note_edit_json.h"

#include <string_view>

#include "ludmark/domain/note_json.h"
#include "ludmark/domain/pitch_track_json.h"
#include "ludmark/domain/sample_span_json.h"
#include "ludmark/domain/target_json.h"

namespace ludmark {
namespace json = base::json;
using json::field;
using json::ListCodec;
using json::OptionalCodec;
using json::Presence;
using pitch::NoteTarget;

namespace {

// NoteTargetCodec::read relies on these positions: 0 is keep, 1 is bypass, 2 is tune.
constexpr std::string_view kTargets[] = {"keep", "bypass", "tune"};

using pitch::DrawnPoint;
constexpr json::Field<DrawnPoint> kPointFields[] = {
    field<&DrawnPoint::position>("position"),
    field<&DrawnPoint::offset_cents>("offset_cents"),
};
constexpr json::RecordTable<DrawnPoint> kPoint{"DrawnPoint", kPointFields};

using pitch::NoteEdit;
// Only the id is required. The other members may be absent, so an object with just an id reads as
// an edit.
constexpr json::Field<NoteEdit> kEditFields[] = {
    field<&NoteEdit::id, NoteIdCodec>("id"),
    field<&NoteEdit::target, OptionalCodec<NoteTargetCodec>>("target", Presence::Default),
    field<&NoteEdit::parameters, ParameterPatchCodec>("parameters", Presence::Default),
    field<&NoteEdit::manual_cents>("manual_cents", Presence::Default),
    field<&NoteEdit::gain_db>("gain_db", Presence::Default),
    field<&NoteEdit::curve, ListCodec<DrawnPointCodec>>("curve", Presence::Default),
};
constexpr json::RecordTable<NoteEdit> kEdit{"NoteEdit", kEditFields, json::UnknownFields::Refuse,
                                            true, 1};

using pitch::SelectionEdit;
// Unlike in a note edit, the parameters must be present here, along with the range.
constexpr json::Field<SelectionEdit> kSelectionFields[] = {
    field<&SelectionEdit::range, SampleSpanCodec>("range"),
    field<&SelectionEdit::parameters, ParameterPatchCodec>("parameters"),
};
constexpr json::RecordTable<SelectionEdit> kSelection{"SelectionEdit", kSelectionFields,
                                                      json::UnknownFields::Refuse};

}  // namespace

// A target is either a bare name, such as "keep", or an object with one name and its payload, such
// as {"tune": pitch}. Keep and bypass also accept the object form when the payload is null.
std::expected<NoteTarget, JsonError> NoteTargetCodec::read(const Value& v) {
  auto variant = json::read_tagged_variant(v, kTargets);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (variant->index == 2) {
    // A bare "tune" has no payload and so no pitch to aim at, which makes it an error.
    if (variant->payload == nullptr)
      return std::unexpected(json::invalid_type(v, "newtype variant"));
    auto hz = PitchHzCodec::read(*variant->payload);
    if (!hz) return std::unexpected(std::move(hz.error()));
    return NoteTarget::tune(*hz);
  }
  if (variant->payload != nullptr && !variant->payload->is_null())
    return std::unexpected(json::invalid_type(*variant->payload, "unit variant"));
  // Index 2 has already returned, so only 0 and 1 reach this choice.
  return variant->index == 0 ? NoteTarget::keep() : NoteTarget::bypass();
}
// Keep and bypass are written as bare strings and tune as a one-member object, the forms that
// read() takes apart again.
void NoteTargetCodec::write(Writer& w, const NoteTarget& target) {
  switch (target.kind) {
    case NoteTarget::Kind::Keep:
      w.string("keep");
      return;
    case NoteTarget::Kind::Bypass:
      w.string("bypass");
      return;
    case NoteTarget::Kind::Tune:
      w.begin_object();
      w.key("tune");
      // A tune target always carries its pitch; null would only stand for a broken value.
      if (target.pitch) {
        PitchHzCodec::write(w, *target.pitch);
      } else {
        w.null();
      }
      w.end_object();
      return;
  }
}

std::expected<DrawnPoint, JsonError> DrawnPointCodec::read(const Value& v) {
  return json::read_record(v, kPoint);
}
void DrawnPointCodec::write(Writer& w, const DrawnPoint& point) {
  json::write_record(w, point, kPoint);
}

// The first error from the table's fields is returned in place of an edit, so callers never get a
// partly filled one.
std::expected<NoteEdit, JsonError> NoteEditCodec::read(const Value& v) {
  return json::read_record(v, kEdit);
}
void NoteEditCodec::write(Writer& w, const NoteEdit& edit) {
  json::write_record(w, edit, kEdit);
}

std::expected<SelectionEdit, JsonError> SelectionEditCodec::read(const Value& v) {
  return json::read_record(v, kSelection);
}
void SelectionEditCodec::write(Writer& w, const SelectionEdit& edit) {
  json::write_record(w, edit, kSelection);
}

}  // namespace ludmark
