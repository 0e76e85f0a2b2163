// Creation and teardown of a hosted instance.

#include <algorithm>

#include "com/component_handler.h"
#include "com/events.h"
#include "com/host_application.h"
#include "com/outputevents.h"
#include "com/outputparams.h"
#include "com/params.h"
#include "com/stream.h"
#include "runtime/automation.h"
#include "runtime/capture.h"
#include "runtime/midimapping.h"
#include "runtime/topology.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/messages.h"
#include "vst3host/hosted_plugin.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

std::unexpected<Vst3HostError> call_failed(std::string_view call, tresult status) {
  return std::unexpected(Vst3HostError{Vst3HostError::AbiCallFailed{call, status}});
}

// terminate() through the object's IPluginBase, when it has one.
template <class T>
void terminate(const ComPtr<T>& object) {
  if (auto base = object.template query<IPluginBase>()) (*base)->terminate();
}

FUnknown* context_of(const ComPtr<IHostApplication>& app) {
  return app.get();
}

}  // namespace

// Clamps in 64 bits before narrowing, so a request beyond the 32-bit range ends at kMaxBlock
// instead of wrapping to a small block. A request of 0 becomes kMinBlock.
std::uint32_t clamp_block(std::uint64_t requested) noexcept {
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(requested, kMinBlock, kMaxBlock));
}

HostedPlugin::HostedPlugin() = default;

// Usable once handler_ is set, which create_instance does before it calls anything that needs the
// handler.
ComponentHandler& HostedPlugin::handler() const noexcept {
  return ComponentHandler::of(handler_.get());
}

std::expected<std::unique_ptr<HostedPlugin>, Vst3HostError> HostedPlugin::create(
    std::shared_ptr<SharedModule> module, PluginDescriptor descriptor, std::string host_name,
    ProcessConfig config) {
  return create(std::move(module), std::move(descriptor), std::move(host_name), config, Options{});
}

// Makes the instance with its saved state if there is one. If the state is refused, a second
// instance is made with defaults and returned as a success, with the refusal in state_notice_ and
// the refused state kept in kept_. Failures of other kinds are returned without a second attempt.
std::expected<std::unique_ptr<HostedPlugin>, Vst3HostError> HostedPlugin::create(
    std::shared_ptr<SharedModule> module, PluginDescriptor descriptor, std::string host_name,
    ProcessConfig config, Options options) {
  if (!options.saved_state)
    return create_instance(std::move(module), std::move(descriptor), std::move(host_name), config,
                           std::move(options), nullptr);
  // Copied before the options are moved into the first attempt, because the blocks are needed
  // again for the record of the refused state.
  const PluginStateBytes saved = *options.saved_state;
  Options fresh = options;
  fresh.saved_state.reset();
  std::optional<Vst3HostError> refusal;
  // Module, descriptor and host name are passed as copies here, since a second attempt may need
  // them.
  auto restored =
      create_instance(module, descriptor, host_name, config, std::move(options), &refusal);
  // The refusal is set only when apply_state fails, so an empty one means the instance failed for
  // a reason that a fresh start without state is not meant to cover.
  if (restored || !refusal) return restored;
  // The refused attempt is gone (torn down) before the fresh instance is made: whatever
  // the plug-in half took of the state does not reach the defaults.
  auto plugin = create_instance(std::move(module), std::move(descriptor), std::move(host_name),
                                config, std::move(fresh), nullptr);
  if (!plugin) return plugin;
  HostedPlugin& p = **plugin;
  // The spans point into `saved`, which lives to the end of this function. An absent controller
  // block stays distinct from an empty one, whereas an absent component block becomes an empty
  // span below.
  const auto span_of = [](const std::optional<std::vector<std::uint8_t>>& block) {
    return block ? std::optional<std::span<const std::uint8_t>>(*block) : std::nullopt;
  };
  SavedPluginState record = SavedPluginState::from_blocks(
      p.descriptor_.uid,
      saved.component ? std::span<const std::uint8_t>(*saved.component)
                      : std::span<const std::uint8_t>(),
      span_of(saved.controller));
  // Taken while kept_ is still empty, so capture_state returns the live state of the fresh
  // instance rather than a choice made by kept_. If the capture fails, the record is kept without
  // a starting state.
  auto started = p.capture_state();
  p.kept_ = std::make_shared<KeptState>(
      std::move(record),
      started ? std::optional<SavedPluginState>(std::move(*started)) : std::nullopt);
  p.state_notice_ = std::move(refusal);
  return plugin;
}

