/*
 * Edits one live program and keeps its undo and redo history as whole copies of earlier programs.
 * Commands enter through apply, which compares the program before and after and records a step
 * when they differ. Between BeginGesture and the command that closes the gesture, edits are not
 * recorded one by one; end_gesture adds a single step for the lot. Refused input leaves the live
 * program as it was.
 */
#include "nattle/api/program_editor.h"

#include <cmath>

namespace nattle {

namespace {

using Kind = ProgramCommand::Kind;

std::unexpected<EngineError> refused(const char* detail) {
  return std::unexpected(EngineError::invalid_argument(detail));
}

}  // namespace

EditorView ProgramEditor::view() const {
  return {program_.heard_patch(), program_, !undo_.empty(), !redo_.empty()};
}

void ProgramEditor::push_undo(const Program& before) {
  // At the limit the oldest step is dropped. A new edit also empties redo, whose programs followed
  // from a state that has now been left.
  if (undo_.size() >= kHistoryLimit) undo_.pop_front();
  undo_.push_back(before);
  redo_.clear();
}

// The newest program of `from` becomes the live one, which goes to `to`.
void ProgramEditor::step_history(std::deque<Program>& from, std::deque<Program>& to) {
  if (from.empty()) return;
  // One program is added and one removed, so undo and redo together never outgrow the limit that
  // push_undo keeps.
  to.push_back(program_);
  program_ = from.back();
  from.pop_back();
}

void ProgramEditor::end_gesture() {
  if (!gesture_start_) return;
  const Program start = *gesture_start_;
  gesture_start_.reset();
  // A gesture that ends where it began leaves no step.
  if (!(start == program_)) push_undo(start);
}

std::expected<EditorView, EngineError> ProgramEditor::apply(const ProgramCommand& command) {
  // Parameter and morph changes are what a gesture consists of; any other command closes it first.
  // Undo in mid-drag therefore records the drag's start and then returns to it, with the dragged
  // value left in redo.
  if (command.kind != Kind::SetParameter && command.kind != Kind::SetMorph) end_gesture();
  const Program before = program_;
  switch (command.kind) {
    case Kind::LoadFactorySound: {
      const std::optional<Scene> scene = Scene::from_factory(command.index);
      if (!scene) return refused("preset");
      program_.apply_to_selected(*scene);
      break;
    }
    case Kind::SetParameter:
      if (command.id >= fx::mixbus::kPatchParams || !std::isfinite(command.value))
        return refused("value");
      program_.edit_param(command.id, command.value);
      break;
    case Kind::Compare:
      program_.selected = command.version;
      // Morph jumps to the end that belongs to the chosen version, 0 for A and 1 for B.
      program_.morph = command.version == Version::A ? 0.0f : 1.0f;
      break;
    case Kind::CopyToOtherSlot:
      program_.bake_blend();
      program_.scenes[program_.selected == Version::A ? 1 : 0] = program_.selected_scene();
      break;
    case Kind::SetMorph:
      if (!std::isfinite(command.value)) return refused("position");
      program_.set_morph(command.value);
      break;
    case Kind::KeepBlend:
      program_.bake_blend();
      break;
    case Kind::ResetSection:
      // The range is checked before the number is cast to the enum.
      if (command.section > static_cast<std::uint8_t>(MixSection::Limit)) return refused("value");
      program_.bake_blend();
      program_.selected_scene().patch.copy_section(Patch::default_patch(),
                                                   static_cast<MixSection>(command.section));
      break;
    case Kind::ResetSound:
      program_ = initial_program();
      break;
    case Kind::Undo:
      // Returns at once: recording this step as an edit below would clear the redo list it has
      // just filled.
      step_history(undo_, redo_);
      return view();
    case Kind::Redo:
      step_history(redo_, undo_);
      return view();
    case Kind::BeginGesture:
      gesture_start_ = program_;
      break;
    case Kind::EndGesture:
      break;
  }
  if (!gesture_start_ && !(before == program_)) push_undo(before);
  return view();
}

std::expected<EditorView, EngineError> ProgramEditor::replace_program(const Program& program) {
  // Checked before end_gesture, so a refused program leaves an open gesture running.
  if (!program.is_valid()) return refused("program");
  end_gesture();
  const Program before = program_;
  program_ = program;
  if (!(before == program_)) push_undo(before);
  return view();
}

std::expected<void, EngineError> ProgramEditor::load_program(const Program& program) {
  if (!program.is_valid()) return refused("program");
  // A loaded program starts without history, so undo cannot lead back to what was open before.
  program_ = program;
  undo_.clear();
  redo_.clear();
  gesture_start_.reset();
  return {};
}

std::expected<EditorView, EngineError> ProgramEditor::apply_patch(const Patch& patch) {
  if (!patch.is_clean()) return refused("curve");
  // Works on a copy, which replace_program validates before the live program changes.
  Program next = program_;
  next.apply_to_selected(Scene{patch, std::nullopt});
  return replace_program(next);
}

std::expected<ProgramEditor, EngineError> ProgramEditor::derive(const Scene& scene) const {
  Program next = program_;
  next.apply_to_selected(scene);
  if (!next.is_valid()) return refused("program");
  return ProgramEditor(next);
}

}  // namespace nattle
