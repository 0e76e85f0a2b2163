#pragma once
// A hosted plug-in's state: the two opaque blocks its component and its edit
// controller write, kept by the program as text (SavedPluginState), checked and decoded
// (PluginStateBytes) and applied to an instance through the host's byte stream.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vst3/abi/com_ptr.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3host/host_error.h"

namespace vst3host {

// Largest state block either side may have: 128 MiB, and its base64 length.
inline constexpr std::uint64_t kMaxStateBytes = 134'217'728;
inline constexpr std::uint64_t kMaxStateTextLength = 178'956'972;

struct SavedPluginState {
  std::string class_uid;   // the instance's class uid text
  std::string component;   // base64 of the component's block
  std::string controller;  // base64 of the controller's block; empty when it gave none

  // A record of raw blocks: the class copied, both blocks as padded standard base64
  // (no controller block: empty). [any thread]
  static SavedPluginState from_blocks(std::string_view class_uid,
                                      std::span<const std::uint8_t> component,
                                      std::optional<std::span<const std::uint8_t>> controller);

  friend bool operator==(const SavedPluginState&, const SavedPluginState&) = default;
};

// A decoded record, ready to apply.
struct PluginStateBytes {
  std::optional<std::vector<std::uint8_t>> component;
  std::optional<std::vector<std::uint8_t>> controller;
  bool strict = true;  // call results are checked strictly
};

// Reads both blocks from a live instance (always strict): the component's getState must
// answer kResultOk; the controller's may also answer kNotImplemented (no block).
// `controller` is the separate edit controller, or null. [ui thread]
std::expected<SavedPluginState, Vst3HostError> capture_plugin_state(
    std::string_view class_uid, vst3::abi::IComponent* component,
    vst3::abi::IEditController* controller);

// Checks the record's class against `expected_uid` (as class ids, not as texts) and
// decodes both blocks. A non-strict empty record decodes to nothing to apply; texts
// or blocks above the stream capacity are refused before and after decoding.
// [any thread]
std::expected<PluginStateBytes, Vst3HostError> decode_saved_state(std::string_view expected_uid,
                                                                  const SavedPluginState& record,
                                                                  bool strict);

// Gives the blocks to the instance: component.setState, then the controller's
// setComponentState with the same block, then the controller's own setState when the
// controller is a separate object. [ui thread]
std::expected<void, Vst3HostError> apply_plugin_state(const PluginStateBytes& state,
                                                      vst3::abi::IComponent* component,
                                                      vst3::abi::IEditController* controller,
                                                      bool controller_is_separate);

// The saved state a plug-in refused when its instance was created (the instance then
// starts at its defaults): every capture writes it back instead of the live state
// while the instance still holds the state it started with, so a refusal never loses
// a preset. Once a capture finds the live state changed, or the host changes it, the
// kept state is dropped for good. Shared by the instance and its replacement source.
class KeptState {
 public:
  // `started`: the instance's state right after it was created at its defaults; none
  // when it could not be read (then only a change the host makes drops the kept state).
  KeptState(SavedPluginState saved, std::optional<SavedPluginState> started);
  // The kept state while it stands, else `live`. [ui thread]
  SavedPluginState choose(SavedPluginState live);
  // The host changed the instance's state (a parameter set, a state applied). [ui thread]
  void drop() noexcept;
  bool kept() const noexcept;

 private:
  mutable std::mutex lock_;
  SavedPluginState saved_;
  std::optional<SavedPluginState> started_;
  bool dropped_ = false;
};

// A shared record through which others capture an instance's state while it lives;
// retired (emptied) when the instance is torn down.
class ReplacementSource {
 public:
  // `separate_controller` is null unless the controller is an object of its own;
  // `kept` is the instance's kept state, when it refused the saved one.
  ReplacementSource(std::string class_uid, vst3::abi::ComPtr<vst3::abi::IComponent> component,
                    vst3::abi::ComPtr<vst3::abi::IEditController> separate_controller,
                    std::shared_ptr<KeptState> kept = nullptr);
  ~ReplacementSource();
  ReplacementSource(const ReplacementSource&) = delete;
  ReplacementSource& operator=(const ReplacementSource&) = delete;

  // The instance's state; ReplacementSourceRetired once retired, SharedProcessorUnavailable
  // when an earlier capture failed while holding the record. [ui thread]
  std::expected<SavedPluginState, Vst3HostError> capture_state();
  // The program the plug-in reports as active; nothing when it reports none (or
  // nothing readable), once retired, or when the record is unusable. [ui thread]
  std::optional<std::uint32_t> active_preset();
  // Takes the content out and releases its references. [ui thread]
  void retire();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vst3host
