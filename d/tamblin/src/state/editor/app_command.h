#pragma once
// AppCommand: the stem player's command vocabulary. The menus, toolbar, settings
// view, popovers, shortcuts and workspace views never change the session or the
// engine while they draw; every user action appends one command to the frame's list
// and the editor painter carries the list out after the pass, in issue order.
//
// Each command is identified by a fixed code 0..49 (26, 31, 40 and 42 are reserved);
// the codes are the ones every product document and test names.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/language.h"
#include "tamblin/chord_display.h"
#include "tamblin/export_request.h"
#include "tamblin/loop_region.h"

namespace tamblin::editor {

namespace command {

struct OpenAudio {
  static constexpr std::uint8_t kCode = 0;
};
struct OpenAudioPath {
  static constexpr std::uint8_t kCode = 1;
  std::string path;
};
struct OpenProject {
  static constexpr std::uint8_t kCode = 2;
};
struct OpenProjectPath {
  static constexpr std::uint8_t kCode = 3;
  std::string path;
};
struct SaveProject {
  static constexpr std::uint8_t kCode = 4;
};
struct SaveProjectAs {
  static constexpr std::uint8_t kCode = 5;
};
struct Separate {
  static constexpr std::uint8_t kCode = 6;
};
struct SeparateToFolder {
  static constexpr std::uint8_t kCode = 7;
};
struct AnalyzeHarmony {
  static constexpr std::uint8_t kCode = 8;
};
struct TogglePlay {
  static constexpr std::uint8_t kCode = 9;
};
struct Stop {
  static constexpr std::uint8_t kCode = 10;
};
struct JumpTo {
  static constexpr std::uint8_t kCode = 11;
  std::uint64_t positionMs = 0;
};
struct ToggleLoop {
  static constexpr std::uint8_t kCode = 12;
};
struct SetLoop {
  static constexpr std::uint8_t kCode = 13;
  LoopRegion region;
};
struct SetLoopA {
  static constexpr std::uint8_t kCode = 14;
};
struct SetLoopB {
  static constexpr std::uint8_t kCode = 15;
};
struct ClearLoop {
  static constexpr std::uint8_t kCode = 16;
};
struct SetSpeed {
  static constexpr std::uint8_t kCode = 17;
  double factor = 1.0;
};
struct SetPitch {
  static constexpr std::uint8_t kCode = 18;
  float semitones = 0.0f;
};
struct SetMaster {
  static constexpr std::uint8_t kCode = 19;
  float volume = 1.0f;  // 0..2
};
struct SetStemVolume {
  static constexpr std::uint8_t kCode = 20;
  std::uint8_t stem = 0;  // StemKind 0..5
  float volume = 1.0f;    // 0..2
};
struct ToggleMute {
  static constexpr std::uint8_t kCode = 21;
  std::uint8_t stem = 0;
};
struct ToggleSolo {
  static constexpr std::uint8_t kCode = 22;
  std::uint8_t stem = 0;
};
struct ToggleMasterInsert {
  static constexpr std::uint8_t kCode = 23;
};
struct BypassMasterInsert {
  static constexpr std::uint8_t kCode = 24;
};
struct UnloadMasterInsert {
  static constexpr std::uint8_t kCode = 25;
};
struct OpenCompanion {
  static constexpr std::uint8_t kCode = 27;
  std::uint8_t stem = 0;
};
struct ResyncCompanion {
  static constexpr std::uint8_t kCode = 28;
  std::uint8_t stem = 0;
};
struct BypassCompanion {
  static constexpr std::uint8_t kCode = 29;
  std::uint8_t stem = 0;
};
struct UnloadCompanion {
  static constexpr std::uint8_t kCode = 30;
  std::uint8_t stem = 0;
};
struct ResetMixer {
  static constexpr std::uint8_t kCode = 32;
  std::uint8_t preset = 0;  // the engine's mix presets; 0 resets all six stems
};
struct ToggleDawSync {
  static constexpr std::uint8_t kCode = 33;
};
struct SetThru {
  static constexpr std::uint8_t kCode = 34;
  float level = 0.0f;  // 0..1
};
struct ToggleBypass {
  static constexpr std::uint8_t kCode = 35;
};
// A slider drag on one host parameter begins / ends. `group` is the parameter
// group of the host edits (0..10), `stem` the stem of groups 8..10.
struct BeginGesture {
  static constexpr std::uint8_t kCode = 36;
  std::uint8_t group = 0;
  std::uint8_t stem = 0;
};
struct EndGesture {
  static constexpr std::uint8_t kCode = 37;
  std::uint8_t group = 0;
  std::uint8_t stem = 0;
};
struct RequestExport {
  static constexpr std::uint8_t kCode = 38;
  ExportRequest request;
};
struct OpenExport {
  static constexpr std::uint8_t kCode = 39;
};
struct ShowSettings {
  static constexpr std::uint8_t kCode = 41;
  bool open = false;
};
struct ShowAbout {
  static constexpr std::uint8_t kCode = 43;
  bool open = false;
};
// The packed appearance word: byte 0 and 1 theme flags, byte 2 appearance
// (0 System, 1 Light, 2 Dark), byte 3 accent (0 blue, 1 teal, 2 amber, 3 graphite).
struct SetAppearance {
  static constexpr std::uint8_t kCode = 44;
  std::uint32_t word = 0;
};
struct SetLanguage {
  static constexpr std::uint8_t kCode = 45;
  base::Language language;
};
struct SetChordDisplay {
  static constexpr std::uint8_t kCode = 46;
  ChordDisplay mode = ChordDisplay::Absolute;
};
struct ToggleFollow {
  static constexpr std::uint8_t kCode = 47;
};
struct DismissNotice {
  static constexpr std::uint8_t kCode = 48;
};
struct Quit {
  static constexpr std::uint8_t kCode = 49;
};

}  // namespace command

// The variant's copy, move and destruction are defined once, in the source file:
// inline, every file that passes a command along would instantiate them again.
struct AppCommand : std::variant<
    command::OpenAudio, command::OpenAudioPath, command::OpenProject, command::OpenProjectPath,
    command::SaveProject, command::SaveProjectAs, command::Separate, command::SeparateToFolder,
    command::AnalyzeHarmony, command::TogglePlay, command::Stop, command::JumpTo,
    command::ToggleLoop, command::SetLoop, command::SetLoopA, command::SetLoopB, command::ClearLoop,
    command::SetSpeed, command::SetPitch, command::SetMaster, command::SetStemVolume,
    command::ToggleMute, command::ToggleSolo, command::ToggleMasterInsert,
    command::BypassMasterInsert, command::UnloadMasterInsert, command::OpenCompanion,
    command::ResyncCompanion, command::BypassCompanion, command::UnloadCompanion,
    command::ResetMixer, command::ToggleDawSync, command::SetThru, command::ToggleBypass,
    command::BeginGesture, command::EndGesture, command::RequestExport, command::OpenExport,
    command::ShowSettings, command::ShowAbout, command::SetAppearance, command::SetLanguage,
    command::SetChordDisplay, command::ToggleFollow, command::DismissNotice, command::Quit> {
  using variant::variant;
  AppCommand() = default;
  AppCommand(const AppCommand& other);
  AppCommand(AppCommand&& other) noexcept;
  AppCommand& operator=(const AppCommand& other);
  AppCommand& operator=(AppCommand&& other) noexcept;
  ~AppCommand();
};

// One frame's commands, in issue order; append-only while the views draw.
using CommandList = std::vector<AppCommand>;

// The command's code 0..49. [any thread]
inline std::uint8_t command_code(const AppCommand& command) noexcept {
  return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::kCode; }, command);
}

}  // namespace tamblin::editor
