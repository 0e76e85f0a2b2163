#include "shell/editor/frame_editor.h"

#include "ostrel/fonts/fonts.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "views/catalog.h"

namespace brisquel::editor {

namespace {

class FrameEditor final : public ostrel::FrameSurfaceApp {
 public:
  FrameEditor(std::shared_ptr<ViewBridge> bridge, EditorFrame frame)
      : bridge_(std::move(bridge)), frame_(std::move(frame)) {}

  void prepare_context(ui::Context& ctx) override {
    if (ui::text_engine_of(ctx) == nullptr)
      ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(ctx);
  }
  void sync_context(ui::Context& ctx) override {
    ostrel::Theme::from_settings(ctx, {}).install(ctx, false);
  }
  void update(ui::Ui& ui) override { frame_(ui, *bridge_); }
  bool needs_repaint() override { return false; }
  // The title frame shows no links; an editor that does opens them itself.
  void open_link(std::string_view) override {}
  void on_exit() override {}

 private:
  std::shared_ptr<ViewBridge> bridge_;
  EditorFrame frame_;
};

}  // namespace

std::string editor_thread_name(std::uint64_t change_counter) {
  return "brisquel-editor-" + std::to_string(change_counter);
}

std::unique_ptr<ostrel::FrameSurfaceApp> make_frame_editor(std::shared_ptr<ViewBridge> bridge,
                                                           EditorFrame frame) {
  if (bridge == nullptr || !frame) return nullptr;
  return std::make_unique<FrameEditor>(std::move(bridge), std::move(frame));
}

void draw_title_frame(ui::Ui& ui, ViewBridge&) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Rect area = ui.max_rect();
  ui.painter().rect_filled(area, {}, theme.background);
  const ostrel::Catalog words = brisquel_catalog(ui);
  const ui::Vec2 centre = area.center();
  ui.painter().text({centre.x, centre.y - 14.0f}, ui::Align2{ui::Align::center, ui::Align::max},
                    "Brisquel", ui::FontId{28.0f}, theme.text);
  ui.painter().text({centre.x, centre.y + 6.0f}, ui::Align2{ui::Align::center, ui::Align::min},
                    words.text("convert.title"), ui::FontId{15.0f}, theme.text_muted);
}

}  // namespace brisquel::editor
