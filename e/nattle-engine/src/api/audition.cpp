/*
 * Holds sounds the user can try out before any of them reaches the live program. The two factories
 * derive the candidates from the live editor and keep the patch heard at that moment in origin_.
 * Commands and patches then edit the current candidate, and apply_to writes it into the live
 * editor. While hearing_own_ is set the live sound is heard instead, and edits to the candidate
 * are refused.
 */
#include "nattle/api/audition.h"

#include <utility>

#include "nattle/api/mix_assist.h"

namespace nattle {
namespace {

namespace mb = fx::mixbus;
using Kind = ProgramCommand::Kind;

std::unexpected<EngineError> refused(const char* detail) {
  return std::unexpected(EngineError::invalid_argument(detail));
}

}  // namespace

Audition::Audition(std::vector<ProgramEditor> candidates, std::optional<std::uint8_t> selected,
                   std::uint64_t factory_index, const Patch& origin)
    : candidates_(std::move(candidates)),
      selected_(selected),
      factory_index_(factory_index),
      origin_(origin) {}

std::expected<Audition, EngineError> Audition::for_factory_sound(const ProgramEditor& live,
                                                                 std::uint64_t index) {
  const std::optional<Scene> scene = Scene::from_factory(index);
  if (!scene) return refused("preset");
  std::expected<ProgramEditor, EngineError> candidate = live.derive(*scene);
  if (!candidate) return std::unexpected(std::move(candidate.error()));
  std::vector<ProgramEditor> candidates;
  candidates.push_back(std::move(*candidate));
  // Having no selection marks a factory preview: select() does nothing on it, and apply_to then
  // stores the factory index.
  return Audition(std::move(candidates), std::nullopt, index, live.heard_patch());
}

std::expected<Audition, EngineError> Audition::for_mix_assist(const ProgramEditor& live,
                                                              const MixReport& report) {
  const Patch origin = live.heard_patch();
  std::vector<ProgramEditor> candidates;
  // The loop order fixes the index that select() takes: 0 Balanced, 1 Warm, 2 Punchy. One failed
  // derive discards the whole set, so these indexes never shift.
  for (MixAssistKind kind : {MixAssistKind::Balanced, MixAssistKind::Warm, MixAssistKind::Punchy}) {
    const Scene scene{tailor_sound(report, kind, origin.param(mb::kInput)), std::nullopt};
    std::expected<ProgramEditor, EngineError> candidate = live.derive(scene);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    candidates.push_back(std::move(*candidate));
  }
  return Audition(std::move(candidates), std::uint8_t{0}, 0, origin);
}

std::expected<void, EngineError> Audition::apply_command(const ProgramCommand& command) {
  if (hearing_own_) return refused("audition");
  switch (command.kind) {
    case Kind::SetParameter:
    case Kind::ResetSection:
    case Kind::Undo:
    case Kind::Redo:
    case Kind::BeginGesture:
    case Kind::EndGesture:
      break;
    // Only the edits listed above reach a candidate; a newly added kind is refused until it is
    // listed.
    default:
      return refused("audition");
  }
  std::expected<EditorView, EngineError> done = current().apply(command);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

std::expected<void, EngineError> Audition::apply_patch(const Patch& patch) {
  if (hearing_own_) return refused("audition");
  std::expected<EditorView, EngineError> done = current().apply_patch(patch);
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

void Audition::select(std::uint8_t index) {
  if (!selected_ || index >= candidates_.size()) return;
  // Runs before selected_ changes, so the gesture it ends belongs to the candidate being left.
  hear_own(false);
  selected_ = index;
}

void Audition::hear_own(bool own) {
  current().end_gesture();
  hearing_own_ = own;
}

Patch Audition::blended_patch() const {
  return current().heard_patch();
}

std::optional<Patch> Audition::audible_patch() const {
  if (hearing_own_) return std::nullopt;
  return current().heard_patch();
}

EditorView Audition::view(const ProgramEditor& live) const {
  if (!hearing_own_) return current().view();
  EditorView own = live.view();
  // Undo and redo show as unavailable because apply_command refuses both while the live sound is
  // heard.
  own.can_undo = false;
  own.can_redo = false;
  return own;
}

bool Audition::has_edits() const {
  for (const ProgramEditor& c : candidates_) {
    if (c.gesture_open() || c.view().can_undo) return true;
  }
  return false;
}

std::expected<EditorView, EngineError> Audition::apply_to(ProgramEditor& live) const {
  // Works on a copy, so the live editor changes only through the single replace_program call at
  // the end.
  Program next = live.program();
  const Patch heard = current().heard_patch();
  std::optional<std::uint8_t> preset;
  // Mix assist candidates carry factory index 0 as a filler, so without the selection test they
  // would be stored as factory sound 0.
  if (!selected_ && factory_index_ < mb::kFactoryCount) {
    preset = static_cast<std::uint8_t>(factory_index_);
  }
  next.apply_to_selected(Scene{heard, preset});
  // apply_to_selected kept the live Input and Bypass; the candidate's win only where
  // the user changed them during the preview.
  for (unsigned id : {unsigned{mb::kInput}, unsigned{mb::kBypass}}) {
    // Program::set_param stores Input and Bypass in both scenes.
    if (heard.param(id) != origin_.param(id)) next.set_param(id, heard.param(id));
  }
  return live.replace_program(next);
}

}  // namespace nattle
