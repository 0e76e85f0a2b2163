// Capturing, decoding and applying a hosted plug-in's state through host byte streams.

#include <fmt/format.h>

#include "base/base64.h"
#include "base/poison_mutex.h"
#include "com/stream.h"
#include "vst3host/plugin_descriptor.h"
#include "vst3host/plugin_state.h"
#include "vst3host/program_list.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

std::unexpected<Vst3HostError> call_failed(std::string_view call, tresult status) {
  return std::unexpected(Vst3HostError{Vst3HostError::AbiCallFailed{call, status}});
}

// A stream for one call; a stream that cannot be allocated reads as the call's own
// failure with kOutOfMemory.
std::expected<ComPtr<IBStream>, Vst3HostError> stream_for(std::string_view call,
                                                          std::span<const std::uint8_t> bytes) {
  auto stream = HostByteStream::create(bytes);
  if (!stream) return call_failed(call, kOutOfMemory);
  return stream;
}

std::expected<std::vector<std::uint8_t>, Vst3HostError> decode_block(std::string_view text) {
  auto bytes = base::base64_decode(text);
  if (!bytes) return std::unexpected(Vst3HostError{Vst3HostError::StateEncoding{bytes.error()}});
  // The caller limits the length of the text; this limits the bytes that come out of it.
  if (bytes->size() > kMaxStateBytes)
    return std::unexpected(Vst3HostError{Vst3HostError::StateCapacityExceeded{}});
  return std::move(*bytes);
}

}  // namespace

// No controller block and an empty one end up alike: both leave the controller text empty, which
// decode_saved_state reads as no controller state.
SavedPluginState SavedPluginState::from_blocks(
    std::string_view class_uid, std::span<const std::uint8_t> component,
    std::optional<std::span<const std::uint8_t>> controller) {
  SavedPluginState record;
  record.class_uid = std::string(class_uid);
  record.component = base::base64_encode(component);
  if (controller) record.controller = base::base64_encode(*controller);
  return record;
}

// A failing component fails the whole capture, because a record without component state would not
// restore the plug-in. The controller part is optional: a null controller, or one that answers
// kNotImplemented, leaves that text empty.
std::expected<SavedPluginState, Vst3HostError> capture_plugin_state(std::string_view class_uid,
                                                                    IComponent* component,
                                                                    IEditController* controller) {
  auto component_stream = stream_for("IComponent::getState", {});
  if (!component_stream) return std::unexpected(std::move(component_stream.error()));
  if (const tresult r = component->getState(component_stream->get()); r != kResultOk)
    return call_failed("IComponent::getState", r);
  SavedPluginState record;
  record.class_uid = std::string(class_uid);
  record.component = base::base64_encode(HostByteStream::of(component_stream->get()).contents());
  // The bytes are already copied into the record as text, so the stream can go before the
  // controller's is created.
  component_stream->reset();

  if (controller != nullptr) {
    auto controller_stream = stream_for("IEditController::getState", {});
    if (!controller_stream) return std::unexpected(std::move(controller_stream.error()));
    const tresult r = controller->getState(controller_stream->get());
    if (r == kResultOk)
      record.controller =
          base::base64_encode(HostByteStream::of(controller_stream->get()).contents());
    else if (r != kNotImplemented)
      return call_failed("IEditController::getState", r);
  }
  return record;
}

// Checks a saved record against the class it is meant for and turns its texts into bytes, touching
// no plug-in. The strict flag travels along in the result, so apply_plugin_state judges the
// plug-in's answers by the same mode.
std::expected<PluginStateBytes, Vst3HostError> decode_saved_state(std::string_view expected_uid,
                                                                  const SavedPluginState& record,
                                                                  bool strict) {
  PluginStateBytes out;
  out.strict = strict;
  // In lenient mode a wholly blank record means there is nothing to apply. It has to leave before
  // the class check, since its empty class id belongs to no plug-in.
  if (!strict && record.class_uid.empty() && record.component.empty() && record.controller.empty())
    return out;

  // The ids are compared in parsed form, not as text; the error still quotes both texts as they
  // were given.
  auto found = parse_class_uid(record.class_uid);
  if (!found) return std::unexpected(std::move(found.error()));
  auto expected = parse_class_uid(expected_uid);
  if (!expected) return std::unexpected(std::move(expected.error()));
  if (*found != *expected)
    return std::unexpected(Vst3HostError{
        Vst3HostError::StateClassMismatch{record.class_uid, std::string(expected_uid)}});

  // Oversized texts are refused before a byte is decoded.
  if (record.component.size() > kMaxStateTextLength ||
      record.controller.size() > kMaxStateTextLength)
    return std::unexpected(Vst3HostError{Vst3HostError::StateCapacityExceeded{}});

  auto component = decode_block(record.component);
  if (!component) return std::unexpected(std::move(component.error()));
  // A lenient empty component stays unset, so apply_plugin_state makes no setState call for it. In
  // strict mode the empty block is kept and the plug-in is handed a stream of zero bytes.
  if (strict || !component->empty()) out.component = std::move(*component);
  if (!record.controller.empty()) {
    auto controller = decode_block(record.controller);
    if (!controller) return std::unexpected(std::move(controller.error()));
    out.controller = std::move(*controller);
  }
  return out;
}

