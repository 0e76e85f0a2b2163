/*
 * Builds an editor view that acts out a ViewConfig for a host and logs what the host does into the
 * shared counters behind calls(). The host reaches the object through hand-filled function tables
 * whose entries lead back to TestView's methods. setFrame has to come before attached if the timer
 * is wanted, because the run loop is obtained by querying the frame. attached then either opens an
 * X11 child window or starts a thread that presents frames to a surface. removed and the
 * destructor share close_window, which undoes both.
 */
#include "view.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "vst3/abi/com_object.h"
#include "vst3/abi/frame_surface.h"

namespace test_plugin {

using namespace vst3::abi;

namespace {

// One object with four interface faces, each with its own function table. The reference count ends
// its life: the destructor is private, and the friend declaration gives the base access to it.
class TestView final : public ComObject<TestView, 4> {
  friend ComObject;

 public:
  // Pairs an interface id with the index of the face that answers it; FUnknown and IPlugView share
  // face 0. The indices must agree with the table order in the constructor and with the numbers
  // given to entry, unknown_slots, from_face and face_as.
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0},
                                             {IPlugView::iid, 0},
                                             {IPlugViewContentScaleSupport::iid, 1},
                                             {ITimerHandler::iid, 2},
                                             {IEventHandler::iid, 3}};

  explicit TestView(const ViewConfig& config)
      : ComObject({&kViewTable, &kScaleTable, &kTimerTable, &kEventTable}), config_(config) {
    calls().views_alive.fetch_add(1);
    calls().record(Event::ViewCreated);
  }

  tresult isPlatformTypeSupported(FIDString type) {
    // Any kind other than X11 or Surface leaves this null, so a Refusing view turns down all
    // types, and attached fails with it.
    const char* own = config_.kind == ViewConfig::Kind::X11       ? kPlatformTypeX11EmbedWindowID
                      : config_.kind == ViewConfig::Kind::Surface ? kPlatformTypeFrameSurface
                                                                  : nullptr;
    return own != nullptr && type != nullptr && std::strcmp(type, own) == 0 ? kResultOk
                                                                            : kResultFalse;
  }