// Builds one instance in stages: checks, component, processor, controller, storage, state,
// preparation. Until the HostedPlugin exists each failure path cleans up by hand; afterwards the
// destructor does it. A non-null `refusal` receives the error only when the saved state was
// refused, which lets create tell that case apart.
std::expected<std::unique_ptr<HostedPlugin>, Vst3HostError> HostedPlugin::create_instance(
    std::shared_ptr<SharedModule> module, PluginDescriptor descriptor, std::string host_name,
    ProcessConfig config, Options options, std::optional<Vst3HostError>* refusal) {
  // Everything that can be refused without the plug-in is checked before any of its
  // objects exists.
  auto class_id = parse_class_uid(descriptor.uid);
  if (!class_id) return std::unexpected(std::move(class_id.error()));
  std::optional<EventInputSelection> event_inputs;
  if (options.event_inputs) {
    auto selection = validate_event_input_selection(std::move(*options.event_inputs));
    if (!selection) return std::unexpected(std::move(selection.error()));
    event_inputs = std::move(*selection);
  }
  auto capture = build_output_capture(std::move(options.output_capture));
  if (!capture) return std::unexpected(std::move(capture.error()));

  // The component, initialised, with its audio processor.
  auto host_app = create_host_application(std::move(host_name));
  if (!host_app) return call_failed("HostApplication::new", kResultFalse);
  IPluginFactory* factory = module->factory();
  if (factory == nullptr) broken_invariant("SharedModule factory stays alive until Drop");
  const auto* cid = reinterpret_cast<const char*>(class_id->data());
  void* object = nullptr;
  const tresult created = factory->createInstance(cid, IComponent::iid.data(), &object);
  if (created != kResultOk || object == nullptr)
    return call_failed("createInstance(IComponent)", created);
  // Takes over the reference that createInstance handed out, so leaving this function early
  // releases the component.
  auto component = ComPtr<IComponent>::adopt(static_cast<IComponent*>(object));
  // A component without IPluginBase is accepted and goes on uninitialised, and kNotImplemented
  // counts as success. The base reference is dropped before the result is tested, so the error
  // path holds no extra face of the component.
  if (auto base = component.query<IPluginBase>()) {
    const tresult r = (*base)->initialize(context_of(host_app));
    base->reset();
    // A component whose own initialize failed is only released.
    if (r != kResultOk && r != kNotImplemented) return call_failed("IPluginBase::initialize", r);
  }
  auto processor = component.query<IAudioProcessor>();
  if (!processor) {
    // The component got past its initialize step, so unlike the failure above it is terminated
    // before being released.
    terminate(component);
    return call_failed("query IAudioProcessor", kNoInterface);
  }

  // From here on a failure tears the instance down through its destructor.
  std::unique_ptr<HostedPlugin> plugin(new HostedPlugin());
  HostedPlugin& p = *plugin;
  p.module_ = std::move(module);
  p.descriptor_ = std::move(descriptor);
  p.host_app_ = std::move(host_app);
  p.component_ = std::move(component);
  p.processor_ = std::move(*processor);
  p.handler_ = ComponentHandler::create();

  // Comes after host_app_, component_ and handler_ are set, as the controller is initialised with
  // the first, matched to the second and given the third.
  p.attach_edit_controller(factory);
  if (auto reserved = p.reserve_render_storage(); !reserved)
    return std::unexpected(std::move(reserved.error()));

  p.prepared_rate_ = config.sample_rate;
  p.prepared_block_ = clamp_block(config.max_block);
  p.prepared_io_generation_ = 0;
  p.offline_ = config.offline;
  p.layout_ = std::move(options.layout);
  p.event_inputs_ = std::move(event_inputs);
  p.capture_ = std::move(*capture);

  // The state goes in before prepare, so the preparation works with the restored plug-in. Earlier
  // moves took other members out of `options`; saved_state is still intact here.
  if (options.saved_state) {
    if (auto applied = p.apply_state(*options.saved_state); !applied) {
      // Copied out first, because the next line moves the error into the return value.
      if (refusal != nullptr) *refusal = applied.error();
      return std::unexpected(std::move(applied.error()));
    }
    // What restoring announced is already taken care of by the preparation below.
    p.handler().clear_restart_flags(static_cast<std::uint32_t>(kIoChanged | kLatencyChanged));
  }
  if (auto prepared = p.prepare(config.sample_rate, p.prepared_block_); !prepared)
    return std::unexpected(std::move(prepared.error()));
  return plugin;
}