// The order matters: the component gets its state first, then the controller is shown that same
// component state, and last the controller's own state goes on top. Reversed, setComponentState
// could overwrite what setState had just restored.
std::expected<void, Vst3HostError> apply_plugin_state(const PluginStateBytes& state,
                                                      IComponent* component,
                                                      IEditController* controller,
                                                      bool controller_is_separate) {
  const bool separate = controller != nullptr && controller_is_separate;
  // Checked before the first call, so a record refused here leaves the plug-in as it was.
  if (state.strict && state.controller && !separate)
    return std::unexpected(Vst3HostError{Vst3HostError::StateEncoding{
        "saved controller state requires a separate edit controller"}});

  if (state.component) {
    {
      // The component and the controller each get a fresh stream, because reading moves a stream's
      // position: a second reader of the same one would start at its end. The inner block releases
      // the first stream early.
      auto stream = stream_for("IComponent::setState", *state.component);
      if (!stream) return std::unexpected(std::move(stream.error()));
      const tresult r = component->setState(stream->get());
      // Lenient mode forgives only kNotImplemented here. Any other failure ends the call before
      // the controller has seen anything.
      if (r != kResultOk && (state.strict || r != kNotImplemented))
        return call_failed("IComponent::setState", r);
    }
    if (controller != nullptr) {
      auto stream = stream_for("IEditController::setComponentState", *state.component);
      if (!stream) return std::unexpected(std::move(stream.error()));
      const tresult r = controller->setComponentState(stream->get());
      // Lenient mode ignores this answer altogether; strict mode still accepts kResultFalse and
      // kNotImplemented, as a controller need not use the component's state.
      if (state.strict && r != kResultOk && r != kResultFalse && r != kNotImplemented)
        return call_failed("IEditController::setComponentState", r);
    }
  }
  if (state.controller && separate) {
    auto stream = stream_for("IEditController::setState", *state.controller);
    if (!stream) return std::unexpected(std::move(stream.error()));
    const tresult r = controller->setState(stream->get());
    if (state.strict && r != kResultOk) return call_failed("IEditController::setState", r);
  }
  return {};
}

KeptState::KeptState(SavedPluginState saved, std::optional<SavedPluginState> started)
    : saved_(std::move(saved)), started_(std::move(started)) {}

// Returns the saved record until the live state first differs from the one seen at the start, then
// the live state from there on. With start A: live A gives the saved record, live B gives B, and a
// later A gives A, not the saved record. Without a start state only drop() ends the keeping.
SavedPluginState KeptState::choose(SavedPluginState live) {
  std::lock_guard lock(lock_);
  if (!dropped_ && started_ && live != *started_) dropped_ = true;
  return dropped_ ? live : saved_;
}

void KeptState::drop() noexcept {
  std::lock_guard lock(lock_);
  dropped_ = true;
}

bool KeptState::kept() const noexcept {
  std::lock_guard lock(lock_);
  return !dropped_;
}

struct ReplacementSource::State {
  struct Content {
    std::string class_uid;
    ComPtr<IComponent> component;
    ComPtr<IEditController> controller;  // separate controllers only
  };
  base::PoisonMutex lock;
  std::optional<Content> content;  // guarded by lock
  // Set once in the constructor and not reassigned; KeptState has its own lock, so this needs no
  // guard here.
  std::shared_ptr<KeptState> kept;
};

ReplacementSource::ReplacementSource(std::string class_uid, ComPtr<IComponent> component,
                                     ComPtr<IEditController> separate_controller,
                                     std::shared_ptr<KeptState> kept)
    : state_(std::make_unique<State>()) {
  state_->content =
      State::Content{std::move(class_uid), std::move(component), std::move(separate_controller)};
  state_->kept = std::move(kept);
}

ReplacementSource::~ReplacementSource() = default;

// The plug-in is called with the lock held, so retire() cannot take the references away in the
// middle of a capture. A retired source and an unusable lock give different errors.
std::expected<SavedPluginState, Vst3HostError> ReplacementSource::capture_state() {
  std::optional<std::expected<SavedPluginState, Vst3HostError>> result;
  bool usable = false;
  try {
    usable = state_->lock.with_lock([&] {
      if (!state_->content) {
        result = std::unexpected(Vst3HostError{Vst3HostError::ReplacementSourceRetired{}});
        return;
      }
      const State::Content& c = *state_->content;
      result = capture_plugin_state(c.class_uid, c.component.get(), c.controller.get());
    });
  } catch (...) {
    usable = false;
  }
  if (!usable || !result)
    return std::unexpected(Vst3HostError{Vst3HostError::SharedProcessorUnavailable{}});
  // Only a successful capture is weighed against the kept record; an error passes through
  // unchanged.
  if (*result && state_->kept) return state_->kept->choose(std::move(**result));
  return std::move(*result);
}

std::optional<std::uint32_t> ReplacementSource::active_preset() {
  ActivePreset preset;
  try {
    state_->lock.with_lock([&] {
      if (state_->content)
        preset =
            read_active_preset(state_->content->component.get(), state_->content->controller.get());
    });
  } catch (...) {
    return std::nullopt;
  }
  // The index is used for the Program kind alone; other kinds read as no active preset.
  if (preset.kind != ActivePreset::Kind::Program) return std::nullopt;
  return preset.index;
}

// After the swap the content is empty, so later captures report a retired source and a second
// retire() finds nothing to take.
void ReplacementSource::retire() {
  // Declared outside the lambda so that it is destroyed only after the lock is free; dropping the
  // last reference can run the plug-in's own teardown code.
  std::optional<State::Content> taken;
  // Even a record whose lock is unusable gives up its references: they must not outlive
  // the instance (and with it the module).
  state_->lock.with_lock_even_if_poisoned([&] { taken.swap(state_->content); });
  // The references are released here, outside the lock.
}

}  // namespace vst3host
