/*
 * Adapts an EditorApp to the kit's runners and supplies a small editor that only draws. RunnerApp
 * forwards the runner's calls to the app it owns, and DrawingEditor is one such app, running a
 * stored draw function over the bridge. draw_title_frame has the signature of such a draw function
 * and paints a static title.
 */
#include "shell/editor/frame_editor.h"

#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "views/catalog.h"

namespace brisquel::editor {

namespace {

class RunnerApp final : public ostrel::EditorRunnerApp<EditorApp> {
 public:
  using EditorRunnerApp::EditorRunnerApp;
  // The text engine and the kit's theme; the editor adds its fonts on its first frame.
  void prepare_context(ui::Context& ctx) override { ostrel::prepare_kit_context(ctx); }
  // Runs ahead of the frame, so fonts, language or theme are in place when update draws.
  void sync_context(ui::Context& ctx) override { app().prepare(ctx); }
  bool needs_repaint() override { return app().wants_repaint(); }
  void on_exit() override { app().on_close(); }
};

class DrawingEditor final : public EditorApp {
 public:
  DrawingEditor(std::shared_ptr<plugin::EditorBridge> bridge, DrawFunction draw)
      : bridge_(std::move(bridge)), draw_(std::move(draw)) {}
  void prepare(ui::Context& ctx) override {
    // prepare comes back before every frame; a context that already has a text engine keeps it and
    // skips this setup.
    if (ui::text_engine_of(ctx) == nullptr) {
      ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
      ostrel::register_fonts(ctx);
    }
    ostrel::Theme::from_settings(ctx, {}).install(ctx, false);
  }
  void update(ui::Ui& ui) override { draw_(ui, *bridge_); }
  void on_close() override {}
  bool wants_repaint() override { return false; }

 private:
  std::shared_ptr<plugin::EditorBridge> bridge_;
  DrawFunction draw_;
};

}  // namespace

std::string editor_thread_name(std::uint64_t change_counter) {
  return "brisquel-editor-" + std::to_string(change_counter);
}

std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(std::unique_ptr<EditorApp> app) {
  // Null is passed on rather than wrapped, since RunnerApp calls its app without checking it.
  if (app == nullptr) return nullptr;
  return std::make_unique<RunnerApp>(std::move(app));
}

std::unique_ptr<EditorApp> make_drawing_editor(std::shared_ptr<plugin::EditorBridge> bridge,
                                               DrawFunction draw) {
  // Refused here because update dereferences the bridge and calls `draw` on each frame without a
  // check.
  if (bridge == nullptr || !draw) return nullptr;
  return std::make_unique<DrawingEditor>(std::move(bridge), std::move(draw));
}

namespace {

// Places two lines around the middle of the area. The name is anchored by its bottom edge and the
// subtitle by its top edge, so their gap does not depend on font height: in a 480-point-high area
// with its centre at 240, the name ends at 226 and the subtitle starts at 246, 20 points apart.
void paint_title(ui::Ui& ui) {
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

}  // namespace

// The bridge parameter is unused; it is there to match DrawFunction.
void draw_title_frame(ui::Ui& ui, plugin::EditorBridge&) {
  paint_title(ui);
}

}  // namespace brisquel::editor
