#pragma once
// An editor bridge that hands out a snapshot the test sets and records, in one list,
// the host gestures and the engine commands it is given.

#include <string>
#include <vector>

#include "state/editor/editor_state.h"

namespace grumbolt::testing {

class RecordingBridge final : public EditorBridge {
 public:
  EditorSnapshot engine;
  std::vector<std::string> log;  // "begin 1", "perform 1 1.000000", "end 1", "command N"
  std::vector<EngineCommand> commands;

  std::uint64_t change_counter() const override { return engine.change_count; }
  EditorSnapshot snapshot() override { return engine; }
  void post(EngineCommand command) override {
    log.push_back("command " + std::to_string(command.index()));
    commands.push_back(std::move(command));
  }
  void begin_edit(std::uint16_t id) override { log.push_back("begin " + std::to_string(id)); }
  void perform_edit(std::uint16_t id, float v) override {
    log.push_back("perform " + std::to_string(id) + " " + std::to_string(v));
  }
  void end_edit(std::uint16_t id) override { log.push_back("end " + std::to_string(id)); }

  // The note list of the last ReplaceNotes; none sent: empty.
  std::vector<EditorNote> last_notes() const {
    for (auto it = commands.rbegin(); it != commands.rend(); ++it)
      if (const auto* r = std::get_if<command::ReplaceNotes>(&*it)) return r->notes;
    return {};
  }
};

}  // namespace grumbolt::testing