  tresult attached(void* parent, FIDString type) {
    // Stored before the checks below, so the parent is logged even when the attach is refused.
    calls().view_parent.store(reinterpret_cast<std::uintptr_t>(parent));
    if (config_.attached != kResultOk) return config_.attached;
    if (isPlatformTypeSupported(type) != kResultOk) return kResultFalse;
    if (config_.kind == ViewConfig::Kind::Surface) return attach_surface(parent);
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return kResultFalse;
    const auto parent_window = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));
    // Uses the size from the last non-empty onSize, or the configured one if none came.
    window_ = XCreateSimpleWindow(display_, parent_window, 0, 0, width_, height_, 0, 0, 0x3366cc);
    XMapWindow(display_, window_);
    // Xlib buffers requests; without the flush the server might not know the window yet when its
    // id is published below.
    XFlush(display_);
    calls().view_window.store(window_);

    if (frame_ != nullptr) {
      void* loop = nullptr;
      // A successful query hands over a reference, which run_loop_ keeps until close_window
      // releases it. Without a run loop the attach still succeeds, only without callbacks.
      if (frame_->queryInterface(IRunLoop::iid.data(), &loop) == kResultOk && loop != nullptr) {
        run_loop_ = static_cast<IRunLoop*>(loop);
        calls().register_timer_result.store(
            run_loop_->registerTimer(face_as<ITimerHandler, 2>(), config_.timer_ms));
        // The byte written here makes the read end readable at once, so the run loop has a reason
        // to call onFDIsSet. O_NONBLOCK matters there: the write end stays open, so a blocking
        // read would hang once the pipe is empty.
        if (config_.descriptor && pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
          const char byte = 1;
          (void)!write(pipe_[1], &byte, 1);
          calls().register_fd_result.store(
              run_loop_->registerEventHandler(face_as<IEventHandler, 3>(), pipe_[0]));
        }
      }
    }
    calls().view_attached.fetch_add(1);
    calls().record(Event::ViewAttached);
    return kResultOk;
  }

  tresult removed() {
    calls().view_removed.fetch_add(1);
    calls().record(Event::ViewRemoved);
    close_window();
    return kResultOk;
  }

  tresult onWheel(float) { return kResultFalse; }
  tresult onKeyDown(char16, int16, int16) { return kResultFalse; }
  tresult onKeyUp(char16, int16, int16) { return kResultFalse; }

  tresult getSize(ViewRect* size) {
    // A configured failure wins over the null check and leaves the caller's rectangle untouched.
    // The size reported is the configured one, not the last one set through onSize.
    if (config_.get_size != kResultOk) return config_.get_size;
    if (size == nullptr) return kInvalidArgument;
    *size = ViewRect{0, 0, config_.width, config_.height};
    return kResultOk;
  }

  tresult onSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    const auto w = static_cast<std::uint32_t>(size->right - size->left);
    const auto h = static_cast<std::uint32_t>(size->bottom - size->top);
    // fetch_add returns the old count, which serves as this call's slot; calls past kSizeLog are
    // counted but not logged. Width goes in the upper 32 bits, so 800 by 600 is stored as
    // 0x0000032000000258.
    const std::size_t n = calls().on_size_count.fetch_add(1);
    if (n < Calls::kSizeLog) calls().on_size_log[n].store(std::uint64_t{w} << 32 | h);
    // An empty size is logged but not applied, since X refuses windows with a zero width or
    // height.
    if (w > 0 && h > 0) {
      width_ = w;
      height_ = h;
      // The host may size the view while its window is being destroyed: the error
      // that answers must not reach Xlib's default handler, which ends the process.
      if (display_ != nullptr)
        ignoring_x_errors([&] { XResizeWindow(display_, window_, w, h); });
    }
    return kResultOk;
  }

  tresult onFocus(TBool) {
    calls().view_focus_calls.fetch_add(1);
    return kResultOk;
  }

  tresult setFrame(IPlugFrame* frame) {
    // Held without a reference, as a view's frame usually is: the host keeps it.
    frame_ = frame;
    calls().record(frame != nullptr ? Event::ViewSetFrame : Event::ViewClearFrame);
    return kResultOk;
  }

  tresult canResize() { return kResultTrue; }
  tresult checkSizeConstraint(ViewRect*) { return kResultOk; }

  tresult setContentScaleFactor(float factor) {
    calls().scale_calls.fetch_add(1);
    calls().last_scale.store(factor);
    return kResultOk;
  }

  void onTimer() {
    // The counter rises on each tick, and only the tick that finds it at zero may ask for a
    // resize. If that tick has no frame or no configured size, later ones do not make up for it.
    if (calls().view_timer_calls.fetch_add(1) == 0 && frame_ != nullptr &&
        config_.resize_width > 0 && config_.resize_height > 0) {
      ViewRect rect{0, 0, config_.resize_width, config_.resize_height};
      calls().resize_view_result.store(frame_->resizeView(face_as<IPlugView, 0>(), &rect));
    }
  }

  void onFDIsSet(FileDescriptor fd) {
    char byte = 0;
    // Drains the pipe so that it stops being readable; the loop ends when the non-blocking read
    // finds nothing. The counter below counts calls, not bytes.
    while (read(fd, &byte, 1) == 1) {
    }
    calls().view_fd_calls.fetch_add(1);
  }

  // Hides the scale interface when the configuration turns it off, though the map still lists it;
  // other requests go to the base's lookup.
  static tresult VST3_API query(void* self, const char* iid, void** obj) {
    TestView* v = from_face<0>(self);
    if (iid != nullptr && obj != nullptr && !v->config_.scale_support &&
        uid_equals(iid, IPlugViewContentScaleSupport::iid)) {
      *obj = nullptr;
      return kNoInterface;
    }
    return v->query_interface(iid, obj);
  }
  // Sends queries on the other faces through face 0, so that the scale filter gives the same
  // answer whichever face is asked.
  template <std::size_t K>
  static tresult VST3_API query_face(void* self, const char* iid, void** obj) {
    return query(&from_face<K>(self)->com_.faces[0], iid, obj);
  }

  // Entries are positional and must follow the slot order of IPlugViewVtbl. The queryInterface
  // from unknown_slots is replaced afterwards, here and in the tables below, to put the filter in
  // front.
  static constexpr IPlugViewVtbl kViewTable = [] {
    IPlugViewVtbl t{unknown_slots<0>(),
                    entry<0, &TestView::isPlatformTypeSupported>,
                    entry<0, &TestView::attached>,
                    entry<0, &TestView::removed>,
                    entry<0, &TestView::onWheel>,
                    entry<0, &TestView::onKeyDown>,
                    entry<0, &TestView::onKeyUp>,
                    entry<0, &TestView::getSize>,
                    entry<0, &TestView::onSize>,
                    entry<0, &TestView::onFocus>,
                    entry<0, &TestView::setFrame>,
                    entry<0, &TestView::canResize>,
                    entry<0, &TestView::checkSizeConstraint>};
    t.unknown.queryInterface = &TestView::query;
    return t;
  }();
  static constexpr IPlugViewContentScaleSupportVtbl kScaleTable = [] {
    IPlugViewContentScaleSupportVtbl t{unknown_slots<1>(),
                                       entry<1, &TestView::setContentScaleFactor>};
    t.unknown.queryInterface = &TestView::query_face<1>;
    return t;
  }();
  static constexpr ITimerHandlerVtbl kTimerTable = [] {
    ITimerHandlerVtbl t{unknown_slots<2>(), entry<2, &TestView::onTimer>};
    t.unknown.queryInterface = &TestView::query_face<2>;
    return t;
  }();
  static constexpr IEventHandlerVtbl kEventTable = [] {
    IEventHandlerVtbl t{unknown_slots<3>(), entry<3, &TestView::onFDIsSet>};
    t.unknown.queryInterface = &TestView::query_face<3>;
    return t;
  }();

 private:
  // Copies the descriptor, so the struct behind parent is not read again, but its context and
  // functions must stay usable until close_window has joined the thread. The stop flag is cleared
  // first because an earlier close_window leaves it set. A second attach needs removed in between:
  // assigning to a std::thread that is still joinable terminates the process.
  tresult attach_surface(void* parent) {
    if (!usable_frame_surface(parent)) return kInvalidArgument;
    surface_ = *static_cast<const FrameSurfaceDescriptor*>(parent);
    register_timer();
    surface_stop_.store(false);
    surface_thread_ = std::thread([this] { surface_loop(); });
    calls().view_attached.fetch_add(1);
    calls().record(Event::ViewAttached);
    return kResultOk;
  }

  void register_timer() {
    void* loop = nullptr;
    if (frame_ == nullptr || frame_->queryInterface(IRunLoop::iid.data(), &loop) != kResultOk ||
        loop == nullptr)
      return;
    run_loop_ = static_cast<IRunLoop*>(loop);
    calls().register_timer_result.store(
        run_loop_->registerTimer(face_as<ITimerHandler, 2>(), config_.timer_ms));
  }

  // The view's drawing thread: waits for input, logs what it polls and presents a small
  // frame whose first pixel holds the frame's number.
  void surface_loop() {
    // An 8 by 8 frame at four bytes per pixel, 256 bytes in all.
    std::vector<std::uint8_t> pixels(8 * 8 * 4, 0);
    EditorInputEvent events[16];
    std::uint32_t number = 0;
    while (!surface_stop_.load()) {
      (void)surface_.wait_input(surface_.context, 20);
      const std::uint32_t n = surface_.poll_input(surface_.context, events, 16);
      for (std::uint32_t i = 0; i < n; ++i) {
        calls().surface_last_kind.store(events[i].kind);
        calls().surface_last_modifiers.store(events[i].modifiers);
        calls().surface_events.fetch_add(1);
      }
      // Incremented before use, so the first frame carries 1; the number fills the first four
      // bytes in the machine's own byte order.
      ++number;
      std::memcpy(pixels.data(), &number, sizeof number);
      surface_.present_frame(surface_.context, pixels.data(), 8, 8);
      calls().surface_frames.fetch_add(1);
    }
  }

  ~TestView() {
    close_window();
    calls().views_alive.fetch_sub(1);
    calls().record(Event::ViewDestroyed);
  }

  // Runs requests of the view's own connection whose errors are expected (its window
  // may be gone with the host's) and waits for their answers, so that none reaches
  // Xlib's default handler.
  template <class Requests>
  void ignoring_x_errors(Requests&& requests) {
    // The handler is process-wide, so the previous one is put back at the end. The first XSync
    // settles requests already sent; the second waits for the answers to the new ones before the
    // restore. display_ must be open.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSync(display_, False);
    requests();
    XSync(display_, False);
    XSetErrorHandler(previous);
  }

  // What removed undoes; also when the host destroys a view it never detached.
  void close_window() {
    // No callback of the descriptor may run once removed has returned.
    surface_stop_.store(true);
    // The loop tests the flag once per pass, so this waits for the current pass to finish. Each
    // step here checks or resets its own state, which makes a second call, as from the destructor
    // after removed, harmless.
    if (surface_thread_.joinable()) surface_thread_.join();
    if (run_loop_ != nullptr) {
      (void)run_loop_->unregisterTimer(face_as<ITimerHandler, 2>());
      // Unregistered before the pipe is closed below, so the run loop is not left watching a
      // closed descriptor number. A read end of -1 means no handler was registered.
      if (pipe_[0] >= 0) (void)run_loop_->unregisterEventHandler(face_as<IEventHandler, 3>());
      run_loop_->release();
      run_loop_ = nullptr;
    }
    for (int& fd : pipe_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    if (display_ != nullptr) {
      // The child went with its parent when the host destroyed that first: the error
      // that answers is expected.
      ignoring_x_errors([&] { XDestroyWindow(display_, window_); });
      XCloseDisplay(display_);
      display_ = nullptr;
      window_ = 0;
    }
  }

  ViewConfig config_;
  IPlugFrame* frame_ = nullptr;
  IRunLoop* run_loop_ = nullptr;  // one reference while attached
  Display* display_ = nullptr;    // the view's own connection, on the editor's thread
  Window window_ = 0;
  int pipe_[2] = {-1, -1};
  FrameSurfaceDescriptor surface_{};
  std::thread surface_thread_;
  std::atomic<bool> surface_stop_{false};
  // Reads config_, which therefore has to stay declared above. A configured width of 0 or less
  // becomes 1, so the window can still be created.
  std::uint32_t width_ = static_cast<std::uint32_t>(config_.width > 0 ? config_.width : 1);
  std::uint32_t height_ = static_cast<std::uint32_t>(config_.height > 0 ? config_.height : 1);
};

}  // namespace

// The caller owns the one reference and gives it up through release. A Refusing configuration
// still yields a view, one that fails only when asked to attach.
IPlugView* create_view(const ViewConfig& config) {
  // (Xlib's None macro hides ViewConfig::Kind::None here.)
  if (config.kind != ViewConfig::Kind::X11 && config.kind != ViewConfig::Kind::Refusing &&
      config.kind != ViewConfig::Kind::Surface)
    return nullptr;
  return (new TestView(config))->face_as<IPlugView, 0>();
}

}  // namespace test_plugin
