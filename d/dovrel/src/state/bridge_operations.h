#pragma once
// The editor's one road to the processor and the host, as the editor state calls it.
// The plug-in's EditorBridge is the real one; tests stand in with their own.
//
// [ui thread] Every operation; the snapshot and command operations wait for the
// processor's lock, the edit gestures never call the host from a frame-surface editor.

#include <cstdint>
#include <optional>
#include <string_view>

#include "dovrel/service/plugin_processor.h"

namespace dovrel {

// What the editor reads each frame: the processor's status.
using EditorSnapshot = ProcessorStatus;

class BridgeOperations {
 public:
  virtual ~BridgeOperations() = default;
  // Moves whenever anything the editor shows may have changed, and on every attach of
  // a view. Takes no lock.
  virtual std::uint64_t revision() const noexcept = 0;
  // The processor's finished worker results are taken in first; the project always.
  virtual EditorSnapshot snapshot() = 0;
  // As snapshot, with the project only when its generation differs from `generation`.
  virtual EditorSnapshot snapshot_since(std::uint64_t generation) = 0;
  // Carried out by the processor; the generation of its project afterwards, or none
  // when the command was dropped (the processor's lock is unusable). The editor tells
  // its own project replacements from every other change by this answer.
  virtual std::optional<std::uint64_t> post_command(ProcessorCommand command) = 0;
  // The plug-in format shown beside the tempo.
  virtual std::string_view host_kind() const noexcept = 0;
  virtual void begin_edit(std::uint16_t id) = 0;
  virtual void perform_edit(std::uint16_t id, float value) = 0;
  virtual void end_edit(std::uint16_t id) = 0;
  // The frame's commands are carried out: a change of the saved state among them
  // reaches the host now, as one word however many commands it took.
  virtual void commands_done() {}
};

// What the editor shows while the processor cannot be reached: a fresh processor's
// status, its empty project included.
EditorSnapshot fallback_snapshot();

}  // namespace dovrel
