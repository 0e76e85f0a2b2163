#include "views/frame/scene_bar.h"

#include <algorithm>
#include <cmath>

#include "fx/mixbus/param_table.h"
#include "nattle/components/copy.h"
#include "nattle/views/slider.h"
#include "ui/ui.h"

namespace nattle::views {

void show_scene_bar(ui::Ui& ui, ViewFrame& frame) {
  using K = ProgramCommand::Kind;
  const ostrel::Language language = frame.model.language;
  const fx::mixbus::ParamInfo& info = fx::mixbus::param_info(fx::mixbus::kBlend);
  float blend = frame.model.view.program.morph;
  SliderConfig config;
  // The program's morph runs 0..1 where the host parameter shows 0..100 %.
  config.default_value = info.default_value / info.max;
  // The full style: label and value above the track, the bar's 38 points high.
  config.id_salt = "ntl.blend";
  config.value = &blend;
  config.label = std::string(components::nattle_text(language, "report.blend"));
  config.hover_text = config.label;
  config.min = 0.0f;
  config.max = 1.0f;
  // The share of B in whole per cent, as the host shows the parameter.
  config.formatter = [language](double value) {
    const double percent = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * 100.0;
    return ostrel::format_percent(language, static_cast<std::uint32_t>(std::lround(percent)));
  };
  ui.add_space(kSceneBarMargin);
  config.width = std::max(ui.available_size().x - kSceneBarMargin, 0.0f);
  const ui::Response r = show_slider(config, ui);
  const std::uint32_t id = fx::mixbus::kBlend;
  if (r.drag_started) frame.push(EditorAction::edit_program({.kind = K::BeginGesture, .id = id}));
  if (r.changed) frame.push(EditorAction::edit_program(ProgramCommand::set_morph(blend)));
  if (r.drag_stopped) frame.push(EditorAction::edit_program({.kind = K::EndGesture, .id = id}));
}

}  // namespace nattle::views
