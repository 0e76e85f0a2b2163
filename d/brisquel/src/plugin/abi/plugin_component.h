#pragma once
// PluginComponent: the synthesizer's one COM object, audio processor and edit
// controller at once, reached through six faces (IPluginBase, IComponent,
// IAudioProcessor, IEditController, IUnitInfo, IProcessContextRequirements)
// that share one reference count. It owns a shared handle to the locked melody
// engine.
//
// Threads: every method runs on the host's ui thread except `process` (audio
// thread). The setup flags are atomics: the control methods write them while
// `process` may be reading. The engine lock is taken blocking by the control
// methods and only by try-lock in `process`, which never waits.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "brisquel/service/pluginproc/melody_engine.h"
#include "plugin/abi/class_info.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/block_road.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/component.h"
#include "vst3/abi/component_base.h"
#include "vst3/abi/component_faces.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/handler_slot.h"
#include "vst3/abi/unit_info.h"
#include "vst3/capture_component.h"

namespace brisquel::plugin {

inline constexpr std::int32_t kMaxBlockFrames = vst3::abi::kComponentMaxBlockFrames;
inline constexpr std::size_t kMaxStateBytes = 8'388'608;
inline constexpr std::uint32_t kStartRate = 48000;

struct LockedEngine {
  explicit LockedEngine(EngineParts parts) : engine(kStartRate, std::move(parts)) {}
  base::PoisonMutex lock;
  MelodyEngine engine;  // under `lock`
};

// The host's component handler; the editor side shares the slot.
using HandlerSlot = vst3::abi::ComponentHandlerSlot;

class PluginComponent final : public vst3::CaptureComponentBase<PluginComponent> {
  friend ComObject;
  friend ComponentBase;

 public:
  static constexpr const vst3::abi::Uid& kClassId = plugin::kClassId;
  static constexpr vst3::abi::ComponentBuses kBuses{"Audio In", "Audio Out", true};
  static constexpr std::size_t kMaxStateBytes = plugin::kMaxStateBytes;
  static constexpr bool kStemHandOverIsOwnState = false;
  static constexpr const char* kUnitName = "Brisquel";

  // Throws when the engine cannot be built. [ui thread]
  explicit PluginComponent(EngineParts parts = {});

  // The editor view; null until the module registered its editor.
  vst3::abi::IPlugView* createView(vst3::abi::FIDString name) noexcept;

  vst3::abi::uint32 getProcessContextRequirements() noexcept;

  const std::shared_ptr<LockedEngine>& engine() const noexcept { return engine_; }

 private:
  ~PluginComponent();

  // The capture road over the engine. [audio thread]
  vst3::abi::tresult process_block(vst3::abi::ProcessData& data);

  // The engine's rate, playback, state and parameters under its lock. [ui thread]
  bool set_host_rate(std::uint32_t hz);
  void processing_stopped();
  vst3::abi::tresult restore_payload(std::span<const std::uint8_t> payload);
  vst3::abi::tresult save_payload(std::vector<std::uint8_t>& payload);
  void read_parameter(std::uint16_t id, float& value);
  bool write_parameter(std::uint16_t id, float value);

  std::shared_ptr<LockedEngine> engine_;
};

// createInstance's road for the own class id: kResultOk with the only reference
// in *obj, kNoInterface (nothing left) for a face it lacks, kOutOfMemory when the
// engine cannot be built. [ui thread]
vst3::abi::tresult create_component(const char* iid, void** obj, EngineParts parts = {}) noexcept;

// A new factory with one reference, or null. [any thread]
vst3::abi::IPluginFactory* create_plugin_factory() noexcept;

}  // namespace brisquel::plugin
