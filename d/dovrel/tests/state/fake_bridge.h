#pragma once
// A processor behind the editor's bridge that a test drives by hand: its project and
// generation, the snapshot's flags, and a record of every command and host gesture in
// the order they arrived. A replaced project moves the generation as the processor
// does (by one, skipping 0).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "state/bridge_operations.h"
#include "vst3/abi/host_edit_queue.h"

namespace dovrel::testing {

class FakeBridge final : public BridgeOperations {
 public:
  // What reached the processor or the host, in arrival order.
  struct Event {
    std::optional<ProcessorCommand> command;
    std::optional<vst3::abi::HostEdit> edit;
  };

  explicit FakeBridge(Project start = Project("Dovrel Session")) : project(std::move(start)) {}

  std::uint64_t revision() const noexcept override { return status.change_counter; }
  EditorSnapshot snapshot() override { return snapshot_since(0); }
  EditorSnapshot snapshot_since(std::uint64_t known) override {
    EditorSnapshot s = status;
    s.generation = generation;
    s.has_project = known != generation;
    if (s.has_project) s.project = project;
    return s;
  }
  std::optional<std::uint64_t> post_command(ProcessorCommand command) override {
    if (dead) return std::nullopt;
    if (auto* replace = std::get_if<command::ReplaceProject>(&command)) {
      project = replace->project;
      next_generation();
    }
    events.push_back({std::move(command), std::nullopt});
    return generation;
  }
  std::string_view host_kind() const noexcept override { return "VST3"; }
  void begin_edit(std::uint16_t id) override { gesture({vst3::abi::HostEdit::Kind::Begin, id, 0}); }
  void perform_edit(std::uint16_t id, float value) override {
    gesture({vst3::abi::HostEdit::Kind::Perform, id, value});
  }
  void end_edit(std::uint16_t id) override { gesture({vst3::abi::HostEdit::Kind::End, id, 0}); }

  // A change made by the processor itself: a capture or transcription result.
  void processor_replaces(Project next) {
    project = std::move(next);
    next_generation();
    ++status.change_counter;
  }
  void next_generation() { generation = generation == UINT64_MAX ? 1 : generation + 1; }

  // The posted commands only, by variant index.
  std::vector<std::size_t> command_kinds() const {
    std::vector<std::size_t> kinds;
    for (const Event& e : events)
      if (e.command) kinds.push_back(e.command->index());
    return kinds;
  }

  Project project;
  std::uint64_t generation = 1;
  EditorSnapshot status;  // every field but the project and the generation
  bool dead = false;      // commands are dropped
  std::vector<Event> events;

 private:
  void gesture(vst3::abi::HostEdit edit) { events.push_back({std::nullopt, edit}); }
};

}  // namespace dovrel::testing
