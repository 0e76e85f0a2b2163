#include "views/page/page_views.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "nattle/service/scope/scope_service.h"
#include "ostrel/components/button.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/studio/analysis/display_fonts.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"
#include "views/colour/colour_view.h"
#include "views/commands/command_row.h"
#include "views/commands/commands.h"
#include "views/controls/stage_entries.h"
#include "views/editor_state.h"
#include "views/fold/fold_view.h"
#include "views/frame/view_model.h"
#include "views/library/library.h"
#include "views/meters/meters.h"
#include "views/overlays/overlay_layer.h"
#include "views/page/info_dialogs.h"
#include "views/plot/dynamics_view.h"
#include "views/plot/response_plot.h"

namespace nattle::views {
namespace {

// The library page over the preset list of this frame; its own state lives as long
// as the table, that is as long as the editor.
ViewEntry library_entry() {
  auto state = std::make_shared<library::LibraryState>();
  return [state](ui::Ui& ui, ViewFrame& frame) {
    const ViewModel& model = frame.model;
    library::LibraryView view;
    view.language = model.language;
    view.sample_rate = model.sample_rate;
    view.factory_origin = model.view.program.selected_scene().preset;
    view.marked_factory = model.factory_match;
    view.current_user = model.current_preset;
    if (model.presets != nullptr) view.presets = model.presets->entries;
    view.preset_lock = model.preset_job;
    view.live_input = model.live_input;
    for (EditorAction& action : library::show_library(ui, view, *state)) frame.push(action);
  };
}

// The open stage of the Limit section: its dynamics display shows the limiter.
constexpr std::uint8_t kLimitStage = 5;

// The Dynamics and Limit display over the live level history and meters; without a
// live analysis it shows an empty history.
void dynamics_display(ui::Ui& ui, const ViewFrame& frame, std::vector<EditorAction>& actions) {
  const ViewModel& m = frame.model;
  DynamicsViewModel model{.patch = m.view.heard, .language = m.language};
  if (m.analysis) {
    model.history = &m.analysis->levels();
    model.meters = m.analysis->latest_snapshot();
  }
  model.mode = frame.state.flags.open_stage == kLimitStage ? DynamicsMode::Limiter
                                                           : DynamicsMode::Compressor;
  dynamics_view(ui, ui.max_rect(), model, actions);
}

// The Image display over the live output bands, fold lanes and scope points.
void image_display(ui::Ui& ui, const ViewFrame& frame, std::vector<EditorAction>& actions) {
  const ViewModel& m = frame.model;
  ImageViewModel model{.patch = m.view.heard,
                       .language = m.language,
                       .match_level = m.match_level,
                       .listen = m.listen_mode,
                       .host_input = m.host_input,
                       .live_input = m.live_input};
  if (m.analysis) {
    model.has_signal = meters_have_signal(*m.analysis);
    model.output_bands = &m.analysis->output_spectrum().bands;
    model.history = &m.analysis->levels();
    model.scope_ring = m.analysis->output_trace();
  }
  draw_fold_view(ui, ui.max_rect(), model, actions);
}

// The Colour display: the saturation traces follow the live stage levels, analysed
// anew whenever the history takes records.
void colour_display(ui::Ui& ui, const ViewFrame& frame, std::vector<EditorAction>& actions) {
  const ViewModel& m = frame.model;
  ColourViewModel model{
      .patch = m.view.heard, .language = m.language, .sample_rate = m.sample_rate};
  if (m.analysis) {
    model.level_counter = m.analysis->frame_position();
    model.analyse = engine_saturation_analysis(m.analysis->levels());
  }
  colour_view(ui, model, ui.max_rect(), actions);
}

// The section displays over this frame, which outlives the plot call they serve.
SectionDisplays section_displays(const ViewFrame& frame) {
  const auto over =
      [&frame](void (*display)(ui::Ui&, const ViewFrame&, std::vector<EditorAction>&)) {
        return [&frame, display](ui::Ui& ui, const PlotModel&, std::vector<EditorAction>& actions) {
          // The displays set their titles in the display typefaces.
          ostrel::studio::register_display_fonts(ui.ctx());
          display(ui, frame, actions);
        };
      };
  return {.dynamics = over(dynamics_display),
          .colour = over(colour_display),
          .image = over(image_display)};
}

// The response plot over this frame's program, or the open section's display; no
// spectrum analysis reaches the response plot yet.
void plot(ui::Ui& ui, ViewFrame& frame, bool enabled) {
  const ViewModel& m = frame.model;
  PlotModel model;
  model.patch = m.view.heard;
  model.version_a = m.view.program.scenes[0].patch;
  model.version_b = m.view.program.scenes[1].patch;
  model.blend = m.view.program.morph;
  model.sample_rate = static_cast<float>(m.sample_rate);
  model.language = m.language;
  model.host_input = m.host_input;
  model.live_input = m.live_input;
  model.enabled = enabled;
  if (m.analysis) {
    // The live spectra under the response, and the meters' snapshot for the Contour cuts.
    model.meters = m.analysis->latest_snapshot();
    model.meters_have_signal = meters_have_signal(*m.analysis);
    model.input = &m.analysis->input_spectrum();
    model.output = &m.analysis->output_spectrum();
  }
  draw_plot_view(ui, model, frame.state.flags, frame.actions, section_displays(frame));
}

void overlays(ui::Ui& ui, ViewFrame& frame) {
  OverlayModel model = overlay_model(frame.state, frame.model.language);
  model.preview_running = frame.model.comparison.has_value();
  model.recent_projects = frame.state.recent_projects.paths;
  draw_overlay_layer(ui, model, frame.state.flags, frame.actions);
}

}  // namespace

PageHooks command_page_hooks() {
  PageHooks hooks;
  hooks.menus.command_row = [](EditorCommand command, ui::Ui& ui, ViewFrame& frame) {
    CommandFrame cf = command_frame_of(frame);
    cf.dark = ostrel::Theme::for_ui(ui).dark;
    draw_command_row(command, ui, cf, frame.state.flags, frame.actions);
  };
  hooks.menus.help_rows = [](ui::Ui& ui, ViewFrame& frame) {
    UiFlags& flags = frame.state.flags;
    draw_help_menu_rows(ui, flags.about_open, flags.shortcuts_open, frame.model.language);
  };
  hooks.menus.level_targets = [](ui::Ui& ui, ViewFrame& frame) {
    loudness_target_menu(ui, frame_model_of(frame.model), frame.actions);
  };
  hooks.toolbar = [](ui::Ui& ui, ViewFrame& frame) {
    CommandFrame cf = command_frame_of(frame);
    cf.dark = ostrel::Theme::for_ui(ui).dark;
    draw_toolbar(ui, cf, frame.state.flags, frame.actions);
  };
  return hooks;
}

void plain_toolbar(ui::Ui& ui, ViewFrame& frame) {
  constexpr std::array<EditorCommand, 4> kCommands{
      EditorCommand::Undo, EditorCommand::Redo, EditorCommand::MatchLevel, EditorCommand::Bypass};
  for (const EditorCommand command : kCommands)
    if (ostrel::Button::ghost(command_text(command, frame.model.language)).show(ui).clicked() &&
        frame.views.run_command)
      frame.views.run_command(command, frame);
}

void add_page_views(ViewTable& table) {
  add_page_views(table, command_page_hooks());
}

void add_page_views(ViewTable& table, PageHooks hooks) {
  if (!hooks.menus.command_row) hooks.menus = plain_menu_hooks();
  if (!hooks.toolbar) hooks.toolbar = plain_toolbar;
  // The frame calls this inside a top panel of its own; the title bar is a top panel
  // too, placed first, so the frame's panel is made as tall for the two to end
  // together and the body to start below the title bar.
  table.menu_bar = [hooks](ui::Ui& ui, ViewFrame& frame) {
    const float top = ui.max_rect().min.y;
    window_title_bar(ui.ctx(), frame, TitleBarMode{}, hooks);
    ui.allocate_space({0.0f, std::max(ostrel::kTitleBarHeight - 2.0f * top, 0.0f)});
  };
  table.body = [](ui::Ui& ui, ViewFrame& frame) { draw_body(ui, frame); };
  if (!table.library) table.library = library_entry();
  if (!table.dialogs) table.dialogs = overlays;
  if (!table.plot) table.plot = plot;
  // One entry shows whichever of the three information dialogs comes first, so the
  // frame's own shortcuts entry stays empty.
  table.notices = [](ui::Ui& ui, ViewFrame& frame) {
    info_dialogs(ui, frame, [](ShortcutGroup group, const ViewFrame& at) {
      return shortcut_group_entries(group, command_frame_of(at));
    });
  };
  table.shortcuts = {};
  if (!table.run_command) {
    table.command_enabled = [](const ShortcutEntry& entry, const ViewFrame& frame) {
      return command_enabled(entry, command_frame_of(frame));
    };
    table.run_command = [](EditorCommand command, ViewFrame& frame) {
      run_command(command, command_frame_of(frame), frame.state.flags, frame.actions);
    };
  }
}

}  // namespace nattle::views
