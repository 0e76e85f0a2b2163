// The hosted plug-in ports over the engine: the master insert over the host's slot, the
// companions over the companion host, each editor shown through the kit's window.

#include <memory>

#include "shell/hosted/editor_surface.h"
#include "state/model/hosted_plugins.h"
#include "tamblin/companion_host.h"
#include "tamblin/master_insert_adapters.h"
#include "vst3host/embedded_editor.h"
#include "vst3host/master_insert.h"

namespace tamblin::app {
namespace {

// Owns one slot and the drawing surface kept for that slot's editor. The surface refers to the
// editor, so it has to go before the editor closes; close_editor keeps that order.
class Vst3MasterInsert final : public MasterInsert {
 public:
  explicit Vst3MasterInsert(vst3host::MasterInsertSlot slot) : slot_(std::move(slot)) {}
  // A virtual call in a destructor resolves to this class's own override, so surface and editor
  // are gone before slot_ is destroyed.
  ~Vst3MasterInsert() override { close_editor(); }

  std::uint32_t rate() const override { return slot_.sample_rate(); }
  bool bypassed() const override { return slot_.bypass(); }
  const std::string& state() const override { return slot_.state_text(); }
  std::expected<void, std::string> poll_state() override {
    // Only a failure is passed on; the value of a successful sync is dropped, and the text is read
    // through state().
    auto synced = sync_master_insert_state(slot_);
    if (!synced) return std::unexpected(synced.error());
    return {};
  }
  std::expected<void, std::string> toggle_bypass() override {
    return toggle_master_insert_bypass(slot_);
  }
  bool editor_shown() const override { return slot_.editor() && slot_.editor()->is_open(); }
  std::expected<void, std::string> open_editor(float scale,
                                               std::function<void()> repaint) override {
    return open_master_insert_editor(slot_, scale, std::move(repaint));
  }
  void close_editor() override {
    surface_.reset();
    slot_.close_editor();
  }
  ostrel::HostedEditorSurface* surface() override {
    // A closed editor answers null but leaves the cached surface in place until close_editor or
    // another editor replaces it.
    if (!editor_shown()) return nullptr;
    // Repeated calls get the same surface while the slot keeps the same editor; a different editor
    // object gets a new one.
    if (!surface_ || surface_->editor() != slot_.editor())
      surface_ = std::make_unique<EmbeddedEditorSurface>(slot_.editor());
    return surface_.get();
  }
  playback::InsertBox processor() override { return slot_.processor(); }

 private:
  vst3host::MasterInsertSlot slot_;
  std::unique_ptr<EmbeddedEditorSurface> surface_;
};

// The companion host with one cached surface per stem. close_editor, unload_stem and clear_all
// drop the surfaces concerned before they call the host, because a surface refers to the host's
// editor.
class HostCompanions final : public CompanionPort {
 public:
  explicit HostCompanions(CompanionHost& host) : host_(host) {}

  bool focus_if_current(StemKind stem, const std::filesystem::path& file) override {
    return host_.focus_if_current(stem, file);
  }
  std::expected<playback::InsertBox, std::string> open_for_stem(StemKind stem,
                                                                const std::filesystem::path& file,
                                                                std::optional<float> tempo,
                                                                std::uint32_t rate,
                                                                float ui_scale) override {
    auto insert = host_.open_for_stem(stem, file, tempo, rate, ui_scale);
    if (!insert) return std::unexpected(insert.error());
    return playback::InsertBox(std::move(*insert));
  }
  playback::InsertBox insert_for_stem(StemKind stem, std::uint32_t rate) override {
    return host_.insert_for_stem(stem, rate);
  }
  std::expected<void, std::string> hand_stem(StemKind stem, const std::filesystem::path& file,
                                             std::optional<float> tempo) override {
    return host_.hand_stem(stem, file, tempo);
  }
  void close_editor(StemKind stem) override {
    surfaces_[stem_index(stem)].reset();
    host_.close_editor(stem);
  }
  void unload_stem(StemKind stem) override {
    surfaces_[stem_index(stem)].reset();
    host_.unload_stem(stem);
  }
  void clear_all() override {
    for (auto& s : surfaces_) s.reset();
    host_.clear_all();
  }
  void toggle_bypass(StemKind stem) override {
    // A stem without a flag is left alone. The flip is a load followed by a store, not one atomic
    // step, so it relies on one thread doing the toggling.
    if (auto flag = host_.bypass_flag(stem)) flag->store(!flag->load());
  }
  bool bypassed(StemKind stem) override {
    const auto flag = host_.bypass_flag(stem);
    return flag && flag->load();
  }
  ostrel::HostedEditorSurface* surface(StemKind stem) override {
    auto& cached = surfaces_[stem_index(stem)];
    // Looks the editor up afresh on each call, skipping other stems and editors that are absent or
    // closed. The pointer handed out is good only until the surface is replaced or reset, so ask
    // again rather than keep it.
    for (const EmbeddedCompanionEditor& e : host_.embedded_editors()) {
      if (e.stem != stem || !e.editor || !e.editor->is_open()) continue;
      if (!cached || cached->editor() != e.editor)
        cached = std::make_unique<EmbeddedEditorSurface>(e.editor);
      return cached.get();
    }
    // No open editor is left for the stem, so its surface goes now instead of lingering with a
    // closed one.
    cached.reset();
    return nullptr;
  }
  std::string product_name(StemKind stem) override {
    return std::string(companion_name(companion_for_stem(stem)));
  }

 private:
  // Not owned: the host must outlive this object.
  CompanionHost& host_;
  std::array<std::unique_ptr<EmbeddedEditorSurface>, 6> surfaces_;
};

}  // namespace

MasterInsertLoader vst3_master_insert_loader() {
  return [](std::uint32_t rate, const std::optional<std::string>& saved)
             -> std::expected<std::unique_ptr<MasterInsert>, std::string> {
    auto slot = load_master_insert(rate, saved);
    if (!slot) return std::unexpected(slot.error());
    return std::make_unique<Vst3MasterInsert>(std::move(*slot));
  };
}

std::unique_ptr<CompanionPort> companion_port(CompanionHost& host) {
  return std::make_unique<HostCompanions>(host);
}

}  // namespace tamblin::app
