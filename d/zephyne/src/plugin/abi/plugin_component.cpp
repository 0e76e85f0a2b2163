#include "plugin/abi/plugin_component.h"

#include "plugin/abi/plugin_view.h"

namespace zephyne::plugin {

using namespace vst3::abi;

static_assert(kBlockEvents == vst3::kCaptureBlockEvents);

PluginComponent::PluginComponent(JobRunner runner)
    : processor_(std::make_shared<LockedProcessor>(std::move(runner))) {}

PluginComponent::~PluginComponent() {
  stop_and_release();
}

tresult PluginComponent::restore_payload(std::span<const std::uint8_t> payload) {
  return restore_under(processor_->lock,
                       [&] { return processor_->processor.restore_state(payload).has_value(); });
}

// The processor answers no bytes when it cannot write the state: the save is refused
// with nothing written, never stored as an empty state.
tresult PluginComponent::save_payload(std::vector<std::uint8_t>& payload) {
  return save_under(processor_->lock, payload, kInvalidArgument, [&] {
    // A transcription that finished since the editor last looked is saved too.
    processor_->processor.drain_results();
    return processor_->processor.save_state();
  });
}

bool PluginComponent::set_host_rate(std::uint32_t hz) {
  return processor_->lock.with_lock([&] { processor_->processor.set_sample_rate(hz); });
}

void PluginComponent::processing_stopped() {
  processor_->lock.with_lock([&] { processor_->processor.reset_playback(); });
}

tresult PluginComponent::process_block(ProcessData& data) {
  PluginProcessor& processor = processor_->processor;
  return capture_block(
      data, processor_->lock, [&](std::uint16_t id, float v) { processor.set_parameter(id, v); },
      [&](const vst3::CaptureBlock& block) {
        return processor.process(block.in_left, block.in_right, block.out_left, block.out_right,
                                 block.midi_in, block.transport, block.midi_out);
      });
}

void PluginComponent::read_parameter(std::uint16_t id, float& value) {
  processor_->lock.with_lock(
      [&] { value = static_cast<float>(processor_->processor.parameter_value(id)); });
}

bool PluginComponent::write_parameter(std::uint16_t id, float value) {
  return processor_->lock.with_lock([&] { processor_->processor.set_parameter(id, value); });
}

IPlugView* PluginComponent::createView(FIDString) noexcept {
  try {
    return create_plugin_view(processor_, handler_slot());
  } catch (...) {
    return nullptr;
  }
}

uint32 PluginComponent::getProcessContextRequirements() noexcept {
  return kNeedProjectTimeMusic | kNeedTempo | kNeedTimeSignature | kNeedTransportState;
}

tresult create_component(const char* iid, void** obj, JobRunner runner) noexcept {
  return PluginComponent::create(iid, obj, std::move(runner));
}

IPluginFactory* create_plugin_factory() noexcept {
  install_editor_constructor(&make_editor);
  return create_single_class_factory(
      kClassRecord, [](FIDString iid, void** obj) noexcept { return create_component(iid, obj); });
}

}  // namespace zephyne::plugin
