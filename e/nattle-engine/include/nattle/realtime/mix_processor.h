#pragma once
// The audio-thread side of one mix-bus plug-in instance: the main chain that
// processes the host's audio under the program in effect, a preview chain the
// editor can audition (primed for the chain's latency, then crossfaded over
// 8 ms), and the meter publisher. It meets the editor only through
// SharedMixState and the MeterChannel and never waits for either.
//
// Per block the shell calls prepare_block, per frame (with set_plain_value at
// automation points) process_frame, and at the end publish.

#include <cstdint>
#include <memory>
#include <optional>

#include "fx/mixbus/mix_chain.h"
#include "nattle/model/program.h"
#include "nattle/realtime/meter_channel.h"
#include "nattle/realtime/shared_mix_state.h"

namespace nattle {

class MixProcessor {
 public:
  // Reads the mailbox (waiting for a stable copy), builds both chains at
  // `rate` and writes the chains' rate into the channel. [any thread, not audio thread]
  MixProcessor(SharedMixState& shared, MeterChannel& meters, double rate);

  // Takes a newer program, the editor state, monitoring, a meter reset and the
  // preview; `offline` stops any preview at once. [audio thread]
  void prepare_block(bool offline) noexcept;
  // Gives a changed heard patch to the main chain. [audio thread]
  void apply_pending_program() noexcept;
  // A host automation point of id 0..39. [audio thread]
  void set_plain_value(unsigned id, float plain) noexcept;
  // A host program change: factory sound `index` into the selected version (Input and
  // Bypass kept), published at the block end; nothing above 71. [audio thread]
  void load_factory_sound(std::uint64_t index) noexcept;
  // One frame: pending program, main chain, preview and crossfade, meters. [audio thread]
  fx::mixbus::StereoFrame process_frame(fx::mixbus::StereoFrame in) noexcept;
  // Publishes audio-thread program changes and pushes one meter snapshot. [audio thread]
  void publish() noexcept;
  // At activation and stop, under the processor's lock: takes a newer program
  // and applies it. [any thread, not audio thread]
  void sync_program() noexcept;

  const Program& program() const noexcept { return program_; }
  std::uint64_t program_version() const noexcept { return program_version_; }
  const fx::mixbus::MixChain& main_chain() const noexcept { return *main_; }
  const fx::mixbus::MixChain& preview_chain() const noexcept { return *preview_chain_; }
  float crossfade_position() const noexcept { return position_; }
  std::uint64_t prime_countdown() const noexcept { return prime_; }
  bool preview_active() const noexcept { return preview_active_; }
  bool monitor_flag() const noexcept { return monitor_flag_; }
  fx::mixbus::ListenMode monitor_mode() const noexcept { return monitor_mode_; }

 private:
  void take_newer_program() noexcept;
  const fx::mixbus::MixChain& heard_chain() const noexcept {
    return position_ >= 0.5f ? *preview_chain_ : *main_;
  }

  SharedMixState& shared_;
  MeterChannel& channel_;
  MeterPublisher meters_;
  Program program_;
  // program_.heard_patch() as last given to the main chain; current while no
  // apply is pending, so an automated edit can bake the blend without
  // computing it again.
  fx::mixbus::Patch heard_;
  // The scenes' normalised values: the scene automation does not touch is
  // mapped once, not once per frame.
  SceneMemos memos_;
  std::uint64_t program_version_ = 0;
  std::unique_ptr<fx::mixbus::MixChain> main_;
  std::unique_ptr<fx::mixbus::MixChain> preview_chain_;
  std::optional<fx::mixbus::Patch> preview_;
  std::uint64_t preview_version_ = 0;
  std::uint64_t prime_ = 0;
  float position_ = 0.0f;
  float step_;
  bool preview_active_ = false;
  bool editor_attached_ = false;
  bool offline_ = false;
  bool apply_pending_ = false;
  bool publish_pending_ = false;
  bool monitor_flag_ = false;
  fx::mixbus::ListenMode monitor_mode_ = fx::mixbus::ListenMode::Normal;
};

}  // namespace nattle