// The edit controller: the component itself, or a separate object connected to it.
// [ui thread]
void HostedPlugin::attach_edit_controller(IPluginFactory* factory) {
  // An instance may end up without a controller: if the component offers none and the class id or
  // the creation fails, controller_ stays null and creation carries on. Later code tests for that.
  IComponentHandler* handler = handler_.get();
  if (auto own = component_.query<IEditController>()) {
    controller_ = std::move(*own);
    controller_->setComponentHandler(handler);
  } else {
    char controller_cid[16] = {};
    void* made = nullptr;
    if (component_->getControllerClassId(controller_cid) == kResultOk &&
        factory->createInstance(controller_cid, IEditController::iid.data(), &made) == kResultOk &&
        made != nullptr) {
      auto controller = ComPtr<IEditController>::adopt(static_cast<IEditController*>(made));
      if (auto base = controller.query<IPluginBase>()) (*base)->initialize(context_of(host_app_));
      controller_ = controller;
      // Decides from here on whether the controller is terminated by itself, when it is released,
      // and whether its state is captured separately.
      separate_ = true;
      controller->setComponentHandler(handler);
      // The two are linked in both directions or not at all. connected_ records that the link was
      // made, so teardown undoes just what was done.
      auto component_point = component_.query<IConnectionPoint>();
      auto controller_point = controller.query<IConnectionPoint>();
      if (component_point && controller_point) {
        (*component_point)->connect(controller_point->get());
        (*controller_point)->connect(component_point->get());
        connected_ = true;
      }
      // The controller starts from the component's current state.
      if (auto written = HostByteStream::create()) {
        if (component_->getState(written.get()) == kResultOk) {
          // The bytes are put in a second stream so that the controller reads from the beginning,
          // not from where the component stopped writing.
          if (auto copy = HostByteStream::create(HostByteStream::of(written.get()).contents()))
            controller->setComponentState(copy.get());
        }
      }
    }
  }
}

// Everything a render fills, reserved once for the instance's life. [ui thread]
std::expected<void, Vst3HostError> HostedPlugin::reserve_render_storage() {
  // Allocating here, before the first preparation, keeps these containers out of the render's way.
  // A failure to create one of the lists is returned and ends the creation, while running out of
  // memory for the pending edits is treated as a broken invariant.
  parameter_changes_ = HostParameterChanges::create(HostParameterChanges::kQueueCount);
  auto events = HostEventList::create(kHostEventCapacity);
  if (!events) return std::unexpected(std::move(events.error()));
  event_list_ = std::move(*events);
  auto dropped_parameters =
      OutputParameterChanges::create(HostParameterChanges::kQueueCount,
                                     HostParameterChanges::kQueueCount * HostParamQueue::kCapacity);
  if (!dropped_parameters) return std::unexpected(std::move(dropped_parameters.error()));
  dropped_parameters_ = std::move(*dropped_parameters);
  auto dropped_events = OutputEventList::create(kHostEventCapacity, 0, 0);
  if (!dropped_events) return std::unexpected(std::move(dropped_events.error()));
  dropped_events_ = std::move(*dropped_events);
  try {
    pending_edits_ = std::make_unique<PendingEdits>();
  } catch (const std::bad_alloc&) {
    broken_invariant("reserve host parameter queues");
  }
  return {};
}

