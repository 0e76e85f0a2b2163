#include "shell/editor/frame_editor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <span>

#include "nattle/components/copy.h"
#include "nattle/views/control_row.h"
#include "nattle/views/hardware.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "plugin/abi/editor_bridge.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace nattle::editor {
namespace {

using ui::Color32;

const Color32 kPanel = Color32::from_rgb(38, 34, 31);
const Color32 kPlate = Color32::from_rgb(58, 52, 47);
const Color32 kPrint = Color32::from_rgb(230, 225, 215);
const Color32 kAccent = Color32::from_rgb(255, 150, 40);
const Color32 kCapLine = Color32::from_rgb(20, 20, 20);

constexpr std::array kTabs{views::RowSection::Overview, views::RowSection::Tone,
                           views::RowSection::Contour,  views::RowSection::Dynamics,
                           views::RowSection::Colour,   views::RowSection::Image,
                           views::RowSection::Limit};

class RunnerApp final : public ostrel::EditorRunnerApp<ShellEditor> {
 public:
  using EditorRunnerApp::EditorRunnerApp;
  void prepare_context(ui::Context& ctx) override { ostrel::prepare_kit_context(ctx); }
  void sync_context(ui::Context&) override {}
  bool needs_repaint() override { return app().needs_repaint(); }
  void on_exit() override {}
};

std::atomic<std::uint64_t> g_editors{0};

}  // namespace

ShellEditor::ShellEditor(std::shared_ptr<plugin::EditorBridge> bridge)
    : bridge_(std::move(bridge)) {}

bool ShellEditor::needs_repaint() const noexcept {
  return bridge_->revision() != drawn_revision_;
}

void ShellEditor::update(ui::Ui& ui) {
  drawn_revision_ = bridge_->revision();
  const Program program = bridge_->program();
  const ostrel::Catalog catalog = components::nattle_catalog(ostrel::Language::English);
  const ui::Painter painter = ui.painter();
  const ui::Rect area = ui.max_rect();
  painter.rect_filled(area, ui::CornerRadius{}, kPanel);

  const ui::FontId title{22.0f};
  const ui::FontId small{12.0f};
  painter.text({area.min.x + 20.0f, area.min.y + 18.0f}, ui::Align2::left_top(), "Nattle", title,
               kPrint);

  // The section tabs, the overview's lit.
  float x = area.min.x + 20.0f;
  const float tabs_top = area.min.y + 56.0f;
  for (const views::RowSection section : kTabs) {
    const ui::Rect label = painter.text({x + 10.0f, tabs_top + 6.0f}, ui::Align2::left_top(),
                                        catalog.text(views::section_label(section)), small, kPrint);
    const ui::Rect tab{{x, tabs_top}, {label.max.x + 10.0f, label.max.y + 6.0f}};
    painter.rect_stroke(
        tab, ui::CornerRadius::same(3.0f),
        ui::Stroke{1.0f, section == views::RowSection::Overview ? kAccent : kPlate});
    x = tab.max.x + 6.0f;
  }

  // The overview's control row on its plate.
  const ui::Rect plate{{area.min.x + 20.0f, tabs_top + 40.0f},
                       {area.max.x - 20.0f, std::min(area.max.y - 20.0f, tabs_top + 220.0f)}};
  if (plate.width() <= 0.0f || plate.height() <= 0.0f) return;
  painter.rect_filled(plate, ui::CornerRadius::same(6.0f), kPlate);
  const views::ControlRowLayout row = views::control_row_layout(plate, views::RowSection::Overview);
  for (const views::ControlSlot& slot : row.slots) {
    const views::ControlSkin skin{kPrint, kAccent, kCapLine, slot.style};
    const float knob = std::min(slot.rect.width(), slot.rect.height()) * 0.45f;
    painter.circle(slot.rect.center(), knob * 0.5f, kCapLine, ui::Stroke{1.0f, kPrint});
    views::paint_knob_scale(painter, slot.rect, knob, program.normalized_value(slot.param),
                            slot.style, skin, true);
    painter.text({slot.rect.center().x, slot.rect.max.y - 4.0f},
                 ui::Align2{ui::Align::center, ui::Align::max},
                 components::localized_param_name(catalog, slot.param), small, kPrint);
  }
}

std::string editor_thread_name(std::uint64_t) {
  return "nattle-editor-" + std::to_string(g_editors.fetch_add(1) + 1);
}

std::unique_ptr<ostrel::FrameSurfaceApp> make_runner_app(
    std::shared_ptr<plugin::EditorBridge> bridge) {
  if (bridge == nullptr) return nullptr;
  return std::make_unique<RunnerApp>(std::make_unique<ShellEditor>(std::move(bridge)));
}

}  // namespace nattle::editor
