/*
 * Builds the reference-counted frame object that a plug-in editor calls back into, for resizing
 * its view and for timers, and the host-side handle that owns references to it. Calls on either
 * face end in the one EditorSlot inside the object, which PlugFrameRef::slot also opens to the
 * host. The flag given at creation picks the run loop table, so one class serves both frame kinds
 * without a test on each call.
 */
#include "vst3host/plug_frame.h"

#include <new>
#include <utility>

#include "vst3/abi/com_object.h"

namespace vst3host {

namespace detail {

using namespace vst3::abi;

// Both host frames: IPlugFrame first, IRunLoop second, one count. They differ only in
// what the run loop does with descriptor handlers.
class PlugFrameObject final : public ComObject<PlugFrameObject, 2> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IPlugFrame::iid, 0}, {IRunLoop::iid, 1}};

  // The order of the two tables is the face numbering used in kInterfaceMap: frame at 0, run loop
  // at 1.
  PlugFrameObject(SizeHandler on_size, bool event_handlers)
      : ComObject({&kFrameTable, event_handlers ? &kNativeLoopTable : &kSurfaceLoopTable}),
        slot_(std::move(on_size)) {}

  EditorSlot& slot() noexcept { return slot_; }

  tresult resizeView(IPlugView* view, ViewRect* new_size) noexcept {
    return slot_.resize_view(view, new_size);
  }
  tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) noexcept {
    return slot_.register_event_handler(handler, fd);
  }
  tresult unregisterEventHandler(IEventHandler* handler) noexcept {
    return slot_.unregister_event_handler(handler);
  }
  // The surface frame's editor runs on the program's own loop, which waits on no
  // descriptor of a plug-in.
  tresult refuseEventHandler(IEventHandler*, FileDescriptor) noexcept { return kNotImplemented; }
  // No handler can have been registered on this frame, so removal gives the same answer and leaves
  // the slot alone.
  tresult refuseEventHandlerRemoval(IEventHandler*) noexcept { return kNotImplemented; }
  tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) noexcept {
    return slot_.register_timer(handler, milliseconds);
  }
  tresult unregisterTimer(ITimerHandler* handler) noexcept {
    return slot_.unregister_timer(handler);
  }

  static constexpr IPlugFrameVtbl kFrameTable{unknown_slots<0>(),
                                              entry<0, &PlugFrameObject::resizeView>};
  static constexpr IRunLoopVtbl kNativeLoopTable{
      unknown_slots<1>(), entry<1, &PlugFrameObject::registerEventHandler>,
      entry<1, &PlugFrameObject::unregisterEventHandler>, entry<1, &PlugFrameObject::registerTimer>,
      entry<1, &PlugFrameObject::unregisterTimer>};
  static constexpr IRunLoopVtbl kSurfaceLoopTable{
      unknown_slots<1>(), entry<1, &PlugFrameObject::refuseEventHandler>,
      entry<1, &PlugFrameObject::refuseEventHandlerRemoval>,
      entry<1, &PlugFrameObject::registerTimer>, entry<1, &PlugFrameObject::unregisterTimer>};

 private:
  ~PlugFrameObject() = default;

  EditorSlot slot_;
};

}  // namespace detail

PlugFrameRef::PlugFrameRef(const PlugFrameRef& other) noexcept : object_(other.object_) {
  if (object_ != nullptr) object_->add_ref();
}

PlugFrameRef::PlugFrameRef(PlugFrameRef&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)) {}

PlugFrameRef& PlugFrameRef::operator=(PlugFrameRef other) noexcept {
  // The argument is already a copy or a moved-in value, so after the swap its destructor releases
  // the object held before. Assigning a ref to itself adds one reference and drops one.
  std::swap(object_, other.object_);
  return *this;
}

PlugFrameRef::~PlugFrameRef() {
  if (object_ != nullptr) object_->release();
}

// Lends the frame face without adding a reference. Must not be called on a moved-from ref, whose
// object_ is null; the same holds for slot and reference_count.
vst3::abi::IPlugFrame* PlugFrameRef::frame() const noexcept {
  return object_->face_as<vst3::abi::IPlugFrame, 0>();
}

EditorSlot& PlugFrameRef::slot() const noexcept {
  return object_->slot();
}

std::int64_t PlugFrameRef::reference_count() const noexcept {
  return object_->reference_count();
}

std::optional<NativePlugFrame> NativePlugFrame::create(SizeHandler on_size) {
  auto* object = new (std::nothrow) detail::PlugFrameObject(std::move(on_size), true);
  if (object == nullptr) return std::nullopt;
  return NativePlugFrame(object);
}

std::optional<SurfacePlugFrame> SurfacePlugFrame::create(SizeHandler on_size) {
  auto* object = new (std::nothrow) detail::PlugFrameObject(std::move(on_size), false);
  if (object == nullptr) return std::nullopt;
  return SurfacePlugFrame(object);
}

}  // namespace vst3host
