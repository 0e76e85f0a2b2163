#pragma once
// What the editor, the host controller and the audio thread share of one
// plug-in instance, as lock-free atomic words: the published program (a
// sequence-counter mailbox: an odd version means a writer is inside), the
// editor's preview patch, the monitoring word, the editor-attached flag and
// whether a saved state was refused since an editor last said so.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "nattle/model/program.h"

namespace nattle {

class SharedMixState;

// The one published copy of the program.
class ProgramMailbox {
 public:
  struct Read {
    Program program;
    std::uint64_t version = 0;
  };

  // The published program and its version, or none while a writer is inside
  // (or wrote during the read). [any thread]
  std::optional<Read> read() const noexcept;
  // Retries read, yielding between attempts. [ui thread; processor construction]
  Read read_blocking() const noexcept;
  std::uint64_t version() const noexcept { return version_.load(std::memory_order_acquire); }
  // Publishes only from `expected` (even and still current); never waits.
  // [audio thread]
  bool try_publish(std::uint64_t expected, const Program& program) noexcept;
  // Publishes, yielding until the version is stable; false only for an invalid
  // program. [ui thread]
  bool publish(const Program& program) noexcept;
  // A host controller edit of the published program: up to three
  // read-modify-publish attempts; false when all lose or `plain` is not finite.
  // [any thread, not audio thread]
  bool set_plain_value(unsigned id, float plain) noexcept;

 private:
  friend class SharedMixState;
  explicit ProgramMailbox(const Program& program) noexcept;
  // Writes the program into the slots after the version was moved from `even`
  // to even + 1, then releases it as even + 2.
  void write(std::uint64_t even, const Program& program) noexcept;

  std::atomic<std::uint64_t> version_{0};
  std::array<std::atomic<std::uint64_t>, fx::mixbus::kPatchParams> slots_;
  std::atomic<std::uint64_t> header_{0};
};

class EditorLink;

class SharedMixState {
 public:
  // The mailbox holds `program` at version 0; no preview, no editor. [any thread]
  explicit SharedMixState(const Program& program = initial_program()) noexcept;
  SharedMixState(const SharedMixState&) = delete;
  SharedMixState& operator=(const SharedMixState&) = delete;

  ProgramMailbox& mailbox() noexcept { return mailbox_; }
  const ProgramMailbox& mailbox() const noexcept { return mailbox_; }

  // The editor's claim: none while another editor holds it. [ui thread]
  std::optional<EditorLink> attach_editor() noexcept;
  bool editor_attached() const noexcept {
    return editor_attached_.load(std::memory_order_acquire) != 0;
  }
  std::uint32_t monitor_word() const noexcept { return monitor_.load(std::memory_order_acquire); }

  // The host handed a saved state that could not be read (set) or one that was
  // restored (cleared: what an earlier refusal said is over). True when this set a
  // refusal no one had heard of yet. [ui thread]
  bool set_state_refused(bool refused) noexcept {
    return state_refused_.exchange(refused ? 1 : 0, std::memory_order_acq_rel) == 0 && refused;
  }
  // True once after a refusal that no editor has reported yet. [ui thread]
  bool take_state_refused() noexcept {
    return state_refused_.exchange(0, std::memory_order_acq_rel) != 0;
  }

  // The preview as last written: its version (odd while being written) and,
  // when the read was stable, the patch or none. [audio thread]
  struct PreviewRead {
    std::uint64_t version = 0;
    bool stable = false;
    std::optional<fx::mixbus::Patch> patch;
  };
  PreviewRead read_preview() const noexcept;
  std::uint64_t preview_version() const noexcept {
    return preview_version_.load(std::memory_order_acquire);
  }

 private:
  friend class EditorLink;

  ProgramMailbox mailbox_;
  std::atomic<std::uint64_t> preview_version_{0};
  std::array<std::atomic<std::uint32_t>, fx::mixbus::kPatchParams> preview_values_{};
  std::atomic<std::uint8_t> preview_present_{0};
  std::atomic<std::uint32_t> monitor_{0};
  std::atomic<std::uint8_t> editor_attached_{0};
  std::atomic<std::uint8_t> state_refused_{0};
};

// One editor's hold on the shared state; dropping it clears the preview and
// the monitoring and frees the claim. [ui thread]
class EditorLink {
 public:
  EditorLink(EditorLink&& other) noexcept;
  EditorLink& operator=(EditorLink&&) = delete;
  ~EditorLink();

  // Stores flag | mode << 1 (modes 0..3; the processor reads no mode from 8 up).
  void set_monitor(bool flag, unsigned mode) noexcept;
  // Publishes the preview patch, or clears it; the same preview again does nothing.
  void set_preview(const std::optional<fx::mixbus::Patch>& patch) noexcept;

 private:
  friend class SharedMixState;
  explicit EditorLink(SharedMixState& shared) noexcept : shared_(&shared) {}

  SharedMixState* shared_;
  std::optional<fx::mixbus::Patch> last_preview_;
};

}  // namespace nattle
