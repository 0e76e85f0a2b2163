#pragma once
// PluginView: the editor view a plug-in's createView returns (IPlugView and
// IPlugViewContentScaleSupport on one count), the same object for every product. It
// keeps the editor's logical size and content scale and takes two kinds of parent: an
// X11 window, in which the editor runs in a child window on the host's ui thread, and
// the standalone program's frame surface, in which the editor runs on a thread of its
// own and the view's 16 ms run-loop timer delivers the queued host edits. The product
// gives its sizes, its surface input rules and a link: the editor it runs, the editor
// thread's name and the delivery of its host edits.
//
// [ui thread] Every method.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/poison_mutex.h"
#include "ostrel/hosting/editor_runners.h"
#include "ostrel/hosting/surface_descriptor.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/plug_view.h"

namespace ostrel {

inline constexpr std::uint64_t kEditTimerMs = 16;

// Logical points: the size of a fresh view and the least a host may make it (times the
// content scale in physical pixels). A product may also bound the physical size onSize
// takes: its longest side and its pixel count (0: no bound); a larger size is refused
// and leaves the logical size.
struct PluginViewSizes {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t min_width = 0;
  std::uint32_t min_height = 0;
  std::uint32_t max_side = 0;
  std::uint64_t max_pixels = 0;
};

// What the view asks of the product. [ui thread]
class PluginViewLink {
 public:
  virtual ~PluginViewLink() = default;
  // The view attached (its generation moves); `frame_surface` selects timer delivery.
  virtual void attached(bool frame_surface) = 0;
  // The view left its parent (or never reached it): edits are delivered at once again.
  virtual void detached() = 0;
  virtual bool frame_surface_mode() const = 0;
  // Delivers the queued host edits.
  virtual void flush_edits() = 0;
  // The editor of a new attachment; null while none can be made (the attach fails).
  virtual std::unique_ptr<FrameSurfaceApp> make_editor() = 0;
  // The name of a new attachment's editor thread (frame-surface mode).
  virtual std::string editor_thread_name() = 0;
};

struct ViewGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class PluginView final : public vst3::abi::ComObject<PluginView, 2> {
  friend ComObject;

 public:
  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {
      {vst3::abi::FUnknown::iid, 0},
      {vst3::abi::IPlugView::iid, 0},
      {vst3::abi::IPlugViewContentScaleSupport::iid, 1},
  };

  // A detached view with count 1 of `sizes` whose editor reaches the product through
  // `link`.
  PluginView(std::shared_ptr<PluginViewLink> link, PluginViewSizes sizes,
             SurfaceInputRules input_rules = {});

  // ----- IPlugView -----
  vst3::abi::tresult isPlatformTypeSupported(vst3::abi::FIDString type) noexcept;
  vst3::abi::tresult attached(void* parent, vst3::abi::FIDString type) noexcept;
  vst3::abi::tresult removed() noexcept;
  vst3::abi::tresult onWheel(float distance) noexcept;
  vst3::abi::tresult onKeyDown(vst3::abi::char16 key, vst3::abi::int16 code,
                               vst3::abi::int16 modifiers) noexcept;
  vst3::abi::tresult onKeyUp(vst3::abi::char16 key, vst3::abi::int16 code,
                             vst3::abi::int16 modifiers) noexcept;
  vst3::abi::tresult getSize(vst3::abi::ViewRect* rect) noexcept;
  vst3::abi::tresult onSize(vst3::abi::ViewRect* rect) noexcept;
  vst3::abi::tresult onFocus(vst3::abi::TBool state) noexcept;
  vst3::abi::tresult setFrame(vst3::abi::IPlugFrame* frame) noexcept;
  vst3::abi::tresult canResize() noexcept;
  vst3::abi::tresult checkSizeConstraint(vst3::abi::ViewRect* rect) noexcept;

  // ----- IPlugViewContentScaleSupport -----
  vst3::abi::tresult setContentScaleFactor(float factor) noexcept;

  // ----- tests -----
  const std::shared_ptr<PluginViewLink>& link() const noexcept { return link_; }
  bool frame_surface_mode() const noexcept { return frame_surface_mode_.load(); }
  // The child window's X11 id and its last frame in window mode (0 and empty otherwise).
  std::uint64_t child_window() noexcept;
  std::vector<std::uint32_t> child_frame();

 private:
  ~PluginView();

  struct SelfSlot {
    base::PoisonMutex lock;
    PluginView* view = nullptr;  // under lock
  };
  struct RunLoopTimer {
    vst3::abi::ComPtr<vst3::abi::IRunLoop> run_loop;
    vst3::abi::ComPtr<vst3::abi::ITimerHandler> handler;
  };

  float clamped_scale() const noexcept;
  std::pair<std::uint32_t, std::uint32_t> physical_size(float scale) noexcept;
  vst3::abi::ComPtr<vst3::abi::IPlugFrame> frame_copy() noexcept;
  vst3::abi::tresult attach(void* parent, bool frame_surface);
  void send_to_runner(const RunnerMessage& message);
  void start_run_loop_timer();
  void stop_run_loop_timer() noexcept;
  void clear_mode() noexcept;

  std::shared_ptr<PluginViewLink> link_;
  PluginViewSizes sizes_;
  SurfaceInputRules input_rules_;
  std::shared_ptr<SelfSlot> self_slot_ = std::make_shared<SelfSlot>();
  base::PoisonMutex frame_lock_;
  vst3::abi::ComPtr<vst3::abi::IPlugFrame> frame_;  // under frame_lock_
  base::PoisonMutex timer_lock_;
  std::optional<RunLoopTimer> run_loop_timer_;  // under timer_lock_
  base::PoisonMutex runner_lock_;
  EditorRunner runner_;     // under runner_lock_
  bool attaching_ = false;  // under runner_lock_: an attach is starting its runner
  base::PoisonMutex geometry_lock_;
  ViewGeometry geometry_;  // under geometry_lock_, `sizes_` at start
  std::atomic<float> content_scale_{1.0f};
  std::atomic<bool> frame_surface_mode_{false};

  static const vst3::abi::IPlugViewVtbl kViewTable;
  static const vst3::abi::IPlugViewContentScaleSupportVtbl kScaleTable;
};

// The view createView returns, with the only reference. [ui thread]
vst3::abi::IPlugView* create_plugin_view(std::shared_ptr<PluginViewLink> link,
                                         PluginViewSizes sizes, SurfaceInputRules input_rules = {});

}  // namespace ostrel