// Takes the plug-in down in the reverse of its setup: processing stops, the connection is undone,
// the handler is withdrawn, then controller and component are terminated. It copes with a partly
// built instance, because create_instance also gets here when a later stage fails.
void HostedPlugin::release_plugin() noexcept {
  // The replacement source was given the component and any separate controller, so it is retired
  // before either is terminated.
  if (replacement_) replacement_->retire();
  stop_processing();
  if (connected_) {
    auto component_point = component_.query<IConnectionPoint>();
    auto controller_point = controller_.query<IConnectionPoint>();
    if (component_point && controller_point) {
      (*component_point)->disconnect(controller_point->get());
      (*controller_point)->disconnect(component_point->get());
    }
    connected_ = false;
  }
  if (controller_) {
    controller_->setComponentHandler(nullptr);
    // A controller that is the component itself is terminated once, through the component below.
    if (separate_) terminate(controller_);
  }
  terminate(component_);
}

// The explicit resets fix the order of release, which would otherwise follow the order in which
// the members are declared. The plug-in is terminated first, while its interfaces are still held.
HostedPlugin::~HostedPlugin() {
  release_plugin();
  // No object made from the module may outlive the module reference. The component's
  // processor and controller faces go before the component itself: frameworks that build
  // each face as an object of its own warn about (or trip over) a component deleted while
  // its processor is still held. A separate controller goes after the component.
  descriptor_ = PluginDescriptor{};
  processor_.reset();
  if (!separate_) controller_.reset();
  component_.reset();
  controller_.reset();
  midi_mapping_.reset();
  host_app_.reset();
  handler_.reset();
  parameter_changes_.reset();
  event_list_.reset();
  pending_edits_.reset();
  buffers_ = HostAudioBuffers{};
  layout_ = BusLayout::stereo();
  event_inputs_.reset();
  event_input_infos_.clear();
  capture_ = OutputCaptureState{};
  dropped_parameters_.reset();
  dropped_events_.reset();
  replacement_.reset();
  kept_.reset();
  module_.reset();
}

// The controller is passed only when it is a separate object; otherwise its state is the
// component's own. After a refused restore, kept_ is given the live state and picks what is
// returned.
std::expected<SavedPluginState, Vst3HostError> HostedPlugin::capture_state() {
  auto live = capture_plugin_state(descriptor_.uid, component_.get(),
                                   separate_ ? controller_.get() : nullptr);
  if (live && kept_) return kept_->choose(std::move(*live));
  return live;
}

// During creation kept_ is still empty, so there is nothing to drop. On a later call the kept
// record goes even if applying fails.
std::expected<void, Vst3HostError> HostedPlugin::apply_state(const PluginStateBytes& state) {
  auto applied = apply_plugin_state(state, component_.get(), controller_.get(), separate_);
  // Whatever it took of the new state, the instance no longer holds its defaults.
  if (kept_) kept_->drop();
  return applied;
}

// Made on first use and then shared by later callers. It takes kept_ as it is at that moment,
// which create has already filled in after a refused restore.
std::shared_ptr<ReplacementSource> HostedPlugin::replacement_source() {
  if (!replacement_)
    replacement_ = std::make_shared<ReplacementSource>(
        descriptor_.uid, component_, separate_ ? controller_ : ComPtr<IEditController>{}, kept_);
  return replacement_;
}

}  // namespace vst3host
