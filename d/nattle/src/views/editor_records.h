#pragma once
// The editor's action and view-flag records, as far as the meters panel and the stage
// view use them; the full records arrive with the editor's own state. [ui thread]

#include <cstdint>

#include "nattle/api/program_editor.h"

namespace nattle::views {

enum class EditorActionKind : std::uint8_t {
  EditProgram = 21,
  Ignored = 23,
  ResetMeters = 31,
  MeasureLevel = 36,
};

struct EditorAction {
  EditorActionKind kind = EditorActionKind::Ignored;
  ProgramCommand edit;  // EditProgram
  float value = 0.0f;   // MeasureLevel (LUFS)

  static EditorAction of(EditorActionKind kind) { return {.kind = kind}; }
  static EditorAction edit_program(ProgramCommand command) {
    return {.kind = EditorActionKind::EditProgram, .edit = command};
  }
};

struct UiFlags {
  static constexpr std::uint8_t kOverview = 6;
  std::uint8_t open_stage = kOverview;  // 0..5 the sections Tone … Limit, 6 Overview
  bool report_shown = false;
};

}  // namespace nattle::views
