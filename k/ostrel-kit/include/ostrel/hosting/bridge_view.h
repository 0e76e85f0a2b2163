#pragma once
// The plug-in view of a product whose editor bridge answers the view's questions
// itself. The bridge has
//   attached(bool frame_surface), detached(), frame_surface_mode(), flush_edits()
// and revision() (which moves with every attach); the product adds how a new
// attachment's editor is made and how its editor thread is named.
//
// [ui thread] Every function.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/hosting/plugin_view.h"

namespace ostrel {

template <class Bridge>
using BridgeEditorMaker = std::function<std::unique_ptr<FrameSurfaceApp>(std::shared_ptr<Bridge>)>;

template <class Bridge>
class BridgeViewLink final : public PluginViewLink {
 public:
  BridgeViewLink(std::shared_ptr<Bridge> bridge, BridgeEditorMaker<Bridge> make,
                 std::string (*thread_name)(std::uint64_t revision))
      : bridge_(std::move(bridge)), make_(std::move(make)), thread_name_(thread_name) {}
  void attached(bool frame_surface) override { bridge_->attached(frame_surface); }
  void detached() override { bridge_->detached(); }
  bool frame_surface_mode() const override { return bridge_->frame_surface_mode(); }
  void flush_edits() override { bridge_->flush_edits(); }
  std::unique_ptr<FrameSurfaceApp> make_editor() override {
    return make_ ? make_(bridge_) : nullptr;
  }
  std::string editor_thread_name() override { return thread_name_(bridge_->revision()); }

 private:
  std::shared_ptr<Bridge> bridge_;
  BridgeEditorMaker<Bridge> make_;
  std::string (*thread_name_)(std::uint64_t);
};

// A new view (count 1) of `sizes` over `bridge`, whose attachments run what `make`
// answers (none: the attach fails). Null when out of memory.
template <class Bridge>
vst3::abi::IPlugView* create_bridge_view(std::shared_ptr<Bridge> bridge,
                                         BridgeEditorMaker<Bridge> make,
                                         std::string (*thread_name)(std::uint64_t),
                                         PluginViewSizes sizes, SurfaceInputRules rules = {}) {
  return create_plugin_view(
      std::make_shared<BridgeViewLink<Bridge>>(std::move(bridge), std::move(make), thread_name),
      sizes, rules);
}

// The same for an editor that the kit's runner app drives as it stands (KitRunnerApp):
// each attachment runs one over what `make` answers (none: the attach fails).
template <class Bridge, class App>
vst3::abi::IPlugView* create_kit_app_view(
    std::shared_ptr<Bridge> bridge,
    std::function<std::unique_ptr<App>(std::shared_ptr<Bridge>)> make,
    std::string (*thread_name)(std::uint64_t), PluginViewSizes sizes,
    SurfaceInputRules rules = {}) {
  return create_bridge_view<Bridge>(
      std::move(bridge),
      [make = std::move(make)](std::shared_ptr<Bridge> b) -> std::unique_ptr<FrameSurfaceApp> {
        if (!make) return nullptr;
        return make_kit_runner_app(make(std::move(b)));
      },
      thread_name, sizes, rules);
}

}  // namespace ostrel
