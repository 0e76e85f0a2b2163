#pragma once
// The live program of one plug-in instance with its undo and redo history: every
// edit the editor and the host-facing shell make is a command applied here, a drag
// bracketed by gesture commands so that it is one undo step. Plain data without
// locks; the shell calls it on the user-interface thread under its engine-state
// lock. [ui thread]

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>

#include "nattle/api/engine_error.h"
#include "nattle/model/program.h"

namespace nattle {

// One editing command: its kind and the argument that kind takes.
struct ProgramCommand {
  enum class Kind : std::uint8_t {
    LoadFactorySound,  // index
    SetParameter,      // id 0..38, value in plain units
    Compare,           // version
    CopyToOtherSlot,
    SetMorph,  // value
    KeepBlend,
    ResetSection,  // section 0..5
    ResetSound,
    Undo,
    Redo,
    BeginGesture,
    EndGesture,
  };
  Kind kind = Kind::EndGesture;
  std::uint64_t index = 0;
  std::uint32_t id = 0;
  float value = 0.0f;
  Version version = Version::A;
  std::uint8_t section = 0;

  static ProgramCommand load_factory_sound(std::uint64_t i) {
    return {.kind = Kind::LoadFactorySound, .index = i};
  }
  static ProgramCommand set_parameter(std::uint32_t id, float v) {
    return {.kind = Kind::SetParameter, .id = id, .value = v};
  }
  static ProgramCommand compare(Version v) { return {.kind = Kind::Compare, .version = v}; }
  static ProgramCommand set_morph(float p) { return {.kind = Kind::SetMorph, .value = p}; }
  static ProgramCommand reset_section(std::uint8_t s) {
    return {.kind = Kind::ResetSection, .section = s};
  }
  static ProgramCommand of(Kind k) { return {.kind = k}; }
};

// What the views draw from after each operation.
struct EditorView {
  Patch heard;
  Program program;
  bool can_undo = false;
  bool can_redo = false;
};

class ProgramEditor {
 public:
  static constexpr std::size_t kHistoryLimit = 128;

  explicit ProgramEditor(const Program& program) : program_(program) {}

  // A failed command leaves program, histories and gesture as they were (a
  // gesture that the command closed stays closed).
  std::expected<EditorView, EngineError> apply(const ProgramCommand& command);
  // Closes an open gesture, recording it when the program changed.
  void end_gesture();
  // A whole program as one undoable change ("program" when it is not valid).
  std::expected<EditorView, EngineError> replace_program(const Program& program);
  // A restored program: histories emptied, any gesture dropped, nothing recorded.
  std::expected<void, EngineError> load_program(const Program& program);
  // A patch (a user preset) into the selected scene, one undo step ("curve" when
  // it is not clean).
  std::expected<EditorView, EngineError> apply_patch(const Patch& patch);
  // A preview editor: this program with `scene` loaded, empty histories.
  std::expected<ProgramEditor, EngineError> derive(const Scene& scene) const;

  Patch heard_patch() const noexcept { return program_.heard_patch(); }
  const Program& program() const noexcept { return program_; }
  bool gesture_open() const noexcept { return gesture_start_.has_value(); }
  EditorView view() const;

 private:
  void push_undo(const Program& before);
  void step_history(std::deque<Program>& from, std::deque<Program>& to);

  Program program_;
  std::deque<Program> undo_;  // newest at the back
  std::deque<Program> redo_;
  std::optional<Program> gesture_start_;
};

// The view of an editor's current state, as apply returns it.
inline EditorView view_state_from_engine(const ProgramEditor& editor) {
  return editor.view();
}

}  // namespace nattle
